/*
 * Runs one scenario on a simulated board and turns its outcome into a status and a summary. The
 * board is set up and powered on, then the steps are applied in order, with simulated time
 * advanced in slices. After each slice or step the observer catches up, the LED expectations that
 * have become certain are judged, the trace size is tested and events old enough go to the
 * timeline. A limit or a halted firmware makes stopped() true, which ends the loops over time,
 * steps and repeats. When the steps are over, pending checks are settled before the status is
 * worked out.
 */
#include "runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <string_view>

#include "board/board.h"
#include "board_observer.h"
#include "event_log.h"
#include "record.h"
#include "vcd_writer.h"

namespace boardsim {

namespace {

using vboard::Board;
using vboard::kNever;
using vboard::ms;

// The board is looked at after every slice of simulated time. Pin changes are
// timed exactly by the observer's listeners; the slice bounds how long a
// passing LED pattern may be merged into the next one. Each slice costs two
// context switches into the firmware's thread, so shorter slices slow long runs.
constexpr Cycles kSlice = ms(10);

// The step executor: applies each step to the board, and checks expectations
// against what the observer saw.
class Run {
public:
    // Members are built in the order they are declared, not the order listed here: the log, board
    // and trace must come before the observer, which is handed all three. Since the observer gets
    // the address of the writer inside vcd_, a Run must stay where it was built. The scenario and
    // timeline are held by reference and must outlive it.
    Run(const Scenario &scenario, Timeline &timeline, const RunOptions &options)
        : scenario_(scenario),
          timeline_(timeline),
          options_(options),
          log_(timeline),
          board_(board_options(scenario, options)),
          vcd_(options.vcd != nullptr
                   ? std::optional<VcdWriter>(std::in_place, *options.vcd, options.limits.trace_bytes)
                   : std::nullopt),
          observer_(board_, log_, vcd_ ? &*vcd_ : nullptr) {
        board_.record_pins(false);  // long runs would keep every edge; the observer keeps what it needs
    }

    // The closing order matters. The last host frame runs out first so its read can still be
    // reported, then the observer finishes, and only then are the remaining LED checks judged,
    // because they add to the failed count and to the log. The status is read after that, and the
    // summary is written once the log is empty, so it comes last.
    RunResult run() {
        set_up(scenario_.board);
        if (options_.on_board) options_.on_board(board_);
        board_.power_on();
        // Lets the observer take in the power-up before the first step is applied.
        after_slice();
        run_steps(scenario_.steps);
        finish_frame();
        observer_.finish();
        judge_led_checks(kNever);
        log_.release_all();
        result_.simulated = board_.now();
        result_.halted = board_.halted();
        // A limit outranks failures: a run with three failed expectations that then hits the trace
        // limit ends with 2, not 1.
        result_.status = !result_.limit.empty() ? 2 : (result_.failed > 0 || result_.halted) ? 1 : 0;
        summary();
        return result_;
    }

private:
    static vboard::BoardOptions board_options(const Scenario &scenario, const RunOptions &options) {
        vboard::BoardOptions board;
        board.image_path = options.image;
        board.flash_timing = scenario.board.flash_timing;
        return board;
    }

    // Turns true in the middle of a run and stays true once a limit is recorded, since
    // result_.limit is not cleared again.
    bool stopped() const { return board_.halted() || !result_.limit.empty(); }

    // Runs before the first power-up, so the firmware starts with these inputs and this flash
    // content already in place.
    void set_up(const BoardSetup &setup) {
        const uint64_t seed = seed_for(setup.seed);
        board_.set_sensor(setup.sensor);
        board_.set_noise(setup.noise, seed);
        // The record is encoded straight into the flash sector, not through flash commands.
        // Without a record in the setup the sector is left as the board made it.
        if (setup.flash) vboard::encode_record(vboard::record_sector(board_.flash()), *setup.flash);
        board_.set_fixture(setup.fixture);
        board_.set_err_in(setup.err_in);
        if (vcd_) vcd_->begin(observer_.trace_word(), "boardsim " + valid_utf8(scenario_.name));
        std::string text =
            fmt::format("board: sensor {}, noise ±{} (seed {})", channels_text(setup.sensor), setup.noise, seed);
        if (setup.fixture) text += ", quality-check fixture fitted";
        if (setup.err_in) text += ", ERR_IN high";
        // The seed is reported as text because an unsigned 64-bit seed may not fit the signed
        // integers used for the other numbers.
        observer_.note("board", text,
                       {{"sensor", std::vector<int64_t>(setup.sensor.begin(), setup.sensor.end())},
                        {"noise", int64_t{setup.noise}},
                        {"seed", std::to_string(seed)},
                        {"fixture", setup.fixture},
                        {"err_in", setup.err_in}});
    }

