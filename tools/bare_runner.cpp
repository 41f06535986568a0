/*
 * Runs one parsed scenario against a simulated board and turns what happens into timeline events,
 * an optional pin trace and a RunResult. BareRun builds the board, hooks its callbacks, applies
 * the scenario's start conditions, powers on and then visits the steps one by one. Steps that take
 * time go through run_to(), which advances the board in slices and calls look() after each to
 * notice a stop. Pin callbacks fill a per-pin edge history while the board runs, and later
 * toggling expectations read it. Expectations end in check(), which counts passes and failures.
 * The status and the summary are worked out from those counts last.
 */
#include "bare_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

#include "board/bare_board.h"
#include "vcd_writer.h"

namespace boardsim {

namespace {

using vboard::BareBoard;
using vboard::ms;
using namespace bare;

// The program runs in slices of simulated time; between them the runner
// looks for a stop at a breakpoint or a halt.
constexpr Cycles kSlice = ms(10);
constexpr Cycles kBreakpointSlice = vboard::us(100);
// Pin changes listed on the timeline per pin; the VCD keeps them all.
constexpr int kListedChanges = 50;

// Pairs each name with its pin number, which is also that pin's bit in the level words handed to
// the trace.
std::vector<TraceSignal> port_wires() {
    std::vector<TraceSignal> wires;
    for (int pin = 0; pin < kBarePins; ++pin) wires.push_back({bare_pin_name(pin), pin});
    return wires;
}

std::string hex(uint32_t value) { return fmt::format("0x{:08X}", value); }

// The latest edges of one pin, and where its toggling was last looked at.
// A toggling expectation looks at most at the last kKept edges: of a fast
// clock's, the older ones are dropped.
struct Edges {
    // 65536 edges give 65535 intervals. A 1 MHz clock has two edges a microsecond, so its history
    // reaches back about 32.8 ms.
    static constexpr size_t kKept = 1u << 16;
    std::deque<Cycles> times;
    // Starts at 0, so a pin's first toggling expectation without `over` covers the run from its
    // beginning.
    Cycles looked = 0;
    // Counts only the changes put on the timeline, not the edges kept in `times`.
    int listed = 0;

    // Drops the oldest edge before adding one, so the deque never grows past kKept.
    void edge(Cycles t) {
        if (times.size() == kKept) times.pop_front();
        times.push_back(t);
    }
    // The intervals between the edges at or after `since`.
    std::vector<Cycles> intervals(Cycles since) const {
        // One interval fewer than there are edges in the stretch, so none for zero or one edge.
        // Edges at 100, 200 and 310 with `since` 150 give just 110: the interval that began before
        // `since` is left out.
        std::vector<Cycles> out;
        std::optional<Cycles> last;
        for (Cycles t : times) {
            if (t < since) continue;
            if (last) out.push_back(t - *last);
            last = t;
        }
        return out;
    }
};

// One run of one scenario, so run() is meant to be called once. The board's callbacks hold `this`,
// so the object must stay where it was built: copying or moving it would leave them pointing at
// the old place. The scenario, the timeline and the trace stream are only referred to and must
// outlive it.
class BareRun {
public:
    BareRun(const BareScenario &scenario, Timeline &timeline, const BareRunOptions &options)
        : scenario_(scenario),
          timeline_(timeline),
          options_(options),
          board_(options.image),
          vcd_(options.vcd != nullptr
                   ? std::optional<VcdWriter>(std::in_place, *options.vcd, options.limits.trace_bytes, port_wires())
                   : std::nullopt) {
        // The callbacks use edges_, vcd_ and result_'s neighbours, so they are hooked up in the
        // body, once all members exist.
        board_.on_pin_change(
            [this](Cycles t, uint32_t old_levels, uint32_t new_levels) { pins_changed(t, old_levels, new_levels); });
        board_.mcu().on_shutdown(
            [this](Cycles t, bool woke, uint32_t pins, uint32_t levels) { shutdown_changed(t, woke, pins, levels); });
        board_.mcu().power().on_undrawn_clk_out(
            [this](Cycles t, vboard::ClockPeriod period) { clk_out_undrawn(t, period); });
    }

