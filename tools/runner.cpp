#include "runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>

#include "board.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"
#include "vcd_writer.h"

namespace boardsim {

namespace {

using vboard::Board;
using vboard::ms;
namespace pins = vboard::pins;

// The board is looked at after every slice of simulated time. Pin changes are
// timed exactly by the pin listener; the slice only bounds how long a passing
// LED pattern may be merged into the next one. Each slice costs two context
// switches into the firmware's thread, so shorter slices slow long runs.
constexpr Cycles kSlice = ms(10);
// "Blinking" means at least two level changes in the last second. The 500 ms
// blink toggles a few microseconds after its Tick, so two of its intervals
// can exceed a second by that much: the window allows 5 ms.
constexpr Cycles kBlinkWindow = ms(1005);
// Two changes closer than this are a glitch nobody sees (pins settling at
// power-up, a fixture taking over a pin), not a blink.
constexpr Cycles kGlitch = ms(5);
constexpr uint64_t kDefaultSeed = 1;
// KEY_WHITE_DONE: the firmware reached it only after the record read back.
constexpr int kWhiteDone = 5;
constexpr uint32_t kLedMask = [] {
    uint32_t mask = 0;
    for (int pin : pins::LED) mask |= 1u << pin;
    return mask;
}();

std::vector<int64_t> to_list(const Channels &values) { return {values.begin(), values.end()}; }

std::string channel_text(const Channels &values) { return fmt::format("[{}]", fmt::join(values, ", ")); }

// White and black as the record in the flash sector holds them, or nullopt
// while the record's 32 bytes are erased.
std::optional<FlashRecord> stored_record(const vboard::FlashSector &sector) {
    if (std::all_of(sector.bytes.begin(), sector.bytes.begin() + 32, [](uint8_t b) { return b == 0xFF; })) {
        return std::nullopt;
    }
    FlashRecord record;
    for (size_t k = 0; k < 8; ++k) {
        record.white[k] = static_cast<uint16_t>(sector.bytes[2 * k] | sector.bytes[2 * k + 1] << 8);
        record.black[k] = static_cast<uint16_t>(sector.bytes[16 + 2 * k] | sector.bytes[16 + 2 * k + 1] << 8);
    }
    return record;
}

void store_record(vboard::FlashSector &sector, const FlashRecord &record) {
    for (size_t k = 0; k < 8; ++k) {
        sector.bytes[2 * k] = static_cast<uint8_t>(record.white[k]);
        sector.bytes[2 * k + 1] = static_cast<uint8_t>(record.white[k] >> 8);
        sector.bytes[16 + 2 * k] = static_cast<uint8_t>(record.black[k]);
        sector.bytes[16 + 2 * k + 1] = static_cast<uint8_t>(record.black[k] >> 8);
    }
}

std::string record_text(const std::optional<FlashRecord> &record) {
    return record ? fmt::format("white {} black {}", channel_text(record->white), channel_text(record->black))
                  : "erased";
}

// Level changes of one indicator LED, judged as on, off or blinking.
class LedWatch {
public:
    void edge(Cycles t) {
        if (!edges_.empty() && t - edges_.back() < kGlitch) {
            edges_.pop_back();
            return;
        }
        edges_.push_back(t);
        if (edges_.size() > 4) edges_.pop_front();
    }

    LedMode mode(Cycles now, bool level) const {
        const auto recent =
            std::count_if(edges_.begin(), edges_.end(), [&](Cycles e) { return now - e <= kBlinkWindow; });
        return recent >= 2 ? LedMode::kBlinking : (level ? LedMode::kOn : LedMode::kOff);
    }
    // Full period (on and off) of the blink, from the last two changes.
    uint32_t period_ms() const { return edges_.size() < 2 ? 0 : 2 * half_period_ms(edges_.size() - 1); }
    // The last two half periods agree: the blink runs at one rate, not
    // between the old and the new one.
    bool period_settled() const {
        if (edges_.size() < 3) return true;
        const uint32_t a = half_period_ms(edges_.size() - 1);
        const uint32_t b = half_period_ms(edges_.size() - 2);
        return a * 10 <= b * 11 && b * 10 <= a * 11;
    }
    Cycles last_edge() const { return edges_.empty() ? 0 : edges_.back(); }

