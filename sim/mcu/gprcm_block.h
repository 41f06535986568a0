// The power and reset block (GPRCM) of an MSPM0 peripheral: PWREN switches
// the peripheral's power, RSTCTL resets it, STAT.RESETSTKY tells that it was
// reset since software last cleared the flag. A store to PWREN or RSTCTL
// takes effect only with its key in the top byte (0x26, 0xB1); without it
// the store is ignored, as on the chip. RSTCTL is write-only and reads 0.
//
// The peripheral's other registers work only while it is powered: from
// kPowerUpDelay cycles after the store that enables PWREN (the delay TI's
// SysConfig waits after enabling power, POWER_STARTUP_DELAY) until a store
// disables it. Power is off after a power-on reset. TI says only that
// registers read while power is off are meaningless; the models take the
// stricter reading: such an access does nothing and is reported, and
// switching the power off loses the peripheral's registers. This block
// itself answers with the power off.
//
// A reset that asserts RESETASSERT and RESETSTKYCLR together (DriverLib's
// DL_*_reset) leaves the flag set: the reset is the later of the two.
#pragma once
#include <cstdint>

#include "mcu/sim_time.h"
#include "mcu/unimplemented.h"
#include "regs/memory_map.h"

namespace vboard {

// True when `value` carries `key` in its key field: the one key check of
// every keyed register (PWREN, RSTCTL, the ADC's CLKCFG).
constexpr bool has_key(uint32_t value, uint32_t key) { return (value & mspm0::gprcm::KEY_MASK) == key; }

class GprcmBlock {
public:
    static constexpr Cycles kPowerUpDelay = 16;

    // `base`: the peripheral's register block on the bus.
    explicit constexpr GprcmBlock(uint32_t base) : base_(base) {}

    constexpr bool holds(uint32_t address) const {
        const uint32_t offset = address - base_;
        return offset == mspm0::gprcm::PWREN || offset == mspm0::gprcm::RSTCTL || offset == mspm0::gprcm::STAT;
    }

    // The power-on state: power off, no reset recorded.
    void power_on_reset() {
        pwren_ = stat_ = 0;
        powered_from_ = kNever;
    }
    // True when the peripheral's registers work at `now`.
    bool powered(Cycles now) const { return now >= powered_from_; }

    uint32_t read(uint32_t address) const {
        switch (address - base_) {
            case mspm0::gprcm::PWREN:
                return pwren_;
            case mspm0::gprcm::STAT:
                return stat_;
            default:
                return 0u;  // RSTCTL
        }
    }

    // A store to `address` at `now` (holds() is true). True when it resets
    // the peripheral or switches it off: the owner then returns its registers
    // to their reset values.
    bool write(uint32_t address, uint32_t value, Cycles now) {
        using namespace mspm0::gprcm;
        switch (address - base_) {
            case PWREN:
                return has_key(value, PWREN_KEY) && write_power(value & PWREN_ENABLE, now);
            case RSTCTL:
                return write_reset_control(value);
            default:
                report_unimplemented(address, true, value);  // STAT is read-only
                return false;
        }
    }

private:
    // True when the store switches the power off.
    bool write_power(uint32_t enable, Cycles now) {
        const bool was_on = pwren_ != 0;
        pwren_ = enable;
        if (enable == 0) {
            powered_from_ = kNever;
            return was_on;
        }
        if (!was_on) {
            powered_from_ = now + kPowerUpDelay;
        }
        return false;
    }

    bool write_reset_control(uint32_t value) {
        using namespace mspm0::gprcm;
        if (!has_key(value, RSTCTL_KEY)) {
            return false;
        }
        if ((value & RSTCTL_RESETSTKYCLR) != 0) {
            stat_ &= ~STAT_RESETSTKY;
        }
        if ((value & RSTCTL_RESETASSERT) == 0) {
            return false;
        }
        stat_ |= STAT_RESETSTKY;
        return true;
    }

    uint32_t base_;
    uint32_t pwren_ = 0;
    uint32_t stat_ = 0;
    Cycles powered_from_ = kNever;
};

}  // namespace vboard
