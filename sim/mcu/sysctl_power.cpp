#include "mcu/sysctl_power.h"

#include "mcu/ccp_pins.h"
#include "mcu/unimplemented.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"

namespace vboard {

using namespace mspm0::sysctl;

namespace {

// The fields each register keeps. FASTCPUEVENT only shortens a wake-up the
// model takes as instant; FLASHWAIT has no effect with MCLK from SYSOSC;
// MCLKDEADCHK watches an MCLK that never dies here; ANACPUMPCFG serves
// analog blocks the models do not have; SYSSRAMONSTOP changes only the time
// a wake-up takes. The frequency clock counter checks its GENCLKCFG fields
// at its start (sysctl_fcc.h).
constexpr uint32_t kSysosccfgFields =
    SYSOSCCFG_FREQ_MASK | SYSOSCCFG_USE4MHZSTOP | SYSOSCCFG_DISABLESTOP | SYSOSCCFG_FASTCPUEVENT;
constexpr uint32_t kMclkcfgFields =
    MCLKCFG_FLASHWAIT_MASK | MCLKCFG_USEMFTICK | MCLKCFG_STOPCLKSTBY | MCLKCFG_MCLKDEADCHK;
constexpr uint32_t kGenclkcfgFields =
    GENCLKCFG_EXCLKSRC_MASK | GENCLKCFG_EXCLKDIVVAL_MASK | GENCLKCFG_EXCLKDIVEN | GENCLKCFG_ANACPUMPCFG_MASK |
    GENCLKCFG_FCCSELCLK_MASK | GENCLKCFG_FCCTRIGSRC_LFCLK | GENCLKCFG_FCCLVLTRIG_LEVEL | GENCLKCFG_FCCTRIGCNT_MASK;
constexpr uint32_t kGenclkenFields = GENCLKEN_EXCLKEN | GENCLKEN_MFPCLKEN;
constexpr uint32_t kPmodecfgFields = PMODECFG_DSLEEP_MASK | PMODECFG_SYSSRAMONSTOP;

constexpr uint32_t offset_of(uint32_t address) { return address - mspm0::SYSCTL_BASE; }

}  // namespace

const char *power_mode_name(PowerMode mode) {
    switch (mode) {
        case PowerMode::kRun:
            return "RUN";
        case PowerMode::kStop0:
            return "STOP0";
        case PowerMode::kStop1:
            return "STOP1";
        case PowerMode::kStop2:
            return "STOP2";
        case PowerMode::kStandby0:
            return "STANDBY0";
        case PowerMode::kStandby1:
            return "STANDBY1";
        case PowerMode::kShutdown:
            return "SHUTDOWN";
    }
    return "?";
}

void SysctlPower::reset(Cycles now) {
    sysosccfg_ = mclkcfg_ = genclkcfg_ = genclken_ = pmodecfg_ = 0;
    mode_ = PowerMode::kRun;
    set_clocks(mode_);
    toggling_ = false;
    undrawn_ = false;
    undrawn_period_ = ClockPeriod{};
    half_period_ = ClockPeriod{};
    level_ = false;
    next_edge_ = kNever;
    pins_.set_ccp_output(kClkOutChannel, true, false, now);
}

bool SysctlPower::owns(uint32_t address) {
    const uint32_t offset = offset_of(address);
    return offset == SYSOSCCFG || offset == MCLKCFG || offset == GENCLKCFG || offset == GENCLKEN ||
           offset == PMODECFG || offset == CLKSTATUS;
}

uint32_t SysctlPower::read(uint32_t address) const {
    switch (offset_of(address)) {
        case SYSOSCCFG:
            return sysosccfg_;
        case MCLKCFG:
            return mclkcfg_;
        case GENCLKCFG:
            return genclkcfg_;
        case GENCLKEN:
            return genclken_;
        case PMODECFG:
            return pmodecfg_;
        default:
            // CLKSTATUS, read only while the core runs: SYSOSC at its base
            // frequency is MCLK, and LFCLK comes from a running LFOSC.
            return CLKSTATUS_LFOSCGOOD;
    }
}

// A setting the model does not follow: reported, and only the fields it
// implements are kept.
void SysctlPower::check_write(uint32_t address, uint32_t offset, uint32_t value) const {
    bool refused = false;
    switch (offset) {
        case SYSOSCCFG:
            // Another SYSOSC frequency, SYSOSC off in RUN (MCLK from LFCLK)
            // and blocked fast clock requests change the CPU's clock or the
            // wake-up paths, which the model keeps fixed.
            refused = (value & ~kSysosccfgFields) != 0 || (value & SYSOSCCFG_FREQ_MASK) != SYSOSCCFG_FREQ_SYSOSCBASE;
            break;
        case MCLKCFG:
            refused = (value & ~kMclkcfgFields) != 0;  // MDIV, USELFCLK: another CPU clock
            break;
        case GENCLKCFG: {
            const uint32_t source = value & GENCLKCFG_EXCLKSRC_MASK;
            const bool needs_divider = source == GENCLKCFG_EXCLKSRC_ULPCLK || source == GENCLKCFG_EXCLKSRC_MFPCLK;
            refused = (value & ~kGenclkcfgFields) != 0 || source > GENCLKCFG_EXCLKSRC_MFPCLK ||
                      (needs_divider && (value & GENCLKCFG_EXCLKDIVEN) == 0);
            break;
        }
        case GENCLKEN:
            refused = (value & ~kGenclkenFields) != 0;
            break;
        case PMODECFG:
            refused = (value & ~kPmodecfgFields) != 0 || (value & PMODECFG_DSLEEP_MASK) > PMODECFG_DSLEEP_SHUTDOWN;
            break;
        default:
            refused = true;  // CLKSTATUS is read-only
            break;
    }
    if (refused) {
        report_unimplemented(address, true, value);
    }
}

bool SysctlPower::write(uint32_t address, uint32_t value, Cycles now) {
    const uint32_t offset = offset_of(address);
    check_write(address, offset, value);
    const uint32_t mfclk_before = mclkcfg_ & MCLKCFG_USEMFTICK;
    switch (offset) {
        case SYSOSCCFG:
            sysosccfg_ = value & kSysosccfgFields & ~SYSOSCCFG_FREQ_MASK;
            break;
        case MCLKCFG:
            mclkcfg_ = value & kMclkcfgFields;
            break;
        case GENCLKCFG:
            genclkcfg_ = value & kGenclkcfgFields;
            restart_clk_out(now);
            break;
        case GENCLKEN:
            genclken_ = value & kGenclkenFields;
            restart_clk_out(now);
            break;
        case PMODECFG:
            pmodecfg_ = value & kPmodecfgFields;
            break;
        default:
            break;
    }
    return (mclkcfg_ & MCLKCFG_USEMFTICK) != mfclk_before;
}

PowerMode SysctlPower::deep_sleep_mode() const {
    switch (pmodecfg_ & PMODECFG_DSLEEP_MASK) {
        case PMODECFG_DSLEEP_STOP:
            if ((sysosccfg_ & SYSOSCCFG_DISABLESTOP) != 0) {
                return PowerMode::kStop2;  // SYSOSC off: no frequency to shift
            }
            return (sysosccfg_ & SYSOSCCFG_USE4MHZSTOP) != 0 ? PowerMode::kStop1 : PowerMode::kStop0;
        case PMODECFG_DSLEEP_STANDBY:
            return (mclkcfg_ & MCLKCFG_STOPCLKSTBY) != 0 ? PowerMode::kStandby1 : PowerMode::kStandby0;
        default:
            return PowerMode::kShutdown;
    }
}

void SysctlPower::enter(PowerMode mode, Cycles now) {
    mode_ = mode;
    set_clocks(mode);
    restart_clk_out(now);
}

void SysctlPower::wake(Cycles now) {
    mode_ = PowerMode::kRun;
    set_clocks(mode_);
    restart_clk_out(now);
}

void SysctlPower::set_clocks(PowerMode mode) {
    clocks_ = PeripheralClocks{};
    switch (mode) {
        case PowerMode::kStop0:
            clocks_.ulpclk = k4MhzPeriod;
            break;
        case PowerMode::kStop1:
            clocks_.ulpclk = k4MhzPeriod;
            clocks_.sysosc_base = false;
            break;
        case PowerMode::kStop2:
            clocks_.ulpclk = kLfclkPeriod;
            clocks_.sysosc_base = false;
            break;
        case PowerMode::kStandby0:
            clocks_.ulpclk = kLfclkPeriod;
            clocks_.sysosc_base = false;
            clocks_.timer_busclk = false;
            break;
        case PowerMode::kStandby1:
            clocks_.ulpclk = kLfclkPeriod;
            clocks_.sysosc_base = false;
            clocks_.timer_busclk = false;
            clocks_.clocked_timers = 0x3u;  // TIMG0 and TIMG1
            break;
        default:
            break;
    }
}

// The selected source's period in the present mode, undivided; none when it
// does not run.
std::optional<ClockPeriod> SysctlPower::source_period() const {
    switch (genclkcfg_ & GENCLKCFG_EXCLKSRC_MASK) {
        case GENCLKCFG_EXCLKSRC_SYSOSC:
            if (mode_ == PowerMode::kStop1) {
                return k4MhzPeriod;  // shifted down for STOP1
            }
            if (clocks_.sysosc_base) {
                return kSysoscBasePeriod;
            }
            return std::nullopt;
        case GENCLKCFG_EXCLKSRC_ULPCLK:
            return clocks_.ulpclk;
        case GENCLKCFG_EXCLKSRC_LFCLK:
            return kLfclkPeriod;
        case GENCLKCFG_EXCLKSRC_MFPCLK:
            if ((genclken_ & GENCLKEN_MFPCLKEN) != 0 && clocks_.sysosc_base) {
                return k4MhzPeriod;
            }
            return std::nullopt;
        default:
            return std::nullopt;  // reserved: reported at the write
    }
}

std::optional<ClockPeriod> SysctlPower::clk_out_period() const {
    if ((genclken_ & GENCLKEN_EXCLKEN) == 0) {
        return std::nullopt;
    }
    std::optional<ClockPeriod> period = source_period();
    if (period && (genclkcfg_ & GENCLKCFG_EXCLKDIVEN) != 0) {
        period->num *= 2u * (((genclkcfg_ & GENCLKCFG_EXCLKDIVVAL_MASK) >> GENCLKCFG_EXCLKDIVVAL_SHIFT) + 1u);
    }
    return period;
}

// After anything that may change CLK_OUT: a wave of the same period keeps
// its phase; another starts over from the present level, one half period on.
void SysctlPower::restart_clk_out(Cycles now) {
    const std::optional<ClockPeriod> period = clk_out_period();
    const bool toggles = period && period->num >= kClkOutEdgeLimit * period->den;
    const ClockPeriod half = toggles ? ClockPeriod{period->num, 2u * period->den} : ClockPeriod{};
    if (toggles == toggling_ && half == half_period_ && undrawn_ == (period && !toggles)) {
        return;
    }
    const bool undrawn = period && !toggles;
    if (undrawn && (!undrawn_ || *period != undrawn_period_) && undrawn_listener_) {
        undrawn_listener_(now, *period);
    }
    undrawn_ = undrawn;
    undrawn_period_ = undrawn ? *period : ClockPeriod{};
    toggling_ = toggles;
    half_period_ = half;
    origin_ = now;
    edges_ = 0;
    if (!toggling_) {
        level_ = false;
    }
    next_edge_ = toggling_ ? edge_time(1) : kNever;
    pins_.set_ccp_output(kClkOutChannel, true, level_, now);
}

// The first cycle at or after half period `edge` from the origin.
Cycles SysctlPower::edge_time(uint64_t edge) const {
    return origin_ + (edge * half_period_.num + half_period_.den - 1u) / half_period_.den;
}

void SysctlPower::on_event(Cycles now) {
    ++edges_;
    level_ = !level_;
    pins_.set_ccp_output(kClkOutChannel, true, level_, now);
    next_edge_ = edge_time(edges_ + 1u);
}

}  // namespace vboard
