// The two register blocks a powered peripheral shares with every other one:
// its CPU interrupt block and its power/reset block, decoded in one place so
// that each model passes them an access before its own registers. Here too
// the power gate: while the peripheral is unpowered, an access to any of its
// registers but the power/reset block's is reported and does nothing.
#pragma once
#include <cstdint>

#include "mcu/cpu_int_block.h"
#include "mcu/gprcm_block.h"

namespace vboard {

class PeripheralBlocks {
public:
    // `base`: the peripheral's register block; `interrupts`: the sources it can raise.
    constexpr PeripheralBlocks(uint32_t base, uint32_t interrupts)
        : irq(base + mspm0::cpu_int::IIDX, interrupts), power(base) {}

    // Power-on reset of both blocks.
    void reset() {
        irq.reset();
        power.power_on_reset();
    }

    // Serves a read at `now` of either block, or of any register while the
    // peripheral is unpowered (0), into `value`; false when the model's own
    // registers are to answer.
    bool read(uint32_t address, uint32_t &value, Cycles now) {
        if (power.holds(address)) {
            value = power.read(address);
            return true;
        }
        if (!power.powered(now)) {
            report_unpowered(address, false);
            value = 0;
            return true;
        }
        if (irq.holds(address)) {
            value = irq.read(address);
            return true;
        }
        return false;
    }

    // Serves a store at `now` to either block, or to any register while the
    // peripheral is unpowered (ignored); false when the model's own registers
    // are to take it. A store that resets the peripheral or switches it off
    // calls `reset_registers` (the model's own registers and its interrupt
    // block); the model then drives its line from the interrupt block.
    template <typename ResetRegisters>
    bool write(uint32_t address, uint32_t value, Cycles now, ResetRegisters &&reset_registers) {
        if (power.holds(address)) {
            if (power.write(address, value, now)) {
                reset_registers();
            }
            return true;
        }
        if (!power.powered(now)) {
            report_unpowered(address, true, value);
            return true;
        }
        if (irq.holds(address)) {
            irq.write(address, value);
            return true;
        }
        return false;
    }

    CpuIntBlock irq;
    GprcmBlock power;
};

}  // namespace vboard