    // The command line's seed, else the step's own, else the scenario's.
    uint64_t seed_for(std::optional<uint64_t> from_step) const {
        // With 5 in the scenario and 9 in the step the result is 9; a command line seed of 7 gives
        // 7 whatever the others say; with none given it is kDefaultSeed, 1.
        return options_.seed.value_or(from_step.value_or(scenario_.board.seed.value_or(kDefaultSeed)));
    }

    // Must follow whatever moves or changes the board. The observer advances first, so the LED
    // judges know the changes up to now before a check relies on them, and the release comes last,
    // so events added here are in the log before it is drained.
    void after_slice() {
        observer_.advance();
        judge_led_checks(board_.now());
        // The test for an empty limit keeps the first message and logs the stop once, though later
        // calls still find the trace over its limit.
        if (vcd_ && vcd_->over_limit() && result_.limit.empty()) {
            result_.limit = fmt::format(
                "the trace reached {} bytes, the --max-trace-size limit, at {} of simulated time; the run stopped "
                "there (--max-trace-size raises the limit)",
                options_.limits.trace_bytes, format_time(board_.now()));
            Event e{board_.now(), "limit", "STOPPED: " + result_.limit, {{"limit", "max-trace-size"}}};
            e.failure = true;
            log_.add(std::move(e));
        }
        const Cycles now = board_.now();
        // Events younger than kRevision stay back, as an earlier one may still turn up. Early in
        // the run the subtraction would wrap round to a huge time and release everything, so 0 is
        // used instead.
        log_.release_until(now > BoardObserver::kRevision ? now - BoardObserver::kRevision : 0);
    }

    // --- Steps.
    void run_steps(const std::vector<Step> &steps) {
        for (const Step &step : steps) {
            if (stopped()) return;
            // Expectations take their line and name from here. The pointer leads into the
            // scenario's own step lists, which stay unchanged during the run, so a check judged
            // later can keep it.
            current_ = &step;
            // Other steps must not act in the middle of a host frame, so the frame is run out
            // first. A wait adds the rest of the frame to its own time, and a read finishes the
            // earlier frame itself.
            if (!std::holds_alternative<WaitStep>(step.action) && !std::holds_alternative<ReadStep>(step.action)) {
                finish_frame();
            }
            std::visit([this](const auto &action) { apply(action); }, step.action);
            // Needed for steps that take no simulated time too: what they changed is observed
            // before the next step.
            after_slice();
        }
    }

    void run_to(Cycles end) {
        // An end that has already passed runs nothing, which makes finish_frame harmless when no
        // frame is in flight.
        while (!stopped() && board_.now() < end) {
            // A remainder shorter than half a slice joins the slice before it.
            const Cycles left = end - board_.now();
            // With 34 ms to go the slices are 10, 10 and 14 ms, since 14 is below 15; with 16 ms
            // to go they are 10 and 6. No slice is therefore longer than one and a half times
            // kSlice.
            board_.run_until(left < kSlice + kSlice / 2 ? end : board_.now() + kSlice);
            after_slice();
        }
    }

    // A host frame runs on into a following wait, which starts when the frame
    // ends: a host polling with read and wait then costs one run per period,
    // not two.
    void finish_frame() { run_to(frame_end_); }

    // If a frame still has 3 ms to run, a wait of 20 ms ends 23 ms from now, reached in a single
    // run_to.
    void apply(const WaitStep &s) { run_to(std::max(board_.now(), frame_end_) + s.duration); }

    void apply(const SensorStep &s) {
        std::vector<int64_t> codes;
        // A channel without a code keeps its present one. The codes are read back from the board,
        // so the note lists all eight even when one was set.
        for (size_t k = 0; k < 8; ++k) {
            if (s.codes[k]) board_.set_sensor(static_cast<int>(k), *s.codes[k]);
            codes.push_back(board_.sensor().code(static_cast<int>(k)));
        }
        observer_.note("input", fmt::format("sensor [{}]", fmt::join(codes, ", ")), {{"sensor", codes}});
    }

    void apply(const KeyStep &s) {
        s.down ? board_.key_down() : board_.key_up();
        observer_.input_changed();
        observer_.note("input", s.down ? "key down" : "key up", {{"key", s.down ? "down" : "up"}});
    }

    // Built from two key steps so that press and release are each noted at their own time. The
    // release is applied even if the run stopped during the press.
    void apply(const TapStep &s) {
        apply(KeyStep{true});
        run_to(board_.now() + s.duration);
        apply(KeyStep{false});
    }

    void apply(const ErrInStep &s) {
        board_.set_err_in(s.high);
        observer_.note("input", s.high ? "ERR_IN high" : "ERR_IN low", {{"err_in", s.high ? "high" : "low"}});
    }

    void apply(const FixtureStep &s) {
        board_.set_fixture(s.present);
        observer_.note("input", s.present ? "fixture fitted" : "fixture removed", {{"fixture", s.present}});
    }

