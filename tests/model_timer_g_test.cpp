// A general-purpose timer model through its registers: the counting modes
// (down, up, up/down; periodic or one-shot) with their zero, load and
// compare events, the counter clock (BUSCLK, MFCLK, LFCLK; divider and
// prescaler), the CPU_INT block driving the timer's line, the event
// publication to the fabric, and the settings it refuses by name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/timer_g.h"
#include "mcu/unimplemented.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/timer.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using namespace mspm0::timer;
using mspm0::TIMG0_BASE;
using vboard::Cycles;
using vboard::EventFabric;
using vboard::kNever;
using vboard::kTimg0;
using vboard::Nvic;
using vboard::TimerG;
namespace gprcm = mspm0::gprcm;
namespace scs = mspm0::scs;

constexpr uint32_t kPeriodic = CTRCTL_REPEAT_1;
constexpr uint32_t kEnableFromZero = CTRCTL_EN | kPeriodic | CTRCTL_CM_UP | CTRCTL_CVAE_ZERO;
constexpr uint32_t kUsesMfTick = 1u << 12;  // SYSCTL MCLKCFG.USEMFTICK
// The fixture powers the timer at cycle 0; the tests' times count from the
// end of its power-up delay.
constexpr Cycles kT0 = vboard::GprcmBlock::kPowerUpDelay;

// Every pulse the timer sends, with its channel and instant.
class PulseLog final : public EventFabric::Subscriber {
public:
    void on_channel_event(uint32_t channel, Cycles now) override { pulses.emplace_back(channel, now - kT0); }
    std::vector<std::pair<uint32_t, Cycles>> pulses;
};

class TimerGModel : public ::testing::Test {
protected:
    explicit TimerGModel(const vboard::TimerGInstance &instance = kTimg0) : timer{nvic, fabric, mclkcfg, instance} {
        timer.reset();
        timer.write(base() + gprcm::PWREN, gprcm::PWREN_KEY | gprcm::PWREN_ENABLE, 0);
        nvic.write(scs::NVIC_ISER, 1u << timer.irq());
        fabric.subscribe(&log);
    }

    uint32_t base() const { return timer.instance().base; }
    uint32_t rd(uint32_t offset, Cycles now = 0) { return timer.read(base() + offset, kT0 + now); }
    void wr(uint32_t offset, uint32_t value, Cycles now = 0) { timer.write(base() + offset, value, kT0 + now); }
    Cycles next_event() const {
        const Cycles at = timer.next_event();
        return at == kNever ? kNever : at - kT0;
    }

    void clock(uint32_t clksel, uint32_t ratio, uint32_t pcnt) {
        wr(CLKSEL, clksel);
        wr(CLKDIV, ratio);
        wr(CPS, pcnt);
        wr(CCLKCTL, CCLKCTL_CLKEN);
    }
    // Configures the clock and period and enables the counter from zero at `at`.
    void start(uint32_t load, uint32_t ratio, uint32_t pcnt, Cycles at) {
        clock(CLKSEL_BUSCLK_SEL, ratio, pcnt);
        wr(LOAD, load);
        wr(IMASK, INT_L);
        wr(CTRCTL, kEnableFromZero, at);
    }
    // Runs every event due up to `t`, as the scheduler would, and records
    // the events each one raised.
    std::vector<std::pair<Cycles, uint32_t>> run_to(Cycles t) {
        std::vector<std::pair<Cycles, uint32_t>> raised;
        while (next_event() <= t) {
            const Cycles at = next_event();
            wr(ICLR, ~0u & TimerG::kModelledEvents, at);
            timer.on_event(kT0 + at);
            raised.emplace_back(at, rd(RIS, at));
        }
        return raised;
    }
    // The interrupt line's level: a cleared pending bit comes back while it is high.
    bool line_high() {
        nvic.write(scs::NVIC_ICPR, 1u << timer.irq());
        return (nvic.read(scs::NVIC_ISPR) >> timer.irq()) & 1u;
    }

    Nvic nvic;
    EventFabric fabric;
    PulseLog log;
    uint32_t mclkcfg = 0;
    TimerG timer;
};

TEST_F(TimerGModel, ResetLeavesTheTimerStoppedWithEveryRegisterZero) {
    for (uint32_t offset : {CLKSEL, CLKDIV, CPS, CCLKCTL, CTR, CTRCTL, LOAD, CC_0, CC_1, CCCTL_0, CCCTL_1, IMASK, RIS,
                            MIS, IIDX, FPUB_0}) {
        EXPECT_EQ(rd(offset), 0u) << std::hex << offset;
    }
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(next_event(), kNever);
}

// Each mode's events, one advance per bus clock, enabled at cycle 0: the
// instants and the events raised at each (a one-shot count stops after its
// zero event), and the counter at one instant in between.
struct ModeCase {
    const char *name;
    uint32_t ctrctl;  // without EN
    uint32_t load;
    uint32_t cc0;
    uint32_t cc1;
    bool compares0;
    bool compares1;
    std::vector<std::pair<Cycles, uint32_t>> events;  // up to cycle 12
    Cycles probe;
    uint32_t count_at_probe;
};

constexpr uint32_t kDown = CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL;
constexpr uint32_t kUp = CTRCTL_CM_UP | CTRCTL_CVAE_ZERO;
constexpr uint32_t kUpDown = CTRCTL_CM_UP_DOWN | CTRCTL_CVAE_ZERO;

const ModeCase kModes[] = {
    {"periodic_down_zero_then_reload",
     kDown | kPeriodic,
     4,
     0,
     0,
     false,
     false,
     {{0, INT_L}, {4, INT_Z}, {5, INT_L}, {9, INT_Z}, {10, INT_L}},
     7,
     2},
    {"one_shot_down_stops_at_zero", kDown, 4, 0, 0, false, false, {{0, INT_L}, {4, INT_Z}}, 11, 0},
    {"periodic_up_load_then_wrap",
     kUp | kPeriodic,
     4,
     0,
     0,
     false,
     false,
     {{0, INT_Z}, {4, INT_L}, {5, INT_Z}, {9, INT_L}, {10, INT_Z}},
     7,
     2},
    {"one_shot_up_stops_at_the_wrap", kUp, 4, 0, 0, false, false, {{0, INT_Z}, {4, INT_L}, {5, INT_Z}}, 11, 0},
    {"periodic_up_down_turns_at_load_and_zero",
     kUpDown | kPeriodic,
     3,
     0,
     0,
     false,
     false,
     {{0, INT_Z}, {3, INT_L}, {6, INT_Z}, {9, INT_L}, {12, INT_Z}},
     8,
     2},
    {"one_shot_up_down_stops_back_at_zero", kUpDown, 3, 0, 0, false, false, {{0, INT_Z}, {3, INT_L}, {6, INT_Z}}, 5, 1},
    {"compares_count_up",
     kUp | kPeriodic,
     9,
     3,
     7,
     true,
     true,
     {{0, INT_Z}, {3, INT_CCU0}, {7, INT_CCU1}, {9, INT_L}, {10, INT_Z}},
     12,
     2},
    {"compares_count_down",
     kDown | kPeriodic,
     4,
     2,
     4,
     true,
     true,
     {{0, INT_L | INT_CCD1},
      {2, INT_CCD0},
      {4, INT_Z},
      {5, INT_L | INT_CCD1},
      {7, INT_CCD0},
      {9, INT_Z},
      {10, INT_L | INT_CCD1},
      {12, INT_CCD0}},
     3,
     1},
    {"compares_up_down_match_both_ways",
     kUpDown | kPeriodic,
     4,
     2,
     0,
     true,
     false,
     {{0, INT_Z}, {2, INT_CCU0}, {4, INT_L}, {6, INT_CCD0}, {8, INT_Z}, {10, INT_CCU0}, {12, INT_L}},
     5,
     3},
    // The reset state of a compare unit compares with 0.
    {"reset_compare_units_match_zero",
     kUp | kPeriodic,
     4,
     0,
     0,
     true,
     true,
     {{0, INT_Z | INT_CCU0 | INT_CCU1},
      {4, INT_L},
      {5, INT_Z | INT_CCU0 | INT_CCU1},
      {9, INT_L},
      {10, INT_Z | INT_CCU0 | INT_CCU1}},
     1,
     1},
};

