// Time-ordered actions from outside the MCU (the board's stimuli, a host's
// clock edges, test steps). Actions at the same time run in the order they
// were scheduled.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "event_source.h"

namespace vboard {

class EventQueue final : public EventSource {
public:
    using Action = std::function<void(Cycles now)>;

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
        if (earliest_ != nullptr && at < *earliest_) {
            *earliest_ = at;
        }
    }
    // `earliest` is a scheduler's bound on the next event of all its sources:
    // an action scheduled before it lowers it.
    void lower_on_schedule(Cycles *earliest) { earliest_ = earliest; }
    void clear() {
        heap_.clear();
        actions_.clear();
        free_.clear();
    }
    bool empty() const { return heap_.empty(); }

    Cycles next_event() const override { return heap_.empty() ? kNever : heap_.front().at; }
    void on_event(Cycles now) override {
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
        const uint32_t slot = heap_.back().slot;
        heap_.pop_back();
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
    };
    std::vector<Key> heap_;
    std::vector<Action> actions_;
    std::vector<uint32_t> free_;
    uint64_t next_seq_ = 0;
    Cycles *earliest_ = nullptr;
};

}  // namespace vboard
