// The counting of a general-purpose timer, tick by tick of its counter clock,
// apart from registers and time: where the counter goes on each advance and
// which events (zero, load, compare up/down) an arrival raises.
//
// - Down: from the value down to 0 (zero event); the next advance reloads
//   LOAD (load event). Period LOAD + 1 advances.
// - Up: from the value up to LOAD (load event); the next advance wraps to 0
//   (zero event). Period LOAD + 1 advances. A value above LOAD runs on to
//   0xFFFF and wraps to 0.
// - Up/down: up to LOAD (load event), down to 0 (zero event), up again.
//   Period 2 * LOAD advances.
// - Without REPEAT (one-shot) the counter stops at its zero event: the vendor's
//   CTRCTL.EN "is automatically cleared if REPEAT=0 and the counter value
//   equals zero". An up-counter therefore raises its load event at LOAD and
//   stops one advance later at 0.
// - A compare unit raises CCU on an arrival at its value while counting up
//   and CCD while counting down (an up-counter's wrap to 0 counts as up, a
//   down-counter's reload as down). Setting the counter (enable, CTR) is no
//   arrival. The counter set by an enabling write (CTRCTL.CVAE) meets the
//   condition of the value it is set to: enabled at LOAD it raises the load
//   event, at 0 the zero event (events_at_start). A store to CTR raises nothing.
#pragma once
#include <array>
#include <cstdint>

namespace vboard {

enum class CountMode : uint8_t { kDown, kUpDown, kUp };

struct CounterSetup {
    CountMode mode = CountMode::kDown;
    bool repeat = false;
    uint32_t load = 0;
    std::array<uint32_t, 2> compare_value{};
    std::array<bool, 2> compares{};  // the unit is in compare mode

    bool operator==(const CounterSetup &) const = default;
};

struct CounterState {
    uint32_t value = 0;
    bool up = false;  // the direction of the next advance
    bool stopped = false;

    bool operator==(const CounterState &) const = default;
};

// Raised-status bits, as RIS numbers them.
inline constexpr uint32_t kEventZero = 1u << 0;
inline constexpr uint32_t kEventLoad = 1u << 1;
inline constexpr uint32_t kEventCompareDown0 = 1u << 4;
inline constexpr uint32_t kEventCompareUp0 = 1u << 8;

class TimerCounter {
public:
    static constexpr uint32_t kMax = 0xFFFFu;  // a 16-bit counter

    // The direction a counter starts in from `value` (normalised at the turns).
    static CounterState start(const CounterSetup &setup, uint32_t value);
    // Advances until the next one that raises an event; 0 for a stopped
    // counter, or for one whose every event is quiet. The events in `quiet`
    // (RIS bits; a compare unit's in the direction of the arrivals) are
    // passed over: their arrivals change nothing anyone can see. A repeating
    // up-count's zero event or down-count's load event may be among them,
    // the count then running on across its turn; an up/down count's turns
    // and a one-shot count's zero event are always raised.
    static uint64_t advances_to_event(const CounterSetup &setup, const CounterState &state, uint32_t quiet = 0);
    // The value after `n` advances, `n` at most advances_to_event() (any `n`
    // when that is 0 for a running count).
    static uint32_t value_after(const CounterSetup &setup, const CounterState &state, uint64_t n);
    // Moves `state` by advances_to_event() advances; returns the events raised.
    static uint32_t run_to_event(const CounterSetup &setup, CounterState &state) {
        return run_advances(setup, state, advances_to_event(setup, state));
    }
    // The same for a caller that knows the count: `n` is advances_to_event().
    static uint32_t run_advances(const CounterSetup &setup, CounterState &state, uint64_t n);
    // The direction of the arrivals up to the next turn: a compare unit's up
    // or down event.
    static bool arrivals_count_up(const CounterSetup &setup, const CounterState &state) {
        return setup.mode == CountMode::kUpDown ? setup.load != 0 && state.up : state.up;
    }
    // The events of a counter enabled at `state`.
    static uint32_t events_at_start(const CounterSetup &setup, const CounterState &state);

private:
    static uint64_t advances_to(const CounterSetup &setup, const CounterState &state, uint32_t target);
    static uint64_t advances_across(const CounterSetup &setup, const CounterState &state, uint32_t target,
                                    bool past_turn);
    static uint32_t events_on_arrival(const CounterSetup &setup, uint32_t value, bool counting_up, bool reload);
};

// A count's setup with the last of each of TimerCounter's two steps worked
// out for it, kept with the state and the quiet events (or the advances) it
// came from: a periodic count, whose every step is the last one again, then
// does not work them out at every event. The setup changes only through
// set(), which forgets the steps, so every answer is the one TimerCounter
// gives for this setup, state and argument.
class CounterSteps {
public:
    const CounterSetup &setup() const { return setup_; }
    void set(const CounterSetup &setup) {
        setup_ = setup;
        schedule_.known = run_.known = false;
    }

    // TimerCounter::advances_to_event() for this setup.
    uint64_t advances_to_event(const CounterState &state, uint32_t quiet) {
        if (!schedule_.known || !(schedule_.from == state) || schedule_.quiet != quiet) {
            schedule_ = {true, state, quiet, TimerCounter::advances_to_event(setup_, state, quiet)};
        }
        return schedule_.advances;
    }
    // TimerCounter::run_advances() for this setup.
    uint32_t run_advances(CounterState &state, uint64_t n) {
        if (!run_.known || !(run_.from == state) || run_.advances != n) {
            CounterState to = state;
            const uint32_t events = TimerCounter::run_advances(setup_, to, n);
            run_ = {true, state, n, events, to};
        }
        state = run_.to;
        return run_.events;
    }

private:
    struct Schedule {
        bool known = false;
        CounterState from;
        uint32_t quiet = 0;
        uint64_t advances = 0;
    };
    struct Run {
        bool known = false;
        CounterState from;
        uint64_t advances = 0;
        uint32_t events = 0;
        CounterState to;
    };

    CounterSetup setup_;
    Schedule schedule_;
    Run run_;
};

}  // namespace vboard