    // A cycle passes through all three lines: off, the fixed off time, on. If the run stops during
    // the off time, the power stays off.
    void apply(const PowerStep &s) {
        if (s.action != PowerStep::Action::kOn) board_.power_off();
        if (s.action == PowerStep::Action::kCycle) run_to(board_.now() + vboard::kPowerCycleOffTime);
        if (s.action != PowerStep::Action::kOff && !stopped()) board_.power_on();
    }

    // Schedules the read and returns without running the board; the time passes in the following
    // wait or in finish_frame. The result arrives through the callback after this method may have
    // returned, so the callback carries its own copy of the options.
    void apply(const ReadStep &s) {
        finish_frame();
        const Cycles end = board_.now() + vboard::frame_time(s.options);
        const vboard::ReadOptions options = s.options;
        board_.host().read(board_.now(), options,
                           [this, options](const vboard::ReadResult &r) { observer_.host_read(r, options); });
        frame_end_ = end;
    }

    void apply(const NoiseStep &s) {
        const uint64_t seed = seed_for(s.seed);
        board_.set_noise(s.amplitude, seed);
        observer_.note("input", fmt::format("sensor noise ±{} (seed {})", s.amplitude, seed),
                       {{"noise", int64_t{s.amplitude}}, {"seed", std::to_string(seed)}});
    }

    void apply(const LogStep &s) { observer_.note("log", s.text, {{"text", s.text}}); }

    // A step without a fault clears the flash faults. A negative count means the fault does not
    // wear off, and is worded as "from then on".
    void apply(const FlashFaultStep &s) {
        if (!s.fault) {
            board_.clear_flash_faults();
            observer_.note("fault", "fault: flash faults cleared", {{"flash", kNoFlashFault}});
            return;
        }
        const vboard::FlashFault &fault = *s.fault;
        const char *name = flash_fault_name(fault.kind);
        board_.inject_flash_fault(fault);
        observer_.note("fault",
                       fmt::format("fault: flash {} after {} good, {}", name, fault.after,
                                   fault.count < 0 ? "from then on" : fmt::format("{} time(s)", fault.count)),
                       {{"flash", name}, {"after", int64_t{fault.after}}, {"count", int64_t{fault.count}}});
    }

    // An empty level frees the pin; otherwise the pin is held at that level until another step
    // changes it.
    void apply(const PinFaultStep &s) {
        board_.set_stuck(s.pin, s.level);
        observer_.input_changed();
        const char *level = !s.level ? "none" : (*s.level ? "high" : "low");
        observer_.note(
            "fault", s.level ? fmt::format("fault: {} stuck {}", s.pin_name, level) : "fault: " + s.pin_name + " free",
            {{"pin", s.pin_name}, {"stuck", level}});
    }

    // Only arms the cut: the step itself takes no time, and the power fails during a later one.
    void apply(const PowerCutStep &s) {
        board_.cut_power_at_flash_command(s.command, s.finished);
        observer_.note("fault",
                       fmt::format("fault: power cut as flash command {} from now {}", s.command,
                                   s.finished ? "completes" : "starts"),
                       {{"power_cut_at_flash_command", int64_t{s.command}}, {"when", s.finished ? "end" : "start"}});
    }

    // The passes share the same Step objects, so an expectation inside reports the same line each
    // time. Testing stopped() between passes lets a limit end even a very long repeat; zero times
    // runs nothing.
    void apply(const RepeatStep &s) {
        for (int i = 0; i < s.times && !stopped(); ++i) {
            run_steps(s.steps);
        }
    }

    // When there is no byte to compare, the text says why. Such a sentence never equals a form
    // like 0x3F, so the check fails and the timeline shows the reason as the actual value.
    static std::string read_text(const std::optional<ObservedRead> &read) {
        if (!read) return "no host read since power-up";
        if (!read->powered) return "the last read was made with the board off";
        if (!read->byte) return fmt::format("the last read was {} bit(s), not a byte", read->bits.size());
        return hex(*read->byte);
    }

    // Byte, channel LEDs, state, flash and halt are compared at once, while the two LED modes are
    // queued. A frame in flight was finished before this step, so the last read is a completed
    // one.
    void apply(const ExpectStep &s) {
        if (s.byte) check("byte", hex(*s.byte), read_text(observer_.last_read()));
        if (s.leds) check("leds", leds_text(*s.leds), leds_text(board_.channel_leds()));
        // An LED's mode at this instant is known once later changes can no
        // longer make it part of a blink: judged then, as the timeline stamps it.
        if (s.key_led) led_checks_.push_back(led_check("key_led", *s.key_led));
        if (s.err_led) led_checks_.push_back(led_check("err_led", *s.err_led));
        if (s.state) {
            const auto now_in = observer_.state();
            check("state", *s.state == kStateNoPower ? kNoPowerName : state_name(*s.state),
                  now_in ? state_name(*now_in) : kNoPowerName);
        }
        // A separate flag is needed because an empty s.flash already means "expected erased". A
        // partial record is compared by its values and so differs from "erased".
        if (s.check_flash) {
            const StoredRecord stored = read_record(board_.flash());
            check(
                "flash", record_values_text(s.flash),
                record_values_text(stored.state == RecordState::kErased ? std::nullopt : std::optional(stored.values)));
        }
        if (s.halted) check("halted", *s.halted ? "true" : "false", board_.halted() ? "true" : "false");
    }