    LedMode shown = LedMode::kOff;
    uint32_t shown_period = 0;

private:
    uint32_t half_period_ms(size_t i) const {
        return static_cast<uint32_t>((edges_[i] - edges_[i - 1] + vboard::kCyclesPerMs / 2) / vboard::kCyclesPerMs);
    }
    std::deque<Cycles> edges_;
};

class Run {
public:
    Run(const Scenario &scenario, Timeline &timeline, const RunOptions &options)
        : scenario_(scenario), timeline_(timeline), options_(options), board_(board_options(options)) {
        if (!board_.emulated()) host_state_ = &board_.fw<int>("state");
        board_.record_pins(false);  // long runs would keep every edge; the watches keep what they need
        board_.on_pin_change(
            [this](Cycles t, uint32_t old_levels, uint32_t new_levels) { pins_changed(t, old_levels, new_levels); });
        board_.mcu().flash().set_command_listener([this](vboard::FlashCommand command, uint32_t address, bool finished,
                                                         Cycles t) { flash_command(command, address, finished, t); });
    }

    RunResult run() {
        set_up(scenario_.board);
        if (options_.on_board) options_.on_board(board_);
        power_on();
        flush();
        run_steps(scenario_.steps);
        finish_frame();
        flush();
        if (vcd_) vcd_->finish(board_.now());
        result_.simulated = board_.now();
        result_.status = (result_.failed > 0 || result_.halted) ? 1 : 0;
        summary();
        return result_;
    }

private:
    static vboard::BoardOptions board_options(const RunOptions &options) {
        vboard::BoardOptions board;
        board.image_path = options.image;
        return board;
    }
    // The firmware's calibration state, read on either front end. It is read
    // at every pin change, so the host build's is read in place rather than
    // looked up by name each time; its address survives power cycles.
    int state() { return host_state_ != nullptr ? *host_state_ : board_.fw_value<int>("state"); }

    // --- Setting up and powering.
    void set_up(const BoardSetup &setup) {
        board_.set_sensor(setup.sensor);
        board_.set_noise(setup.noise, seed(setup.seed));
        if (setup.flash) store_record(board_.flash(), *setup.flash);
        board_.set_fixture(setup.fixture);
        board_.set_err_in(setup.err_in);
        if (options_.vcd != nullptr) {
            vcd_.emplace(*options_.vcd);
            vcd_->begin(board_.mcu().gpio().levels(), "boardsim " + scenario_.name);
        }
        std::string text = fmt::format("board: sensor {}", channel_text(setup.sensor));
        if (setup.noise != 0) text += fmt::format(", noise ±{}", setup.noise);
        if (setup.fixture) text += ", quality-check fixture fitted";
        if (setup.err_in) text += ", ERR_IN high";
        note("board", text,
             {{"sensor", to_list(setup.sensor)},
              {"noise", int64_t{setup.noise}},
              {"fixture", setup.fixture},
              {"err_in", setup.err_in}});
    }

    uint64_t seed(std::optional<uint64_t> from_scenario) const {
        return options_.seed.value_or(from_scenario.value_or(kDefaultSeed));
    }

    void power_on() {
        if (board_.powered()) return;
        const auto record = stored_record(board_.flash());
        board_.power_on();
        last_state_ = 0;
        quality_ = Quality::kWaitingForStart;
        std::vector<Field> fields = {{"on", true}, {"flash", record ? "calibrated" : "erased"}};
        if (record) {
            fields.push_back({"white", to_list(record->white)});
            fields.push_back({"black", to_list(record->black)});
        }
        note("power", "power on, calibration record " + record_text(record), std::move(fields));
    }

    void power_off(const std::string &why) {
        if (!board_.powered()) return;
        board_.power_off();
        quality_ = Quality::kDone;
        note("power", "power off" + why, {{"on", false}});
    }

