/*
 * Turns YAML text into a BareScenario, refusing what the runner could not carry out.
 * parse_bare_scenario() loads the tree and reads the top-level keys; steps() then looks up each
 * list item's builder in kBareStepKinds, and a repeat's builder calls steps() again for its body.
 * Builders check ranges and combinations as they go, and complain through the Parser, whose fail()
 * they count on not to return. Once the tree is built, add_up() totals the steps and the longest
 * possible time with all repeats, and both are held against the limits before anything runs.
 */
#include "bare_scenario.h"

#include <fmt/format.h>

#include <limits>
#include <regex>

#include "scenario_fields.h"

namespace boardsim {

namespace {

// The index is the pin number, so the order must not change. There must be kBarePins names: a
// shorter list would end in null pointers, which bare_pin() would compare against.
constexpr const char *const kPinNames[kBarePins] = {
    "PA0",  "PA1",  "PA2",  "PA3",  "PA4",  "PA5",  "PA6",  "PA7",  "PA8",  "PA9",  "PA10", "PA11", "PA12", "PA13",
    "PA14", "PA15", "PA16", "PA17", "PA18", "PA19", "PA20", "PA21", "PA22", "PA23", "PA24", "PA25", "PA26", "PA27",
};

}  // namespace

// Matches the exact spelling only: "PA7" gives 7, while "pa7" and "PA07" give nothing.
std::optional<int> bare_pin(std::string_view name) {
    for (int pin = 0; pin != kBarePins; ++pin) {
        if (name == kPinNames[pin]) return pin;
    }
    return std::nullopt;
}

// The reverse of bare_pin(). A number out of range gives "?" and not null, so the result can be
// formatted without a check.
const char *bare_pin_name(int pin) {
    if (pin < 0 || pin >= kBarePins) {
        return "?";
    }
    return kPinNames[pin];
}

const char *bare::stopped_name(Stopped s) {
    switch (s) {
        case Stopped::kBreakpoint:
            return "breakpoint";
        case Stopped::kHalted:
            return "halted";
        case Stopped::kRunning:
        default:
            return "running";
    }
}

namespace {

using namespace fields;
using namespace bare;

int pin(const Parser &p, const Node &node, std::string_view what) {
    const std::string text = scalar(p, node, what);
    const auto number = bare_pin(text);
    if (!number) {
        p.fail(node, fmt::format("{} must be a port A pin, PA0 to PA27, not '{}'", what, text));
    }
    // Relies on fail() having thrown for an unknown name, as the optional would be empty here.
    return *number;
}

// choice() answers with the position in `levels`, so the order low, high, none is tied to the
// mapping below. "none" leaves the pin undriven, which makes sense for a drive but not for a pulse
// or an expected level.
vboard::Drive drive_level(const Parser &p, const Node &node, std::string_view what, bool none_allowed) {
    const Names levels = none_allowed ? Names{"low", "high", "none"} : Names{"low", "high"};
    const size_t chosen = choice(p, node, what, levels);
    return chosen == 0 ? vboard::Drive::kLow : chosen == 1 ? vboard::Drive::kHigh : vboard::Drive::kNone;
}

// A share such as 1% or 0.5%.
double percent(const Parser &p, const Node &node, std::string_view what) {
    const std::string text = scalar(p, node, what);
    // Takes unsigned decimals with a digit before the point: "0.5%" passes, ".5%", "-1%" and a
    // bare "1" do not. Static, so it is compiled once.
    static const std::regex pattern(R"(^\s*([0-9]+(\.[0-9]+)?)\s*%\s*$)");
    std::smatch m;
    // The match is tested first because the captured number exists only after one.
    if (!std::regex_match(text, m, pattern) || std::stod(m[1].str()) > 50.0) {
        p.fail(node, fmt::format("{} must be a share from 0% to 50%, such as 1%, not '{}'", what, text));
    }
    // Returned as a fraction, so "0.5%" becomes 0.005, ready to be multiplied with an interval.
    return std::stod(m[1].str()) / 100.0;
}

// Declared ahead because steps and repeats call each other: repeat_step() needs steps(), which
// needs the table that lists repeat_step().
std::vector<bare::Step> steps(const Parser &p, const Node &node, std::string_view what);

Action wait_step(const Parser &p, const Node &v) { return Wait{duration(p, v, "wait")}; }

Action wait_breakpoint_step(const Parser &p, const Node &v) {
    return WaitBreakpoint{duration(p, v, "wait-breakpoint")};
}

Action drive_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "drive", {"pin", "level"});
    return bare::Drive{pin(p, f.require("pin", "drive"), "drive pin"),
                       drive_level(p, f.require("level", "drive"), "drive level", true)};
}

