// SYSCTL's frequency clock counter through its registers, as DriverLib drives
// it: a start with FCCCMD's key counts SYSOSC or MCLK (32 MHz) over 1 to 32
// LFCLK periods (32 768 Hz), rising edge to rising edge; CLKSTATUS.FCCDONE
// is cleared by the start and set at the window's end. The settings whose
// count the models cannot give are refused by their register. And the GPAMP's
// control register, in SYSCTL's range, is named as the unmodelled amplifier.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;
using namespace mspm0::sysctl;

using vboard::testing::SilentInput;

constexpr uint32_t kBase = mspm0::SYSCTL_BASE;
constexpr uint32_t kStart = FCCCMD_KEY | FCCCMD_GO;
constexpr double kLfclkPeriod = 32e6 / 32768.0;  // processor cycles
constexpr uint32_t kSysoscOverLfclk = GENCLKCFG_FCCSELCLK_SYSOSC | GENCLKCFG_FCCTRIGSRC_LFCLK;

uint32_t periods(uint32_t n) { return (n - 1u) << GENCLKCFG_FCCTRIGCNT_SHIFT; }

class ClockCounter : public ::testing::Test {
protected:
    ClockCounter() {
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { reports.push_back(a); });
    }
    ~ClockCounter() override { set_unimplemented_handler(previous_); }

    uint32_t read(uint32_t offset) { return mcu.read32(kBase + offset); }
    void write(uint32_t offset, uint32_t value) { mcu.write32(kBase + offset, value); }
    bool done() { return (read(CLKSTATUS) & CLKSTATUS_FCCDONE) != 0; }
    // Starts a capture at `at` with GENCLKCFG = `config`; runs until FCCDONE
    // (or a limit) and returns the count.
    uint32_t capture(uint32_t config, Cycles at) {
        mcu.advance_to(at);
        write(GENCLKCFG, config);
        write(FCCCMD, kStart);
        while (!done() && mcu.now() < at + ms(2)) {
            mcu.advance_to(mcu.now() + 1);
        }
        finished_at = mcu.now();
        return read(FCC);
    }

    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
    std::vector<UnimplementedAccess> reports;
    Cycles finished_at = 0;

private:
    UnimplementedHandler previous_;
};

// TI's example: 32e6 x n / 32768 edges over n periods, the window falling
// anywhere between the counted clock's edges (floor or ceiling of it).
struct Window {
    const char *name;
    uint32_t clock;  // FCCSELCLK
    uint32_t periods;
    Cycles start;
};
const Window kWindows[] = {
    {"sysosc_1_at_0", GENCLKCFG_FCCSELCLK_SYSOSC, 1, 0},
    {"sysosc_2_at_0", GENCLKCFG_FCCSELCLK_SYSOSC, 2, 0},
    {"sysosc_2_late", GENCLKCFG_FCCSELCLK_SYSOSC, 2, 123457},
    {"mclk_3_at_an_edge", GENCLKCFG_FCCSELCLK_MCLK, 3, 3907},  // 3906.25: just after edge 4
    {"mclk_32", GENCLKCFG_FCCSELCLK_MCLK, 32, 5000},
    {"sysosc_32_late", GENCLKCFG_FCCSELCLK_SYSOSC, 32, 777777},
};

class CountedWindow : public ClockCounter, public ::testing::WithParamInterface<Window> {};

