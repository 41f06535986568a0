// The MCU's scheduler keeps a bound on the next event of all its sources and
// looks at the sources again only when time reaches it. An event that a
// stimulus or a register store brings before that bound must still run at
// its own time, whenever the scheduler last looked.
#include <gtest/gtest.h>

#include <vector>

#include "mcu/mcu.h"
#include "regs/scs.h"

namespace {

using namespace vboard;

class NoInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return 0; }
};

class Scheduler : public ::testing::Test {
protected:
    // SysTick wrapping every `period` cycles from now, its interrupt pending at each wrap.
    void start_systick(uint32_t period) {
        mcu.write32(mspm0::scs::SYST_RVR, period - 1u);
        mcu.write32(mspm0::scs::SYST_CVR, 0);
        mcu.write32(mspm0::scs::SYST_CSR,
                    mspm0::scs::SYST_CSR_ENABLE | mspm0::scs::SYST_CSR_TICKINT | mspm0::scs::SYST_CSR_CLKSOURCE);
    }

    MainFlash flash;
    NoInput input;
    Mcu mcu{flash, input};
};

TEST_F(Scheduler, AStimulusScheduledAfterTheSchedulerLookedRunsAtItsOwnTime) {
    start_systick(10'000);
    mcu.advance_to(100);  // the scheduler has looked: the next event is the wrap at 10,100
    std::vector<Cycles> ran;
    mcu.stimuli().schedule(500, [&ran](Cycles now) { ran.push_back(now); });
    mcu.advance_to(400);
    EXPECT_TRUE(ran.empty());
    mcu.advance_to(600);
    EXPECT_EQ(ran, std::vector<Cycles>{500});
}

TEST_F(Scheduler, AStoreThatStartsATimerAfterTheSchedulerLookedRaisesItsFirstWrapOnTime) {
    mcu.advance_to(100);  // nothing to wait for: the bound is "never"
    start_systick(200);   // wraps at 300, 500, ...
    mcu.advance_to(299);
    EXPECT_FALSE(mcu.nvic().is_pending(Nvic::kSysTick));
    mcu.advance_to(300);
    EXPECT_TRUE(mcu.nvic().is_pending(Nvic::kSysTick));
}

}  // namespace
