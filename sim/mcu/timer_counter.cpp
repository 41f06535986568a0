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

uint64_t TimerCounter::advances_to_event(const CounterSetup &setup, const CounterState &state, uint32_t quiet_units) {
    if (state.stopped) {
        return 0;
    }
    // A down-counter's load event is its reload from 0, not a pass through LOAD.
    const bool load_counts = setup.mode != CountMode::kDown || state.value == 0;
    uint64_t next =
        std::min(advances_to(setup, state, 0), load_counts ? advances_to(setup, state, setup.load) : kUnreached);
    for (size_t unit = 0; unit < setup.compares.size(); ++unit) {
        if (setup.compares[unit] && (quiet_units & (1u << unit)) == 0) {
            next = std::min(next, advances_to(setup, state, setup.compare_value[unit] & kMax));
        }
    }
    return next == kUnreached ? 0 : next;
}

uint32_t TimerCounter::value_after(const CounterSetup &setup, const CounterState &state, uint64_t n) {
    if (setup.mode == CountMode::kUpDown && setup.load == 0) {
        return 0;
    }
    const bool up = setup.mode == CountMode::kUp || (setup.mode == CountMode::kUpDown && state.up);
    return static_cast<uint32_t>(up ? state.value + n : state.value - n);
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

bool TimerCounter::arrivals_count_up(const CounterSetup &setup, const CounterState &state) {
    return setup.mode == CountMode::kUpDown ? setup.load != 0 && state.up : state.up;
}

uint32_t TimerCounter::events_at_start(const CounterSetup &setup, const CounterState &state) {
    return events_on_arrival(setup, state.value, setup.mode == CountMode::kUp || state.up, true);
}

uint32_t TimerCounter::run_advances(const CounterSetup &setup, CounterState &state, uint64_t n) {
    if (n == 0) {
        return 0;
    }
    const uint32_t v = state.value;
    uint32_t arrival = 0;
    const bool up = arrivals_count_up(setup, state);
    bool reload = false;
    switch (setup.mode) {
        case CountMode::kUp:
            arrival = n == static_cast<uint64_t>(wrap_point(setup, v) - v) + 1u ? 0u : static_cast<uint32_t>(v + n);
            break;
        case CountMode::kDown:
            reload = v == 0;
            arrival = reload ? setup.load : static_cast<uint32_t>(v - n);
            break;
        case CountMode::kUpDown:
            arrival = value_after(setup, state, n);
            break;
    }
    const uint32_t events = events_on_arrival(setup, arrival, up, reload);
    state.value = arrival;
    normalise(setup, state);
    if (!setup.repeat && (events & kEventZero) != 0) {
        state.stopped = true;
    }
    return events;
}

}  // namespace vboard
