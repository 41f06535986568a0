// The SysTick model through its registers, as the Armv6-M system timer
// works: a 24-bit down-counter of RELOAD + 1 processor clocks per wrap,
// COUNTFLAG set at each wrap and cleared by reading CSR or writing CVR, the
// SysTick exception pended at a wrap only when TICKINT is set.
#include <gtest/gtest.h>

#include <string>

#include "mcu/systick.h"
#include "regs/scs.h"

namespace {

using namespace mspm0::scs;
using vboard::Cycles;
using vboard::kNever;
using vboard::Nvic;
using vboard::SysTick;

constexpr uint32_t kRun = SYST_CSR_ENABLE | SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE;

class SysTickModel : public ::testing::Test {
protected:
    SysTickModel() { tick.reset(); }

    // Runs every wrap due up to `t`, as the scheduler would.
    void run_to(Cycles t) {
        while (tick.next_event() <= t) {
            tick.on_event(tick.next_event());
        }
    }
    bool systick_pending() {
        nvic.write(SCB_SHPR3, 0);
        return nvic.next_to_take(false) == Nvic::kSysTick;
    }

    Nvic nvic;
    SysTick tick{nvic};
};

TEST_F(SysTickModel, ResetLeavesTheCounterStoppedAndEveryRegisterZero) {
    EXPECT_EQ(tick.read(SYST_CSR, 0), 0u);
    EXPECT_EQ(tick.read(SYST_RVR, 0), 0u);
    EXPECT_EQ(tick.read(SYST_CVR, 0), 0u);
    EXPECT_EQ(tick.next_event(), kNever);
}

TEST_F(SysTickModel, ReloadIsTwentyFourBitsWide) {
    tick.write(SYST_RVR, 0xFFFFFFFFu, 0);
    EXPECT_EQ(tick.read(SYST_RVR, 0), SYST_RVR_RELOAD_MASK);
}

// Wraps come RELOAD + 1 clocks apart, counted from the enabling write.
struct WrapCase {
    const char *name;
    uint32_t reload;
    Cycles enable_at;
    Cycles first_wrap;
    Cycles second_wrap;
};

const WrapCase kWraps[] = {
    {"one_millisecond_at_32_MHz", 31999, 0, 32000, 64000},
    {"reload_one_wraps_every_second_clock", 1, 10, 12, 14},
    {"widest_reload", 0xFFFFFF, 5, 5 + 0x1000000, 5 + 0x2000000},
    {"late_enable_counts_from_the_write", 99, 1234, 1334, 1434},
};

class SysTickWrap : public SysTickModel, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(SysTickWrap, WrapsEveryReloadPlusOneClocks) {
    const WrapCase &c = GetParam();
    tick.write(SYST_RVR, c.reload, 0);
    tick.write(SYST_CSR, kRun, c.enable_at);
    ASSERT_EQ(tick.next_event(), c.first_wrap);
    // One clock before the wrap the counter reads 1; just after enabling it
    // has loaded RELOAD.
    EXPECT_EQ(tick.read(SYST_CVR, c.enable_at + 1), c.reload);
    EXPECT_EQ(tick.read(SYST_CVR, c.first_wrap - 1), 1u);
    EXPECT_EQ(tick.read(SYST_CSR, c.first_wrap - 1) & SYST_CSR_COUNTFLAG, 0u);
    tick.on_event(c.first_wrap);
    EXPECT_EQ(tick.next_event(), c.second_wrap);
}

INSTANTIATE_TEST_SUITE_P(Periods, SysTickWrap, ::testing::ValuesIn(kWraps),
                         [](const auto &info) { return std::string(info.param.name); });

// COUNTFLAG and the exception at a wrap, per CSR setting.
struct FlagCase {
    const char *name;
    uint32_t csr;
    bool wraps;
    bool pends;
};

const FlagCase kFlags[] = {
    {"enabled_with_tickint_pends", kRun, true, true},
    {"enabled_without_tickint_only_counts", SYST_CSR_ENABLE | SYST_CSR_CLKSOURCE, true, false},
    {"disabled_never_wraps", SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE, false, false},
};

class SysTickFlag : public SysTickModel, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(SysTickFlag, SetsCountflagAndPendsAsConfigured) {
    const FlagCase &c = GetParam();
    tick.write(SYST_RVR, 99, 0);
    tick.write(SYST_CSR, c.csr, 0);
    run_to(100);
    const uint32_t csr = tick.read(SYST_CSR, 100);
    EXPECT_EQ((csr & SYST_CSR_COUNTFLAG) != 0, c.wraps);
    EXPECT_EQ(csr & ~SYST_CSR_COUNTFLAG, c.csr);
    EXPECT_EQ(systick_pending(), c.pends);
}

INSTANTIATE_TEST_SUITE_P(Control, SysTickFlag, ::testing::ValuesIn(kFlags),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SysTickModel, ReadingCsrClearsCountflag) {
    tick.write(SYST_RVR, 9, 0);
    tick.write(SYST_CSR, kRun, 0);
    run_to(10);
    EXPECT_NE(tick.read(SYST_CSR, 11) & SYST_CSR_COUNTFLAG, 0u);
    EXPECT_EQ(tick.read(SYST_CSR, 12) & SYST_CSR_COUNTFLAG, 0u);
}

TEST_F(SysTickModel, WritingCvrClearsCountflagAndRestartsTheCount) {
    tick.write(SYST_RVR, 99, 0);
    tick.write(SYST_CSR, kRun, 0);
    run_to(100);
    tick.write(SYST_CVR, 0x1234u, 150);  // any value clears the counter
    EXPECT_EQ(tick.read(SYST_CSR, 150) & SYST_CSR_COUNTFLAG, 0u);
    EXPECT_EQ(tick.next_event(), 250u);
    EXPECT_EQ(tick.read(SYST_CVR, 151), 99u);
}

TEST_F(SysTickModel, ReloadZeroStopsTheWraps) {
    tick.write(SYST_CSR, kRun, 0);
    EXPECT_EQ(tick.next_event(), kNever);
}

TEST_F(SysTickModel, DisablingStopsTheWraps) {
    tick.write(SYST_RVR, 99, 0);
    tick.write(SYST_CSR, kRun, 0);
    tick.write(SYST_CSR, 0, 50);
    EXPECT_EQ(tick.next_event(), kNever);
}

}  // namespace