    // --- Observing the board.
    void pins_changed(Cycles t, uint32_t old_levels, uint32_t new_levels) {
        if (vcd_) vcd_->change(t, old_levels, new_levels);
        const uint32_t changed = old_levels ^ new_levels;
        if (changed & (1u << pins::LED_KEY)) key_led_.edge(t);
        if (changed & (1u << pins::LED_ERR)) err_led_.edge(t);
        if (changed & kLedMask) leds_changed_at_ = t;
        check_state(t);
    }

    void check_state(Cycles t) {
        if (!board_.powered() || board_.halted()) return;
        const int value = state();
        if (value == last_state_) return;
        pending_.push_back(Event{t,
                                 "state",
                                 fmt::format("state {} -> {}", state_name(last_state_), state_name(value)),
                                 {{"from", state_name(last_state_)}, {"to", state_name(value)}, {"value", value}}});
        if (value == kWhiteDone) {
            pending_.push_back(
                Event{t, "calibration", "calibration saved: " + record_text(stored_record(board_.flash())), {}});
        }
        last_state_ = value;
    }

    void flash_command(vboard::FlashCommand command, uint32_t address, bool finished, Cycles t) {
        if (power_cut_ && power_cut_->finished == finished && --power_cut_->remaining == 0) {
            const bool at_end = power_cut_->finished;
            power_cut_.reset();
            // Cut at the next scheduler step, outside the controller's own call.
            board_.schedule(t, [this, at_end](Cycles) {
                power_off(at_end ? " (cut as a flash command completed)" : " (cut as a flash command started)");
            });
        }
        if (!finished) return;
        const bool erase = command == vboard::FlashCommand::kErase;
        const uint32_t status = board_.mcu().flash().read(mspm0::FLASHCTL_BASE + mspm0::flashctl::STATCMD, t);
        const bool passed = (status & mspm0::flashctl::STATCMD_CMDPASS) != 0u;
        std::string text = fmt::format("flash {} 0x{:04X} {}", erase ? "erase sector" : "program", address,
                                       passed ? "passed" : "FAILED");
        std::vector<Field> fields = {
            {"command", erase ? "erase" : "program"}, {"address", int64_t{address}}, {"passed", passed}};
        if (!erase) {
            const size_t offset = (address - vboard::FlashSector::kAddress) & ~7u;
            std::vector<int64_t> bytes(board_.flash().bytes.begin() + static_cast<long>(offset),
                                       board_.flash().bytes.begin() + static_cast<long>(offset + 8));
            text += fmt::format(", word now {:02X}", fmt::join(bytes, " "));
            fields.push_back({"bytes", bytes});
        }
        pending_.push_back(Event{t, "flash", text, std::move(fields)});
    }

    // Looks at everything that is judged over time; called after every slice.
    void after_slice() {
        const Cycles now = board_.now();
        if (board_.halted() && !result_.halted) {
            result_.halted = true;
            Event e{now, "halt", "FAIL firmware halted: " + board_.halt_reason(), {{"reason", board_.halt_reason()}}};
            e.failure = true;
            pending_.push_back(std::move(e));
        }
        check_state(now);
        const uint8_t leds = board_.channel_leds();
        if (leds != shown_leds_) {
            shown_leds_ = leds;
            pending_.push_back(Event{leds_changed_at_,
                                     "leds",
                                     fmt::format("LEDs {} 0x{:02X}", led_bar(leds), leds),
                                     {{"leds", int64_t{leds}}, {"bar", led_bar(leds)}}});
        }
        watch_led(key_led_, "key_led", "key LED", board_.key_led(), now);
        watch_led(err_led_, "err_led", "error LED", board_.err_led(), now);
        watch_quality_check(now);
        flush();
    }

