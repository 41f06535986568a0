// The run's events on their way to the timeline, in the order of their time.
//
// Some events are known only after the fact: an LED is blinking once it has
// changed three times, and steady again once a second has passed without a
// change, yet each is stamped at the change where it began. The log holds
// every event until nothing earlier can still come (the observer's
// `kRevision`), then writes them in time order, so a reader sorting by time
// sees the order the board lived.
#pragma once
#include <deque>
#include <iterator>

#include "timeline.h"

namespace boardsim {

class EventLog {
public:
    explicit EventLog(Timeline &timeline) : timeline_(timeline) {}

    // Events come nearly in time order: each finds its place from the back.
    void add(Event event) {
        auto at = pending_.end();
        while (at != pending_.begin() && std::prev(at)->t > event.t) --at;
        pending_.insert(at, std::move(event));
    }

    // Writes every event stamped at or before `t`.
    void release_until(vboard::Cycles t) {
        while (!pending_.empty() && pending_.front().t <= t) {
            timeline_.emit(pending_.front());
            pending_.pop_front();
        }
    }
    void release_all() { release_until(~vboard::Cycles{0}); }
    // Whether a routine event would be written: one that would not need not be built.
    bool shows_routine() const { return timeline_.shows_routine(); }

private:
    Timeline &timeline_;
    std::deque<Event> pending_;
};

}  // namespace boardsim