Action pulse_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "pulse", {"pin", "level", "width"});
    // Kept as a node so that a zero width, found only after parsing, can be reported at its own
    // place in the file.
    const Node width = f.require("width", "pulse");
    const Pulse step{pin(p, f.require("pin", "pulse"), "pulse pin"),
                     drive_level(p, f.require("level", "pulse"), "pulse level", false),
                     duration(p, width, "pulse width", vboard::seconds(60))};
    if (step.width == 0) p.fail(width, "pulse width must be longer than 0");
    return step;
}

Action clock_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "clock", {"pin", "frequency", "cycles"});
    // The lower bound of 1 Hz matters beyond this function: the runner and StepTime both divide by
    // the frequency. The most cycles allowed fit the 32-bit field.
    return Clock{pin(p, f.require("pin", "clock"), "clock pin"),
                 frequency(p, f.require("frequency", "clock"), "clock frequency", 1, 4'000'000),
                 static_cast<uint32_t>(integer(p, f.require("cycles", "clock"), "clock cycles", 1, 100'000'000))};
}

Action analog_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "analog", {"channel", "code"});
    // Both ranges fit the narrower types they are cast to; the code is a 12-bit value.
    return Analog{static_cast<uint32_t>(integer(p, f.require("channel", "analog"), "analog channel", 0, 31)),
                  static_cast<uint16_t>(integer(p, f.require("code", "analog"), "analog code", 0, 4095))};
}

// What one expect checks: a pin's level or its toggling, a variable, or
// whether the program stopped. Keys of two kinds in one expect are refused.
Action expect_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "expect",
                   {"pin", "level", "toggles-every", "tolerance", "over", "variable", "address", "index", "bytes",
                    "value", "stopped"});
    Expect step;
    // Exactly one kind has to be present, so neither an empty expect nor one with both a pin and a
    // variable gets through, and the runner makes one check per expect.
    const int kinds =
        (f.has("pin") ? 1 : 0) + (f.has("variable") ? 1 : 0) + (f.has("address") ? 1 : 0) + (f.has("stopped") ? 1 : 0);
    if (kinds != 1) {
        p.fail(v,
               "expect checks one of: a pin (with level or toggles-every), a variable or an address (with value) or "
               "stopped");
    }
    if (auto n = f.get("pin")) {
        step.pin = pin(p, *n, "expect pin");
        // Equal means both keys or neither, and each is an error.
        if (f.has("level") == f.has("toggles-every")) {
            p.fail(v, "expect pin needs either level or toggles-every");
        }
        if (auto l = f.get("level")) step.level = drive_level(p, *l, "expect level", false) == vboard::Drive::kHigh;
        if (auto t = f.get("toggles-every")) {
            step.toggles_every = duration(p, *t, "toggles-every", vboard::seconds(3600));
            if (*step.toggles_every == 0) p.fail(*t, "toggles-every must be longer than 0");
        }
        if (auto t = f.get("tolerance")) {
            // Reported at the stray key and not at the whole expect, so the message leads to the
            // word to remove.
            if (!step.toggles_every) p.fail(f.key_mark("tolerance"), "tolerance belongs to toggles-every");
            step.tolerance = percent(p, *t, "tolerance");
        }
        // Left unset when absent, which makes the runner look from the pin's previous toggling
        // expectation on.
        if (auto o = f.get("over")) {
            if (!step.toggles_every) p.fail(f.key_mark("over"), "over belongs to toggles-every");
            step.over = duration(p, *o, "over", vboard::seconds(3600));
        }
    } else if (f.has("level") || f.has("toggles-every") || f.has("tolerance") || f.has("over")) {
        p.fail(v, "level, toggles-every, tolerance and over belong to expect pin");
    }
    if (auto n = f.get("address")) {
        step.address = static_cast<uint32_t>(integer(p, *n, "expect address", 0, 0xFFFFFFFF));
        // A bare address has no symbol to take a size from, unlike a variable, where `bytes` may
        // be left out.
        if (!f.has("bytes")) p.fail(v, "expect address needs bytes: 1, 2, 4 or 8");
        if (f.has("index")) p.fail(f.key_mark("index"), "index belongs to expect variable");
    }
    if (f.has("variable") || f.has("address")) {
        if (auto n = f.get("variable")) step.variable = scalar(p, *n, "expect variable");
        // The sign has a meaning for the runner: a negative value makes it read the memory as
        // signed.
        step.value = integer(p, f.require("value", "expect"), "expect value", std::numeric_limits<int64_t>::min() + 1,
                             std::numeric_limits<int64_t>::max());
        if (auto b = f.get("bytes")) {
            // choice() gives the position 0 to 3 and the next line turns it into a size: "4" is at
            // position 2, and 1 << 2 is 4. The words must therefore stay in this order.
            step.bytes = static_cast<uint32_t>(choice(p, *b, "expect bytes", {"1", "2", "4", "8"}));
            step.bytes = 1u << step.bytes;
        }
        if (auto i = f.get("index")) {
            // 0 stands for no size given, and without one there is no telling where an element
            // begins.
            if (step.bytes == 0) p.fail(f.key_mark("index"), "index needs bytes, the size of one element");
            step.index = static_cast<uint32_t>(integer(p, *i, "expect index", 0, 0xFFFF));
        }
    } else if (f.has("value") || f.has("index") || f.has("bytes")) {
        p.fail(v, "value, index and bytes belong to expect variable or address");
    }
    if (auto n = f.get("stopped")) {
        // The position is cast straight to the enum, so these words must stand in the order of
        // Stopped's enumerators.
        step.stopped = static_cast<Stopped>(choice(p, *n, "expect stopped", {"running", "breakpoint", "halted"}));
    }
    return step;
}

