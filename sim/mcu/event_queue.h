// Time-ordered actions from outside the MCU (the board's stimuli, a host's
// clock edges, test steps). Actions at the same time run in the order they
// were scheduled.
//
// A clock (the edges of a host's frame) is one entry for all its edges: each
// edge keeps the place in that order it would have had as an action of its
// own scheduled with the clock, and none costs a heap entry or a closure.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mcu/event_source.h"

namespace vboard {

class EventQueue final : public EventSource {
public:
    using Action = std::function<void(Cycles now)>;
    // Edge `edge` of a clock: even edges rise, odd ones fall.
    using EdgeAction = std::function<void(Cycles now, uint32_t edge)>;

    void schedule(Cycles at, Action action) {
        uint32_t slot;
        if (free_.empty()) {
            slot = static_cast<uint32_t>(actions_.size());
            actions_.push_back(std::move(action));
        } else {
            slot = free_.back();
            free_.pop_back();
            actions_[slot] = std::move(action);
        }
        heap_.push_back(Key{at, next_seq_++, slot});
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
        refresh();
        lower(at);
    }
    // `earliest` is a scheduler's bound on the next event of all its sources:
    // an action scheduled before it lowers it.
    void lower_on_schedule(Cycles *earliest) { earliest_ = earliest; }
    // `periods` clock periods from `first`: a rising edge at first + i * period
    // and a falling one half a period later, the same as scheduling each of
    // the 2 * periods edges in turn here.
    void schedule_clock(Cycles first, Cycles period, uint32_t periods, EdgeAction action) {
        if (periods == 0) {
            return;
        }
        clocks_.push_back(std::make_unique<Clock>(Clock{first, period, 2 * periods, 0, next_seq_, std::move(action)}));
        next_seq_ += 2 * periods;
        find_next_clock();
        lower(first);
    }
    bool empty() const { return heap_.empty() && clocks_.empty(); }

    Cycles next_event() const override { return next_; }
    void on_event(Cycles now) override {
        if (next_clock_.clock != nullptr && (heap_.empty() || next_clock_.key() < heap_.front())) {
            run_edge(*next_clock_.clock, now);
            return;
        }
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
        const uint32_t slot = heap_.back().slot;
        heap_.pop_back();
        refresh();
        Action action = std::move(actions_[slot]);
        actions_[slot] = nullptr;
        free_.push_back(slot);
        action(now);
    }

private:
    // The heap orders small keys; the actions stay where they were put
    // (sifting closures through the heap cost more than running them).
    struct Key {
        Cycles at;
        uint64_t seq;
        uint32_t slot;
        bool operator>(const Key &other) const { return at != other.at ? at > other.at : seq > other.seq; }
        bool operator<(const Key &other) const { return other > *this; }
    };
    struct Clock {
        Cycles first;
        Cycles period;
        uint32_t edges;
        uint32_t next;  // the edge still to run
        uint64_t seq;   // the order of edge 0; edge k has seq + k
        EdgeAction action;
        Cycles at() const { return first + (next / 2) * period + (next % 2) * (period / 2); }
        Key key() const { return Key{at(), seq + next, 0}; }
    };

    // The earliest of the first action and the clocks' next edge, kept with
    // every change of either: the scheduler asks at each of its looks.
    void refresh() { next_ = std::min(heap_.empty() ? kNever : heap_.front().at, next_clock_.at); }
    void lower(Cycles at) {
        if (earliest_ != nullptr && at < *earliest_) {
            *earliest_ = at;
        }
    }
    // The clock whose edge comes first, that edge's time and order.
    struct NextEdge {
        Clock *clock = nullptr;
        Cycles at = kNever;
        uint64_t seq = 0;
        Key key() const { return Key{at, seq, 0}; }
    };
    void find_next_clock() {
        next_clock_ = NextEdge{};
        for (const auto &clock : clocks_) {
            const Key key = clock->key();
            if (next_clock_.clock == nullptr || key < next_clock_.key()) {
                next_clock_ = NextEdge{clock.get(), key.at, key.seq};
            }
        }
        refresh();
    }
    // The clock's next edge. Its action may schedule, clocks included: the
    // clock stays where it is (it is not moved) until its last edge has run.
    void run_edge(Clock &clock, Cycles now) {
        const uint32_t edge = clock.next++;
        clock.action(now, edge);
        if (clock.next == clock.edges) {
            std::erase_if(clocks_, [&clock](const auto &c) { return c.get() == &clock; });
        }
        find_next_clock();
    }

    std::vector<Key> heap_;
    std::vector<Action> actions_;
    std::vector<uint32_t> free_;
    std::vector<std::unique_ptr<Clock>> clocks_;  // usually none or one
    NextEdge next_clock_;
    Cycles next_ = kNever;
    uint64_t next_seq_ = 0;
    Cycles *earliest_ = nullptr;
};

}  // namespace vboard
