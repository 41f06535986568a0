// The stimulus queue: actions run in time order, those at the same time in
// the order they were scheduled, including actions scheduled by an action
// and the edges of a clock, which keep the places separate actions would have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcu/event_queue.h"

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

// The same steps, scheduled either with a clock or edge by edge: a clock
// (first, period, periods) between actions at times its edges share.
struct Timeline {
    std::string order;
    std::vector<Cycles> times;
    void note(char name, Cycles now) {
        order += name;
        times.push_back(now);
    }
};

void schedule_edges(EventQueue &queue, Timeline &line, Cycles first, Cycles period, uint32_t periods, bool as_clock,
                    char rise, char fall) {
    if (as_clock) {
        queue.schedule_clock(first, period, periods, [&line, rise, fall](Cycles now, uint32_t edge) {
            line.note(edge % 2 == 0 ? rise : fall, now);
        });
        return;
    }
    for (uint32_t i = 0; i < periods; ++i) {
        const Cycles at = first + i * period;
        queue.schedule(at, [&line, rise](Cycles now) { line.note(rise, now); });
        queue.schedule(at + period / 2, [&line, fall](Cycles now) { line.note(fall, now); });
    }
}

Timeline run_clock_scenario(bool as_clock) {
    EventQueue queue;
    Timeline line;
    queue.schedule(20, [&line](Cycles now) { line.note('a', now); });  // ties with a falling edge
    schedule_edges(queue, line, 10, 21, 3, as_clock, 'R', 'F');        // odd period: falls 10 later
    queue.schedule(31, [&line](Cycles now) { line.note('b', now); });  // ties with a rising edge
    schedule_edges(queue, line, 15, 16, 2, as_clock, 'r', 'f');        // overlaps the first clock
    queue.schedule(52, [&](Cycles now) {                               // a clock from an action
        line.note('c', now);
        schedule_edges(queue, line, now, 4, 1, as_clock, 'X', 'Y');
        queue.schedule(now, [&line](Cycles t) { line.note('d', t); });
    });
    run_all(queue);
    EXPECT_TRUE(queue.empty());
    return line;
}

TEST(EventQueue, AClocksEdgesRunWhereEdgesScheduledOneByOneWould) {
    const Timeline separate = run_clock_scenario(false);
    const Timeline clock = run_clock_scenario(true);
    EXPECT_EQ(clock.order, separate.order);
    EXPECT_EQ(clock.times, separate.times);
    EXPECT_EQ(separate.order, "RraFfRbrfFRcXdYF");
}

}  // namespace
}  // namespace vboard
