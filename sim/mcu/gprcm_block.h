// The power and reset block (GPRCM) of an MSPM0 peripheral: PWREN switches
// the peripheral's power, RSTCTL resets it, STAT.RESETSTKY tells that it was
// reset since software last cleared the flag. A store to PWREN or RSTCTL
// takes effect only with its key in the top byte (0x26, 0xB1); without it
// the store is ignored, as on the chip. RSTCTL is write-only and reads 0.
//
// A reset that asserts RESETASSERT and RESETSTKYCLR together (DriverLib's
// DL_*_reset) leaves the flag set: the reset is the later of the two.
#pragma once
#include <cstdint>

#include "mcu/unimplemented.h"
#include "regs/memory_map.h"

namespace vboard {

// True when `value` carries `key` in its key field: the one key check of
// every keyed register (PWREN, RSTCTL, the ADC's CLKCFG).
constexpr bool has_key(uint32_t value, uint32_t key) { return (value & mspm0::gprcm::KEY_MASK) == key; }

class GprcmBlock {
public:
    // `base`: the peripheral's register block on the bus.
    explicit constexpr GprcmBlock(uint32_t base) : base_(base) {}

    constexpr bool holds(uint32_t address) const {
        const uint32_t offset = address - base_;
        return offset == mspm0::gprcm::PWREN || offset == mspm0::gprcm::RSTCTL || offset == mspm0::gprcm::STAT;
    }

    // The power-on state: power off, no reset recorded.
    void power_on_reset() { pwren_ = stat_ = 0; }
    bool power_enabled() const { return (pwren_ & mspm0::gprcm::PWREN_ENABLE) != 0; }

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

    // A store to `address` (holds() is true). True when it resets the
    // peripheral: the owner then returns its registers to their reset values.
    bool write(uint32_t address, uint32_t value) {
        using namespace mspm0::gprcm;
        switch (address - base_) {
            case PWREN:
                if (has_key(value, PWREN_KEY)) {
                    pwren_ = value & PWREN_ENABLE;
                }
                return false;
            case RSTCTL:
                return write_reset_control(value);
            default:
                report_unimplemented(address, true, value);  // STAT is read-only
                return false;
        }
    }

private:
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
};

}  // namespace vboard
