// SYSCTL's power modes as the MCU enters them for a deep sleep: which clocks
// each mode leaves the timers (BUSCLK = ULPCLK, MFCLK, LFCLK, and which
// timers get them), the return to RUN's clocks at the wake-up, SysTick
// holding through it, the settings a deep sleep or a register store refuses
// by name, and the CLK_OUT pin's clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/iomux.h"
#include "regs/scs.h"
#include "regs/sysctl.h"
#include "regs/timer.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using vboard::Cycles;
using vboard::PowerMode;
using namespace mspm0::sysctl;
using namespace mspm0::timer;

using vboard::testing::SilentInput;

constexpr uint32_t sysctl(uint32_t offset) { return mspm0::SYSCTL_BASE + offset; }

class SysctlPowerModel : public ::testing::Test {
protected:
    void SetUp() override { vboard::testing::power_up_peripherals(mcu); }

    // A free-running up-count from 0 on `clksel`, undivided.
    void count_on(uint32_t base, uint32_t clksel) {
        mcu.write32(base + CLKSEL, clksel);
        mcu.write32(base + CCLKCTL, CCLKCTL_CLKEN);
        mcu.write32(base + LOAD, 0xFFFFu);
        mcu.write32(base + CTRCTL, CTRCTL_EN | CTRCTL_REPEAT_1 | CTRCTL_CM_UP | CTRCTL_CVAE_ZERO);
    }
    uint32_t ctr(uint32_t base) { return mcu.read32(base + CTR); }
    void run_for(Cycles d) { mcu.advance_to(mcu.now() + d); }
    // SLEEPDEEP's sleep as the CPU asks for it.
    std::string deep_sleep() { return mcu.enter_deep_sleep(); }

    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
};

// What DriverLib's policy functions write, and what each mode's clocks do to
// a timer counting 1 ms of the mode: TIMG0 on BUSCLK, TIMG1 on MFCLK, TIMG2 on
// LFCLK, TIMG4 on BUSCLK (no BUSCLK count in STANDBY; STANDBY1 keeps only
// TIMG0 and TIMG1 clocked).
struct ModeCase {
    const char *name;
    uint32_t pmodecfg;
    uint32_t sysosccfg;
    uint32_t stopclkstby;
    PowerMode mode;
    uint32_t busclk;  // TIMG0 counts in 1 ms
    uint32_t mfclk;
    uint32_t lfclk;
    uint32_t timg4;
};

const ModeCase kModes[] = {
    {"stop0", PMODECFG_DSLEEP_STOP, 0, 0, PowerMode::kStop0, 4000, 4000, 32, 4000},
    {"stop1", PMODECFG_DSLEEP_STOP, SYSOSCCFG_USE4MHZSTOP, 0, PowerMode::kStop1, 4000, 0, 32, 4000},
    {"stop2", PMODECFG_DSLEEP_STOP, SYSOSCCFG_DISABLESTOP, 0, PowerMode::kStop2, 32, 0, 32, 32},
    {"stop2_over_stop1", PMODECFG_DSLEEP_STOP, SYSOSCCFG_DISABLESTOP | SYSOSCCFG_USE4MHZSTOP, 0, PowerMode::kStop2, 32,
     0, 32, 32},
    {"standby0", PMODECFG_DSLEEP_STANDBY, 0, 0, PowerMode::kStandby0, 0, 0, 32, 0},
    {"standby1", PMODECFG_DSLEEP_STANDBY, 0, MCLKCFG_STOPCLKSTBY, PowerMode::kStandby1, 0, 0, 0, 0},
};

