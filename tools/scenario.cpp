/*
 * Reads a scenario from YAML into steps and a board setup, and refuses input with a wrong shape,
 * value or size. The root mapping is taken apart key by key; each step goes through a table that
 * pairs its key with a parser, and a repeat comes back to the same list parser for its inner
 * steps. After each top-level step, its step count and simulated time, repeats multiplied out,
 * join a running sum that is held against the limits. The same arithmetic serves totals and
 * check_totals for a scenario already built. Errors carry the file and, where known, the line and
 * column.
 */
#include "scenario.h"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>

#include "board/board.h"
#include "scenario_fields.h"
#include "signals.h"

namespace boardsim {

// A line of 0 stands for no position: the message is then "demo.yaml: ..." instead of
// "demo.yaml:12:5: ...".
ScenarioError::ScenarioError(const std::string &file, SourcePos pos, const std::string &message)
    : std::runtime_error(pos.line > 0 ? fmt::format("{}:{}:{}: {}", file, pos.line, pos.column, message)
                                      : fmt::format("{}: {}", file, message)),
      pos_(pos) {}

// The runner compares LED modes by these texts, so each mode needs a text of its own.
const char *led_mode_name(LedMode mode) {
    switch (mode) {
        case LedMode::kOn:
            return "on";
        case LedMode::kBlinking:
            return "blinking";
        case LedMode::kOff:
        default:
            return "off";
    }
}

// Looks in the same table the parser offers as choices, so the timeline spells a fault as the
// scenario does.
const char *flash_fault_name(vboard::FlashFault::Kind kind) {
    for (const FlashFaultName &entry : kFlashFaultNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "unknown";
}

// The inverse of state_value: the number is the position in kStateNames. A number outside the
// table gives a text that no expected state name matches, so the check fails and shows the number.
std::string state_name(int value) {
    if (value >= 0 && static_cast<size_t>(value) < kStateNames.size()) {
        return kStateNames[static_cast<size_t>(value)];
    }
    return fmt::format("invalid state {}", value);
}

namespace {

using namespace fields;

// Demands exactly eight values, as a short list would leave channels silently at 0. The caller's
// max must not exceed 0xFFFF, since the values are narrowed to 16 bits.
Channels channels(const Parser &p, const Node &node, std::string_view what, int64_t max) {
    if (!node.IsSequence() || node.size() != 8) {
        p.fail(node, fmt::format("{} must be a list of 8 values, channel 0 first", what));
    }
    Channels values{};
    for (size_t k = 0; k < 8; ++k) {
        values[k] = static_cast<uint16_t>(integer(p, node[k], fmt::format("{} channel {}", what, k), 0, max));
    }
    return values;
}

CalibrationRecord flash_record(const Parser &p, const Node &node, std::string_view what) {
    Fields f(p, node, what, {"white", "black"});
    return CalibrationRecord{channels(p, f.require("white", what), "white", 0xFFFF),
                             channels(p, f.require("black", what), "black", 0xFFFF)};
}

// `erased`, or the record's white and black values.
std::optional<CalibrationRecord> flash_contents(const Parser &p, const Node &node, std::string_view what) {
    // An empty result means erased, not absent. A caller that must tell the two apart has to note
    // for itself that the key was there, as expect_step does with check_flash.
    if (node.IsScalar()) {
        choice(p, node, what, {"erased"});
        return std::nullopt;
    }
    return flash_record(p, node, what);
}

// The number stored is the position in kStateNames, so reordering that table changes what a
// scenario expects. The no-power name is tested first and gets a value of its own.
int state_value(const Parser &p, const Node &node) {
    const std::string text = scalar(p, node, "state");
    if (text == kNoPowerName) return kStateNoPower;
    for (size_t i = 0; i < kStateNames.size(); ++i) {
        if (text == kStateNames[i]) {
            return static_cast<int>(i);
        }
    }
    // The function ends here without a value: it relies on fail not returning, as do the other
    // parsers.
    p.fail(node,
           fmt::format("state must be a calibration state name such as KEY_IDLE or KEY_WAIT_BLACK, or '{}', not '{}'",
                       kNoPowerName, text));
}

// Declared early because the calls form a circle: a repeat parses its list through steps, which
// parses each item through step and may so reach another repeat. The totals functions are defined
// after parse_scenario, which already needs them.
std::vector<Step> steps(const Parser &p, const Node &node, std::string_view what);
Totals add_up_step(const Step &step);
uint64_t saturating_add(uint64_t a, uint64_t b);
void check_sum(const std::string &file, SourcePos pos, const Totals &sum, const Limits &limits);

// --- One parser per step action.
StepAction wait_step(const Parser &p, const Node &v) { return WaitStep{duration(p, v, "wait")}; }

// A list sets all eight channels. A map such as {3: 1200} sets channel 3 alone; the other codes
// stay empty, and the runner leaves those channels as they are.
StepAction sensor_step(const Parser &p, const Node &v) {
    SensorStep step;
    if (v.IsSequence()) {
        const Channels all = channels(p, v, "sensor", 4095);
        for (size_t k = 0; k < 8; ++k) {
            step.codes[k] = all[k];
        }
        return step;
    }
    if (!v.IsMap() || v.size() == 0) {
        p.fail(v, "sensor must be a list of 8 codes or a map {channel: code}");
    }
    for (const auto &entry : v) {
        const auto channel = static_cast<size_t>(integer(p, entry.first, "sensor channel", 0, 7));
        // Without this test, two keys read as the same channel would let the later code replace
        // the earlier one unnoticed.
        if (step.codes[channel]) {
            p.fail(entry.first, fmt::format("sensor channel {} given twice", channel));
        }
        step.codes[channel] = static_cast<uint16_t>(integer(p, entry.second, "sensor code", 0, 4095));
    }
    return step;
}

// choice gives the position in the list, so 1 is "down". The order of the words is part of the
// meaning here and in the parsers below.
StepAction key_step(const Parser &p, const Node &v) { return KeyStep{choice(p, v, "key", {"up", "down"}) == 1}; }

StepAction tap_step(const Parser &p, const Node &v) {
    const Cycles d = duration(p, v, "tap", vboard::seconds(60));
    // With no time between press and release the board would not run while the key is down.
    if (d == 0) {
        p.fail(v, "tap must last longer than 0");
    }
    return TapStep{d};
}

StepAction err_in_step(const Parser &p, const Node &v) {
    return ErrInStep{choice(p, v, "err_in", {"low", "high"}) == 1};
}

StepAction fixture_step(const Parser &p, const Node &v) { return FixtureStep{on_off(p, v, "fixture")}; }

// The position is cast straight to the enum: off, on, cycle must stay in the order of
// PowerStep::Action.
StepAction power_step(const Parser &p, const Node &v) {
    return PowerStep{static_cast<PowerStep::Action>(choice(p, v, "power", {"off", "on", "cycle"}))};
}

// A bare "read" with no value keeps the default options, and so does each key left out.
StepAction read_step(const Parser &p, const Node &v) {
    ReadStep step;
    if (v.IsNull()) {
        return step;
    }
    Fields f(p, v, "read", {"clock", "edges", "pause"});
    if (auto n = f.get("clock")) step.options.clock_hz = frequency(p, *n, "read clock", 100, 4'000'000);
    if (auto n = f.get("edges")) step.options.edges = static_cast<int>(integer(p, *n, "read edges", 1, 64));
    if (auto n = f.get("pause")) step.options.pause = duration(p, *n, "read pause", vboard::seconds(10));
    return step;
}

// A plain number is the amplitude alone. The seed then stays empty, and the runner falls back on
// the scenario's seed or the default.
StepAction noise_step(const Parser &p, const Node &v) {
    if (v.IsScalar()) {
        return NoiseStep{static_cast<uint16_t>(integer(p, v, "noise", 0, 4095)), std::nullopt};
    }
    Fields f(p, v, "noise", {"amplitude", "seed"});
    NoiseStep step{static_cast<uint16_t>(integer(p, f.require("amplitude", "noise"), "noise amplitude", 0, 4095)),
                   std::nullopt};
    if (auto n = f.get("seed")) step.seed = unsigned64(p, *n, "noise seed");
    return step;
}

// Cast by position as well, so the words must follow the order of LedMode.
LedMode led_mode(const Parser &p, const Node &v, std::string_view what) {
    return static_cast<LedMode>(choice(p, v, what, {"off", "on", "blinking"}));
}

// Keys left out stay empty and are not checked. An expectation without a key is refused, since it
// would hold without having tested anything.
StepAction expect_step(const Parser &p, const Node &v) {
    static const Names keys = {"byte", "leds", "key_led", "err_led", "state", "flash", "halted"};
    Fields f(p, v, "expect", keys);
    ExpectStep step;
    if (auto n = f.get("byte")) step.byte = static_cast<uint8_t>(integer(p, *n, "byte", 0, 255));
    if (auto n = f.get("leds")) step.leds = static_cast<uint8_t>(integer(p, *n, "leds", 0, 255));
    if (auto n = f.get("key_led")) step.key_led = led_mode(p, *n, "key_led");
    if (auto n = f.get("err_led")) step.err_led = led_mode(p, *n, "err_led");
    if (auto n = f.get("state")) step.state = state_value(p, *n);
    if (auto n = f.get("flash")) {
        // Set apart from the contents, because "flash: erased" leaves step.flash empty, just as a
        // missing key does.
        step.check_flash = true;
        step.flash = flash_contents(p, *n, "flash");
    }
    if (auto n = f.get("halted")) step.halted = on_off(p, *n, "halted");
    if (f.keys_in_order().empty()) {
        p.fail(v, fmt::format("expect needs at least one of: {}", join(keys)));
    }
    return step;
}

StepAction log_step(const Parser &p, const Node &v) { return LogStep{scalar(p, v, "log")}; }

StepAction flash_fault(const Parser &p, const Node &v) {
    Fields f(p, v, "a flash fault", {"flash", "after", "count", "bits"});
    // "none" takes position 0, so the fault kinds start at 1 and the table is read at chosen - 1
    // below: a choice of 1 is its first row.
    Names names = {kNoFlashFault};
    for (const FlashFaultName &kind : kFlashFaultNames) names.push_back(kind.name);
    const size_t chosen = choice(p, f.require("flash", "fault"), "fault flash", names);
    if (chosen == 0) {
        // The flash key itself is one, so more than one means that something else was given.
        if (f.keys_in_order().size() > 1) {
            p.fail(v, "'flash: none' clears every flash fault and takes no other key");
        }
        return FlashFaultStep{};
    }
    vboard::FlashFault fault;
    fault.kind = kFlashFaultNames[chosen - 1].kind;
    const bool unprogrammed_bits = fault.kind == vboard::FlashFault::Kind::kUnprogrammedBits;
    if (auto n = f.get("after")) fault.after = static_cast<int>(integer(p, *n, "fault after", 0, 1'000'000));
    if (auto n = f.get("count")) {
        // "all" is stored as -1, which the runner words as "from then on". Numbers start at 1, so
        // the two cannot meet.
        fault.count =
            n->IsScalar() && n->Scalar() == "all" ? -1 : static_cast<int>(integer(p, *n, "fault count", 1, 1'000'000));
    }
    // bits and the kind unprogrammed-bits need each other: the kind without bits is refused here,
    // and bits with another kind just below.
    if (unprogrammed_bits && !f.has("bits")) {
        p.fail(v,
               "'flash: unprogrammed-bits' needs 'bits': the bits of the 64-bit word left at 1, e.g. "
               "bits: 0x0000000100000001");
    }
    if (auto n = f.get("bits")) {
        if (!unprogrammed_bits) {
            p.fail(f.key_mark("bits"), "bits belongs to 'flash: unprogrammed-bits' only");
        }
        fault.bits = unsigned64(p, *n, "fault bits");
        if (fault.bits == 0) {
            p.fail(*n, "fault bits must leave at least one bit unprogrammed");
        }
    }
    return FlashFaultStep{fault};
}

// The name is kept beside the pin number so that the timeline can show the pin as the scenario
// wrote it.
StepAction pin_fault(const Parser &p, const Node &v) {
    Fields f(p, v, "a pin fault", {"pin", "stuck"});
    const Node pin = f.require("pin", "a pin fault");
    const std::string name = scalar(p, pin, "fault pin");
    const auto number = pin_by_name(name);
    if (!number) {
        p.fail(pin,
               fmt::format("unknown pin '{}' (expected a signal name such as KEY, ERR_IN, CLK_IN or LED_KEY)", name));
    }
    const size_t stuck = choice(p, f.require("stuck", "a pin fault"), "fault stuck", {"none", "low", "high"});
    // Position 0, "none", becomes an empty level, which frees the pin; 1, "low", gives false and
    // 2, "high", gives true.
    return PinFaultStep{*number, name, stuck == 0 ? std::nullopt : std::optional<bool>(stuck == 2)};
}

// Without "when" the cut comes as the command starts, because finished begins as false.
StepAction power_cut_fault(const Parser &p, const Node &v) {
    Fields f(p, v, "a power cut", {"power-cut-at-flash-command", "when"});
    PowerCutStep step{static_cast<int>(integer(p, f.require("power-cut-at-flash-command", "a power cut"),
                                               "power-cut-at-flash-command", 1, 1'000'000)),
                      false};
    if (auto n = f.get("when")) step.finished = choice(p, *n, "when", {"start", "end"}) == 1;
    return step;
}

// The inner steps are stored once with their count, not copied out, so a large count costs no
// memory here. Zero times is accepted: the steps are still parsed and checked but not run.
StepAction repeat_step(const Parser &p, const Node &v) {
    Fields f(p, v, "repeat", {"times", "steps"});
    RepeatStep step{static_cast<int>(integer(p, f.require("times", "repeat"), "repeat times", 0, 100'000'000)), {}};
    // enter_repeat and leave_repeat enclose the recursion into the inner steps, so the pair must
    // stay around the call to steps.
    p.enter_repeat(v);
    step.steps = steps(p, f.require("steps", "repeat"), "repeat steps");
    p.leave_repeat();
    return step;
}

// --- The step kinds, one row each (scenario_fields.h).
using BoardStepKind = StepKind<StepAction>;

// A `fault` step's kinds, told apart by the key each one must have.
constexpr std::array<BoardStepKind, 3> kFaultKinds = {{
    {"flash", flash_fault},
    {"pin", pin_fault},
    {"power-cut-at-flash-command", power_cut_fault},
}};

// The first row whose key is present picks the parser, so a mapping with both flash and pin goes
// to flash_fault. Looking up a key in a const node does not add it to the mapping.
StepAction fault_step(const Parser &p, const Node &v) {
    if (!v.IsMap()) {
        p.fail(v, "fault must be a mapping such as {flash: fail-program} or {pin: KEY, stuck: low}");
    }
    for (const BoardStepKind &kind : kFaultKinds) {
        if (v[std::string(kind.key)]) return kind.parse(p, v);
    }
    p.fail(v, fmt::format("fault needs one of: {}", join(keys_of(kFaultKinds))));
}

// A new kind needs more than a row here: an alternative in StepAction, a cost in StepCost and an
// apply in the runner, whose visit does not compile without it.
constexpr std::array<BoardStepKind, 13> kStepKinds = {{
    {"wait", wait_step},
    {"sensor", sensor_step},
    {"key", key_step},
    {"tap", tap_step},
    {"err_in", err_in_step},
    {"fixture", fixture_step},
    {"power", power_step},
    {"read", read_step},
    {"noise", noise_step},
    {"expect", expect_step},
    {"repeat", repeat_step},
    {"log", log_step},
    {"fault", fault_step},
}};

// yaml-cpp counts lines and columns from 0, while positions are shown from 1. The zero wait only
// fills the place of the action until it has been parsed.
Step step(const Parser &p, const Node &node) {
    Step result{{node.Mark().line + 1, node.Mark().column + 1}, {}, WaitStep{0}};
    result.action = step_action(p, node, kStepKinds, result.name);
    return result;
}

// Used for the list inside a repeat; parse_scenario walks the top-level list itself to keep its
// running sum.
std::vector<Step> steps(const Parser &p, const Node &node, std::string_view what) {
    if (!node.IsSequence() || node.size() == 0) {
        p.fail(node, fmt::format("{} must be a non-empty list", what));
    }
    std::vector<Step> list;
    for (const Node &item : node) {
        list.push_back(step(p, item));
    }
    return list;
}

// Keys left out keep the defaults of BoardSetup. The seed has no default filled in here, so the
// runner can still tell a given seed from none.
BoardSetup board(const Parser &p, const Node &node) {
    Fields f(p, node, "board", {"sensor", "noise", "seed", "flash", "fixture", "err_in", "flash_timing"});
    BoardSetup setup;
    if (auto n = f.get("sensor")) setup.sensor = channels(p, *n, "sensor", 4095);
    if (auto n = f.get("noise")) setup.noise = static_cast<uint16_t>(integer(p, *n, "noise", 0, 4095));
    if (auto n = f.get("seed")) setup.seed = unsigned64(p, *n, "seed");
    if (auto n = f.get("flash")) setup.flash = flash_contents(p, *n, "flash");
    if (auto n = f.get("fixture")) setup.fixture = on_off(p, *n, "fixture");
    if (auto n = f.get("err_in")) setup.err_in = choice(p, *n, "err_in", {"low", "high"}) == 1;
    if (auto n = f.get("flash_timing")) setup.flash_timing = flash_timing(p, *n, "flash_timing");
    return setup;
}

}  // namespace

// Takes decimal or 0x hexadecimal and demands that the whole text is used: "0x1F" gives 31, "12a"
// gives nothing because reading stops at the a. from_chars does not take the 0x itself, so it is
// cut off first. A sign, a space or a value beyond 64 bits also gives nothing. "0x" alone is too
// short for the prefix test and fails at the x.
std::optional<uint64_t> parse_seed(const std::string &text) {
    std::string_view s = text;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// The limits reach the parser before the text is loaded, and the totals are tested during reading.
// Errors from yaml-cpp while the tree is walked are turned into errors of the scenario's file at
// the mark they carry.
Scenario parse_scenario(const std::string &text, const std::string &file, const Limits &limits) {
    const Parser p(file, limits);
    const Node root = load_yaml(p, text);
    if (!root.IsMap()) {
        p.fail(root, "a scenario is a mapping with 'steps' (and optionally name, version, description, board)");
    }
    try {
        Fields f(p, root, "the scenario", {"name", "version", "description", "board", "steps"});
        Scenario scenario;
        scenario.file = file;
        if (auto n = f.get("name")) scenario.name = scalar(p, *n, "name");
        // Checked and then dropped: 1 is the one version accepted. The description below is
        // likewise tested for its form but not kept.
        if (auto n = f.get("version")) integer(p, *n, "version", 1, 1);
        if (auto n = f.get("description")) scalar(p, *n, "description");
        if (auto n = f.get("board")) scenario.board = board(p, *n);
        // The totals are added up step by step as the steps are read: the
        // step that takes the scenario past a limit is named, and nothing
        // after it is read.
        const Node list = f.require("steps", "the scenario");
        if (!list.IsSequence() || list.size() == 0) p.fail(list, "steps must be a non-empty list");
        Totals sum;
        for (const Node &item : list) {
            scenario.steps.push_back(step(p, item));
            // A repeat counts here with all its passes, so a short text with a huge count is
            // caught as soon as that step has been read.
            const Totals more = add_up_step(scenario.steps.back());
            sum = {saturating_add(sum.steps, more.steps), saturating_add(sum.time, more.time)};
            // The position is that of the top-level step, even when the cost lies in a repeat
            // nested within it.
            check_sum(file, scenario.steps.back().pos, sum, limits);
        }
        return scenario;
    } catch (const YAML::Exception &e) {
        p.fail(e.mark, e.msg);
    }
}

Scenario load_scenario(const std::string &path, const Limits &limits) {
    return parse_scenario(read_scenario_text(path, limits), path, limits);
}

namespace {

// Seconds to the nanosecond, trailing zeros dropped: a total just over a
// limit never prints as the limit itself.
std::string seconds_text(Cycles t) {
    // 1.5 s is first written "1.500000000" and trimmed to "1.5"; 10 s becomes "10." and then "10".
    // The point stops the trimming, so zeros of the whole seconds are kept.
    const uint64_t ns = vboard::to_ns(t);
    std::string text = fmt::format("{}.{:09}", ns / 1'000'000'000u, ns % 1'000'000'000u);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// Stays at the largest value instead of wrapping round, as a wrapped sum could look small and pass
// the limits.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
    // Three nested repeats of 100,000,000 would make 10^24 passes, far beyond 64 bits; the
    // division finds this before multiplying. The test for 0 keeps the division valid.
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// An upper bound of the simulated time each kind of step takes by itself
// (a repeat adds up its steps). Every kind is listed: one missing does not compile.
struct StepCost {
    Cycles operator()(const WaitStep &s) const { return s.duration; }
    Cycles operator()(const TapStep &s) const { return s.duration; }
    Cycles operator()(const PowerStep &s) const {
        return s.action == PowerStep::Action::kCycle ? vboard::kPowerCycleOffTime : 0;
    }
    // The whole frame is charged to the read. A following wait starts when the frame ends, so
    // adding both durations counts no time twice.
    Cycles operator()(const ReadStep &s) const { return vboard::frame_time(s.options); }
    Cycles operator()(const SensorStep &) const { return 0; }
    Cycles operator()(const KeyStep &) const { return 0; }
    Cycles operator()(const ErrInStep &) const { return 0; }
    Cycles operator()(const FixtureStep &) const { return 0; }
    Cycles operator()(const NoiseStep &) const { return 0; }
    Cycles operator()(const ExpectStep &) const { return 0; }
    Cycles operator()(const LogStep &) const { return 0; }
    Cycles operator()(const FlashFaultStep &) const { return 0; }
    Cycles operator()(const PinFaultStep &) const { return 0; }
    Cycles operator()(const PowerCutStep &) const { return 0; }
    // Present so that the visit compiles: add_up_step handles a repeat before it comes to this.
    Cycles operator()(const RepeatStep &) const { return 0; }
};

// Calls add_up_step for each step, which calls back here for a repeat, so the depth of the calls
// follows the nesting of the repeats.
Totals add_up(const std::vector<Step> &steps) {
    Totals sum;
    for (const Step &step : steps) {
        const Totals more = add_up_step(step);
        sum = {saturating_add(sum.steps, more.steps), saturating_add(sum.time, more.time)};
    }
    return sum;
}

Totals add_up_step(const Step &step) {
    if (const auto *repeat = std::get_if<RepeatStep>(&step.action)) {
        const Totals inner = add_up(repeat->steps);
        const auto times = static_cast<uint64_t>(repeat->times);
        // The repeat itself counts as one step: 3 times two waits of 10 ms makes 1 + 2 * 3 = 7
        // steps and 60 ms. Zero times leaves one step and no time.
        return {saturating_add(1, saturating_mul(inner.steps, times)), saturating_mul(inner.time, times)};
    }
    return {1, std::visit(StepCost{}, step.action)};
}

// A sum equal to a limit is accepted; one above it throws. Steps are tested before time, so a
// scenario past both is reported for its steps.
void check_sum(const std::string &file, SourcePos pos, const Totals &sum, const Limits &limits) {
    if (sum.steps > limits.steps) {
        throw ScenarioError(file, pos,
                            fmt::format("the scenario runs {} steps with its repeats, more than {} (--max-steps raises "
                                        "the limit)",
                                        sum.steps, limits.steps));
    }
    if (sum.time > limits.time) {
        throw ScenarioError(
            file, pos,
            fmt::format("the scenario runs up to {} s of simulated time with its repeats, more than {} s (--max-time "
                        "raises the limit)",
                        seconds_text(sum.time), seconds_text(limits.time)));
    }
}

}  // namespace

// Adds up the whole scenario again from its steps, so it also suits one that was not built by
// parse_scenario.
Totals totals(const Scenario &scenario) { return add_up(scenario.steps); }

// The sum belongs to no single step, so the position is left at 0 and the error names the file
// alone.
void check_totals(const Scenario &scenario, const Limits &limits) {
    check_sum(scenario.file, SourcePos{0, 0}, totals(scenario), limits);
}

}  // namespace boardsim
