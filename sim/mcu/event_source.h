// A hardware model that acts at times of its own (a counter reaching its
// reload value, a flash command finishing). The scheduler asks each source for
// its next event and calls it at exactly that time.
#pragma once
#include "mcu/sim_time.h"

namespace vboard {

class EventSource {
public:
    virtual Cycles next_event() const = 0;
    virtual void on_event(Cycles now) = 0;

protected:
    ~EventSource() = default;
};

}  // namespace vboard
