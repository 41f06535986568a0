// The TIMG0 model through its registers: a periodic up-counter of LOAD + 1
// counts on the bus clock divided by (RATIO + 1) and (PCNT + 1), the load
// event when the count reaches LOAD, and the CPU_INT block (RIS/MIS/IIDX with
// read-to-acknowledge, ISET/ICLR) driving the TIMG0 interrupt line.
#include <gtest/gtest.h>

#include <string>

#include "mcu/timer_g.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/timer.h"

namespace {

using namespace mspm0::timer;
using mspm0::TIMG0_BASE;
using vboard::Cycles;
using vboard::kNever;
using vboard::Nvic;
using vboard::TimerG;
namespace gprcm = mspm0::gprcm;
namespace scs = mspm0::scs;

constexpr uint32_t kEnableFromZero = CTRCTL_EN | (1u << CTRCTL_REPEAT_SHIFT) | CTRCTL_CM_UP | CTRCTL_CVAE_ZERO;

class TimerGModel : public ::testing::Test {
protected:
    TimerGModel() {
        timer.reset();
        timer.write(TIMG0_BASE + gprcm::PWREN, gprcm::PWREN_KEY | gprcm::PWREN_ENABLE, 0);
        nvic.write(scs::NVIC_ISER, 1u << TimerG::kIrq);
    }

    // The tests' times count from the end of the power-up delay.
    static constexpr Cycles kT0 = vboard::GprcmBlock::kPowerUpDelay;
    uint32_t rd(uint32_t offset, Cycles now = 0) { return timer.read(TIMG0_BASE + offset, kT0 + now); }
    void wr(uint32_t offset, uint32_t value, Cycles now = 0) { timer.write(TIMG0_BASE + offset, value, kT0 + now); }
    Cycles next_event() const {
        const Cycles at = timer.next_event();
        return at == kNever ? kNever : at - kT0;
    }

    // Configures the clock and period and enables the counter from zero at `at`.
    void start(uint32_t load, uint32_t ratio, uint32_t pcnt, Cycles at) {
        wr(CLKSEL, CLKSEL_BUSCLK_SEL);
        wr(CLKDIV, ratio);
        wr(CPS, pcnt);
        wr(CCLKCTL, CCLKCTL_CLKEN);
        wr(LOAD, load);
        wr(IMASK, INT_L);
        wr(CTRCTL, kEnableFromZero, at);
    }
    // Runs every load event due up to `t`, as the scheduler would.
    void run_to(Cycles t) {
        while (next_event() <= t) {
            timer.on_event(timer.next_event());
        }
    }
    // The interrupt line's level: a cleared pending bit comes back while it is high.
    bool line_high() {
        nvic.write(scs::NVIC_ICPR, 1u << TimerG::kIrq);
        return (nvic.read(scs::NVIC_ISPR) >> TimerG::kIrq) & 1u;
    }

    Nvic nvic;
    TimerG timer{nvic};
};

TEST_F(TimerGModel, ResetLeavesTheTimerStoppedWithEveryRegisterZero) {
    for (uint32_t offset : {CLKSEL, CLKDIV, CPS, CCLKCTL, CTR, CTRCTL, LOAD, CC_0, IMASK, RIS, MIS, IIDX}) {
        EXPECT_EQ(rd(offset), 0u) << std::hex << offset;
    }
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(next_event(), kNever);
    EXPECT_TRUE(timer.owns(TIMG0_BASE + LOAD));
    EXPECT_FALSE(timer.owns(TIMG0_BASE + 0x2000u));
}

// The load event comes LOAD counts after enabling from zero, then every
// LOAD + 1 counts; a count lasts (RATIO + 1) * (PCNT + 1) bus clocks.
struct PeriodCase {
    const char *name;
    uint32_t load;
    uint32_t ratio;
    uint32_t pcnt;
    Cycles enable_at;
    Cycles first;
    Cycles second;
};

const PeriodCase kPeriods[] = {
    {"one_millisecond_at_32_MHz", 31999, 0, 0, 0, 31999, 63999},
    {"divider_stretches_each_count", 9, 3, 0, 0, 36, 76},
    {"prescaler_stretches_each_count", 9, 0, 4, 0, 45, 95},
    {"divider_and_prescaler_multiply", 1, 7, 255, 100, 100 + 2048, 100 + 3 * 2048},
    {"widest_load", 0xFFFF, 0, 0, 7, 7 + 0xFFFF, 7 + 0xFFFF + 0x10000},
};

class TimerGPeriod : public TimerGModel, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerGPeriod, RaisesTheLoadEventOnReachingLoad) {
    const PeriodCase &c = GetParam();
    start(c.load, c.ratio, c.pcnt, c.enable_at);
    ASSERT_EQ(next_event(), c.first);
    const Cycles count = (c.first - c.enable_at) / c.load;  // clocks per count
    EXPECT_EQ(rd(CTR, c.first - 1), c.load - 1);
    EXPECT_EQ(rd(RIS, c.first - 1), 0u);
    timer.on_event(kT0 + c.first);
    EXPECT_EQ(rd(RIS, c.first), INT_L);
    EXPECT_EQ(rd(CTR, c.first), c.load);
    EXPECT_EQ(rd(CTR, c.first + count), 0u);  // wraps to zero on the next count
    EXPECT_EQ(next_event(), c.second);
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerGPeriod, ::testing::ValuesIn(kPeriods),
                         [](const auto &info) { return std::string(info.param.name); });

