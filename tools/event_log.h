// The run's events on their way to the timeline, in the order of their time.
//
// Some events are known only after the fact: an LED is blinking once it has
// changed three times, and steady again once a second has passed without a
// change, yet each is stamped at the change where it began. The log holds
// every event until nothing earlier can still come (the observer's
// `kRevision`), then writes them in time order, so a reader sorting by time
// sees the order the board lived.
#pragma once
#include <algorithm>
#include <vector>

#include "timeline.h"

namespace boardsim {

class EventLog {
public:
    explicit EventLog(Timeline &timeline) : timeline_(timeline) {}

    void add(Event event) { pending_.push_back(std::move(event)); }

    // Writes every event stamped at or before `t`.
    void release_until(vboard::Cycles t) {
        std::stable_sort(pending_.begin(), pending_.end(), [](const Event &a, const Event &b) { return a.t < b.t; });
        const auto end = std::find_if(pending_.begin(), pending_.end(), [t](const Event &e) { return e.t > t; });
        for (auto it = pending_.begin(); it != end; ++it) {
            timeline_.emit(*it);
        }
        pending_.erase(pending_.begin(), end);
    }
    void release_all() { release_until(~vboard::Cycles{0}); }

private:
    Timeline &timeline_;
    std::vector<Event> pending_;
};

}  // namespace boardsim