    void watch_led(LedWatch &watch, const char *kind, const char *label, bool level, Cycles now) {
        const LedMode mode = watch.mode(now, level);
        const uint32_t period = mode == LedMode::kBlinking ? watch.period_ms() : 0;
        const bool new_rate = mode == LedMode::kBlinking && watch.period_settled() &&
                              (period * 10 > watch.shown_period * 11 || period * 11 < watch.shown_period * 10);
        if (mode == watch.shown && !new_rate) return;
        const bool was_blinking = watch.shown == LedMode::kBlinking;
        watch.shown = mode;
        watch.shown_period = period;
        std::vector<Field> fields = {{"mode", led_mode_name(mode)}};
        std::string text = fmt::format("{} {}", label, led_mode_name(mode));
        if (mode == LedMode::kBlinking) {
            fields.push_back({"period_ms", int64_t{period}});
            text += fmt::format(", period {} ms", period);
        } else if (was_blinking) {
            // Blinking is judged over the last second: say when it really stopped.
            fields.push_back({"since", static_cast<double>(vboard::to_ns(watch.last_edge())) / 1e9});
            text += fmt::format(" (steady since {})", format_time(watch.last_edge()));
        }
        // A change caused by an edge in this slice happened at that edge.
        const bool by_edge = watch.last_edge() + kSlice >= now && !(was_blinking && mode != LedMode::kBlinking);
        pending_.push_back(Event{by_edge ? watch.last_edge() : now, kind, text, std::move(fields)});
    }

    // The check makes LED_ERR an input while it runs: its output enable
    // shows the check's start and end.
    void watch_quality_check(Cycles now) {
        const bool err_led_driven = (board_.mcu().gpio().output_enable() >> pins::LED_ERR) & 1u;
        if (quality_ == Quality::kWaitingForStart && !err_led_driven && now > ms(1)) {
            quality_ = Quality::kRunning;
            quality_started_ = now;
            quality_lit_ = false;
        } else if (quality_ == Quality::kRunning) {
            quality_lit_ = quality_lit_ || board_.channel_leds() != 0;
            if (err_led_driven) {
                quality_ = Quality::kDone;
                const double took = vboard::to_ms(now - quality_started_);
                note("quality_check",
                     quality_lit_ ? fmt::format("quality check: fixture detected, LED test pattern ran {:.0f} ms", took)
                                  : "quality check: no fixture, LED test skipped",
                     {{"fixture", quality_lit_}, {"duration_ms", took}});
            }
        }
    }

    // --- Steps.
    void run_steps(const std::vector<Step> &steps) {
        for (const Step &step : steps) {
            if (result_.halted) return;
            current_ = &step;
            if (!std::holds_alternative<WaitStep>(step.action) && !std::holds_alternative<ReadStep>(step.action)) {
                finish_frame();
            }
            std::visit([this](const auto &action) { apply(action); }, step.action);
            flush();
        }
    }

    void run_to(Cycles end) {
        while (!result_.halted && board_.now() < end) {
            // A remainder shorter than half a slice joins the slice before it.
            const Cycles left = end - board_.now();
            board_.run_until(left < kSlice + kSlice / 2 ? end : board_.now() + kSlice);
            after_slice();
        }
    }

    // A host frame runs on into a following wait, which starts when the frame
    // ends: a host polling with read and wait then costs one run per period,
    // not two.
    void finish_frame() { run_to(frame_end_); }

    void apply(const WaitStep &s) { run_to(std::max(board_.now(), frame_end_) + s.duration); }

    void apply(const SensorStep &s) {
        std::vector<int64_t> codes;
        for (size_t k = 0; k < 8; ++k) {
            if (s.codes[k]) board_.set_sensor(static_cast<int>(k), *s.codes[k]);
            codes.push_back(board_.sensor().code(static_cast<int>(k)));
        }
        note("input", fmt::format("sensor [{}]", fmt::join(codes, ", ")), {{"sensor", codes}});
    }

    void apply(const KeyStep &s) {
        s.down ? board_.key_down() : board_.key_up();
        note("input", s.down ? "key down" : "key up", {{"key", s.down ? "down" : "up"}});
    }

    void apply(const TapStep &s) {
        apply(KeyStep{true});
        run_to(board_.now() + s.duration);
        apply(KeyStep{false});
    }