    // The order matters: start conditions first, then the caller's hook, then power, so that both
    // are in place before the first instruction. The result fields are filled before summary(),
    // which reads them.
    RunResult run() {
        set_up();
        if (options_.on_board) options_.on_board(board_);
        board_.power_on();
        run_steps(scenario_.steps);
        // If the board is already halted when run_steps() starts, that returns before any look()
        // of its own. This one still reports the halt.
        look();
        if (vcd_) vcd_->finish(board_.now());
        result_.halted = halted();
        // A halted program's run ends where it halted, not at the slice's end.
        result_.simulated = result_.halted ? board_.cpu().halt_time() : board_.now();
        // The trace limit outranks failures: a run with three failed expectations that also hit
        // the limit gives 2, not 1. A halt gives 1 even when every expectation held.
        result_.status = !result_.limit.empty() ? 2 : (result_.failed > 0 || result_.halted) ? 1 : 0;
        summary();
        return result_;
    }

private:
    // Halted for good: a stop at a breakpoint is not one.
    bool halted() const { return board_.halted() && !board_.breakpoint(); }
    // Ends the steps. A breakpoint is left out on purpose, since the steps after it still run and
    // can examine the stopped program.
    bool stopped() const { return halted() || !result_.limit.empty(); }

    void set_up() {
        emit(Event{0, "board", fmt::format("bare MCU: {}", options_.image), {{"image", options_.image}}});
        // The trace has to begin before the pins are driven: a drive that changes a level comes
        // back through pins_changed(), which writes to the trace.
        if (vcd_) vcd_->begin(board_.levels(), "boardsim --bare " + valid_utf8(scenario_.name));
        for (const auto &[pin, level] : scenario_.board.pins) board_.drive(pin, level);
        for (const auto &[channel, code] : scenario_.board.analog) board_.set_analog(channel, code);
        board_.mcu().flash().set_timing(scenario_.board.flash_timing);
    }

    void emit(const Event &e) { timeline_.emit(e); }

    // Bits that differ between the two words are the pins that moved. From 0b0101 to 0b0110 the
    // difference is 0b0011: PA0 went low and PA1 high, and PA2 is skipped.
    void pins_changed(Cycles t, uint32_t old_levels, uint32_t new_levels) {
        const uint32_t changed = old_levels ^ new_levels;
        for (int pin = 0; pin < kBarePins; ++pin) {
            if (((changed >> pin) & 1u) == 0) continue;
            Edges &edges = edges_[static_cast<size_t>(pin)];
            // Recorded whether or not the change is listed, because toggling expectations depend
            // on the full history and not on how much the timeline shows.
            edges.edge(t);
            const bool level = ((new_levels >> pin) & 1u) != 0;
            // The 50th listed change carries the hint about the trace, and later ones of that pin
            // are silent.
            if (edges.listed < kListedChanges && timeline_.shows_routine()) {
                ++edges.listed;
                const std::string more = edges.listed == kListedChanges ? " (further changes: --vcd)" : "";
                emit(Event{t,
                           "pin",
                           fmt::format("{} {}{}", bare_pin_name(pin), level ? "high" : "low", more),
                           {{"pin", bare_pin_name(pin)}, {"level", level}}});
            }
        }
        // Written once per call with the whole word, after the loop, so pins that change together
        // share one trace entry. Whether the trace has grown too large is asked in look().
        if (vcd_) vcd_->change(t, new_levels);
    }

