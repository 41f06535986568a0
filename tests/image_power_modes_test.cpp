// The power policies as TI's examples use them, by a program of our own on
// the emulator (tests/images/power_modes.cpp): one phase of ten LFCLK timer
// events (97.66 ms) in each of SLEEP0, STOP0, STOP2, STANDBY0, STANDBY1 and
// SLEEP0 again, with a timer on BUSCLK, one on MFCLK and a second one on
// LFCLK counting through them, each zero event waking the core from the mode.
#include <gtest/gtest.h>

#include <vector>

#include "test_image.h"

namespace {

using namespace vboard;

enum Phase : uint32_t { kSleep0, kStop0, kStop2, kStandby0, kStandby1, kSleepAgain, kPhases };

class PowerModesImage : public TestImage {
protected:
    PowerModesImage() : TestImage("power_modes") {}
    void SetUp() override {
        TestImage::SetUp();
        if (IsSkipped()) {
            return;
        }
        mcu.gpio().set_listener([this](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            if (((old_levels ^ new_levels) >> 10) & 1u) {
                clk_out.push_back(now);
            }
        });
        ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
        // A press of PA14 50 ms into each phase (the phases end on TIMG0's
        // LFCLK events, 97.66 ms apart); the last once the run is done.
        for (uint32_t p = 0; p < kPhases; ++p) {
            ASSERT_TRUE(run_until_equal("phase", p, ms(200))) << halt_reason();
            run_for(ms(50));
            mcu.gpio().set_external(14, Drive::kLow, mcu.now());
            run_for(ms(1));
            mcu.gpio().set_external(14, Drive::kNone, mcu.now());
        }
        ASSERT_EQ(word("done"), 1u) << halt_reason();
    }
    uint32_t events(const char *timer, Phase p) { return word(timer, p); }

    std::vector<Cycles> clk_out;
};

// The timer on BUSCLK: 1 ms a period in RUN, 8 ms in STOP0 (ULPCLK at
// 4 MHz), 0.98 s in STOP2 and STANDBY (ULPCLK from LFCLK), so none there.
TEST_F(PowerModesImage, BusclkCountsAtUlpclkOfEachMode) {
    EXPECT_NEAR(events("bus_events", kSleep0), 97, 1);
    EXPECT_NEAR(events("bus_events", kStop0), 12, 1);
    EXPECT_EQ(events("bus_events", kStop2), 0u);
    EXPECT_EQ(events("bus_events", kStandby0), 0u);
    EXPECT_EQ(events("bus_events", kStandby1), 0u);
    EXPECT_EQ(word("unexpected"), 0u);
}

// MFCLK runs in RUN and STOP0 only; the second LFCLK timer everywhere but in
// STANDBY1, which clocks TIMG0 and TIMG1 alone.
TEST_F(PowerModesImage, MfclkStopsOutsideStop0AndStandby1GatesTheOtherTimers) {
    EXPECT_NEAR(events("mf_events", kSleep0), 10, 1);
    EXPECT_NEAR(events("mf_events", kStop0), 10, 1);
    for (Phase p : {kStop2, kStandby0, kStandby1}) {
        EXPECT_EQ(events("mf_events", p), 0u) << p;
    }
    for (Phase p : {kSleep0, kStop0, kStop2, kStandby0}) {
        EXPECT_NEAR(events("gated_events", p), 20, 1) << p;
    }
    // Its one event there is due at the instant the phase begins, and taken
    // in RUN, with TIMG0's that ends STANDBY0, before the core sleeps again.
    EXPECT_EQ(events("gated_events", kStandby1), 1u);
    EXPECT_EQ(events("lf_events", kStandby1), 10u) << "TIMG0 keeps its clock and wakes the core";
}

// A falling edge on PA14 wakes the core from every mode (the port's
// interrupt through group 1), one a phase, driven 50 ms into it.
TEST_F(PowerModesImage, APinEdgeWakesTheCoreFromEveryMode) {
    EXPECT_EQ(words("pin_events"), std::vector<uint32_t>(kPhases, 1u));
}

// Back in SLEEP0 every clock runs as before the deep sleeps: 100 ms of it.
TEST_F(PowerModesImage, TheRunPolicyBringsEveryClockBack) {
    const uint32_t bus = events("bus_events", kSleepAgain);
    const uint32_t mf = events("mf_events", kSleepAgain);
    const uint32_t gated = events("gated_events", kSleepAgain);
    run_for(ms(100));
    EXPECT_NEAR(events("bus_events", kSleepAgain) - bus, 100, 1);
    EXPECT_NEAR(events("mf_events", kSleepAgain) - mf, 10, 1);
    EXPECT_NEAR(events("gated_events", kSleepAgain) - gated, 20, 1);
    EXPECT_FALSE(mcu.deep_sleeping());
}

// CLK_OUT from LFCLK /16 (2048 Hz): its source runs in every mode, so the
// pin toggles every 7812.5 cycles through all of them, its phase kept.
TEST_F(PowerModesImage, ClkOutFromLfclkTogglesThroughEveryMode) {
    ASSERT_GT(clk_out.size(), 1900u);  // five phases of 400
    for (size_t n = 1; n < clk_out.size(); ++n) {
        const Cycles gap = clk_out[n] - clk_out[n - 1];
        ASSERT_TRUE(gap == 7812u || gap == 7813u) << n << ": " << gap;
    }
    // No drift: the whole run within one cycle (an edge's rounding) of its half periods.
    EXPECT_NEAR(static_cast<double>(clk_out.back() - clk_out.front()), (clk_out.size() - 1u) * 7812.5, 1.0);
}

}  // namespace
