// The steps a timer keeps for its periodic count (CounterSteps) against the
// counter's own arithmetic (TimerCounter): one object asked a sequence of
// questions in which each input the kept steps depend on (the setup, the
// state's value, direction and stop, the quiet events, the advances) is in
// turn the only one to change, so that a kept answer given for inputs it
// did not come from shows as a difference.
#include <gtest/gtest.h>

#include <cstdint>

#include "mcu/timer_counter.h"

namespace {

using vboard::CounterSetup;
using vboard::CounterState;
using vboard::CounterSteps;
using vboard::CountMode;
using vboard::kEventCompareUp0;
using vboard::kEventLoad;
using vboard::kEventZero;
using vboard::TimerCounter;

CounterSetup counting(CountMode mode, uint32_t load, bool repeat = true, uint32_t compare = 0, bool compares = false) {
    CounterSetup setup;
    setup.mode = mode;
    setup.repeat = repeat;
    setup.load = load;
    setup.compare_value = {compare, 0};
    setup.compares = {compares, false};
    return setup;
}

const CounterSetup kUp9 = counting(CountMode::kUp, 9);
const CounterSetup kUp19 = counting(CountMode::kUp, 19);
const CounterSetup kUpDown9 = counting(CountMode::kUpDown, 9);
const CounterSetup kDown9 = counting(CountMode::kDown, 9);
const CounterSetup kOneShotUp9 = counting(CountMode::kUp, 9, false);
const CounterSetup kUp9Compare4 = counting(CountMode::kUp, 9, true, 4, true);
const CounterSetup kUp9Compare6 = counting(CountMode::kUp, 9, true, 6, true);

// One question: the advances to the next event from `state`, and the run of
// `n` advances from it.
struct Question {
    const char *what;  // what changed since the question before
    CounterSetup setup;
    CounterState state;
    uint32_t quiet;
    uint64_t n;
};

const Question kQuestions[] = {
    {"the first", kUp9, {9, true, false}, 0, 1},
    {"the same again", kUp9, {9, true, false}, 0, 1},
    {"the quiet events", kUp9, {9, true, false}, kEventZero, 10},
    {"the same again, past the quiet zero event", kUp9, {9, true, false}, kEventZero, 10},
    {"the value", kUp9, {3, true, false}, kEventZero, 6},
    {"the advances", kUp9, {3, true, false}, kEventZero, 2},
    {"the load, at the same state", kUp19, {3, true, false}, kEventZero, 2},
    {"the mode, to up/down", kUpDown9, {5, true, false}, 0, 4},
    {"the direction", kUpDown9, {5, false, false}, 0, 4},
    {"the mode, to down", kDown9, {5, false, false}, 0, 4},
    {"the same again, counting down", kDown9, {5, false, false}, 0, 4},
    {"the quiet events, counting down", kDown9, {5, false, false}, kEventZero, 6},
    {"the mode, to up", kUp9, {5, true, false}, kEventZero | kEventLoad, 3},
    {"the repeat, at the same state", kOneShotUp9, {5, true, false}, kEventZero | kEventLoad, 3},
    {"the stop", kOneShotUp9, {5, true, true}, kEventZero | kEventLoad, 3},
    {"a compare unit", kUp9Compare4, {2, true, false}, 0, 2},
    {"the compare value", kUp9Compare6, {2, true, false}, 0, 2},
    {"the compare unit's event quiet", kUp9Compare6, {2, true, false}, kEventCompareUp0, 2},
};

TEST(CounterSteps, AnswerAsTheCounterForEverySetupStateAndQuestion) {
    CounterSteps steps;
    for (const Question &q : kQuestions) {
        SCOPED_TRACE(q.what);
        // As a timer does: set() when the setup changes, the kept steps asked again otherwise.
        if (!(steps.setup() == q.setup)) {
            steps.set(q.setup);
        }
        EXPECT_EQ(steps.advances_to_event(q.state, q.quiet),
                  TimerCounter::advances_to_event(q.setup, q.state, q.quiet));
        CounterState kept = q.state;
        CounterState counted = q.state;
        EXPECT_EQ(steps.run_advances(kept, q.n), TimerCounter::run_advances(q.setup, counted, q.n));
        EXPECT_EQ(kept, counted);
    }
}

}  // namespace
