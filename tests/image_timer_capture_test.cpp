// Timer capture inputs by a program of our own on the emulator
// (tests/images/timer_capture.cpp): the period and high time the program
// measures of a square wave the test drives on a CCP pin, and the edges it
// counts on another.
#include <gtest/gtest.h>

#include "regs/memory_map.h"
#include "regs/timer.h"
#include "test_image.h"

namespace {

using namespace vboard;

constexpr int kCapturePin = 10;  // TIMG4 CCP0
constexpr int kCountPin = 5;     // TIMG0 CCP0

class TimerCaptureImage : public TestImage {
protected:
    TimerCaptureImage() : TestImage("timer_capture") {}
    void SetUp() override {
        TestImage::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const int pin : {kCapturePin, kCountPin}) {
            drive(pin, false);
        }
        ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
    }
    uint32_t edge_count() { return mcu.read32(mspm0::TIMG0_BASE + mspm0::timer::CTR); }
    void drive(int pin, bool high) { mcu.gpio().set_external(pin, high ? Drive::kHigh : Drive::kLow, mcu.now()); }
    // `n` periods of `high` cycles high, then `low` cycles low.
    void square_wave(int pin, Cycles high, Cycles low, int n) {
        for (int i = 0; i < n; ++i) {
            drive(pin, true);
            run_for(high);
            drive(pin, false);
            run_for(low);
        }
    }
};

// Waves of BUSCLK cycles: the counts between captures are the cycles
// between the pin's edges, whatever the handler's latency.
struct Wave {
    const char *name;
    Cycles high;
    Cycles low;
};

const Wave kWaves[] = {
    {"quarter_duty_of_2000_cycles", 500, 1500},
    {"three_quarters_of_1000_cycles", 750, 250},
    {"half_of_60000_cycles", 30000, 30000},
};

class TimerCaptureWave : public TimerCaptureImage, public ::testing::WithParamInterface<Wave> {};

TEST_P(TimerCaptureWave, TheProgramMeasuresThePeriodAndHighTimeDriven) {
    const Wave &w = GetParam();
    square_wave(kCapturePin, w.high, w.low, 4);
    EXPECT_EQ(word("rises"), 4u);
    EXPECT_EQ(word("period"), w.high + w.low);
    EXPECT_EQ(word("high_time"), w.high);
}

INSTANTIATE_TEST_SUITE_P(Waves, TimerCaptureWave, ::testing::ValuesIn(kWaves),
                         [](const auto &info) { return std::string(info.param.name); });

// Counting down from LOAD 4 on the pin's rising edges: the count follows
// the edges, not the time, and every fifth edge reloads it with a load event.
TEST_F(TimerCaptureImage, TheProgramCountsThePinsRisingEdges) {
    run_for(ms(1));  // the start and its own events, if any
    const uint32_t fives = word("fives");
    EXPECT_EQ(edge_count(), 4u) << "no edge, no count";
    square_wave(kCountPin, 100, 100, 3);
    run_for(100);
    EXPECT_EQ(edge_count(), 1u);
    EXPECT_EQ(word("fives"), fives);
    square_wave(kCountPin, 100, 100, 2);
    run_for(100);
    EXPECT_EQ(edge_count(), 4u);
    EXPECT_EQ(word("fives"), fives + 1);
    square_wave(kCountPin, 100, 100, 10);
    run_for(100);
    EXPECT_EQ(word("fives"), fives + 3);
    EXPECT_EQ(word("period"), 0u) << "nothing on the capture pin";
}

}  // namespace
