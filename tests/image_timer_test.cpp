// The general-purpose timers as TI's timer examples use them, by a program of
// our own on the emulator (tests/images/timer_modes.cpp): each period as
// TI's SysConfig formula gives it, (LOAD + 1) / timer clock (2 * LOAD for
// up/down), the one-shot count ending after its one zero event, the event
// order of an up/down count with a compare unit.
#include <gtest/gtest.h>

#include <vector>

#include "regs/timer.h"
#include "test_image.h"

namespace {

using namespace vboard;

class TimerImage : public TestImage {
protected:
    TimerImage() : TestImage("timer_modes") {}
    void SetUp() override {
        TestImage::SetUp();
        if (IsSkipped()) {
            return;
        }
        mcu.gpio().set_listener([this](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            for (int pin : {0, 1}) {
                if (((old_levels ^ new_levels) >> pin) & 1u) {
                    edges[pin].push_back(now);
                }
            }
        });
        // Each timer's enabling write, to the cycle.
        for (int n = 0; n < 2; ++n) {
            const uint32_t ctrctl = (n == 0 ? mspm0::TIMG0_BASE : mspm0::TIMG1_BASE) + mspm0::timer::CTRCTL;
            mcu.subscribe(ctrctl, ctrctl + 4, [this, n](const Mcu::Access &a) {
                if (a.is_write && (a.value & mspm0::timer::CTRCTL_EN) != 0) {
                    start[n] = a.now;
                }
            });
        }
        ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
    }

    std::vector<Cycles> edges[2];
    Cycles start[2] = {};
};

TEST_F(TimerImage, ThePeriodicDownCountTogglesEveryPeriodOfTheFormula) {
    run_for(ms(41));
    const std::vector<Cycles> &toggles = edges[0];
    ASSERT_EQ(toggles.size(), 20u) << halt_reason();
    constexpr Cycles kPeriod = (249 + 1) * 256;  // 2 ms at 125 kHz
    for (size_t n = 1; n < toggles.size(); ++n) {
        // The handler's latency varies by what else was running; the count does not.
        EXPECT_NEAR(static_cast<double>(toggles[n] - toggles[n - 1]), static_cast<double>(kPeriod), 200.0) << n;
    }
    EXPECT_NEAR(static_cast<double>(toggles.back() - toggles.front()), 19.0 * kPeriod, 200.0);
    EXPECT_NEAR(static_cast<double>(toggles.front() - start[0]), 249.0 * 256, 100.0)
        << "from LOAD at the enabling write, LOAD advances to the first zero event";
    EXPECT_EQ(word("zero_events"), 20u);
    EXPECT_EQ(word("unexpected"), 0u);
}

TEST_F(TimerImage, TheOneShotCountEndsAfterItsOneZeroEvent) {
    run_for(ms(200));
    ASSERT_EQ(edges[1].size(), 1u) << "PA1 set once, never again";
    EXPECT_TRUE(pin(1));
    EXPECT_EQ(word("one_shot_events"), 1u);
    // From LOAD down to zero: LOAD advances of 1/1024 s (31250 cycles).
    EXPECT_NEAR(static_cast<double>(edges[1][0] - start[1]), 19.0 * 31250, 100.0);
    EXPECT_FALSE(mcu.timg1().running());
    EXPECT_EQ(mcu.read32(mspm0::TIMG1_BASE + mspm0::timer::CTRCTL) & mspm0::timer::CTRCTL_EN, 0u)
        << "the hardware clears EN";
}

TEST_F(TimerImage, TheUpDownCountRaisesZeroCompareUpLoadCompareDownInTurn) {
    run_for(ms(100));
    using namespace mspm0::timer;
    const std::vector<uint32_t> expected = {IIDX_Z, IIDX_CCU0, IIDX_L, IIDX_CCD0, IIDX_Z, IIDX_CCU0, IIDX_L, IIDX_CCD0};
    EXPECT_EQ(words("updown_order"), expected);
    // 2 * LOAD advances of 1/4 MHz: 500 us a round of four events.
    EXPECT_NEAR(static_cast<double>(word("updown_count")), 4.0 * 100 / 0.5, 4.0);
    EXPECT_EQ(word("unexpected"), 0u);
}

TEST_F(TimerImage, TheMfclkUpCountRaisesItsLoadEventEveryMillisecond) {
    run_for(ms(100));
    // The first load event is LOAD advances after the start, the others LOAD + 1 apart.
    EXPECT_EQ(word("mfclk_loads"), 100u);
}

}  // namespace
