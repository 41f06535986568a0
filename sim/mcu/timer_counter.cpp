#include "mcu/timer_counter.h"

#include <algorithm>
#include <limits>

namespace vboard {

namespace {

constexpr uint64_t kUnreached = std::numeric_limits<uint64_t>::max();

// Up/down turns at LOAD and at 0; the other modes keep their direction.
void normalise(const CounterSetup &setup, CounterState &state) {
    if (setup.mode != CountMode::kUpDown) {
        state.up = setup.mode == CountMode::kUp;
    } else if (state.up && state.value >= setup.load && setup.load != 0) {
        state.up = false;
    } else if (!state.up && state.value == 0) {
        state.up = true;
    }
}

// The highest value an up-count reaches before it wraps to 0.
uint32_t wrap_point(const CounterSetup &setup, uint32_t value) {
    return value <= setup.load ? setup.load : TimerCounter::kMax;
}

// The turn a repeating up or down count may pass over when its event is
// quiet: an up-count's wrap to 0, a down-count's reload. An up/down count's
// turns change its direction and a one-shot count ends at its zero event:
// those are never passed over (advances_to_event).
uint32_t passable_turn(const CounterSetup &setup) {
    if (!setup.repeat) {
        return 0u;
    }
    switch (setup.mode) {
        case CountMode::kUp:
            return kEventZero;
        case CountMode::kDown:
            return kEventLoad;
        case CountMode::kUpDown:
            break;
    }
    return 0u;
}

}  // namespace

CounterState TimerCounter::start(const CounterSetup &setup, uint32_t value) {
    CounterState state;
    state.value = value & kMax;
    state.up = setup.mode == CountMode::kUp || (setup.mode == CountMode::kUpDown && state.value < setup.load);
    normalise(setup, state);
    return state;
}

// Advances from `state` until the counter arrives at `target`, counting only
// arrivals up to and including the next turn (a wrap, a reload or a change of
// direction); kUnreached for a target beyond it.
uint64_t TimerCounter::advances_to(const CounterSetup &setup, const CounterState &state, uint32_t target) {
    const uint32_t v = state.value;
    switch (setup.mode) {
        case CountMode::kUp: {
            const uint32_t top = wrap_point(setup, v);
            if (target > v && target <= top) {
                return target - v;
            }
            return target == 0 ? static_cast<uint64_t>(top - v) + 1u : kUnreached;
        }
        case CountMode::kDown:
            if (target < v) {
                return v - target;
            }
            return v == 0 && target == setup.load ? 1u : kUnreached;
        case CountMode::kUpDown:
            if (setup.load == 0) {
                return target == 0 ? 1u : kUnreached;  // pinned at 0: every advance arrives there
            }
            if (state.up) {
                return target > v && target <= setup.load ? target - v : kUnreached;
            }
            return target < v ? v - target : kUnreached;
    }
    return kUnreached;
}

// Advances to the first arrival at `target`, past the turn when `past_turn`:
// after it the count runs through 0..LOAD, a value above LOAD never again.
uint64_t TimerCounter::advances_across(const CounterSetup &setup, const CounterState &state, uint32_t target,
                                       bool past_turn) {
    const uint64_t within = advances_to(setup, state, target);
    if (within != kUnreached || !past_turn || target > setup.load) {
        return within;
    }
    const uint32_t v = state.value;
    if (setup.mode == CountMode::kUp) {
        return static_cast<uint64_t>(wrap_point(setup, v) - v) + 1u + target;  // the wrap to 0, then up
    }
    return static_cast<uint64_t>(v) + 1u + (setup.load - target);  // the reload to LOAD, then down
}

uint64_t TimerCounter::advances_to_event(const CounterSetup &setup, const CounterState &state, uint32_t quiet) {
    if (state.stopped) {
        return 0;
    }
    if (setup.mode == CountMode::kUpDown) {
        quiet &= ~(kEventZero | kEventLoad);  // its turns
    } else if (!setup.repeat) {
        quiet &= ~kEventZero;  // its end
    }
    const bool past_turn = (quiet & passable_turn(setup)) != 0;
    uint64_t next = kUnreached;
    if ((quiet & kEventZero) == 0) {
        next = advances_across(setup, state, 0, past_turn);
    }
    if ((quiet & kEventLoad) == 0) {
        // A down-counter's load event is its reload from 0, not a pass through LOAD.
        const uint64_t load = setup.mode == CountMode::kDown ? static_cast<uint64_t>(state.value) + 1u
                                                             : advances_across(setup, state, setup.load, past_turn);
        next = std::min(next, load);
    }
    const uint32_t compare0 = arrivals_count_up(setup, state) ? kEventCompareUp0 : kEventCompareDown0;
    for (uint32_t unit = 0; unit < setup.compares.size(); ++unit) {
        if (setup.compares[unit] && (quiet & (compare0 << unit)) == 0) {
            next = std::min(next, advances_across(setup, state, setup.compare_value[unit] & kMax, past_turn));
        }
    }
    return next == kUnreached ? 0 : next;
}

// Within the first period exactly; past a turn (a quiet one passed over) the
// count repeats every LOAD + 1 advances.
uint32_t TimerCounter::value_after(const CounterSetup &setup, const CounterState &state, uint64_t n) {
    const uint32_t v = state.value;
    const uint64_t period = static_cast<uint64_t>(setup.load) + 1u;
    switch (setup.mode) {
        case CountMode::kUp: {
            const uint64_t to_wrap = static_cast<uint64_t>(wrap_point(setup, v) - v) + 1u;
            return n < to_wrap ? static_cast<uint32_t>(v + n) : static_cast<uint32_t>((n - to_wrap) % period);
        }
        case CountMode::kDown:
            return n <= v ? static_cast<uint32_t>(v - n)
                          : setup.load - static_cast<uint32_t>((n - v - 1u) % period);  // from the reload on
        case CountMode::kUpDown:
            if (setup.load == 0) {
                return 0;
            }
            return static_cast<uint32_t>(state.up ? v + n : v - n);
    }
    return v;
}

uint32_t TimerCounter::events_on_arrival(const CounterSetup &setup, uint32_t value, bool counting_up, bool reload) {
    uint32_t events = 0;
    if (value == 0) {
        events |= kEventZero;
    }
    if (value == setup.load && (setup.mode != CountMode::kDown || reload)) {
        events |= kEventLoad;
    }
    for (uint32_t unit = 0; unit < setup.compares.size(); ++unit) {
        if (setup.compares[unit] && value == (setup.compare_value[unit] & kMax)) {
            events |= (counting_up ? kEventCompareUp0 : kEventCompareDown0) << unit;
        }
    }
    return events;
}

uint32_t TimerCounter::events_at_start(const CounterSetup &setup, const CounterState &state) {
    return events_on_arrival(setup, state.value, setup.mode == CountMode::kUp || state.up, true);
}

uint32_t TimerCounter::run_advances(const CounterSetup &setup, CounterState &state, uint64_t n) {
    if (n == 0) {
        return 0;
    }
    const bool up = arrivals_count_up(setup, state);
    const uint32_t arrival = value_after(setup, state, n);
    // Down-counting arrives at LOAD only by a reload, once it has passed 0.
    const bool reload = setup.mode == CountMode::kDown && n > state.value && arrival == setup.load;
    const uint32_t events = events_on_arrival(setup, arrival, up, reload);
    state.value = arrival;
    normalise(setup, state);
    if (!setup.repeat && (events & kEventZero) != 0) {
        state.stopped = true;
    }
    return events;
}

}  // namespace vboard