    // SHUTDOWN and the wake-ups from it, with the pins and levels that wake it
    // (or woke it).
    // A CLK_OUT too fast for the models' edges: the program runs on, but a
    // pin that reads low where the chip has a clock must not pass unsaid.
    void clk_out_undrawn(Cycles t, vboard::ClockPeriod period) {
        // The period is a fraction of CPU cycles, so the frequency is kCpuHz * den / num: a period
        // of 5/2 cycles gives kCpuHz * 2 / 5. Doubles keep the part that integer division would
        // lose.
        const double hz =
            static_cast<double>(vboard::kCpuHz) * static_cast<double>(period.den) / static_cast<double>(period.num);
        Event e{t,
                "clk_out",
                fmt::format("CLK_OUT at {:.0f} Hz: faster than the virtual MCU draws a clock edge by edge "
                            "(1 MHz), so its pins read low",
                            hz),
                {{"hz", hz}}};
        // A warning only: it changes neither the counts nor the status.
        e.warning = true;
        emit(e);
    }

    // Names the pins in `pins` with their levels, in pin order. Pins 0x5 with levels 0x4 give "PA0
    // low, PA2 high"; level bits of pins outside the mask are ignored.
    void shutdown_changed(Cycles t, bool woke, uint32_t pins, uint32_t levels) {
        std::string named;
        for (int pin = 0; pin < kBarePins; ++pin) {
            if (((pins >> pin) & 1u) != 0) {
                named += fmt::format("{}{} {}", named.empty() ? "" : ", ", bare_pin_name(pin),
                                     ((levels >> pin) & 1u) != 0 ? "high" : "low");
            }
        }
        if (woke) {
            emit(Event{t,
                       "wake",
                       fmt::format("woke from SHUTDOWN ({}): a BOR, the program starts again", named),
                       {{"pins", named}}});
        } else {
            emit(Event{t,
                       "shutdown",
                       named.empty() ? std::string("SHUTDOWN, no wake-up pin: nothing the models have ends it")
                                     : fmt::format("SHUTDOWN until {}", named),
                       {{"pins", named}}});
        }
    }

    // After every slice: a breakpoint or a halt reached, the trace's limit.
    void look() {
        // The flag is never cleared, so a run reports one stop at most, however many slices follow
        // it.
        if (board_.halted() && !reported_halt_) {
            reported_halt_ = true;
            const bool at_breakpoint = board_.breakpoint().has_value();
            Event e{board_.cpu().halt_time(),
                    at_breakpoint ? "breakpoint" : "halt",
                    board_.halt_reason(),
                    {{"reason", board_.halt_reason()}}};
            if (at_breakpoint) e.fields.push_back({"address", hex(*board_.breakpoint())});
            // Only a real halt counts as a failure; reaching a breakpoint may be just what the
            // scenario waits for.
            e.failure = !at_breakpoint;
            emit(e);
        }
        // Filling `limit` makes stopped() true, which ends the steps, and also keeps this from
        // being reported twice. The size is looked at between slices, so the trace can pass the
        // limit somewhat before the run ends.
        if (vcd_ && vcd_->over_limit() && result_.limit.empty()) {
            result_.limit = fmt::format(
                "the trace reached {} bytes, the --max-trace-size limit, at {} of simulated time; the run stopped "
                "there (--max-trace-size raises the limit)",
                options_.limits.trace_bytes, format_time(board_.now()));
            Event e{board_.now(), "limit", "STOPPED: " + result_.limit, {{"limit", "max-trace-size"}}};
            e.failure = true;
            emit(e);
        }
    }

    // Waiting for a breakpoint looks in finer slices: the steps after it
    // start within kBreakpointSlice of the stop.
    void run_to(Cycles end, bool until_breakpoint = false) {
        const Cycles slice = until_breakpoint ? kBreakpointSlice : kSlice;
        // A plain wait goes on to `end` even with the program at a breakpoint; only a wait for a
        // breakpoint ends there. The last slice is cut to fit: 25 ms runs as 10, 10 and 5.
        while (!stopped() && board_.now() < end && !(until_breakpoint && board_.breakpoint())) {
            board_.run_until(std::min(end, board_.now() + slice));
            look();
        }
    }