    static std::string hex(uint8_t byte) { return fmt::format("0x{:02X}", byte); }
    static std::string leds_text(uint8_t leds) { return fmt::format("0x{:02X} LED_0..7 {}", leds, led_bar(leds)); }

    // Compares characters, not pointers. A name other than key_led selects the err_led judge.
    const LedJudge &judge(const char *what) const {
        return what == std::string_view("key_led") ? observer_.key_led() : observer_.err_led();
    }
    // An LED expectation waiting for its verdict. It keeps its own instant, step and change count,
    // since current_ and the judge have moved on by the time it is judged.
    struct LedCheck {
        Cycles at;
        uint64_t events;  // the judge's changes so far
        const Step *step;
        const char *what;
        LedMode expected;
    };
    LedCheck led_check(const char *what, LedMode expected) const {
        return {board_.now(), judge(what).events(), current_, what, expected};
    }

    // The LED expectations whose instant is decided by `now` (kNever: the
    // run is over and everything is).
    void judge_led_checks(Cycles now) {
        // The oldest check is in front, so the loop can stop at the first one not yet decided.
        while (!led_checks_.empty() && (now == kNever || now - led_checks_.front().at >= LedJudge::kDecided)) {
            // A copy, because the entry is removed before it is used.
            const LedCheck c = led_checks_.front();
            led_checks_.pop_front();
            const LedMode actual = judge(c.what).mode_at(c.at, c.events);
            check(c.what, led_mode_name(c.expected), led_mode_name(actual), c.at, c.step);
        }
    }

    void check(const char *what, const std::string &expected, const std::string &actual) {
        check(what, expected, actual, board_.now(), current_);
    }

    // Compares texts, so both sides must come from the same formatting function. The event is
    // stamped with the instant the expectation was made, and the log sorts it in there even when
    // the verdict falls later.
    void check(const char *what, const std::string &expected, const std::string &actual, Cycles at,
               const Step *step_run) {
        expected == actual ? ++result_.passed : ++result_.failed;
        log_.add(expectation_event(at, scenario_.file, step_run->pos.line, step_run->name, what, expected, actual));
    }

    // The total counts the checks actually made; expectations after a stop are not in it.
    void summary() {
        const int total = result_.passed + result_.failed;
        const std::string name = scenario_.name.empty() ? scenario_.file : scenario_.name;
        std::string text;
        if (result_.status == 0) {
            text = fmt::format("PASS {}: {} expectation(s) held, {} simulated", name, total,
                               format_time(result_.simulated));
        } else if (result_.status == 2) {
            text = fmt::format("STOPPED {}: {}", name, result_.limit);
        } else {
            text = fmt::format("FAIL {}: {} of {} expectation(s) failed{}, {} simulated", name, result_.failed, total,
                               result_.halted ? ", firmware halted" : "", format_time(result_.simulated));
        }
        Event e{board_.now(),
                "summary",
                text,
                {{"status", int64_t{result_.status}},
                 {"passed", int64_t{result_.passed}},
                 {"failed", int64_t{result_.failed}},
                 {"halted", result_.halted}}};
        e.summary = true;
        timeline_.emit(e);
    }

    const Scenario &scenario_;
    Timeline &timeline_;
    RunOptions options_;
    EventLog log_;
    Board board_;
    std::optional<VcdWriter> vcd_;
    BoardObserver observer_;
    RunResult result_;
    const Step *current_ = nullptr;
    std::deque<LedCheck> led_checks_;  // in the order of their instants
    // Starting at 0 means no frame: simulated time is never below it.
    Cycles frame_end_ = 0;             // end of the host frame in flight
};

}  // namespace

// The optional lets construction alone sit inside the try while the run happens outside it, so an
// error during the run is not mistaken for a bad image. Without an image the construction error
// passes on unchanged.
RunResult run_scenario(const Scenario &scenario, Timeline &timeline, const RunOptions &options) {
    std::optional<Run> run;
    try {
        run.emplace(scenario, timeline, options);
    } catch (const std::runtime_error &e) {
        if (options.image.empty()) throw;
        throw ImageError(e.what());
    }
    return run->run();
}

}  // namespace boardsim