Action log_step(const Parser &p, const Node &v) { return Log{scalar(p, v, "log")}; }

Action repeat_step(const Parser &p, const Node &v) {
    const Fields f(p, v, "repeat", {"times", "steps"});
    // Zero times is accepted; the body must still be a valid, non-empty list.
    Repeat step{static_cast<int>(integer(p, f.require("times", "repeat"), "repeat times", 0, 100'000'000)), {}};
    // Entering and leaving bracket the nested list, so the parser knows how deep it is. Keep the
    // two calls paired around steps().
    p.enter_repeat(v);
    step.steps = steps(p, f.require("steps", "repeat"), "repeat steps");
    p.leave_repeat();
    return step;
}

// A new kind of step needs its entry here with the array's size raised, an overload in StepTime
// and an apply() in the runner.
constexpr std::array<StepKind<Action>, 9> kBareStepKinds = {{
    {"wait", wait_step},
    {"wait-breakpoint", wait_breakpoint_step},
    {"drive", drive_step},
    {"pulse", pulse_step},
    {"clock", clock_step},
    {"analog", analog_step},
    {"expect", expect_step},
    {"repeat", repeat_step},
    {"log", log_step},
}};

std::vector<bare::Step> steps(const Parser &p, const Node &node, std::string_view what) {
    if (!node.IsSequence() || node.size() == 0) {
        p.fail(node, fmt::format("{} must be a non-empty list", what));
    }
    std::vector<bare::Step> list;
    for (const Node &item : node) {
        bare::Step step{{item.Mark().line + 1, item.Mark().column + 1}, {}, Wait{0}};
        step.action = step_action(p, item, kBareStepKinds, step.name);
        list.push_back(std::move(step));
    }
    return list;
}

