// The run's events, one line each with its simulated time: readable text, or
// JSON Lines (one object per event with "t" in simulated seconds, "event" and
// the event's own fields).
//
// Example:
//   Timeline timeline(std::cout, Timeline::Format::kText, /*quiet=*/false);
//   timeline.emit(Event{t, "read", "host read 0xE7 0b11100111", {{"byte", 231}}});
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "mcu/sim_time.h"

namespace boardsim {

using FieldValue = std::variant<int64_t, double, bool, std::string, std::vector<int64_t>>;

struct Field {
    std::string key;
    FieldValue value;
};

struct Event {
    vboard::Cycles t = 0;
    std::string kind;  // the JSON "event"
    std::string text;  // the readable line, without the time
    std::vector<Field> fields;
    bool failure = false;  // shown even when quiet
    bool summary = false;  // shown even when quiet
    bool warning = false;  // shown even when quiet
};

// The verdict of one expectation, as both runners print it: "expect WHAT
// EXPECTED: ok", or a failure naming the scenario line (and the step's name).
Event expectation_event(vboard::Cycles at, const std::string &file, int line, const std::string &step_name,
                        const char *what, const std::string &expected, const std::string &actual);

class Timeline {
public:
    enum class Format { kText, kJson };

    Timeline(std::ostream &out, Format format, bool quiet) : out_(out), format_(format), quiet_(quiet) {}

    // Writes the event's line and flushes it: a run piped into another
    // program and interrupted keeps every line written so far.
    void emit(const Event &event);
    // Every emitted event also goes to `observer` (tests collect them).
    void set_observer(std::function<void(const Event &)> observer) { observer_ = std::move(observer); }
    // False when quiet and nobody collects events: an event that is neither
    // a failure, a summary nor a warning then goes nowhere.
    bool shows_routine() const { return !quiet_ || static_cast<bool>(observer_); }

    static std::string to_json(const Event &event);
    static std::string to_text(const Event &event);

private:
    std::ostream &out_;
    Format format_;
    bool quiet_;
    std::function<void(const Event &)> observer_;
};

// "12.345678 s" style time of the readable timeline.
std::string format_time(vboard::Cycles t);
// The eight channel LEDs as a bar, LED_0 first: "●●●○○●●●".
std::string led_bar(uint8_t leds);
// Bits as 0 and 1 characters in the order given (a frame: first on the wire first).
std::string bit_string(const std::vector<int> &bits);
// The bits of a byte, bit 0 first, as the wire carries them and the LED bar shows them.
std::string bits_lsb_first(uint8_t byte);
// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string &text);

}  // namespace boardsim
