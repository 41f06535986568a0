// A run of the emulated image ends at the time it was asked to end, whatever
// the program does: a loop that touches a register in every block must not
// carry the slice past its end (the models' time would run on past the
// caller's, and a program that never stops polling would never return).
#include <gtest/gtest.h>

#include "test_image.h"

namespace vboard {
namespace {

constexpr Cycles kBlock = 64;  // longer than any block of the polling loop

class RegisterPoll : public TestImage {
protected:
    RegisterPoll() : TestImage("bare_register_poll") {}
};

TEST_F(RegisterPoll, EndsEachRunAtItsEndWhileTheProgramPolls) {
    ASSERT_TRUE(run_until([this] { return pin(0); }, ms(1))) << halt_reason();
    uint32_t before = word("polls");
    for (int run = 0; run < 10; ++run) {
        const Cycles start = mcu.now();
        run_for(us(100));
        // A block runs whole: the run ends at most one block after its end.
        EXPECT_GE(mcu.now(), start + us(100));
        EXPECT_LE(mcu.now() - start, us(100) + kBlock);
        EXPECT_LE(cpu().cpu_time() - start, us(100) + kBlock) << "the processor ran past the run's end";
        const uint32_t polls = word("polls");
        EXPECT_GT(polls, before) << "the program polled during the run";
        // A poll takes more than two cycles: a run of 100 us holds at most 1600.
        EXPECT_LT(polls - before, 1600u) << "the run went on past its end";
        before = polls;
    }
}

}  // namespace
}  // namespace vboard
