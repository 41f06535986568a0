// SYSCTL's side of SHUTDOWN, the lowest power mode (a deep sleep with
// PMODECFG.DSLEEP = SHUTDOWN), and of the reset that ends it, as TI's
// material describes them:
// - Entering it, the core regulator goes off: every register and the SRAM
//   are lost, but for the four SHUTDNSTORE bytes. The IO keep the state they
//   had (SYSSTATUS.SHDNIOLOCK) through SHUTDOWN and after the wake-up, until
//   the program has set its IO up again and releases them (SHDNIOREL with
//   its key): the board sees no glitch.
// - An IO whose IOMUX cell has WUEN set wakes the device when its level is
//   the cell's WCOMP (TI's DL_GPIO_WAKEUP_ON_0 / ON_1), the cells as they
//   were when SHUTDOWN began. The wake is a BOR: the program runs from its
//   reset vector again and RSTCAUSE says BORWAKESHUTDN.
// - RSTCAUSE holds the lowest-level reset cause since it was last read (the
//   IDs rise with the level: POR, BOR, BOOTRST, SYSRST, CPURST); a read
//   returns it and clears it. A power-up reads PORHWFAIL (a POR- violation:
//   the supply came up from below POR-), which TI does not spell out for a
//   cold start (bring-up checklist).
// The clocks, the timers and the CPU are the other models': Mcu resets them
// at the entry (their state is lost) and the CPU front ends wait for the wake.
#pragma once
#include <array>
#include <cstdint>

namespace vboard {

class SysctlShutdown {
public:
    // The power-on reset: the storage cleared, no IO held, RSTCAUSE a POR's.
    void power_on_reset();

    // SYSSTATUS, RSTCAUSE, SHDNIOREL and SHUTDNSTORE0..3, by offset from the SYSCTL base.
    static bool owns(uint32_t offset);
    uint32_t read(uint32_t address);  // a read of RSTCAUSE clears it
    // True when the store released the IO held since a SHUTDOWN.
    bool write(uint32_t address, uint32_t value);

    // SHUTDOWN begins; `wake_pins` have WUEN set, `wake_levels` their WCOMP.
    void enter(uint32_t wake_pins, uint32_t wake_levels);
    bool shut_down() const { return shut_down_; }
    // The pins whose levels (`levels`) wake the device now; 0 for none.
    uint32_t woken_pins(uint32_t levels) const { return shut_down_ ? ~(levels ^ wake_levels_) & wake_pins_ : 0u; }
    // The wake-up's BOR: SHUTDOWN ends, the IO stay held.
    void wake();
    bool io_locked() const { return io_locked_; }

private:
    void record_cause(uint32_t id);

    std::array<uint32_t, 4> store_{};
    uint32_t cause_ = 0;
    bool shut_down_ = false;
    bool io_locked_ = false;
    uint32_t wake_pins_ = 0;
    uint32_t wake_levels_ = 0;
};

}  // namespace vboard