    // Also runs the body of a repeat, by way of apply(). The check before each step lets a halt or
    // the trace limit inside nested repeats unwind all the levels.
    void run_steps(const std::vector<bare::Step> &steps) {
        for (const bare::Step &step : steps) {
            if (stopped()) return;
            // check() takes the position and name for its event from here, so this must be set
            // before the action is applied.
            current_ = &step;
            // Picks the apply() overload by the action's type, so a new kind of step does not
            // compile until it has one.
            std::visit([this](const auto &action) { apply(action); }, step.action);
            look();
        }
    }

    void apply(const Wait &s) { run_to(board_.now() + s.duration); }

    // Passes at once when the program is already at a breakpoint, since run_to() then runs no
    // slice. A halt leaves without a check: look() has reported it and it fails the run by itself.
    void apply(const WaitBreakpoint &s) {
        const Cycles end = board_.now() + s.timeout;
        run_to(end, true);
        if (halted()) return;  // reported as the halt it is
        const auto at = board_.breakpoint();
        check("breakpoint", fmt::format("reached within {}", format_time(s.timeout)),
              at ? fmt::format("reached within {}", format_time(s.timeout))
                 : fmt::format("not reached by {}", format_time(board_.now())));
    }

    void apply(const bare::Drive &s) {
        board_.drive(s.pin, s.level);
        note(fmt::format("drive {} {}", bare_pin_name(s.pin), drive_name(s.level)));
    }

    void apply(const Pulse &s) {
        // The former drive is kept, not the pin's level, so a pin that was left undriven is
        // released again afterwards. It is restored even when the run stops during the pulse.
        const vboard::Drive before = board_.driven(s.pin);
        board_.drive(s.pin, s.level);
        note(fmt::format("pulse {} {} for {}", bare_pin_name(s.pin), drive_name(s.level), format_time(s.width)));
        run_to(board_.now() + s.width);
        board_.drive(s.pin, before);
    }

    void apply(const Clock &s) {
        const vboard::Drive before = board_.driven(s.pin);
        // Rounded down to whole CPU cycles, so a frequency that does not divide kCpuHz runs
        // slightly fast. The parser refuses 0 Hz, which would divide by zero here.
        const Cycles period = vboard::kCpuHz / s.hz;
        board_.clock(s.pin, board_.now(), period, s.cycles);
        note(fmt::format("clock {} at {} Hz, {} cycles", bare_pin_name(s.pin), s.hz, s.cycles));
        // The edges come from the board while time runs, so the step has to wait out all the
        // periods before it puts the former drive back.
        run_to(board_.now() + period * s.cycles);
        board_.drive(s.pin, before);
    }

    void apply(const Analog &s) {
        board_.set_analog(s.channel, s.code);
        note(fmt::format("analog input {} at code {}", s.channel, s.code));
    }

    void apply(const Log &s) { note(s.text); }

    void apply(const Repeat &s) {
        // Zero times runs nothing. Checking for a stop here ends a long repeat as soon as its body
        // was cut short.
        for (int i = 0; i < s.times && !stopped(); ++i) run_steps(s.steps);
    }

    void apply(const Expect &s) {
        if (s.pin && s.level) {
            check(bare_pin_name(*s.pin), *s.level ? "high" : "low", board_.pin(*s.pin) ? "high" : "low");
        }
        if (s.pin && s.toggles_every) expect_toggles(*s.pin, s);
        if (!s.variable.empty()) expect_variable(s);
        if (s.address) expect_memory(fmt::format("[0x{:08X}]", *s.address), *s.address, s.bytes, s.value);
        if (s.stopped) {
            // The breakpoint is asked about first because the board counts as halted at one too.
            const Stopped now = board_.breakpoint() ? Stopped::kBreakpoint
                                : board_.halted()   ? Stopped::kHalted
                                                    : Stopped::kRunning;
            check("stopped", stopped_name(*s.stopped), stopped_name(now));
        }
    }