// The counter runs only with its clock selected and enabled and CTRCTL.EN set.
struct RunCase {
    const char *name;
    uint32_t clksel;
    uint32_t cclkctl;
    uint32_t ctrctl;
    bool runs;
};

const RunCase kRuns[] = {
    {"bus_clock_enabled_and_counter_on", CLKSEL_BUSCLK_SEL, CCLKCTL_CLKEN, kEnableFromZero, true},
    {"no_clock_selected", 0, CCLKCTL_CLKEN, kEnableFromZero, false},
    {"clock_gated", CLKSEL_BUSCLK_SEL, 0, kEnableFromZero, false},
    {"counter_off", CLKSEL_BUSCLK_SEL, CCLKCTL_CLKEN, kEnableFromZero & ~CTRCTL_EN, false},
};

class TimerGRun : public TimerGModel, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TimerGRun, CountsOnlyWhenClockedAndEnabled) {
    const RunCase &c = GetParam();
    wr(LOAD, 99);
    wr(CLKSEL, c.clksel);
    wr(CCLKCTL, c.cclkctl);
    wr(CTRCTL, c.ctrctl);
    EXPECT_EQ(timer.running(), c.runs);
    EXPECT_EQ(next_event() != kNever, c.runs);
    EXPECT_EQ(rd(CTR, 50), c.runs ? 50u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Clocking, TimerGRun, ::testing::ValuesIn(kRuns),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimerGModel, ReadingIidxAcknowledgesTheLoadEventAndDropsTheLine) {
    start(99, 0, 0, 0);
    run_to(99);
    EXPECT_EQ(rd(MIS), INT_L);
    EXPECT_TRUE(line_high());
    EXPECT_EQ(rd(IIDX), IIDX_L);
    EXPECT_EQ(rd(RIS), 0u);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(rd(IIDX), 0u);
}

TEST_F(TimerGModel, AnUnacknowledgedEventKeepsTheLineHigh) {
    start(99, 0, 0, 0);
    run_to(99);
    nvic.activate(Nvic::kFirstIrq + TimerG::kIrq);
    nvic.deactivate(Nvic::kFirstIrq + TimerG::kIrq);  // handler returned without reading IIDX
    EXPECT_EQ(nvic.next_to_take(false), Nvic::kFirstIrq + TimerG::kIrq);
}

TEST_F(TimerGModel, AMaskedEventIsRecordedButNeitherSignalledNorIndexed) {
    start(99, 0, 0, 0);
    wr(IMASK, 0);
    run_to(99);
    EXPECT_EQ(rd(RIS), INT_L);
    EXPECT_EQ(rd(MIS), 0u);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(rd(IIDX), 0u);
    EXPECT_EQ(rd(RIS), INT_L);
    wr(IMASK, INT_L);  // unmasking a recorded event raises the line at once
    EXPECT_TRUE(line_high());
}

TEST_F(TimerGModel, WritingTheCounterRestartsTheCountFromThatValue) {
    start(99, 0, 0, 0);
    wr(CTR, 90, 20);
    EXPECT_EQ(rd(CTR, 25), 95u);
    EXPECT_EQ(next_event(), 29u);
}

// CTRCTL.CVAE chooses the count an enabling write starts from: LOAD (0), the
// count it stopped at (1) or zero (2).
struct EnableCase {
    const char *name;
    uint32_t cvae;
    uint32_t count_after;
    Cycles next_load;
};

const EnableCase kEnables[] = {
    {"cvae_load_starts_at_load", 0, 99, kNever},  // an event on loading LOAD itself is undocumented
    {"cvae_unchanged_resumes", 1, 30, 500 + 69},
    {"cvae_zero_starts_at_zero", 2, 0, 500 + 99},
};

class TimerGEnable : public TimerGModel, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(TimerGEnable, StartsFromTheCountCvaeNames) {
    const EnableCase &c = GetParam();
    start(99, 0, 0, 0);
    wr(CTRCTL, kEnableFromZero & ~CTRCTL_EN, 30);
    EXPECT_EQ(next_event(), kNever);
    EXPECT_EQ(rd(CTR, 400), 30u);
    wr(CTRCTL, (kEnableFromZero & ~CTRCTL_CVAE_MASK) | (c.cvae << CTRCTL_CVAE_SHIFT), 500);
    EXPECT_EQ(rd(CTR, 500), c.count_after);
    if (c.next_load != kNever) {
        EXPECT_EQ(next_event(), c.next_load);
        wr(CTRCTL, (kEnableFromZero & ~CTRCTL_CVAE_MASK) | (c.cvae << CTRCTL_CVAE_SHIFT), 510);  // already on
        EXPECT_EQ(next_event(), c.next_load);
    }
}

INSTANTIATE_TEST_SUITE_P(Enabling, TimerGEnable, ::testing::ValuesIn(kEnables),
                         [](const auto &info) { return std::string(info.param.name); });

// The reset's key and the interrupt block are the same in every model
// (model_register_blocks_test.cpp); here what a reset does to the count.
TEST_F(TimerGModel, AKeyedResetStopsTheCounterAndItsEvents) {
    start(99, 0, 0, 0);
    wr(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT, 50);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(next_event(), kNever);
    EXPECT_EQ(rd(CTR, 500), 0u);
}

}  // namespace