    void apply(const ErrInStep &s) {
        board_.set_err_in(s.high);
        note("input", s.high ? "ERR_IN high" : "ERR_IN low", {{"err_in", s.high ? "high" : "low"}});
    }

    void apply(const FixtureStep &s) {
        board_.set_fixture(s.present);
        note("input", s.present ? "fixture fitted" : "fixture removed", {{"fixture", s.present}});
    }

    void apply(const PowerStep &s) {
        if (s.action != PowerStep::Action::kOn) power_off("");
        if (s.action == PowerStep::Action::kCycle) run_to(board_.now() + ms(10));
        if (s.action != PowerStep::Action::kOff) power_on();
    }

    void apply(const ReadStep &s) {
        finish_frame();
        const Cycles period = vboard::kCpuHz / s.options.clock_hz;
        const Cycles end = board_.now() + s.options.pause + period * static_cast<Cycles>(s.options.edges) + 1;
        board_.host().read(board_.now(), s.options, [this](const vboard::ReadResult &r) {
            const uint8_t byte = r.byte();
            last_read_ = byte;
            pending_.push_back(Event{r.finished,
                                     "read",
                                     "host read " + hex_and_binary(byte),
                                     {{"byte", int64_t{byte}},
                                      {"hex", fmt::format("0x{:02X}", byte)},
                                      {"bits", fmt::format("{:08b}", byte)},
                                      {"started", static_cast<double>(vboard::to_ns(r.started)) / 1e9}}});
        });
        frame_end_ = end;
    }

    void apply(const NoiseStep &s) {
        board_.set_noise(s.amplitude, seed(s.seed));
        note("input", fmt::format("sensor noise ±{}", s.amplitude), {{"noise", int64_t{s.amplitude}}});
    }

    void apply(const LogStep &s) { note("log", s.text, {{"text", s.text}}); }

    void apply(const FlashFaultStep &s) {
        static constexpr std::array<const char *, 4> kNames = {"none", "fail-erase", "fail-program",
                                                               "unprogrammed-bits"};
        const char *name = kNames[static_cast<size_t>(s.kind)];
        if (s.kind == FlashFaultStep::Kind::kNone) {
            board_.clear_flash_faults();
            note("fault", "fault: flash faults cleared", {{"flash", name}});
            return;
        }
        vboard::FlashFault fault;
        fault.kind = s.kind == FlashFaultStep::Kind::kFailErase     ? vboard::FlashFault::Kind::kFailErase
                     : s.kind == FlashFaultStep::Kind::kFailProgram ? vboard::FlashFault::Kind::kFailProgram
                                                                    : vboard::FlashFault::Kind::kUnprogrammedBits;
        fault.after = s.after;
        fault.count = s.count;
        fault.bits = s.bits;
        board_.inject_flash_fault(fault);
        note("fault",
             fmt::format("fault: flash {} after {} good, {}", name, s.after,
                         s.count < 0 ? "from then on" : fmt::format("{} time(s)", s.count)),
             {{"flash", name}, {"after", int64_t{s.after}}, {"count", int64_t{s.count}}});
    }

    void apply(const PinFaultStep &s) {
        board_.set_stuck(s.pin, s.level);
        const char *level = !s.level ? "none" : (*s.level ? "high" : "low");
        note("fault", s.level ? fmt::format("fault: {} stuck {}", s.pin_name, level) : "fault: " + s.pin_name + " free",
             {{"pin", s.pin_name}, {"stuck", level}});
    }

    void apply(const PowerCutStep &s) {
        power_cut_ = PowerCut{s.command, s.finished};
        note("fault",
             fmt::format("fault: power cut as flash command {} from now {}", s.command,
                         s.finished ? "completes" : "starts"),
             {{"power_cut_at_flash_command", int64_t{s.command}}, {"when", s.finished ? "end" : "start"}});
    }

    void apply(const RepeatStep &s) {
        for (int i = 0; i < s.times && !result_.halted; ++i) {
            run_steps(s.steps);
        }
    }