    // Every interval between the pin's edges in the stretch looked at lies
    // within the tolerance of `every`.
    void expect_toggles(int pin, const Expect &s) {
        Edges &edges = edges_[static_cast<size_t>(pin)];
        const Cycles now = board_.now();
        // With `over` the stretch is the last part of the run: at 500 us, over 200 us looks from
        // 300 us on. If `over` is longer than the run so far it starts at 0, as the unsigned
        // subtraction would wrap. Without `over` it starts where this pin was last looked at.
        const Cycles since = s.over ? (now > *s.over ? now - *s.over : 0) : edges.looked;
        const Cycles every = *s.toggles_every;
        // Rounded down to whole cycles. For 1000 cycles and 1%, 10 are allowed, so 990 to 1010
        // pass. `every` is the time between edges, half a period: a 1 kHz square wave toggles
        // every 500 us.
        const auto allowed = static_cast<Cycles>(static_cast<double>(every) * s.tolerance);
        const auto near = [&](Cycles d) { return (d > every ? d - every : every - d) <= allowed; };
        const std::string expected =
            fmt::format("{} toggles every {} (±{:g}%)", bare_pin_name(pin), format_time(every), s.tolerance * 100.0);
        const std::vector<Cycles> intervals = edges.intervals(since);
        // Starts as the expected text, so leaving it alone is what makes check() count a pass.
        std::string actual = expected;
        if (intervals.empty()) {
            actual = fmt::format("{} changed level fewer than twice since {}", bare_pin_name(pin), format_time(since));
        } else if (!std::all_of(intervals.begin(), intervals.end(), near)) {
            const auto [shortest, longest] = std::minmax_element(intervals.begin(), intervals.end());
            actual = fmt::format("{} intervals since {}, from {} to {}", intervals.size(), format_time(since),
                                 format_time(*shortest), format_time(*longest));
        }
        check("toggles", expected, actual);
        // Moves on after a failure too, and also when `over` was given, so the next expectation
        // does not judge the same stretch again.
        edges.looked = now;
    }

    // A variable by its ELF symbol, or element `index` of `bytes` bytes of an array.
    void expect_variable(const Expect &s) {
        const std::string what = s.bytes == 0 ? s.variable : fmt::format("{}[{}]", s.variable, s.index);
        const std::string expected = std::to_string(s.value);
        const auto found = board_.cpu().elf().find(s.variable);
        if (!found || found->function) {
            check(what.c_str(), expected, !found ? "no such symbol in the image" : "a function, not a variable");
            return;
        }
        // Without an element size the whole symbol is read, so it must itself be 1, 2, 4 or 8
        // bytes long.
        const uint32_t bytes = s.bytes != 0 ? s.bytes : found->size;
        // Worked out in 64 bits so that a large index cannot wrap back into range. In an 8-byte
        // array of 2-byte elements, index 3 ends at 6 + 2 = 8 and fits; index 4 would end at 10
        // and is refused.
        const uint64_t offset = static_cast<uint64_t>(s.index) * bytes;
        if ((bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) || offset + bytes > found->size) {
            check(what.c_str(), expected,
                  fmt::format("outside the variable ({} bytes; an element needs bytes: 1, 2, 4 or 8)", found->size));
            return;
        }
        expect_memory(what, found->address + static_cast<uint32_t>(offset), bytes, s.value);
    }

