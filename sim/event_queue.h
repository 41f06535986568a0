// Time-ordered actions from outside the MCU (the board's stimuli, a host's
// clock edges, test steps). Actions at the same time run in the order they
// were scheduled.
#pragma once
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "event_source.h"

namespace vboard {

class EventQueue final : public EventSource {
public:
    using Action = std::function<void(Cycles now)>;

    void schedule(Cycles at, Action action) { queue_.push(Entry{at, next_seq_++, std::move(action)}); }
    void clear() { queue_ = {}; }
    bool empty() const { return queue_.empty(); }

    Cycles next_event() const override { return queue_.empty() ? kNever : queue_.top().at; }
    void on_event(Cycles now) override {
        Action action = std::move(const_cast<Entry &>(queue_.top()).action);
        queue_.pop();
        action(now);
    }

private:
    struct Entry {
        Cycles at;
        uint64_t seq;
        Action action;
        bool operator>(const Entry &other) const { return at != other.at ? at > other.at : seq > other.seq; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
    uint64_t next_seq_ = 0;
};

}  // namespace vboard
