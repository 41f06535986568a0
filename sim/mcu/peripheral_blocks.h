// The two register blocks a powered peripheral shares with every other one:
// its CPU interrupt block and its power/reset block, decoded in one place so
// that each model passes them an access before its own registers.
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

    // Serves a read of either block into `value`; false when `address` is in neither.
    bool read(uint32_t address, uint32_t &value) {
        if (irq.holds(address)) {
            value = irq.read(address);
            return true;
        }
        if (power.holds(address)) {
            value = power.read(address);
            return true;
        }
        return false;
    }

    // Serves a store to either block; false when `address` is in neither.
    // A store that resets the peripheral calls `reset_registers` (the
    // model's own registers and its interrupt block); the model then drives
    // its line from the interrupt block, whichever block took the store.
    template <typename ResetRegisters>
    bool write(uint32_t address, uint32_t value, ResetRegisters &&reset_registers) {
        if (irq.holds(address)) {
            irq.write(address, value);
            return true;
        }
        if (!power.holds(address)) {
            return false;
        }
        if (power.write(address, value)) {
            reset_registers();
        }
        return true;
    }

    CpuIntBlock irq;
    GprcmBlock power;
};

}  // namespace vboard