class TimerGMode : public TimerGModel, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TimerGMode, RaisesItsEventsAtTheirAdvances) {
    const ModeCase &c = GetParam();
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, c.load);
    wr(CC_0, c.cc0);
    wr(CC_1, c.cc1);
    wr(CCCTL_0, c.compares0 ? CCCTL_COC_COMPARE : CCCTL_COC_CAPTURE);
    wr(CCCTL_1, c.compares1 ? CCCTL_COC_COMPARE : CCCTL_COC_CAPTURE);
    wr(CTRCTL, c.ctrctl | CTRCTL_EN, 0);
    std::vector<std::pair<Cycles, uint32_t>> raised = run_to(c.probe);
    EXPECT_EQ(rd(CTR, c.probe), c.count_at_probe) << "at cycle " << c.probe;
    const auto rest = run_to(12);
    raised.insert(raised.end(), rest.begin(), rest.end());
    EXPECT_EQ(raised, c.events);
    const bool one_shot = (c.ctrctl & CTRCTL_REPEAT_MASK) == 0;
    EXPECT_EQ(timer.running(), !one_shot);
    EXPECT_EQ((rd(CTRCTL) & CTRCTL_EN) != 0, !one_shot) << "a one-shot count clears EN at its end";
}

INSTANTIATE_TEST_SUITE_P(Modes, TimerGMode, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

// The counter clock: a count lasts (RATIO + 1) * (PCNT + 1) periods of the
// selected source. The n-th load event of an up-count from zero comes at
// the first cycle at or after its exact instant.
struct ClockCase {
    const char *name;
    uint32_t clksel;
    uint32_t ratio;
    uint32_t pcnt;
    bool mftick;
    uint32_t load;
    Cycles first;   // the first load event; kNever when the counter never advances
    Cycles period;  // between load events
};

const ClockCase kClocks[] = {
    {"busclk_one_millisecond", CLKSEL_BUSCLK_SEL, 0, 0, false, 31999, 31999, 32000},
    {"busclk_divider", CLKSEL_BUSCLK_SEL, 3, 0, false, 9, 36, 40},
    {"busclk_prescaler", CLKSEL_BUSCLK_SEL, 0, 4, false, 9, 45, 50},
    {"busclk_divider_and_prescaler_multiply", CLKSEL_BUSCLK_SEL, 7, 255, false, 1, 2048, 2 * 2048},
    {"busclk_widest_load", CLKSEL_BUSCLK_SEL, 0, 0, false, 0xFFFF, 0xFFFF, 0x10000},
    {"mfclk_4_mhz", CLKSEL_MFCLK_SEL, 0, 0, true, 3999, 8 * 3999, 32000},
    {"mfclk_without_usemftick_never_counts", CLKSEL_MFCLK_SEL, 0, 0, false, 3999, kNever, 0},
    // 32768 LFCLK periods are one second exactly: no drift from the fraction.
    {"lfclk_one_second", CLKSEL_LFCLK_SEL, 0, 0, false, 32767, 31999024, 32000000},
    {"lfclk_prescaled_to_128_hz", CLKSEL_LFCLK_SEL, 0, 255, false, 127, 127 * 250000, 32000000},
    {"no_source_selected", 0, 0, 0, false, 9, kNever, 0},
};

class TimerGClock : public TimerGModel, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(TimerGClock, AdvancesAtTheSourceDividedAndPrescaled) {
    const ClockCase &c = GetParam();
    mclkcfg = c.mftick ? kUsesMfTick : 0u;
    clock(c.clksel, c.ratio, c.pcnt);
    wr(LOAD, c.load);
    wr(CCCTL_0, CCCTL_COC_CAPTURE);
    wr(CCCTL_1, CCCTL_COC_CAPTURE);
    wr(CTRCTL, kEnableFromZero, 0);
    run_to(0);  // the zero event of the start
    if (c.first == kNever) {
        EXPECT_EQ(next_event(), kNever);
        EXPECT_EQ(rd(CTR, vboard::seconds(1)), 0u);
        return;
    }
    std::vector<Cycles> loads;
    for (const auto &[at, ris] : run_to(c.first + 9 * c.period)) {
        if ((ris & INT_L) != 0) {
            loads.push_back(at);
        }
    }
    ASSERT_EQ(loads.size(), 10u);
    for (size_t n = 0; n < loads.size(); ++n) {
        EXPECT_EQ(loads[n], c.first + n * c.period) << "load event " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimerGClock, ::testing::ValuesIn(kClocks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimerGModel, MfclkStartingLaterStartsTheCount) {
    clock(CLKSEL_MFCLK_SEL, 0, 0);
    wr(LOAD, 9);
    wr(CTRCTL, kEnableFromZero, 0);
    EXPECT_EQ(next_event(), kNever);
    mclkcfg = kUsesMfTick;
    timer.clocks_changed(kT0 + 100);
    run_to(100);
    EXPECT_EQ(next_event(), 100u + 8u * 9u);
}

TEST_F(TimerGModel, ReadingIidxAcknowledgesTheLoadEventAndDropsTheLine) {
    start(99, 0, 0, 0);
    run_to(99);
    EXPECT_EQ(rd(MIS), INT_L);
    EXPECT_TRUE(line_high());
    EXPECT_EQ(rd(IIDX), IIDX_L);
    EXPECT_EQ(rd(MIS), 0u);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(rd(IIDX), 0u);
}

TEST_F(TimerGModel, AnUnacknowledgedEventKeepsTheLineHigh) {
    start(99, 0, 0, 0);
    run_to(99);
    nvic.activate(Nvic::kFirstIrq + kTimg0.irq);
    nvic.deactivate(Nvic::kFirstIrq + kTimg0.irq);  // handler returned without reading IIDX
    EXPECT_EQ(nvic.next_to_take(false), Nvic::kFirstIrq + kTimg0.irq);
}

TEST_F(TimerGModel, AMaskedEventIsRecordedButNeitherSignalledNorIndexed) {
    start(99, 0, 0, 0);
    wr(IMASK, 0);
    run_to(99);
    EXPECT_EQ(rd(RIS) & INT_L, INT_L);
    EXPECT_EQ(rd(MIS), 0u);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(rd(IIDX), 0u);
    EXPECT_EQ(rd(RIS) & INT_L, INT_L);
    wr(IMASK, INT_L);  // unmasking a recorded event raises the line at once
    EXPECT_TRUE(line_high());
}

// A compare event no mask lets through stays recorded in RIS across any
// idle stretch, and once cleared is recorded again at its next match.
TEST_F(TimerGModel, AnUnwatchedCompareIsRecordedAgainAfterItsStatusIsCleared) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 9);
    wr(CC_0, 3);
    wr(CCCTL_0, CCCTL_COC_COMPARE);
    wr(CCCTL_1, CCCTL_COC_CAPTURE);
    wr(IMASK, INT_L);
    wr(CTRCTL, kEnableFromZero, 0);
    const auto run_without_clearing = [this](Cycles t) {
        while (next_event() <= t) {
            timer.on_event(kT0 + next_event());
        }
    };
    run_without_clearing(100'011);  // ten thousand periods of ten advances, and one
    EXPECT_EQ(rd(RIS, 100'011), INT_Z | INT_L | INT_CCU0);
    EXPECT_EQ(rd(CTR, 100'011), 1u);
    wr(ICLR, INT_CCU0, 100'011);  // after the zero event: no event of the timer's own comes before the match
    run_without_clearing(100'012);
    EXPECT_EQ(rd(RIS, 100'012), INT_Z | INT_L) << "no match between the clear and cycle 100012";
    run_without_clearing(100'013);
    EXPECT_EQ(rd(RIS, 100'013), INT_Z | INT_L | INT_CCU0) << "the match at cycle 100013";
    EXPECT_EQ(rd(CTR, 100'013), 3u);
}

// A zero or load event nothing watches (no mask lets it through, no action
// uses it) is recorded once and stays recorded in RIS across any idle
// stretch, while the counter runs through it; cleared, it is recorded again
// at its next instant, and unmasked it interrupts at that instant. LOAD 9,
// one advance per cycle, the watched event taken as a handler would, by
// IIDX, nothing cleared for 100009 cycles; each store comes just after the
// watched event, one cycle before the unwatched one.
struct UnwatchedCase {
    const char *name;
    uint32_t ctrctl;   // without EN
    uint32_t watched;  // IMASK
    uint32_t unwatched;
    uint32_t count_at_rest;  // at cycle 100009
    uint32_t count_after;    // four cycles after the unwatched event at 100010
    size_t events_run;       // by the timer up to cycle 100009
};

const UnwatchedCase kUnwatched[] = {
    // Up from 0: load at 9, wrap to zero at 10, ...; only the enabling
    // write's zero event and the loads run.
    {"up_count_wrap", kUp | kPeriodic, INT_L, INT_Z, 9, 4, 1 + 10'001},
    // Down from LOAD: zero at 9, reload at 10, ...; only the enabling
    // write's load event and the zeros run.
    {"down_count_reload", kDown | kPeriodic, INT_Z, INT_L, 0, 5, 1 + 10'001},
    // Nothing watched: after the first zero and load events nothing runs.
    {"up_count_unwatched", kUp | kPeriodic, 0, INT_Z, 9, 4, 2},
};

class TimerGUnwatched : public TimerGModel, public ::testing::WithParamInterface<UnwatchedCase> {
protected:
    // Runs every event due up to `t` as the firmware meets them: a handler
    // reads IIDX, nothing is cleared. Returns how many events ran.
    size_t run_acknowledging(Cycles t) {
        size_t ran = 0;
        while (next_event() <= t) {
            const Cycles at = next_event();
            timer.on_event(kT0 + at);
            rd(IIDX, at);
            ++ran;
        }
        return ran;
    }
};

TEST_P(TimerGUnwatched, IsRecordedAgainAfterItsStatusIsClearedAndInterruptsOnceUnmasked) {
    const UnwatchedCase &c = GetParam();
    constexpr Cycles kRest = 100'009;
    constexpr Cycles kNext = kRest + 1;  // the unwatched event's next instant
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 9);
    wr(CCCTL_0, CCCTL_COC_CAPTURE);
    wr(CCCTL_1, CCCTL_COC_CAPTURE);
    wr(IMASK, c.watched);
    wr(CTRCTL, c.ctrctl | CTRCTL_EN, 0);
    EXPECT_EQ(run_acknowledging(kRest), c.events_run) << "the unwatched event recorded once, then passed over";
    EXPECT_EQ(rd(RIS, kRest) & c.unwatched, c.unwatched);
    EXPECT_EQ(rd(CTR, kRest), c.count_at_rest);
    wr(ICLR, c.unwatched, kRest);
    EXPECT_EQ(rd(RIS, kRest) & c.unwatched, 0u);
    run_acknowledging(kNext);
    EXPECT_EQ(rd(RIS, kNext) & c.unwatched, c.unwatched) << "recorded at its instant";
    EXPECT_EQ(rd(CTR, kNext + 4), c.count_after);
    // Unmasked, the recorded event interrupts at once; taken, it comes back
    // at its next instant, one period on.
    run_acknowledging(kNext + 9);
    wr(IMASK, c.watched | c.unwatched, kNext + 9);
    EXPECT_TRUE(line_high());
    rd(IIDX, kNext + 9);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(next_event(), kNext + 10);
    timer.on_event(kT0 + kNext + 10);
    EXPECT_EQ(rd(MIS, kNext + 10), c.unwatched);
    EXPECT_TRUE(line_high());
}

INSTANTIATE_TEST_SUITE_P(Events, TimerGUnwatched, ::testing::ValuesIn(kUnwatched),
                         [](const auto &info) { return std::string(info.param.name); });

// ISET raises and ICLR clears events; IIDX gives the lowest-numbered pending
// event first (zero = 1, load = 2, CCD0 = 5, CCU0 = 9).
TEST_F(TimerGModel, IidxServesTheLowestEventFirstAndIclrClears) {
    wr(IMASK, INT_Z | INT_L | INT_CCD0 | INT_CCU0);
    wr(ISET, INT_CCU0 | INT_L | INT_Z | INT_CCD0);
    EXPECT_EQ(rd(RIS), INT_Z | INT_L | INT_CCD0 | INT_CCU0);
    EXPECT_EQ(rd(IIDX), IIDX_Z);
    EXPECT_EQ(rd(IIDX), IIDX_L);
    EXPECT_EQ(rd(IIDX), IIDX_CCD0);
    wr(ICLR, INT_CCU0);
    EXPECT_EQ(rd(RIS), 0u);
    EXPECT_EQ(rd(IIDX), 0u);
    EXPECT_FALSE(line_high());
}

TEST_F(TimerGModel, WritingTheCounterRestartsTheCountFromThatValue) {
    start(99, 0, 0, 0);
    run_to(0);
    wr(CTR, 90, 20);
    EXPECT_EQ(rd(CTR, 25), 95u);
    EXPECT_EQ(next_event(), 29u);
    EXPECT_TRUE(run_to(28).empty()) << "a store to CTR raises no event";
}

// A store to CTR can turn an up/down count, and with it the compare event
// its arrivals raise: the one it now meets is scheduled, though the one it
// met before was passed over (recorded, masked). LOAD 100, CC0 50.
TEST_F(TimerGModel, ACounterStoreThatTurnsTheCountMeetsTheCompareEventOfItsNewDirection) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 100);
    wr(CC_0, 50);
    wr(CCCTL_0, CCCTL_COC_COMPARE);
    wr(IMASK, INT_L);
    wr(CTRCTL, kUpDown | kPeriodic | CTRCTL_EN, 0);
    while (next_event() <= 150) {
        timer.on_event(kT0 + next_event());  // zero, CCU0, load, CCD0: all recorded
    }
    wr(ICLR, INT_CCU0, 150);
    EXPECT_EQ(next_event(), 200u) << "down to zero, past the recorded compare-down event";
    wr(CTR, 30, 160);
    EXPECT_EQ(next_event(), 180u) << "up from 30 to the compare-up event";
    EXPECT_EQ(run_to(180), (std::vector<std::pair<Cycles, uint32_t>>{{180, INT_CCU0}}));
}

// A store to CTR before the power-up goes the way of any other register's:
// reported, and not kept.
TEST(TimerGPowerGate, ACounterStoreBeforePowerUpIsReportedAndNotKept) {
    Nvic nvic;
    EventFabric fabric;
    uint32_t mclkcfg = 0;
    TimerG timer{nvic, fabric, mclkcfg};
    timer.reset();
    std::vector<uint32_t> reported;
    const vboard::UnimplementedHandler previous = vboard::set_unimplemented_handler(
        [&reported](const vboard::UnimplementedAccess &a) { reported.push_back(a.address); });
    timer.write(TIMG0_BASE + CTR, 7, 0);
    timer.write(TIMG0_BASE + gprcm::PWREN, gprcm::PWREN_KEY | gprcm::PWREN_ENABLE, 0);
    const uint32_t count = timer.read(TIMG0_BASE + CTR, kT0);
    vboard::set_unimplemented_handler(previous);
    EXPECT_EQ(reported, std::vector<uint32_t>{TIMG0_BASE + CTR});
    EXPECT_EQ(count, 0u);
}

// CTRCTL.CVAE chooses the count an enabling write starts from: LOAD (0), the
// count it stopped at (1) or zero (2); the enabling write raises the event
// of the value it sets (load at LOAD, zero at 0).
struct EnableCase {
    const char *name;
    uint32_t cvae;
    uint32_t count_after;
    uint32_t start_events;
    Cycles next_load;
};

const EnableCase kEnables[] = {
    {"cvae_load_starts_at_load", 0, 99, INT_L, kNever},
    {"cvae_unchanged_resumes", 1, 30, 0, 500 + 69},
    {"cvae_zero_starts_at_zero", 2, 0, INT_Z, 500 + 99},
};

class TimerGEnable : public TimerGModel, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(TimerGEnable, StartsFromTheCountCvaeNames) {
    const EnableCase &c = GetParam();
    wr(CCCTL_0, CCCTL_COC_CAPTURE);
    wr(CCCTL_1, CCCTL_COC_CAPTURE);
    start(99, 0, 0, 0);
    run_to(0);
    wr(CTRCTL, kEnableFromZero & ~CTRCTL_EN, 30);
    EXPECT_EQ(next_event(), kNever);
    EXPECT_EQ(rd(CTR, 400), 30u);
    wr(ICLR, ~0u & TimerG::kModelledEvents);
    wr(CTRCTL, (kEnableFromZero & ~CTRCTL_CVAE_MASK) | (c.cvae << CTRCTL_CVAE_SHIFT), 500);
    EXPECT_EQ(rd(CTR, 500), c.count_after);
    const auto at_start = run_to(500);
    EXPECT_EQ(rd(RIS, 500), c.start_events);
    EXPECT_EQ(at_start.size(), c.start_events != 0 ? 1u : 0u);
    if (c.next_load != kNever) {
        EXPECT_EQ(next_event(), c.next_load);
        wr(CTRCTL, (kEnableFromZero & ~CTRCTL_CVAE_MASK) | (c.cvae << CTRCTL_CVAE_SHIFT), 510);  // already on
        EXPECT_EQ(next_event(), c.next_load);
    }
}

INSTANTIATE_TEST_SUITE_P(Enabling, TimerGEnable, ::testing::ValuesIn(kEnables),
                         [](const auto &info) { return std::string(info.param.name); });

// An event unmasked in GEN_EVENT0 pulses FPUB_0's channel, in GEN_EVENT1
// FPUB_1's, at the event's instant; a channel 0 publishes nothing.
TEST_F(TimerGModel, PublishesTheUnmaskedEventsOnTheirChannels) {
    wr(CCCTL_0, CCCTL_COC_CAPTURE);
    wr(CCCTL_1, CCCTL_COC_CAPTURE);
    wr(GEN_EVENT0_IMASK, INT_Z);
    wr(FPUB_0, 1);
    wr(GEN_EVENT1_IMASK, INT_L);
    wr(FPUB_1, 7);
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 4);
    wr(CTRCTL, CTRCTL_EN | kPeriodic | CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL, 0);
    run_to(10);
    const std::vector<std::pair<uint32_t, Cycles>> expected = {{7, 0}, {1, 4}, {7, 5}, {1, 9}, {7, 10}};
    EXPECT_EQ(log.pulses, expected);
    EXPECT_EQ(fabric.pulses(1), 2u);
    EXPECT_EQ(rd(GEN_EVENT0_IIDX + (RIS - IIDX)) & (INT_Z | INT_L), INT_Z | INT_L)
        << "every event raises GEN_EVENT RIS";
    wr(FPUB_0, 0);
    wr(FPUB_1, 0);
    run_to(20);
    EXPECT_EQ(log.pulses.size(), expected.size());
}

// Settings the model does not implement are reported with the register's
// address and the value, never kept silently.
struct RefusalCase {
    const char *name;
    uint32_t offset;
    uint32_t value;
    const vboard::TimerGInstance *instance = &kTimg0;
};

const RefusalCase kRefusals[] = {
    {"reserved_count_mode", CTRCTL, CTRCTL_CM_MASK},
    {"reserved_repeat", CTRCTL, 2u << CTRCTL_REPEAT_SHIFT},
    {"reserved_cvae", CTRCTL, CTRCTL_CVAE_MASK},
    {"load_from_a_third_unit", CTRCTL, 2u << CTRCTL_CLC_SHIFT},
    {"zero_from_qei", CTRCTL, 4u << CTRCTL_CZC_SHIFT},
    {"advance_from_qei", CTRCTL, 4u << 10},
    {"phase_load", CTRCTL, 1u << 24},
    {"two_clock_sources", CLKSEL, CLKSEL_BUSCLK_SEL | CLKSEL_LFCLK_SEL},
    {"divider_past_eight", CLKDIV, 8},
    {"reserved_capture_condition", CCCTL_0, CCCTL_COC_CAPTURE | 4u},
    {"advance_while_the_input_is_high", CCCTL_0, CCCTL_ACOND_CC_TRIG_HIGH},
    {"reserved_load_condition", CCCTL_1, 4u << CCCTL_LCOND_SHIFT},
    {"second_compare_source", CCCTL_0, 1u << 22},
    {"compare_update_on_a_basic_timer", CCCTL_1, CCCTL_CCUPD_ZERO_EVT},
    {"action_update_on_a_basic_timer", CCCTL_0, UPDATE_ZERO_EVT << CCCTL_CCACTUPD_SHIFT},
    {"shadow_load_on_a_basic_timer", GCTL, GCTL_SHDWLDEN},
    {"compare_update_with_the_repeat_counter", CCCTL_0, 5u << CCCTL_CCUPD_SHIFT, &vboard::kTimg4},
    {"action_update_on_a_trigger", CCCTL_1, 6u << CCCTL_CCACTUPD_SHIFT, &vboard::kTimg4},
    {"global_control_past_shadow_load", GCTL, 2u, &vboard::kTimg4},
    {"input_from_a_trigger", IFCTL_1, 3u},
    {"input_from_the_ccp_xor", IFCTL_0, 4u},
    {"debug_control_past_its_fields", PDBGCTL, 4u},
    {"ccp_output_of_the_load_event", OCTL_0, 1u},
    {"ccp_software_force", CCACT_1, 1u << 28},
    {"ccp_fault_entry_action", CCACT_0, 1u << 22},
    {"ccp_forced_low", ODIS, 1u},
    {"ccp_input_filter", IFCTL_0, 1u << 12},
    {"ccp_of_a_third_unit", CCPD, 1u << 2},
    {"subscribed_trigger", FSUB_0, 1u},
    {"channel_past_fifteen", FPUB_0, 16u},
    {"overflow_interrupt", IMASK, 1u << 25},
    {"fault_event", GEN_EVENT0_IMASK, 1u << 24},
    {"load_past_sixteen_bits", LOAD, 0x10000u},
};

class TimerGRefusal : public TimerGModel, public ::testing::WithParamInterface<RefusalCase> {
protected:
    TimerGRefusal() : TimerGModel(*GetParam().instance) {}
};

TEST_P(TimerGRefusal, ReportsTheSettingWithItsAddressAndValue) {
    std::vector<vboard::UnimplementedAccess> seen;
    const vboard::UnimplementedHandler previous =
        vboard::set_unimplemented_handler([&seen](const vboard::UnimplementedAccess &a) { seen.push_back(a); });
    wr(GetParam().offset, GetParam().value);
    vboard::set_unimplemented_handler(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, base() + GetParam().offset);
    EXPECT_TRUE(seen[0].is_write);
    EXPECT_EQ(seen[0].value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Refusals, TimerGRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// TIMG4, the timer with shadow registers.
class TimerG4Model : public TimerGModel {
protected:
    TimerG4Model() : TimerGModel(vboard::kTimg4) {}
    // The instants of the events in `mask` up to cycle `t`.
    std::vector<Cycles> instants(uint32_t mask, Cycles t) {
        std::vector<Cycles> at;
        for (const auto &[when, ris] : run_to(t)) {
            if ((ris & mask) != 0) {
                at.push_back(when);
            }
        }
        return at;
    }
};

// Under CCCTL.CCUPD a CC write waits in the shadow register for its event:
// counting down from LOAD 99 at cycle 0 with CC 50, CC 20 written at cycle
// 10 is compared from the cycle after that event on (the counter reaches 20
// 79 cycles after a reload from 99, at 79 + 100k).
struct CompareUpdateCase {
    const char *name;
    uint32_t method;
    std::vector<Cycles> compares;
};

const CompareUpdateCase kCompareUpdates[] = {
    {"immediately", UPDATE_IMMEDIATELY, {79, 179, 279}},
    {"at_the_zero_event", UPDATE_ZERO_EVT, {49, 179, 279}},
    {"at_the_compare_down_event", UPDATE_COMPARE_DOWN_EVT, {49, 79, 179, 279}},
    {"never_at_a_compare_up_event_counting_down", UPDATE_COMPARE_UP_EVT, {49, 149, 249}},
    {"at_the_zero_or_load_event", UPDATE_ZERO_LOAD_EVT, {49, 179, 279}},
};

class TimerGCompareUpdate : public TimerG4Model, public ::testing::WithParamInterface<CompareUpdateCase> {};

TEST_P(TimerGCompareUpdate, TheNewCompareValueCountsFromItsEventOn) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 99);
    wr(CC_0, 50);
    wr(CCCTL_0, GetParam().method << CCCTL_CCUPD_SHIFT);
    wr(IMASK, INT_CCD0);  // every compare seen, none passed over as unobserved
    wr(CTRCTL, CTRCTL_EN | kPeriodic | CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL);
    run_to(1);
    wr(CC_0, 20, 10);
    EXPECT_EQ(instants(INT_CCD0, 300), GetParam().compares);
}

INSTANTIATE_TEST_SUITE_P(Methods, TimerGCompareUpdate, ::testing::ValuesIn(kCompareUpdates),
                         [](const auto &info) { return std::string(info.param.name); });

// Counting up from 0 to LOAD 99, LOAD 49 written at cycle 60: at once the
// count is past it and runs on to the 16-bit wrap; under GCTL.SHDWLDEN the
// period in progress ends at 99 and the next ones at 49.
TEST_F(TimerG4Model, AShadowedLoadValueTakesEffectAtTheZeroEvent) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 99);
    wr(GCTL, GCTL_SHDWLDEN);
    wr(CTRCTL, kEnableFromZero);
    run_to(0);
    wr(LOAD, 49, 60);
    EXPECT_EQ(rd(LOAD, 60), 99u) << "the active value until the zero event";
    EXPECT_EQ(instants(INT_L, 250), (std::vector<Cycles>{99, 149, 199, 249}));
    EXPECT_EQ(rd(LOAD, 250), 49u);
}

// A value in a shadow register waits for its event even where nothing else
// watches that event: a LOAD written under SHDWLDEN while only the load
// events interrupt takes effect at the next zero event, a CC written under
// CCUPD while no compare event is watched at the next compare-down event.
TEST_F(TimerG4Model, AShadowedValueTakesEffectAtAnEventNothingWatches) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 99);
    wr(CC_0, 50);
    wr(CCCTL_0, UPDATE_COMPARE_DOWN_EVT << CCCTL_CCUPD_SHIFT);
    wr(GCTL, GCTL_SHDWLDEN);
    wr(IMASK, INT_Z);
    wr(CTRCTL, CTRCTL_EN | kPeriodic | CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL);
    // Down from 99: CCD0 at 49, zero at 99, reload at 100, ... for ten periods.
    while (next_event() <= 1000) {
        const Cycles at = next_event();
        timer.on_event(kT0 + at);
        rd(IIDX, at);
    }
    ASSERT_EQ(rd(RIS, 1000) & (INT_L | INT_CCD0), INT_L | INT_CCD0) << "both recorded, neither cleared";
    wr(CC_0, 20, 1010);
    EXPECT_EQ(rd(CC_0, 1049), 50u);
    while (next_event() <= 1050) {
        timer.on_event(kT0 + next_event());
    }
    EXPECT_EQ(rd(CC_0, 1050), 20u) << "taken at the compare-down event at 1049";
    wr(LOAD, 49, 1060);
    while (next_event() <= 1100) {
        timer.on_event(kT0 + next_event());
    }
    EXPECT_EQ(rd(LOAD, 1100), 49u) << "taken at the zero event at 1099";
    EXPECT_EQ(rd(CTR, 1100), 49u) << "the reload at 1100 from the new LOAD";
}

TEST_F(TimerG4Model, WithoutShadowLoadALoadWriteActsAtOnce) {
    clock(CLKSEL_BUSCLK_SEL, 0, 0);
    wr(LOAD, 99);
    wr(CTRCTL, kEnableFromZero);
    run_to(0);
    wr(LOAD, 49, 60);
    EXPECT_EQ(instants(INT_L, 0x10000 + 60), (std::vector<Cycles>{0x10000 + 49}));
}

// The reset's key and the interrupt block are the same in every model
// (model_register_blocks_test.cpp); here what a reset does to the count.
TEST_F(TimerGModel, AKeyedResetStopsTheCounterAndItsEvents) {
    start(99, 0, 0, 0);
    run_to(99);
    wr(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT, 100);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(next_event(), kNever);
    EXPECT_EQ(rd(CTR, 500), 0u);
    EXPECT_EQ(rd(LOAD), 0u);
    EXPECT_EQ(rd(RIS), 0u);
    EXPECT_FALSE(line_high());
}

// Every general-purpose timer of the part answers at its own base and
// drives its own interrupt line, as the device header numbers them; MFCLK
// runs once SYSCTL's MCLKCFG.USEMFTICK is set through the bus.
using vboard::testing::SilentInput;

class TimerGInstances : public ::testing::TestWithParam<vboard::TimerGInstance> {
protected:
    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
};

TEST_P(TimerGInstances, CountsAtItsBaseAndRaisesItsOwnLine) {
    const vboard::TimerGInstance &instance = GetParam();
    const uint32_t base = instance.base;
    vboard::testing::power_up_peripherals(mcu);
    const Cycles t0 = mcu.now();
    mcu.write32(mspm0::SYSCTL_BASE + mspm0::sysctl::MCLKCFG, kUsesMfTick);
    mcu.write32(base + CLKSEL, CLKSEL_MFCLK_SEL);
    mcu.write32(base + CCLKCTL, CCLKCTL_CLKEN);
    mcu.write32(base + LOAD, 99);
    mcu.write32(base + IMASK, INT_L);
    mcu.write32(base + CTRCTL, kEnableFromZero);
    mcu.advance_to(t0 + 8 * 99 - 1);
    EXPECT_EQ(mcu.read32(base + CTR), 98u);
    for (const vboard::TimerGInstance &other : {vboard::kTimg0, vboard::kTimg1, vboard::kTimg2, vboard::kTimg4}) {
        EXPECT_FALSE(mcu.nvic().is_pending(Nvic::kFirstIrq + other.irq)) << other.name;
    }
    mcu.advance_to(t0 + 8 * 99);
    for (const vboard::TimerGInstance &other : {vboard::kTimg0, vboard::kTimg1, vboard::kTimg2, vboard::kTimg4}) {
        EXPECT_EQ(mcu.nvic().is_pending(Nvic::kFirstIrq + other.irq), other.base == base) << other.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Part, TimerGInstances,
                         ::testing::Values(vboard::kTimg0, vboard::kTimg1, vboard::kTimg2, vboard::kTimg4),
                         [](const auto &info) { return std::string(info.param.name); });

// A unit's CCP as an output on a pin the IOMUX gives it (PA5 carries TIMG0's
// CCP0 at function 2): the signal generator's actions on the counter's
// events make the waveform, measured on the pin from its level changes.
class TimerGPwm : public ::testing::Test {
protected:
    static constexpr int kPin = 5;
    static constexpr uint32_t kCcp0Function = 2;

    void SetUp() override {
        vboard::testing::power_up_peripherals(mcu);
        t0 = mcu.now();
        mcu.gpio().set_listener([this](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            if (((old_levels ^ new_levels) >> kPin) & 1u) {
                edges.emplace_back(now - t0, ((new_levels >> kPin) & 1u) != 0);
            }
        });
        pincm(mspm0::iomux::PINCM_PC | kCcp0Function);
    }
    void pincm(uint32_t value) { mcu.write32(mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(kPin), value); }
    void wr(uint32_t offset, uint32_t value) { mcu.write32(TIMG0_BASE + offset, value); }
    // The first rising edge at or after `from`, then the next falling and rising edges.
    struct Cycle {
        Cycles high = 0;
        Cycles period = 0;
    };
    Cycle cycle_from(Cycles from) const {
        size_t i = 0;
        while (i < edges.size() && (edges[i].first < from || !edges[i].second)) {
            ++i;
        }
        if (i + 2 >= edges.size()) {
            return {};
        }
        return {edges[i + 1].first - edges[i].first, edges[i + 2].first - edges[i].first};
    }

    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
    Cycles t0 = 0;
    std::vector<std::pair<Cycles, bool>> edges;
};

struct PwmCase {
    const char *name;
    uint32_t mode;  // CTRCTL's count mode and start value
    uint32_t ccact;
    uint32_t octl;
    uint32_t load;
    uint32_t cc;
    Cycles high;
    Cycles period;
};

constexpr uint32_t action(uint32_t value, uint32_t shift) { return value << shift; }
constexpr uint32_t kEdgeDown = action(CCACT_CCP_HIGH, CCACT_LACT_SHIFT) | action(CCACT_CCP_LOW, CCACT_CDACT_SHIFT);
constexpr uint32_t kEdgeUp = action(CCACT_CCP_HIGH, CCACT_ZACT_SHIFT) | action(CCACT_CCP_LOW, CCACT_CUACT_SHIFT);
constexpr uint32_t kCenter = action(CCACT_CCP_HIGH, CCACT_CUACT_SHIFT) | action(CCACT_CCP_LOW, CCACT_CDACT_SHIFT);

// One counter clock per bus cycle: edge-aligned counting down is high from
// the reload at LOAD until the count reaches CC (LOAD - CC of LOAD + 1);
// counting up, high from zero until CC; center-aligned, high from CC up to
// LOAD and back (2 * (LOAD - CC) of 2 * LOAD).
const PwmCase kPwms[] = {
    {"edge_aligned_down", CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL, kEdgeDown, 0, 999, 750, 249, 1000},
    {"edge_aligned_up", CTRCTL_CM_UP | CTRCTL_CVAE_ZERO, kEdgeUp, 0, 999, 300, 300, 1000},
    {"center_aligned", CTRCTL_CM_UP_DOWN | CTRCTL_CVAE_ZERO, kCenter, 0, 500, 100, 800, 1000},
    {"inverted_output", CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL, kEdgeDown, OCTL_CCPOINV, 999, 750, 751, 1000},
    {"toggle_on_zero", CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL, action(CCACT_CCP_TOGGLE, CCACT_ZACT_SHIFT), 0, 99, 0, 100,
     200},
    // CC at LOAD: the compare event's clear at the reload outranks the load
    // event's set, so only the zero event's toggle sets the pin, for one cycle.
    {"compare_outranks_load", CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL,
     kEdgeDown | action(CCACT_CCP_TOGGLE, CCACT_ZACT_SHIFT), 0, 99, 99, 1, 100},
};

class TimerGPwmShape : public TimerGPwm, public ::testing::WithParamInterface<PwmCase> {};

TEST_P(TimerGPwmShape, DrivesThePinWithItsPeriodAndDuty) {
    const PwmCase &c = GetParam();
    wr(CLKSEL, CLKSEL_BUSCLK_SEL);
    wr(CCLKCTL, CCLKCTL_CLKEN);
    wr(LOAD, c.load);
    wr(CC_0, c.cc);
    wr(CCACT_0, c.ccact);
    wr(OCTL_0, c.octl);
    wr(CCPD, CCPD_C0CCP0);
    wr(CTRCTL, CTRCTL_EN | kPeriodic | c.mode);
    mcu.advance_to(t0 + 5000);
    const Cycle measured = cycle_from(c.period);
    EXPECT_EQ(measured.high, c.high);
    EXPECT_EQ(measured.period, c.period);
}

INSTANTIATE_TEST_SUITE_P(Waveforms, TimerGPwmShape, ::testing::ValuesIn(kPwms),
                         [](const auto &info) { return std::string(info.param.name); });

// While the counter is disabled the pin holds CCPIV (through CCPOINV); a
// one-shot count returns it there at its end; an input CCP drives nothing.
TEST_F(TimerGPwm, HoldsTheInitialValueWhileTheCounterIsDisabled) {
    mcu.gpio().set_external(kPin, vboard::Drive::kLow, mcu.now());
    wr(CLKSEL, CLKSEL_BUSCLK_SEL);
    wr(CCLKCTL, CCLKCTL_CLKEN);
    wr(LOAD, 99);
    wr(CC_0, 50);
    wr(CCACT_0, kEdgeDown);
    wr(OCTL_0, OCTL_CCPIV);
    EXPECT_FALSE(mcu.gpio().level(kPin));  // an input: the board's low
    wr(CCPD, CCPD_C0CCP0);
    EXPECT_TRUE(mcu.gpio().level(kPin));
    wr(OCTL_0, OCTL_CCPIV | OCTL_CCPOINV);
    EXPECT_FALSE(mcu.gpio().level(kPin));
    wr(OCTL_0, OCTL_CCPIV);
    wr(CTRCTL, CTRCTL_EN | CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL);  // one shot
    mcu.advance_to(t0 + 60);
    EXPECT_FALSE(mcu.gpio().level(kPin));  // past CC, counting down
    mcu.advance_to(t0 + 200);
    EXPECT_TRUE(mcu.gpio().level(kPin));  // stopped at zero: CCPIV again
}

// The pin carries the CCP only while its cell selects the CCP's function:
// as GPIO it is the port's again, and a function the pin does not have for
// any timer is refused by name.
TEST_F(TimerGPwm, OnlyThePinsCcpFunctionConnectsIt) {
    wr(OCTL_0, OCTL_CCPIV);
    wr(CCPD, CCPD_C0CCP0);
    EXPECT_TRUE(mcu.gpio().level(kPin));
    pincm(mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_PF_GPIO);
    EXPECT_FALSE(mcu.gpio().level(kPin));
    std::vector<vboard::UnimplementedAccess> seen;
    const vboard::UnimplementedHandler previous =
        vboard::set_unimplemented_handler([&seen](const vboard::UnimplementedAccess &a) { seen.push_back(a); });
    pincm(mspm0::iomux::PINCM_PC | 3u);  // PA5's function 3 is no timer's
    pincm(mspm0::iomux::PINCM_PC | kCcp0Function);
    vboard::set_unimplemented_handler(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(kPin));
    EXPECT_EQ(seen[0].value, mspm0::iomux::PINCM_PC | 3u);
    EXPECT_TRUE(mcu.gpio().level(kPin));
}

// A unit's input from its CCP pin through the port: PA5 and PA6 carry
// TIMG0's CCP0 and CCP1 at function 2, input buffers on. An edge the board
// makes at cycle t of the count reaches the timer after the port's
// synchroniser, at t + 3; counting down from LOAD 9999 enabled at cycle 0
// the count is 9999 - (t + 3) then.
class TimerGInput : public ::testing::Test {
protected:
    static constexpr int kCcp0Pin = 5;
    static constexpr int kCcp1Pin = 6;
    static constexpr uint32_t kCcpFunction = 2;
    static constexpr uint32_t kLoad = 9999;

    void SetUp() override {
        vboard::testing::power_up_peripherals(mcu);
        for (const int pin : {kCcp0Pin, kCcp1Pin}) {
            pincm(pin, mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_INENA | kCcpFunction);
            mcu.gpio().set_external(pin, vboard::Drive::kLow, mcu.now());
        }
        mcu.advance_to(mcu.now() + 10);
        wr(CLKSEL, CLKSEL_BUSCLK_SEL);
        wr(CCLKCTL, CCLKCTL_CLKEN);
        wr(LOAD, kLoad);
        wr(CCCTL_0, CCCTL_COC_CAPTURE);  // idle until a test sets a unit up
        wr(CCCTL_1, CCCTL_COC_CAPTURE);
    }
    void pincm(int pin, uint32_t value) { mcu.write32(mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(pin), value); }
    void wr(uint32_t offset, uint32_t value) { mcu.write32(TIMG0_BASE + offset, value); }
    uint32_t rd(uint32_t offset) { return mcu.read32(TIMG0_BASE + offset); }
    // Enables the counter at cycle 0 and clears the events of its start.
    void start(uint32_t mode) {
        t0 = mcu.now();
        wr(CTRCTL, CTRCTL_EN | kPeriodic | mode);
        run_to(1);
        wr(ICLR, ~0u);
    }
    // The board drives `pin` from cycle `at` of the count on; time runs to there.
    void drive(int pin, bool high, Cycles at) {
        mcu.advance_to(t0 + at);
        mcu.gpio().set_external(pin, high ? vboard::Drive::kHigh : vboard::Drive::kLow, mcu.now());
    }
    void pulse(int pin, Cycles at, Cycles width) {
        drive(pin, true, at);
        drive(pin, false, at + width);
    }
    void run_to(Cycles at) { mcu.advance_to(t0 + at); }

    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
    Cycles t0 = 0;
};

// A capture: the unit's input (IFCTL), the edge CCOND names, the count it
// latches into CC and the event it raises (CCD counting down, CCU up). The
// board drives a pulse on `pin` from cycle 100 to cycle 300.
struct CaptureCase {
    const char *name;
    uint32_t unit;
    uint32_t ccond;
    uint32_t ifctl;
    int pin;
    uint32_t mode;
    uint32_t captured;  // CC after the pulse (0: none)
    uint32_t event;     // the events the capture raised (0: none)
};

constexpr uint32_t kDownFromLoad = CTRCTL_CM_DOWN | CTRCTL_CVAE_LDVAL;
constexpr uint32_t kUpFromZero = CTRCTL_CM_UP | CTRCTL_CVAE_ZERO;
constexpr uint32_t kAtRise = 9999 - 103;
constexpr uint32_t kAtFall = 9999 - 303;

const CaptureCase kCaptures[] = {
    {"rising_edge_of_its_own_pin", 0, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT, 5, kDownFromLoad, kAtRise, INT_CCD0},
    {"falling_edge", 0, CCCTL_COND_FALL, IFCTL_ISEL_CCPX_INPUT, 5, kDownFromLoad, kAtFall, INT_CCD0},
    {"either_edge_keeps_the_last", 0, CCCTL_COND_EDGE, IFCTL_ISEL_CCPX_INPUT, 5, kDownFromLoad, kAtFall, INT_CCD0},
    {"inverted_input_rises_at_the_pins_fall", 0, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT | IFCTL_INV, 5, kDownFromLoad,
     kAtFall, INT_CCD0},
    {"unit_1_on_its_own_pin", 1, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT, 6, kDownFromLoad, kAtRise, INT_CCD1},
    {"unit_1_on_the_pairs_pin", 1, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT_PAIR, 5, kDownFromLoad, kAtRise, INT_CCD1},
    {"unit_1_on_ccp0", 1, CCCTL_COND_RISE, IFCTL_ISEL_CCP0_INPUT, 5, kDownFromLoad, kAtRise, INT_CCD1},
    {"unit_0_on_the_pairs_pin", 0, CCCTL_COND_FALL, IFCTL_ISEL_CCPX_INPUT_PAIR, 6, kDownFromLoad, kAtFall, INT_CCD0},
    {"not_from_the_other_units_pin", 1, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT, 5, kDownFromLoad, 0, 0},
    {"no_capture_condition", 0, CCCTL_COND_NONE, IFCTL_ISEL_CCPX_INPUT, 5, kDownFromLoad, 0, 0},
    {"counting_up_raises_ccu", 0, CCCTL_COND_RISE, IFCTL_ISEL_CCPX_INPUT, 5, kUpFromZero, 103, INT_CCU0},
};

class TimerGCapture : public TimerGInput, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(TimerGCapture, LatchesTheCountAtTheSynchronisedEdge) {
    const CaptureCase &c = GetParam();
    wr(CCCTL_0 + 4 * c.unit, CCCTL_COC_CAPTURE | c.ccond);
    wr(IFCTL_0 + 4 * c.unit, c.ifctl);
    start(c.mode);
    pulse(c.pin, 100, 200);
    run_to(400);
    EXPECT_EQ(rd(CC_0 + 4 * c.unit), c.captured);
    EXPECT_EQ(rd(RIS) & (INT_CCD0 | INT_CCD1 | INT_CCU0 | INT_CCU1), c.event);
    EXPECT_EQ(rd(CC_0 + 4 * (1 - c.unit)), 0u) << "the other unit";
}

INSTANTIATE_TEST_SUITE_P(Inputs, TimerGCapture, ::testing::ValuesIn(kCaptures),
                         [](const auto &info) { return std::string(info.param.name); });

// A pin whose cell leaves the input buffer off gives the timer no edges.
TEST_F(TimerGInput, APinWithoutItsInputBufferCapturesNothing) {
    pincm(kCcp0Pin, mspm0::iomux::PINCM_PC | kCcpFunction);
    wr(CCCTL_0, CCCTL_COC_CAPTURE | CCCTL_COND_EDGE);
    start(kDownFromLoad);
    pulse(kCcp0Pin, 100, 200);
    run_to(400);
    EXPECT_EQ(rd(CC_0), 0u);
    EXPECT_EQ(rd(RIS), 0u);
}

// The timer sees a CCP's input only while a pin's cell selects the CCP: a
// high input joining the CCP is a rising edge of it, leaving it a falling one.
TEST_F(TimerGInput, APinJoiningOrLeavingTheCcpIsAnEdgeOfItsInput) {
    pincm(kCcp0Pin, mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_INENA | mspm0::iomux::PINCM_PF_GPIO);
    mcu.gpio().set_external(kCcp0Pin, vboard::Drive::kHigh, mcu.now());
    wr(CCCTL_0, CCCTL_COC_CAPTURE | CCCTL_COND_RISE);
    start(kDownFromLoad);
    run_to(100);
    pincm(kCcp0Pin, mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_INENA | kCcpFunction);
    EXPECT_EQ(rd(CC_0), kLoad - 100);
    wr(CCCTL_0, CCCTL_COC_CAPTURE | CCCTL_COND_FALL);
    run_to(200);
    pincm(kCcp0Pin, mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_INENA | mspm0::iomux::PINCM_PF_GPIO);
    EXPECT_EQ(rd(CC_0), kLoad - 200);
}

// Period capture as DriverLib sets it up: each rising edge captures and
// reloads the counter (LCOND), so CC holds the cycles since the edge before.
TEST_F(TimerGInput, ALoadConditionRestartsTheCountAtEachEdge) {
    wr(CCCTL_0, CCCTL_COC_CAPTURE | CCCTL_COND_RISE | (CCCTL_COND_RISE << CCCTL_LCOND_SHIFT));
    start(kDownFromLoad);
    pulse(kCcp0Pin, 100, 100);
    pulse(kCcp0Pin, 600, 100);
    run_to(700);
    EXPECT_EQ(kLoad - rd(CC_0), 500u);
    EXPECT_EQ(rd(RIS), INT_CCD0 | INT_L);
    EXPECT_EQ(rd(CTR), kLoad - (700 - 603));
}

// Pulse-width capture counting up: the rising edge zeroes the counter (ZCOND),
// the falling edge captures the width.
TEST_F(TimerGInput, AZeroConditionRestartsTheCountFromZero) {
    wr(CCCTL_0, CCCTL_COC_CAPTURE | CCCTL_COND_FALL | (CCCTL_COND_RISE << CCCTL_ZCOND_SHIFT));
    start(kUpFromZero);
    pulse(kCcp0Pin, 1000, 250);
    run_to(1400);
    EXPECT_EQ(rd(CC_0), 250u);
    EXPECT_EQ(rd(RIS), INT_CCU0 | INT_Z);
}

// Edge counting: with ACOND naming an edge the counter moves on those edges
// of the unit's input alone (CTRCTL.CAC names the unit), down from LOAD 4
// here: 3, 2, 1, 0, then the reload to 4 with its load event, and the
// compare unit's event where the count meets CC.
struct EdgeCountCase {
    const char *name;
    uint32_t cac;
    uint32_t unit;
    uint32_t acond;
    int pin;
    int pulses;
    uint32_t count;
    uint32_t events;
};

const EdgeCountCase kEdgeCounts[] = {
    {"rising_edges", CTRCTL_CAC_CCCTL0_ACOND, 0, CCCTL_COND_RISE, 5, 3, 1, INT_CCD0},
    {"five_rising_edges_reload", CTRCTL_CAC_CCCTL0_ACOND, 0, CCCTL_COND_RISE, 5, 5, 4, INT_CCD0 | INT_Z | INT_L},
    {"falling_edges", CTRCTL_CAC_CCCTL0_ACOND, 0, CCCTL_COND_FALL, 5, 2, 2, INT_CCD0},
    {"both_edges", CTRCTL_CAC_CCCTL0_ACOND, 0, CCCTL_COND_EDGE, 5, 2, 0, INT_CCD0 | INT_Z},
    {"unit_1s_input", CTRCTL_CAC_CCCTL1_ACOND, 1, CCCTL_COND_RISE, 6, 1, 3, 0},
    {"not_the_other_pin", CTRCTL_CAC_CCCTL0_ACOND, 0, CCCTL_COND_RISE, 6, 3, 4, 0},
};

class TimerGEdgeCount : public TimerGInput, public ::testing::WithParamInterface<EdgeCountCase> {};

TEST_P(TimerGEdgeCount, TheCounterMovesOnTheInputsEdgesOnly) {
    const EdgeCountCase &c = GetParam();
    wr(LOAD, 4);
    wr(CC_0, 2);
    wr(CCCTL_0, CCCTL_COC_COMPARE);
    wr(CCCTL_0 + 4 * c.unit, CCCTL_COC_COMPARE | (c.acond << CCCTL_ACOND_SHIFT));
    start(kDownFromLoad | c.cac);
    run_to(100000);
    EXPECT_EQ(rd(CTR), 4u) << "no edge, no count";
    for (int n = 0; n < c.pulses; ++n) {
        pulse(c.pin, 100000 + 1000 * n, 500);
    }
    run_to(100000 + 1000 * c.pulses);
    EXPECT_EQ(rd(CTR), c.count);
    EXPECT_EQ(rd(RIS), c.events);
}

INSTANTIATE_TEST_SUITE_P(Conditions, TimerGEdgeCount, ::testing::ValuesIn(kEdgeCounts),
                         [](const auto &info) { return std::string(info.param.name); });

// Writes under CCCTL.CCACTUPD wait for its event: edge-aligned on TIMG4's
// CCP0 (PA10, function 5), LOAD 99, CC 50; the action written at cycle 10
// that keeps the pin low takes hold only after the period's zero event.
TEST_F(TimerGInput, AShadowedActionTakesEffectAfterItsEvent) {
    constexpr int kPin = 10;
    pincm(kPin, mspm0::iomux::PINCM_PC | 5u);
    const auto w4 = [this](uint32_t offset, uint32_t value) { mcu.write32(mspm0::TIMG4_BASE + offset, value); };
    w4(CLKSEL, CLKSEL_BUSCLK_SEL);
    w4(CCLKCTL, CCLKCTL_CLKEN);
    w4(LOAD, 99);
    w4(CC_0, 50);
    w4(CCACT_0, (CCACT_CCP_HIGH << CCACT_LACT_SHIFT) | (CCACT_CCP_LOW << CCACT_CDACT_SHIFT));
    w4(CCCTL_0, UPDATE_ZERO_EVT << CCCTL_CCACTUPD_SHIFT);
    w4(CCPD, CCPD_C0CCP0);
    t0 = mcu.now();
    w4(CTRCTL, CTRCTL_EN | kPeriodic | kDownFromLoad);
    run_to(10);
    w4(CCACT_0, CCACT_CCP_LOW << CCACT_LACT_SHIFT);
    EXPECT_TRUE(mcu.gpio().level(kPin)) << "set at the start's load event";
    run_to(60);
    EXPECT_FALSE(mcu.gpio().level(kPin)) << "cleared at CC by the old action";
    run_to(150);
    EXPECT_FALSE(mcu.gpio().level(kPin)) << "the reload after the zero event keeps it low";
}

}  // namespace