class SysctlPowerMode : public SysctlPowerModel, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SysctlPowerMode, ClocksTheTimersAsTheModeDoesAndRunsThemAgainAtTheWakeUp) {
    const ModeCase &c = GetParam();
    mcu.write32(sysctl(MCLKCFG), MCLKCFG_USEMFTICK | c.stopclkstby);
    mcu.write32(sysctl(SYSOSCCFG), c.sysosccfg);
    mcu.write32(sysctl(PMODECFG), c.pmodecfg);
    count_on(mspm0::TIMG0_BASE, CLKSEL_BUSCLK_SEL);
    count_on(mspm0::TIMG1_BASE, CLKSEL_MFCLK_SEL);
    count_on(mspm0::TIMG2_BASE, CLKSEL_LFCLK_SEL);
    count_on(mspm0::TIMG4_BASE, CLKSEL_BUSCLK_SEL);
    run_for(8000);  // RUN: 8000 BUSCLK, 1000 MFCLK, 8 LFCLK periods
    ASSERT_EQ(deep_sleep(), "");
    EXPECT_EQ(mcu.power().mode(), c.mode);
    run_for(32000);
    EXPECT_EQ(ctr(mspm0::TIMG0_BASE), 8000u + c.busclk);
    EXPECT_EQ(ctr(mspm0::TIMG1_BASE), 1000u + c.mfclk);
    EXPECT_EQ(ctr(mspm0::TIMG4_BASE), 8000u + c.timg4);
    // LFCLK's periods from the timer's start, unless the mode gated it.
    EXPECT_EQ(ctr(mspm0::TIMG2_BASE), c.lfclk == 0 ? 8u : 40u);
    mcu.leave_deep_sleep();
    EXPECT_EQ(mcu.power().mode(), PowerMode::kRun);
    const uint32_t busclk = ctr(mspm0::TIMG0_BASE);
    const uint32_t mfclk = ctr(mspm0::TIMG1_BASE);
    run_for(800);
    EXPECT_EQ(ctr(mspm0::TIMG0_BASE), busclk + 800u) << "RUN's 32 MHz again";
    EXPECT_EQ(ctr(mspm0::TIMG1_BASE), mfclk + 100u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SysctlPowerMode, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

// A timer on LFCLK keeps its phase through any number of deep sleeps, as its
// clock never changes: its zero events fall where a count in RUN puts them.
TEST_F(SysctlPowerModel, AnLfclkCountKeepsItsPhaseThroughDeepSleeps) {
    mcu.write32(sysctl(PMODECFG), PMODECFG_DSLEEP_STANDBY);
    const Cycles start = mcu.now();
    count_on(mspm0::TIMG2_BASE, CLKSEL_LFCLK_SEL);
    for (int n = 0; n < 50; ++n) {
        run_for(1237);  // an odd time awake, then asleep
        ASSERT_EQ(deep_sleep(), "");
        run_for(20011);
        mcu.leave_deep_sleep();
    }
    const Cycles elapsed = mcu.now() - start;
    EXPECT_EQ(ctr(mspm0::TIMG2_BASE), static_cast<uint32_t>(elapsed * 16u / 15625u));
}

TEST_F(SysctlPowerModel, SysTickHoldsItsCountThroughADeepSleep) {
    using namespace mspm0::scs;
    mcu.write32(SYST_RVR, 99999);
    mcu.write32(SYST_CSR, SYST_CSR_ENABLE | SYST_CSR_CLKSOURCE);
    run_for(30000);
    const uint32_t before = mcu.read32(SYST_CVR);
    ASSERT_EQ(deep_sleep(), "");
    run_for(1000000);
    EXPECT_EQ(mcu.systick().next_event(), vboard::kNever) << "no wrap while the processor clock stops";
    mcu.leave_deep_sleep();
    EXPECT_EQ(mcu.read32(SYST_CVR), before);
    run_for(before);
    EXPECT_EQ(mcu.systick().next_event(), mcu.now() + 100000u) << "wrapped just now, as if the sleep had not been";
}

// What a deep sleep cannot take into its mode: nothing changes, and the
// reason names the setting.
struct RefusalCase {
    const char *name;
    uint32_t pmodecfg;
    uint32_t sysosccfg;
    uint32_t adc_clkcfg;  // with conversions enabled; 0: the ADC idle
    bool dma;
    const char *reason;
};

const RefusalCase kRefusals[] = {
    {"adc_on_ulpclk", PMODECFG_DSLEEP_STOP, 0, mspm0::adc12::CLKCFG_KEY, false,
     "ADC0 converting on ULPCLK (CLKCFG SAMPCLK 0) in STOP0 is not modelled"},
    {"adc_on_sysosc_at_4mhz", PMODECFG_DSLEEP_STOP, SYSOSCCFG_USE4MHZSTOP,
     mspm0::adc12::CLKCFG_KEY | mspm0::adc12::CLKCFG_SAMPCLK_SYSOSC, false,
     "ADC0 converting on SYSOSC shifted to 4 MHz (CLKCFG CCONSTOP clear) in STOP1 is not modelled"},
    {"dma_channel_enabled", PMODECFG_DSLEEP_STANDBY, 0, 0, true, "DMA channel 0 enabled in STANDBY0 is not modelled"},
};

class SysctlPowerRefusal : public SysctlPowerModel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SysctlPowerRefusal, LeavesRunAndSaysWhy) {
    const RefusalCase &c = GetParam();
    mcu.write32(sysctl(PMODECFG), c.pmodecfg);
    mcu.write32(sysctl(SYSOSCCFG), c.sysosccfg);
    if (c.adc_clkcfg != 0) {
        mcu.write32(mspm0::ADC0_BASE + mspm0::adc12::CLKCFG, c.adc_clkcfg);
        mcu.write32(mspm0::ADC0_BASE + mspm0::adc12::CTL0, mspm0::adc12::CTL0_ENC);
    }
    if (c.dma) {
        mcu.write32(mspm0::DMA_BASE + mspm0::dma::DMACTL0, mspm0::dma::DMACTL_DMAEN);
    }
    count_on(mspm0::TIMG0_BASE, CLKSEL_BUSCLK_SEL);
    EXPECT_EQ(deep_sleep(), c.reason);
    EXPECT_EQ(mcu.power().mode(), PowerMode::kRun);
    run_for(1000);
    EXPECT_EQ(ctr(mspm0::TIMG0_BASE), 1000u) << "RUN's clocks";
}

INSTANTIATE_TEST_SUITE_P(Settings, SysctlPowerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Settings the model does not follow are reported with their register and
// value; DriverLib's policy and clock settings are not.
struct StoreCase {
    const char *name;
    uint32_t offset;
    uint32_t value;
    bool reported;
};

const StoreCase kStores[] = {
    {"stop0_policy", SYSOSCCFG, 0, false},
    {"stop1_policy", SYSOSCCFG, SYSOSCCFG_USE4MHZSTOP, false},
    {"stop2_policy", SYSOSCCFG, SYSOSCCFG_DISABLESTOP, false},
    {"sysosc_at_4mhz", SYSOSCCFG, 1u, true},
    {"sysosc_off_in_run", SYSOSCCFG, SYSOSCCFG_DISABLE, true},
    {"fast_clock_requests_blocked", SYSOSCCFG, SYSOSCCFG_BLOCKASYNCALL, true},
    {"standby1_policy_with_mfclk", MCLKCFG, MCLKCFG_STOPCLKSTBY | MCLKCFG_USEMFTICK, false},
    {"mclk_from_lfclk", MCLKCFG, MCLKCFG_USELFCLK, true},
    {"mclk_divided", MCLKCFG, 1u, true},
    {"clk_out_lfclk_undivided", GENCLKCFG, GENCLKCFG_EXCLKSRC_LFCLK, false},
    {"clk_out_ulpclk_divided", GENCLKCFG, GENCLKCFG_EXCLKSRC_ULPCLK | GENCLKCFG_EXCLKDIVEN, false},
    {"clk_out_ulpclk_undivided", GENCLKCFG, GENCLKCFG_EXCLKSRC_ULPCLK, true},
    {"clk_out_reserved_source", GENCLKCFG, 4u | GENCLKCFG_EXCLKDIVEN, true},
    {"frequency_counter_fields", GENCLKCFG, GENCLKCFG_FCCSELCLK_SYSOSC | GENCLKCFG_FCCTRIGSRC_LFCLK, false},
    {"genclken_other_bit", GENCLKEN, 1u << 1, true},
    {"standby_policy", PMODECFG, PMODECFG_DSLEEP_STANDBY | PMODECFG_SYSSRAMONSTOP, false},
    {"reserved_deep_sleep", PMODECFG, 3u, true},
    {"clock_status_store", CLKSTATUS, 0, true},
};

class SysctlPowerStore : public SysctlPowerModel, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(SysctlPowerStore, ReportsOnlyWhatTheModelDoesNotFollow) {
    std::vector<vboard::UnimplementedAccess> seen;
    const vboard::UnimplementedHandler previous =
        vboard::set_unimplemented_handler([&seen](const vboard::UnimplementedAccess &a) { seen.push_back(a); });
    mcu.write32(sysctl(GetParam().offset), GetParam().value);
    vboard::set_unimplemented_handler(previous);
    ASSERT_EQ(seen.size(), GetParam().reported ? 1u : 0u);
    if (GetParam().reported) {
        EXPECT_EQ(seen[0].address, sysctl(GetParam().offset));
        EXPECT_EQ(seen[0].value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, SysctlPowerStore, ::testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.name); });

// DriverLib's RUN0 policy polls CLKSTATUS.CURMCLKSEL for MCLK from SYSOSC.
TEST_F(SysctlPowerModel, ClockStatusSaysMclkRunsFromSysoscAndLfoscIsGood) {
    EXPECT_EQ(mcu.read32(sysctl(CLKSTATUS)) & (CLKSTATUS_CURMCLKSEL | CLKSTATUS_SYSOSCFREQ_MASK), 0u);
    EXPECT_NE(mcu.read32(sysctl(CLKSTATUS)) & CLKSTATUS_LFOSCGOOD, 0u);
}

// CLK_OUT on PA10 (PINCM11, function 6): the selected clock divided, as
// edges on the pin, exact to the cycle from the enabling store.
class ClkOut : public SysctlPowerModel {
protected:
    static constexpr int kPin = 10;
    void SetUp() override {
        SysctlPowerModel::SetUp();
        mcu.gpio().set_listener([this](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            if (((old_levels ^ new_levels) >> kPin) & 1u) {
                edges.push_back(now);
            }
        });
        mcu.write32(mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(kPin), mspm0::iomux::PINCM_PC | 6u);
        mcu.power().on_undrawn_clk_out([this](Cycles now, vboard::ClockPeriod period) {
            undrawn.push_back({now, period});
        });
    }
    void enable(uint32_t genclkcfg) {
        mcu.write32(sysctl(GENCLKCFG), genclkcfg);
        mcu.write32(sysctl(GENCLKEN), GENCLKEN_EXCLKEN);
        start = mcu.now();
    }

    std::vector<Cycles> edges;
    std::vector<std::pair<Cycles, vboard::ClockPeriod>> undrawn;  // what the listener was told
    Cycles start = 0;
};

TEST_F(ClkOut, CarriesLfclkDividedOnItsPinEdgeByEdge) {
    enable(GENCLKCFG_EXCLKSRC_LFCLK | GENCLKCFG_EXCLKDIVEN | (1u << GENCLKCFG_EXCLKDIVVAL_SHIFT));  // /4: 8192 Hz
    run_for(vboard::ms(10));
    EXPECT_TRUE(undrawn.empty()) << "drawn edge by edge: nothing to tell";
    ASSERT_EQ(edges.size(), 163u);  // 10 ms x 16384 half periods a second
    for (size_t n = 0; n < edges.size(); ++n) {
        // Half period n + 1 of 1953.125 cycles, to the first cycle at or after it.
        EXPECT_EQ(edges[n] - start, ((n + 1) * 31250u + 15u) / 16u) << n;
    }
    EXPECT_TRUE(mcu.gpio().level(kPin)) << "163 edges from low";
    mcu.write32(sysctl(GENCLKEN), 0);
    EXPECT_FALSE(mcu.gpio().level(kPin)) << "a disabled block holds the pin low";
}

TEST_F(ClkOut, FollowsUlpclkIntoStandbyAndBack) {
    mcu.write32(sysctl(PMODECFG), PMODECFG_DSLEEP_STANDBY);
    enable(GENCLKCFG_EXCLKSRC_ULPCLK | GENCLKCFG_EXCLKDIVEN | (7u << GENCLKCFG_EXCLKDIVVAL_SHIFT));  // /16
    EXPECT_EQ(mcu.power().clk_out_period(), (vboard::ClockPeriod{16, 1}));
    EXPECT_FALSE(mcu.power().clk_out_toggles()) << "2 MHz: faster than the edges the model makes";
    ASSERT_EQ(undrawn.size(), 1u) << "a clock the pin does not show is told of";
    EXPECT_EQ(undrawn[0].second, (vboard::ClockPeriod{16, 1}));
    run_for(1000);
    EXPECT_TRUE(edges.empty());
    ASSERT_EQ(deep_sleep(), "");
    const Cycles asleep = mcu.now();
    run_for(vboard::ms(1));
    // 2048 Hz in STANDBY: half periods of 7812.5 cycles.
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0], asleep + 7813u);
    EXPECT_EQ(edges[1], asleep + 15625u);
    EXPECT_EQ(edges[3], asleep + 31250u);
    mcu.leave_deep_sleep();
    EXPECT_FALSE(mcu.gpio().level(kPin));
    run_for(vboard::ms(1));
    EXPECT_EQ(edges.size(), 4u) << "2 MHz again";
    ASSERT_EQ(undrawn.size(), 2u) << "told again at the wake-up, not while STANDBY drew it";
    EXPECT_EQ(undrawn[1].first, asleep + vboard::ms(1));
}

TEST_F(ClkOut, HoldsThePinLowWhileItsSourceStopsInTheMode) {
    mcu.write32(sysctl(PMODECFG), PMODECFG_DSLEEP_STANDBY);
    mcu.write32(sysctl(GENCLKEN), GENCLKEN_MFPCLKEN);
    enable(GENCLKCFG_EXCLKSRC_MFPCLK | GENCLKCFG_EXCLKDIVEN | (3u << GENCLKCFG_EXCLKDIVVAL_SHIFT));  // /8
    mcu.write32(sysctl(GENCLKEN), GENCLKEN_MFPCLKEN | GENCLKEN_EXCLKEN);
    run_for(96);  // 500 kHz: three half periods
    EXPECT_EQ(edges.size(), 3u);
    ASSERT_EQ(deep_sleep(), "");
    EXPECT_FALSE(mcu.power().clk_out_period().has_value()) << "no SYSOSC, no MFPCLK";
    run_for(vboard::ms(1));
    EXPECT_EQ(edges.size(), 4u) << "down once, then held";
    EXPECT_FALSE(mcu.gpio().level(kPin));
}

}  // namespace
