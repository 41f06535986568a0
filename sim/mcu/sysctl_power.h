// SYSCTL's power-mode policy, the clocks each mode leaves the peripherals,
// and the CLK_OUT pin's clock (TI's SYSCTL registers and DriverLib's power
// policies for this part).
//
// A WFI or WFE with SCB SCR.SLEEPDEEP set enters the mode PMODECFG.DSLEEP
// selects; an interrupt that wakes the core (the CPU's sleep rule) brings
// it back to RUN with RUN's clocks. In each mode:
// - RUN/SLEEP0: SYSOSC at its base 32 MHz is MCLK and ULPCLK; MFCLK (4 MHz,
//   MCLKCFG.USEMFTICK) and MFPCLK (GENCLKEN.MFPCLKEN) run when enabled.
// - STOP0 (SYSOSCCFG USE4MHZSTOP and DISABLESTOP clear): SYSOSC runs on at
//   its frequency, ULPCLK (the timers' BUSCLK) is limited to 4 MHz, MFCLK runs.
// - STOP1 (USE4MHZSTOP): SYSOSC shifts to 4 MHz, ULPCLK 4 MHz, MFCLK stops.
// - STOP2 (DISABLESTOP): SYSOSC off, ULPCLK from LFCLK (32.768 kHz), no MFCLK.
// - STANDBY0 (MCLKCFG.STOPCLKSTBY clear): ULPCLK at 32.768 kHz from LFCLK,
//   LFCLK to every timer; no MFCLK, and no timer counts on BUSCLK (TI: a
//   timer on it "can run in SLEEP but not STANDBY").
// - STANDBY1 (STOPCLKSTBY): as STANDBY0, LFCLK to TIMG0 and TIMG1 only; the
//   other timers hold their counts.
// LFCLK (the internal LFOSC, exactly 32.768 kHz) runs in every mode.
// Where TI leaves a clock open the model takes the stricter reading and the
// bring-up checklist asks (docs/bring-up.md): MFCLK only where SYSOSC runs
// at its base frequency (RUN, STOP0); no BUSCLK count in STANDBY.
//
// SHUTDOWN (DSLEEP 2) is another model's (sysctl_shutdown.h,
// Mcu::enter_shutdown). The settings this model does not implement (MCLK
// from LFCLK or divided, SYSOSC off in RUN or at another frequency, blocked
// asynchronous clock requests) are reported as unimplemented registers. GENCLKCFG's frequency clock counter fields are
// kept here for the counter's model (sysctl_fcc.h), which checks them.
//
// CLK_OUT (GENCLKCFG EXCLKSRC, EXCLKDIVEN/EXCLKDIVVAL, GENCLKEN.EXCLKEN)
// drives the pins whose PINCM selects SYSCTL_CLK_OUT (ccp_pins.h) with the
// selected clock, divided: a square wave starting low, whose phase starts
// over wherever its frequency changes (an enable, a new setting, a power
// mode). An edge is an event, so a clock faster than kClkOutEdgeLimit
// (1 MHz: SYSOSC or ULPCLK at 32 MHz divided by less than 32) is not toggled
// edge by edge: the pin stays low, clk_out_period() still says what
// runs, and the listener of on_undrawn_clk_out() is told. A source that does not run in the mode, or a disabled block,
// holds the pin low.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "mcu/event_source.h"
#include "mcu/gpio_port.h"
#include "mcu/peripheral_clocks.h"
#include "mcu/sim_time.h"

namespace vboard {

enum class PowerMode : uint8_t { kRun, kStop0, kStop1, kStop2, kStandby0, kStandby1, kShutdown };
const char *power_mode_name(PowerMode mode);

class SysctlPower final : public EventSource {
public:
    // The fastest CLK_OUT the model toggles edge by edge (a period in CPU cycles).
    static constexpr uint64_t kClkOutEdgeLimit = 32;

    explicit SysctlPower(GpioPort &pins) : pins_(pins) {}
    void reset(Cycles now);

    // SYSOSCCFG, MCLKCFG, GENCLKCFG, GENCLKEN, PMODECFG and CLKSTATUS.
    static bool owns(uint32_t address);
    uint32_t read(uint32_t address) const;
    // True when the store changed a clock the timers count (MFCLK's enable).
    bool write(uint32_t address, uint32_t value, Cycles now);

    // The mode a deep sleep would enter now, by PMODECFG and the policy bits.
    PowerMode deep_sleep_mode() const;
    // The core's deep sleep begins in `mode` (not kRun, not kShutdown), and ends.
    void enter(PowerMode mode, Cycles now);
    void wake(Cycles now);
    PowerMode mode() const { return mode_; }
    bool deep_sleeping() const { return mode_ != PowerMode::kRun; }

    const PeripheralClocks &clocks() const { return clocks_; }
    // The registers another model of SYSCTL takes its settings from (sysctl_fcc.h).
    const uint32_t &sysosccfg() const { return sysosccfg_; }
    const uint32_t &mclkcfg() const { return mclkcfg_; }
    const uint32_t &genclkcfg() const { return genclkcfg_; }

    // CLK_OUT's period while the block is enabled and its source runs.
    std::optional<ClockPeriod> clk_out_period() const;
    bool clk_out_toggles() const { return toggling_; }
    // Told whenever CLK_OUT starts to run faster than the model draws it
    // edge by edge, with its period: the pins then read low, which a program
    // or a board counting its edges must hear of.
    using UndrawnClockListener = std::function<void(Cycles now, ClockPeriod period)>;
    void on_undrawn_clk_out(UndrawnClockListener listener) { undrawn_listener_ = std::move(listener); }

    Cycles next_event() const override { return next_edge_; }
    void on_event(Cycles now) override;

private:
    void check_write(uint32_t address, uint32_t offset, uint32_t value) const;
    std::optional<ClockPeriod> source_period() const;
    void set_clocks(PowerMode mode);
    void restart_clk_out(Cycles now);
    Cycles edge_time(uint64_t edge) const;

    GpioPort &pins_;
    UndrawnClockListener undrawn_listener_;
    uint32_t sysosccfg_ = 0;
    uint32_t mclkcfg_ = 0;
    uint32_t genclkcfg_ = 0;
    uint32_t genclken_ = 0;
    uint32_t pmodecfg_ = 0;
    PowerMode mode_ = PowerMode::kRun;
    PeripheralClocks clocks_;
    // CLK_OUT: half periods counted from `origin_`, the level after the last.
    bool toggling_ = false;
    bool undrawn_ = false;  // enabled, but faster than kClkOutEdgeLimit
    ClockPeriod undrawn_period_;
    ClockPeriod half_period_;
    Cycles origin_ = 0;
    uint64_t edges_ = 0;
    bool level_ = false;
    Cycles next_edge_ = kNever;
};

}  // namespace vboard
