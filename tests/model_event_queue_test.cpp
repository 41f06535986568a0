// The stimulus queue: actions run in time order, those at the same time in
// the order they were scheduled, including actions scheduled by an action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_queue.h"

namespace vboard {
namespace {

struct Step {
    Cycles at;
    char name;
};

// Runs the queue dry as the MCU does: the earliest action first.
void run_all(EventQueue &queue) {
    while (queue.next_event() != kNever) {
        queue.on_event(queue.next_event());
    }
}

TEST(EventQueue, RunsByTimeThenByTheOrderOfScheduling) {
    struct Case {
        std::vector<Step> steps;
        std::string expected;
    };
    const Case cases[] = {
        {{{30, 'a'}, {10, 'b'}, {20, 'c'}}, "bca"},
        {{{10, 'a'}, {10, 'b'}, {10, 'c'}, {10, 'd'}, {10, 'e'}}, "abcde"},
        {{{20, 'a'}, {10, 'b'}, {20, 'c'}, {10, 'd'}, {5, 'e'}, {20, 'f'}, {10, 'g'}}, "ebdgacf"},
    };
    for (const Case &c : cases) {
        EventQueue queue;
        std::string order;
        for (const Step &step : c.steps) {
            queue.schedule(step.at, [&order, name = step.name](Cycles) { order += name; });
        }
        run_all(queue);
        EXPECT_EQ(order, c.expected);
    }
}

TEST(EventQueue, AnActionScheduledAtTheSameTimeRunsAfterThoseAlreadyWaiting) {
    EventQueue queue;
    std::string order;
    std::vector<Cycles> times;
    queue.schedule(10, [&](Cycles now) {
        order += 'a';
        times.push_back(now);
        queue.schedule(now, [&](Cycles t) {
            order += 'c';
            times.push_back(t);
        });
        queue.schedule(now + 5, [&](Cycles t) {
            order += 'd';
            times.push_back(t);
        });
    });
    queue.schedule(10, [&](Cycles now) {
        order += 'b';
        times.push_back(now);
    });
    run_all(queue);
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(times, (std::vector<Cycles>{10, 10, 10, 15}));
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace vboard
