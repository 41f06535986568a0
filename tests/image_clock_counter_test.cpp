// The frequency clock counter as TI's example uses it, by a program of our
// own on the emulator (tests/images/clock_counter.cpp): SYSOSC and MCLK
// (32 MHz) counted over LFCLK (32 768 Hz) periods give TI's figures, and the
// capture ends when its window does, which begins at an LFCLK edge.
#include <gtest/gtest.h>

#include "test_image.h"

namespace {

using namespace vboard;

class ClockCounterImage : public TestImage {
protected:
    ClockCounterImage() : TestImage("clock_counter") {}
};

constexpr double kLfclkPeriod = 32e6 / 32768.0;  // processor cycles

TEST_F(ClockCounterImage, CountsTheProcessorClockOverLfclkPeriods) {
    ASSERT_TRUE(run_until_equal("finished", 1, ms(5))) << halt_reason();
    // 32e6 x 2 / 32768 = 1953.125: the window holds 1953 or 1954 edges.
    EXPECT_GE(word("sysosc_two_periods"), 1953u);
    EXPECT_LE(word("sysosc_two_periods"), 1954u);
    // 32 LFCLK periods are exactly 31250 cycles of 32 MHz, wherever the window falls.
    EXPECT_EQ(word("mclk_thirty_two_periods"), 31250u);
}

TEST_F(ClockCounterImage, ACaptureEndsAtTheEndOfAWindowThatBeginsAtAnLfclkEdge) {
    ASSERT_TRUE(run_until_equal("finished", 1, ms(5))) << halt_reason();
    EXPECT_EQ(word("done_after_start"), 0u) << "a start clears FCCDONE";
    // From the start to FCCDONE: the 32 periods and the wait for the first
    // edge (under one period), plus the polling loop's few dozen cycles.
    const double cycles = word("capture_cycles");
    EXPECT_GE(cycles, 32 * kLfclkPeriod);
    EXPECT_LE(cycles, 33 * kLfclkPeriod + 100);
}

}  // namespace
