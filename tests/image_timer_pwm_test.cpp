// PWM on timer CCP pins by a program of our own on the emulator
// (tests/images/timer_pwm.cpp): each waveform's period and high time as
// measured on its pin, from the level changes the port reports.
#include <gtest/gtest.h>

#include <vector>

#include "test_image.h"

namespace {

using namespace vboard;

// Times are in emulator cycles and compared exactly, with no tolerance: 249 of 1000 is a duty of
// 24.9 %.
struct PwmPin {
    const char *name;
    int pin;
    Cycles high;
    Cycles period;
};

const PwmPin kPins[] = {
    {"edge_aligned_down_on_pa5", 5, 249, 1000},
    {"center_aligned_on_pa3", 3, 800, 1000},
};

class TimerPwmImage : public TestImage, public ::testing::WithParamInterface<PwmPin> {
protected:
    TimerPwmImage() : TestImage("timer_pwm") {}
    void SetUp() override {
        TestImage::SetUp();
        if (IsSkipped()) {
            return;
        }
        const int pin = GetParam().pin;
        // Installed before the program runs, so edges made during its set-up are recorded too; the
        // XOR drops reports in which only other pins changed.
        mcu.gpio().set_listener([this, pin](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            if (((old_levels ^ new_levels) >> pin) & 1u) {
                edges.push_back({now, ((new_levels >> pin) & 1u) != 0});
            }
        });
        ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
    }

    struct Edge {
        Cycles at;
        bool rising;
    };
    std::vector<Edge> edges;
};

TEST_P(TimerPwmImage, ThePinShowsThePeriodAndDutyOfTheSetUp) {
    run_for(ms(1));
    // Measuring starts at a rise, so a leading fall is skipped; with no rise at all, `first`
    // reaches the size and the assertion below fails.
    size_t first = 0;
    while (first < edges.size() && !edges[first].rising) {
        ++first;
    }
    ASSERT_GE(edges.size(), first + 20) << "about 32 periods in 1 ms";
    // Each step needs a rise, its fall and the next rise, so an unfinished last period is left
    // out. Edges at 0, 249 and 1000 give 249 high, period 1000.
    for (size_t n = first; n + 2 < edges.size(); n += 2) {
        ASSERT_TRUE(edges[n].rising && !edges[n + 1].rising) << n;
        EXPECT_EQ(edges[n + 1].at - edges[n].at, GetParam().high) << n;
        EXPECT_EQ(edges[n + 2].at - edges[n].at, GetParam().period) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Pins, TimerPwmImage, ::testing::ValuesIn(kPins),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