// Every key is optional, and what is absent keeps BareSetup's default. Pins and channels are
// stored in file order, the order in which the runner applies them.
BareSetup board(const Parser &p, const Node &node) {
    const Fields f(p, node, "board", {"pins", "analog", "flash_timing"});
    BareSetup setup;
    if (auto n = f.get("pins")) {
        if (!n->IsMap()) p.fail(*n, "board pins must be a mapping such as {PA18: low}");
        for (const auto &entry : *n) {
            setup.pins.emplace_back(pin(p, entry.first, "board pin"),
                                    drive_level(p, entry.second, "board pin level", true));
        }
    }
    if (auto n = f.get("flash_timing")) setup.flash_timing = flash_timing(p, *n, "flash_timing");
    if (auto n = f.get("analog")) {
        if (!n->IsMap()) p.fail(*n, "board analog must be a mapping of channel to code such as {2: 1000}");
        for (const auto &entry : *n) {
            setup.analog.emplace_back(static_cast<uint32_t>(integer(p, entry.first, "analog channel", 0, 31)),
                                      static_cast<uint16_t>(integer(p, entry.second, "analog code", 0, 4095)));
        }
    }
    return setup;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // Compares against the room left, since the sum itself could already have wrapped. With 5 left
    // below the maximum, adding 10 gives the maximum.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
    // The zero test protects the division; a zero factor falls through to the product, 0.
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// The longest each kind of step can take by itself: a wait for a breakpoint
// its whole timeout (a repeat adds up its steps).
struct StepTime {
    Cycles operator()(const Wait &s) const { return s.duration; }
    Cycles operator()(const WaitBreakpoint &s) const { return s.timeout; }
    Cycles operator()(const Pulse &s) const { return s.width; }
    // The runner's period is this quotient rounded down, so one more cycle for each period makes
    // this an upper bound: 100 periods are counted 100 cycles too long, never too short.
    Cycles operator()(const Clock &s) const { return saturating_mul(s.cycles, vboard::kCpuHz / s.hz + 1); }
    // Never the real duration: add_up() handles repeats itself, and this overload is there because
    // the visit must accept every action.
    Cycles operator()(const Repeat &) const { return 0; }
    Cycles operator()(const bare::Drive &) const { return 0; }
    Cycles operator()(const Analog &) const { return 0; }
    Cycles operator()(const Expect &) const { return 0; }
    Cycles operator()(const Log &) const { return 0; }
};

// A repeat counts as one step plus its body times its count: three rounds of a 2 ms wait and a log
// make 1 + 3 * 2 = 7 steps and 6 ms. Three nested repeats of 100 million rounds pass what 64 bits
// hold, so the sums stick at the maximum and still exceed a lower limit.
Totals add_up(const std::vector<bare::Step> &steps) {
    Totals sum;
    for (const bare::Step &step : steps) {
        sum.steps = saturating_add(sum.steps, 1);
        if (const auto *repeat = std::get_if<Repeat>(&step.action)) {
            const Totals inner = add_up(repeat->steps);
            const auto times = static_cast<uint64_t>(repeat->times);
            sum.steps = saturating_add(sum.steps, saturating_mul(inner.steps, times));
            sum.time = saturating_add(sum.time, saturating_mul(inner.time, times));
        } else {
            sum.time = saturating_add(sum.time, std::visit(StepTime{}, step.action));
        }
    }
    return sum;
}

}  // namespace

BareScenario parse_bare_scenario(const std::string &text, const std::string &file, const Limits &limits) {
    const Parser p(file, limits);
    const Node root = load_yaml(p, text);
    if (!root.IsMap()) {
        p.fail(root, "a scenario is a mapping with 'steps' (and optionally name, version, description, board)");
    }
    BareScenario scenario;
    // Errors from the YAML library raised while the tree is read are turned into the parser's own
    // kind, with their position, so callers see one sort of failure.
    try {
        const Fields f(p, root, "the scenario", {"name", "version", "description", "board", "steps"});
        scenario.file = file;
        if (auto n = f.get("name")) scenario.name = scalar(p, *n, "name");
        // Version 1 is the one accepted. The number is checked and not kept, and the description
        // below is treated the same way.
        if (auto n = f.get("version")) integer(p, *n, "version", 1, 1);
        if (auto n = f.get("description")) scalar(p, *n, "description");
        if (auto n = f.get("board")) scenario.board = board(p, *n);
        scenario.steps = steps(p, f.require("steps", "the scenario"), "steps");
    } catch (const YAML::Exception &e) {
        p.fail(e.mark, e.msg);
    }
    const Totals sum = add_up(scenario.steps);
    scenario.time = sum.time;
    // Checked from the totals, before a single step runs; a scenario exactly at the limit is
    // accepted. The position is 0, 0 because the total belongs to no one line.
    if (sum.steps > limits.steps) {
        throw ScenarioError(file, SourcePos{0, 0},
                            fmt::format("the scenario runs {} steps with its repeats, more than {} (--max-steps raises "
                                        "the limit)",
                                        sum.steps, limits.steps));
    }
    // Judged by the longest the steps could take, so a long breakpoint timeout counts in full even
    // if the program would stop early. Both times are in CPU cycles and shown in whole seconds.
    if (scenario.time > limits.time) {
        throw ScenarioError(
            file, SourcePos{0, 0},
            fmt::format("the scenario runs up to {} s of simulated time with its repeats, more than {} s (--max-time "
                        "raises the limit)",
                        scenario.time / vboard::kCpuHz, limits.time / vboard::kCpuHz));
    }
    return scenario;
}

BareScenario load_bare_scenario(const std::string &path, const Limits &limits) {
    // The path doubles as the file name in error messages and in the scenario.
    return parse_bare_scenario(read_scenario_text(path, limits), path, limits);
}

}  // namespace boardsim