    void apply(const ExpectStep &s) {
        if (s.byte) {
            check("byte", hex(*s.byte), last_read_ ? hex(*last_read_) : "no host read yet");
        }
        if (s.leds) check("leds", leds_text(*s.leds), leds_text(board_.channel_leds()));
        const Cycles now = board_.now();
        if (s.key_led) check("key_led", led_mode_name(*s.key_led), led_mode_name(key_led_.mode(now, board_.key_led())));
        if (s.err_led) check("err_led", led_mode_name(*s.err_led), led_mode_name(err_led_.mode(now, board_.err_led())));
        if (s.state) {
            check("state", state_name(*s.state), board_.powered() ? state_name(state()) : std::string("no power"));
        }
        if (s.check_flash) check("flash", record_text(s.flash), record_text(stored_record(board_.flash())));
        if (s.halted) check("halted", *s.halted ? "true" : "false", board_.halted() ? "true" : "false");
    }

    static std::string hex(uint8_t byte) { return fmt::format("0x{:02X}", byte); }
    static std::string leds_text(uint8_t leds) { return fmt::format("0x{:02X} {}", leds, led_bar(leds)); }

    void check(const char *what, const std::string &expected, const std::string &actual) {
        const bool ok = expected == actual;
        ok ? ++result_.passed : ++result_.failed;
        const std::string where = fmt::format("{}:{}", scenario_.file, current_->pos.line);
        const std::string step = current_->name.empty() ? where : fmt::format("{} ({})", where, current_->name);
        Event e{board_.now(),
                "expect",
                ok ? fmt::format("expect {} {}: ok", what, expected)
                   : fmt::format("FAIL expect {} at {}: expected {}, actual {}", what, step, expected, actual),
                {{"ok", ok},
                 {"what", what},
                 {"expected", expected},
                 {"actual", actual},
                 {"line", int64_t{current_->pos.line}}}};
        if (!current_->name.empty()) e.fields.push_back({"step", current_->name});
        e.failure = !ok;
        pending_.push_back(std::move(e));
    }

    // --- Output.
    void note(const char *kind, const std::string &text, std::vector<Field> fields) {
        pending_.push_back(Event{board_.now(), kind, text, std::move(fields)});
    }

    // Events of one slice arrive from listeners and checks in any order.
    void flush() {
        std::stable_sort(pending_.begin(), pending_.end(), [](const Event &a, const Event &b) { return a.t < b.t; });
        for (const Event &e : pending_) timeline_.emit(e);
        pending_.clear();
    }

    void summary() {
        const int total = result_.passed + result_.failed;
        const std::string name = scenario_.name.empty() ? scenario_.file : scenario_.name;
        std::string text;
        if (result_.status == 0) {
            text = fmt::format("PASS {}: {} expectation(s) held, {} simulated", name, total,
                               format_time(result_.simulated));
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

    enum class Quality { kWaitingForStart, kRunning, kDone };
    struct PowerCut {
        int remaining;
        bool finished;
    };

    const Scenario &scenario_;
    Timeline &timeline_;
    RunOptions options_;
    Board board_;
    std::optional<VcdWriter> vcd_;
    std::vector<Event> pending_;
    RunResult result_;
    const Step *current_ = nullptr;
    Cycles frame_end_ = 0;  // end of the host frame in flight
    const int *host_state_ = nullptr;
    int last_state_ = 0;
    uint8_t shown_leds_ = 0;
    Cycles leds_changed_at_ = 0;
    LedWatch key_led_;
    LedWatch err_led_;
    Quality quality_ = Quality::kDone;
    Cycles quality_started_ = 0;
    bool quality_lit_ = false;
    std::optional<uint8_t> last_read_;
    std::optional<PowerCut> power_cut_;
};

}  // namespace

RunResult run_scenario(const Scenario &scenario, Timeline &timeline, const RunOptions &options) {
    Run run(scenario, timeline, options);
    return run.run();
}

}  // namespace boardsim