    // `bytes` bytes of flash or SRAM at `address` as the program sees them:
    // a negative `value` reads them as signed, any other as unsigned.
    void expect_memory(const std::string &what, uint32_t address, uint32_t bytes, int64_t value) {
        const std::string expected = std::to_string(value);
        // Zeroed because the read fills only `bytes` bytes, and the rest has to be 0 for the
        // number to come out right.
        uint64_t raw = 0;
        try {
            board_.cpu().read_memory(address, &raw, bytes);
        } catch (const std::out_of_range &) {
            check(what.c_str(), expected, "outside flash and SRAM");
            return;
        }
        const unsigned bits = 8u * bytes;
        // Shifting a 64-bit value by 64 is undefined, hence the separate case for 8 bytes.
        const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1u;
        const bool sign = ((raw >> (bits - 1)) & 1u) != 0u;
        // Sets the bits above the value when its top bit is set. The byte 0xFE becomes -2 this
        // way; it is compared as -2 if the expected value is negative and as 254 otherwise.
        const auto as_signed = static_cast<int64_t>(sign ? raw | ~mask : raw);
        const std::string actual = value < 0 ? std::to_string(as_signed) : std::to_string(raw);
        // Hex is added only to a value that already differs, so it can never turn a match into a
        // failure.
        check(what.c_str(), expected, actual == expected || value < 0 ? actual : fmt::format("{} (0x{:X})", raw, raw));
    }

    static const char *drive_name(vboard::Drive d) {
        return d == vboard::Drive::kHigh ? "high" : d == vboard::Drive::kLow ? "low" : "none";
    }

    void note(const std::string &text) { emit(Event{board_.now(), "input", text, {{"text", text}}}); }

    // The verdict is plain equality of the two texts, so callers must format both sides alike.
    // Needs current_ set, which holds for calls made from a step.
    void check(const char *what, const std::string &expected, const std::string &actual) {
        expected == actual ? ++result_.passed : ++result_.failed;
        emit(expectation_event(board_.now(), scenario_.file, current_->pos.line, current_->name, what, expected,
                               actual));
    }

    void summary() {
        const int total = result_.passed + result_.failed;
        const std::string name = scenario_.name.empty() ? scenario_.file : scenario_.name;
        const std::string stop = board_.breakpoint() ? ", stopped at a breakpoint" : "";
        std::string text;
        if (result_.status == 0) {
            text = fmt::format("PASS {}: {} expectation(s) held{}, {} simulated", name, total, stop,
                               format_time(result_.simulated));
        } else if (result_.status == 2) {
            text = fmt::format("STOPPED {}: {}", name, result_.limit);
        } else {
            // A run that failed only by halting reads "0 of 2 expectation(s) failed" followed by
            // the halt's reason.
            text = fmt::format("FAIL {}: {} of {} expectation(s) failed{}, {} simulated", name, result_.failed, total,
                               result_.halted ? ", " + board_.halt_reason() : stop, format_time(result_.simulated));
        }
        Event e{result_.simulated,
                "summary",
                text,
                {{"status", int64_t{result_.status}},
                 {"passed", int64_t{result_.passed}},
                 {"failed", int64_t{result_.failed}},
                 {"halted", result_.halted}}};
        e.summary = true;
        emit(e);
    }

    const BareScenario &scenario_;
    Timeline &timeline_;
    BareRunOptions options_;
    BareBoard board_;
    std::optional<VcdWriter> vcd_;
    std::array<Edges, kBarePins> edges_{};
    RunResult result_;
    // Points into the scenario's own step lists, so it relies on the scenario staying unchanged
    // during the run.
    const bare::Step *current_ = nullptr;
    bool reported_halt_ = false;
};

}  // namespace

// Built by hand and not parsed, so `time` has to be kept equal to the length of the wait.
BareScenario default_bare_scenario() {
    BareScenario scenario;
    scenario.file = "(no scenario)";
    scenario.name = "bare run";
    scenario.steps.push_back(bare::Step{{1, 1}, {}, Wait{vboard::seconds(1)}});
    scenario.time = vboard::seconds(1);
    return scenario;
}

RunResult run_bare_scenario(const BareScenario &scenario, Timeline &timeline, const BareRunOptions &options) {
    // Built in place, since the board's callbacks keep its address. Only construction is inside
    // the try: an error thrown later by run() is not passed off as an unusable image.
    std::optional<BareRun> run;
    try {
        run.emplace(scenario, timeline, options);
    } catch (const std::runtime_error &e) {
        throw ImageError(e.what());
    }
    return run->run();
}

}  // namespace boardsim