TEST_P(CountedWindow, CountsThe32MHzClockOverTheLfclkPeriods) {
    const Window &w = GetParam();
    const uint32_t count = capture(w.clock | GENCLKCFG_FCCTRIGSRC_LFCLK | periods(w.periods), w.start);
    const double expected = 32e6 * w.periods / 32768.0;
    EXPECT_GE(count, static_cast<uint32_t>(std::floor(expected)));
    EXPECT_LE(count, static_cast<uint32_t>(std::ceil(expected)));
    // The window opens at the first LFCLK edge after the start.
    const double elapsed = static_cast<double>(finished_at - w.start);
    EXPECT_GT(elapsed, w.periods * kLfclkPeriod);
    EXPECT_LE(elapsed, (w.periods + 1) * kLfclkPeriod + 1);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, CountedWindow, ::testing::ValuesIn(kWindows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClockCounter, AStartClearsDoneAndTheCountGrowsThroughTheWindow) {
    EXPECT_FALSE(done()) << "no capture since reset";
    EXPECT_EQ(read(FCC), 0u);
    const uint32_t first = capture(kSysoscOverLfclk | periods(2), 0);
    ASSERT_TRUE(done());
    write(FCCCMD, kStart);
    EXPECT_FALSE(done()) << "a new start clears FCCDONE";
    mcu.advance_to(mcu.now() + static_cast<Cycles>(1.5 * kLfclkPeriod));
    const uint32_t midway = read(FCC);
    EXPECT_GT(midway, 0u);
    EXPECT_LT(midway, first);
    mcu.advance_to(mcu.now() + static_cast<Cycles>(2 * kLfclkPeriod));
    EXPECT_TRUE(done());
    EXPECT_NEAR(read(FCC), first, 1.0);
    mcu.advance_to(mcu.now() + ms(1));
    EXPECT_NEAR(read(FCC), first, 1.0) << "the count holds after the window";
    EXPECT_TRUE(reports.empty());
}

TEST_F(ClockCounter, AStartWithoutTheKeyDoesNothing) {
    write(GENCLKCFG, kSysoscOverLfclk);
    write(FCCCMD, FCCCMD_GO);
    mcu.advance_to(ms(1));
    EXPECT_FALSE(done());
    EXPECT_EQ(read(FCC), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ClockCounter, ClockStatusShowsLfoscGoodAndSysoscAtItsBase) {
    EXPECT_EQ(read(CLKSTATUS), CLKSTATUS_LFOSCGOOD);
    EXPECT_TRUE(reports.empty());
}

// What the counter cannot count here is refused by the register, and no
// capture starts; a CPU clock the models do not run (SYSOSC at 4 MHz, MCLK
// divided or from LFCLK) is refused already where it is set (the clock
// model, sysctl_power.h), which keeps the 32 MHz the counter then counts.
struct Refused {
    const char *name;
    uint32_t genclkcfg;
    uint32_t sysosccfg;
    uint32_t mclkcfg;
    uint32_t refused_by = FCCCMD;
};
const Refused kRefused[] = {
    {"trigger_from_fcc_in", GENCLKCFG_FCCSELCLK_SYSOSC, 0, 0},
    {"level_trigger", kSysoscOverLfclk | GENCLKCFG_FCCLVLTRIG_LEVEL, 0, 0},
    {"clk_out_counted", GENCLKCFG_FCCSELCLK_EXTCLK | GENCLKCFG_FCCTRIGSRC_LFCLK, 0, 0},
    {"fcc_in_counted", GENCLKCFG_FCCSELCLK_FCCIN | GENCLKCFG_FCCTRIGSRC_LFCLK, 0, 0},
    {"sysosc_at_4mhz", kSysoscOverLfclk, 1, 0, SYSOSCCFG},
    {"mclk_divided", GENCLKCFG_FCCSELCLK_MCLK | GENCLKCFG_FCCTRIGSRC_LFCLK, 0, 1, MCLKCFG},
    {"mclk_from_lfclk", GENCLKCFG_FCCSELCLK_MCLK | GENCLKCFG_FCCTRIGSRC_LFCLK, 0, MCLKCFG_USELFCLK, MCLKCFG},
};

class RefusedCount : public ClockCounter, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedCount, IsReportedAtTheStartOrWhereTheClockIsSet) {
    write(SYSOSCCFG, GetParam().sysosccfg);
    write(MCLKCFG, GetParam().mclkcfg);
    write(GENCLKCFG, GetParam().genclkcfg);
    write(FCCCMD, kStart);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, kBase + GetParam().refused_by);
    if (GetParam().refused_by == FCCCMD) {
        mcu.advance_to(ms(1));
        EXPECT_FALSE(done());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, RefusedCount, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClockCounter, ARunningCaptureTakesNoRestartAndNoNewSettings) {
    write(GENCLKCFG, kSysoscOverLfclk | periods(4));
    write(FCCCMD, kStart);
    write(FCCCMD, kStart);
    ASSERT_EQ(reports.size(), 1u) << "a start while a capture runs";
    EXPECT_EQ(reports[0].address, kBase + FCCCMD);
    write(GENCLKCFG, kSysoscOverLfclk | periods(8));
    ASSERT_EQ(reports.size(), 2u) << "the window changed under a capture";
    EXPECT_EQ(reports[1].address, kBase + GENCLKCFG);
}

TEST_F(ClockCounter, TheCounterRegistersRefuseTheWrongDirection) {
    write(FCC, 1);
    (void)read(FCCCMD);
    write(CLKSTATUS, 0);
    write(GENCLKCFG, 1u << 31);  // no field
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].address, kBase + FCC);
    EXPECT_EQ(reports[1].address, kBase + FCCCMD);
    EXPECT_EQ(reports[2].address, kBase + CLKSTATUS);
    EXPECT_EQ(reports[3].address, kBase + GENCLKCFG);
}

// The GPAMP sits in SYSCTL's range but is an analog block no model has: no
// model answers its control register, which names the amplifier.
TEST_F(ClockCounter, TheGpampControlIsNamedAsTheUnmodelledAmplifier) {
    (void)read(PMUOPAMP);
    ASSERT_TRUE(mcu.take_bus_fault());
    EXPECT_EQ(mcu.bus_fault_address(), kBase + PMUOPAMP);
    const PeripheralBlock *block = peripheral_block_at(kBase + PMUOPAMP);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->name, "GPAMP");
    EXPECT_STREQ(peripheral_block_at(kBase + PMUOPAMP + 4u)->name, "SYSCTL");
    EXPECT_TRUE(reports.empty()) << "not a SYSCTL register no model implements";
}

}  // namespace
