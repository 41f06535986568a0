#include "board_observer.h"

#include <fmt/format.h>

#include <cstdlib>

#include "board/board.h"
#include "device.h"
#include "firmware_view/firmware_objects.h"
#include "record.h"
#include "signals.h"

namespace boardsim {

namespace {

namespace pins = vboard::pins;

constexpr uint32_t kLedMask = [] {
    uint32_t mask = 0;
    for (int pin : pins::LED) mask |= 1u << pin;
    return mask;
}();
constexpr uint32_t kKeyBit = 1u << pins::KEY;
constexpr uint32_t kClockBit = 1u << pins::CLK_IN;
constexpr uint32_t kDataBit = 1u << pins::DATA_OUT;
// The pins whose changes are judged one by one: the host's clock and the LEDs.
constexpr uint32_t kJudgedPins = kClockBit | kLedMask | (1u << pins::LED_KEY) | (1u << pins::LED_ERR);
// What the key and the host drive: the trace shows them with the board off too.
constexpr uint32_t kDrivenFromOutside = kKeyBit | kClockBit | (1u << pins::ERR_IN);
// The quality check starts 100 ms after power-up and lasts 100 ms, or 2.1 s
// with the fixture; a check not seen by then is not reported.
constexpr Cycles kQualityCheckWithin = vboard::seconds(3);

std::vector<int64_t> to_list(const Channels &values) { return {values.begin(), values.end()}; }

// Rounds to the nearest millisecond by adding half of one before the division: 499.6 ms gives 500,
// where plain integer division would give 499.
uint32_t rounded_ms(Cycles d) { return static_cast<uint32_t>((d + vboard::kCyclesPerMs / 2) / vboard::kCyclesPerMs); }

// True when the longer time exceeds the shorter by at most 10 percent. Multiplying keeps it in
// integers: 100 and 110 agree (1100 <= 1100), 100 and 111 do not (1110 > 1100).
bool agree(Cycles a, Cycles b) { return a * 10 <= b * 11 && b * 10 <= a * 11; }

double to_us(Cycles d) { return static_cast<double>(vboard::to_ns(d)) / 1e3; }

// The JSON field of each cause of unserved edges, in the order of Unserved.
constexpr std::array<const char *, static_cast<size_t>(Unserved::kCount)> kUnservedFields = {
    "unserved_too_fast", "unserved_starting_up", "unserved_masked", "unserved_flash_save"};

}  // namespace

// --- LedJudge

void LedJudge::forget_stamps_before(Cycles t) {
    // The last stamp before `t` still gives the mode from there on.
    while (stamps_.size() > 1 && stamps_[1].t < t) stamps_.pop_front();
    while (!event_times_.empty() && event_times_.front().first < t) event_times_.pop_front();
}

void LedJudge::count_event(Cycles t) { event_times_.emplace_back(t, ++events_); }

LedMode LedJudge::mode_at(Cycles t, uint64_t events) const {
    LedMode mode = LedMode::kOff;  // no power, or nothing reported since power-up
    Cycles latest = 0;
    for (const Stamp &stamp : stamps_) {
        // Reports come in the order they are decided, not always in stamp
        // order (a blink is stamped back at its first change).
        const bool before = stamp.t < t || (stamp.t == t && stamp.event <= events);
        if (before && stamp.t >= latest) {
            latest = stamp.t;
            mode = stamp.mode;
        }
    }
    return mode;
}

void LedJudge::report(Cycles t, LedMode mode, uint32_t period_ms, EventLog &log) {
    uint64_t event = 0;
    for (const auto &[when, number] : event_times_) {
        if (when == t) event = number;
    }
    stamps_.push_back({t, mode, event});
    if (t > 4 * kDecided) forget_stamps_before(t - 4 * kDecided);
    std::vector<Field> fields = {{"mode", led_mode_name(mode)}};
    std::string text = fmt::format("{} {}", label_, led_mode_name(mode));
    if (mode == LedMode::kBlinking) {
        fields.push_back({"period_ms", int64_t{period_ms}});
        text += fmt::format(", period {} ms", period_ms);
    }
    log.add(Event{t, kind_, text, std::move(fields)});
}

// Reports the held-back changes as plain on and off, each at its own time, because they turned out
// not to be a blink. A change that matches the mode already shown adds no event. With the mode
// off, a pending on and off give two events.
void LedJudge::settle_pending(EventLog &log) {
    for (const auto &[t, level] : pending_) {
        const LedMode steady = level ? LedMode::kOn : LedMode::kOff;
        if (steady != mode_) {
            report(t, steady, 0, log);
            mode_ = steady;
        }
    }
    pending_.clear();
}

// Judges by elapsed time alone, so it must also run when no pin changes. Calling it again with
// nothing new logs nothing.
void LedJudge::settle(Cycles now, EventLog &log) {
    if (mode_ == LedMode::kBlinking && now - changes_.back() > kBlinkGap) {
        // level_ is still the level set by the last change, and that change is where the steady
        // stretch began, hence the event time in the past.
        mode_ = level_ ? LedMode::kOn : LedMode::kOff;
        report(changes_.back(), mode_, 0, log);  // steady from its last change
    }
    // Until kBlinkGap has passed since the newest pending change, another one may still make it a
    // blink, so nothing is reported yet.
    if (mode_ != LedMode::kBlinking && !pending_.empty() && now - pending_.back().first > kBlinkGap) {
        settle_pending(log);
    }
}

void LedJudge::change(Cycles t, bool level, EventLog &log) {
    count_event(t);
    if (!changes_.empty() && t - changes_.back() < kGlitch) {
        if (!pending_.empty() && pending_.back().first == changes_.back()) {
            pending_.pop_back();
        }
        changes_.pop_back();
        level_ = level;
        return;
    }
    settle(t, log);
    changes_.push_back(t);
    if (changes_.size() > 4) changes_.pop_front();
    level_ = level;
    if (mode_ == LedMode::kBlinking) {
        // A new rate counts once two half periods agree on it; it began at
        // the first change of the two.
        const size_t n = changes_.size();
        if (n >= 3) {
            const Cycles last = changes_[n - 1] - changes_[n - 2];
            const Cycles before = changes_[n - 2] - changes_[n - 3];
            if (agree(last, before) && !agree(last, shown_half_)) {
                shown_half_ = last;
                report(changes_[n - 3], LedMode::kBlinking, 2 * rounded_ms(last), log);
            }
        }
        return;
    }
    pending_.emplace_back(t, level);
    if (pending_.size() >= 3) {
        shown_half_ = t - pending_[pending_.size() - 2].first;
        mode_ = LedMode::kBlinking;
        report(pending_.front().first, LedMode::kBlinking, 2 * rounded_ms(shown_half_), log);
        pending_.clear();
    }
}

void LedJudge::power_off(Cycles t, EventLog &log) {
    count_event(t);
    if (mode_ != LedMode::kBlinking) {
        settle_pending(log);
    }
    if (mode_ != LedMode::kOff) {
        report(t, LedMode::kOff, 0, log);
    }
    mode_ = LedMode::kOff;
    level_ = false;
    changes_.clear();
    pending_.clear();
    shown_half_ = 0;
}

// --- BoardObserver

BoardObserver::BoardObserver(vboard::Board &board, EventLog &log, VcdWriter *vcd)
    : board_(board), cpu_(board.cpu()), log_(log), vcd_(vcd) {
    state_ = &vboard::firmware::state(board_).value;
    board_.on_pin_change(
        [this](Cycles t, uint32_t old_levels, uint32_t new_levels) { pins_changed(t, old_levels, new_levels); });
    board_.mcu().gpio().add_output_observer(kDataBit,
                                            [this](Cycles t, uint32_t written) { output_written(t, written); });
    board_.mcu().flash().add_observer([this](const vboard::FlashEvent &event) { flash_event(event); });
    board_.on_power_change([this](const vboard::PowerChange &change) { power_changed(change); });
}

uint64_t BoardObserver::trace_word() const {
    // With the power off the MCU drives nothing and its pins read 0, though a
    // fitted fixture would still hold PA11 up.
    uint64_t word = board_.mcu().gpio().levels() & (powered_ ? ~uint32_t{0} : kDrivenFromOutside);
    // KEY as the key drives it: 0 while pressed (or stuck low). The pin's own
    // level also falls under the quality check's pull-down and with the
    // power, which would read as presses nobody made.
    const vboard::Drive stuck = board_.mcu().gpio().stuck(pins::KEY);
    const bool key_high = stuck != vboard::Drive::kNone ? stuck == vboard::Drive::kHigh : !board_.key_is_down();
    word = key_high ? (word | kKeyBit) : (word & ~uint64_t{kKeyBit});
    if (powered_) word |= uint64_t{1} << kPowerBit;
    return word;
}

void BoardObserver::note(const char *kind, const std::string &text, std::vector<Field> fields) {
    log_.add(Event{board_.now(), kind, text, std::move(fields)});
}

// The traced KEY bit comes from the key and not from the pin level, so it can change without any
// pin change that would bring pins_changed here.
void BoardObserver::input_changed() {
    if (vcd_ != nullptr) vcd_->change(board_.now(), trace_word());
}

std::optional<int> BoardObserver::state() {
    if (!board_.powered()) return std::nullopt;
    // Until the start-up code has set it, the state is the one it will set.
    return objects_ready() ? read_state() : last_state_;
}

// Judged at the rising edge: an edge the firmware cannot take yet, or not
// now, is no sign of a clock too fast for it.
Unserved BoardObserver::why_unserved() {
    if (!board_.mcu().nvic().is_enabled(GPIOA_INT_IRQn)) return Unserved::kStartingUp;
    if (board_.cpu().primask()) {
        // The save masks interrupts from its erase to its last program; the
        // commands follow each other within microseconds.
        const bool saving = board_.mcu().flash().busy() ||
                            (last_flash_event_ != vboard::kNever && board_.now() - last_flash_event_ < vboard::ms(1));
        return saving ? Unserved::kFlashSave : Unserved::kMasked;
    }
    return Unserved::kTooFast;
}

std::string BoardObserver::unserved_text(const vboard::ReadOptions &options) const {
    std::vector<std::string> causes;
    const auto count = [this](Unserved cause) { return frame_causes_[static_cast<size_t>(cause)]; };
    if (count(Unserved::kStartingUp) > 0) {
        causes.push_back(
            fmt::format("{} while the board was still starting up (the firmware enables the clock interrupt at the end "
                        "of its start-up)",
                        count(Unserved::kStartingUp)));
    }
    if (count(Unserved::kFlashSave) > 0) {
        causes.push_back(fmt::format("{} while the firmware saved the calibration to flash (interrupts masked)",
                                     count(Unserved::kFlashSave)));
    }
    if (count(Unserved::kMasked) > 0) {
        causes.push_back(fmt::format("{} while the firmware had interrupts masked", count(Unserved::kMasked)));
    }
    if (count(Unserved::kTooFast) > 0) {
        causes.push_back(fmt::format("{} because the {} Hz clock is faster than the board serves",
                                     count(Unserved::kTooFast), options.clock_hz));
    }
    return fmt::format("{}; the bits may be wrong", fmt::join(causes, ", "));
}

void BoardObserver::pins_changed(Cycles t, uint32_t old_levels, uint32_t new_levels) {
    if (((old_levels ^ new_levels) & kJudgedPins) == 0 && vcd_ == nullptr && quality_ == Quality::kIdle) {
        check_state(t);  // the multiplexer's address lines: only the state may have moved since
        return;
    }
    judge_pins(t, old_levels, new_levels);
}

void BoardObserver::judge_pins(Cycles t, uint32_t old_levels, uint32_t new_levels) {
    const uint32_t changed = old_levels ^ new_levels;
    const bool powered = board_.powered();
    // While the supply is being cut the pins fall as the MCU resets; the
    // power change that follows at the same instant writes them.
    const bool cutting = powered_ && !powered;
    if (vcd_ != nullptr && !cutting) vcd_->change(t, trace_word());
    if ((changed & kClockBit) != 0) {
        const bool rising = (new_levels & kClockBit) != 0;
        if (!powered) {
            frame_unpowered_ = true;
        } else if (rising) {
            edge_awaiting_service_ = true;
            edge_cause_ = why_unserved();
        } else {
            if (edge_awaiting_service_) {
                ++frame_unserved_;
                ++frame_causes_[static_cast<size_t>(edge_cause_)];
            }
            edge_awaiting_service_ = false;
        }
    }
    if (!powered) return;  // the power-off itself is judged in power_changed
    if (changed & (1u << pins::LED_KEY)) key_led_.change(t, (new_levels >> pins::LED_KEY) & 1u, log_);
    if (changed & (1u << pins::LED_ERR)) err_led_.change(t, (new_levels >> pins::LED_ERR) & 1u, log_);
    if (changed & kLedMask) leds_changed_at_ = t;
    if (quality_ != Quality::kIdle) watch_quality_check(t, old_levels, new_levels);
    if (!board_.halted()) check_powered_state(t);
}

// Works on the write and not on a level change: when two equal bits follow each other DATA_OUT
// keeps its level, and pins_changed would take the second as unserved.
void BoardObserver::output_written(Cycles, uint32_t written) {
    if ((written & kDataBit) != 0) edge_awaiting_service_ = false;
}

// The check pulls KEY down (an unpressed key reads low for its 100 ms) and,
// with the fixture holding KEY high, runs the LED pattern instead: both show
// on the pins. Called only while a check may still come or run.
void BoardObserver::watch_quality_check(Cycles t, uint32_t old_levels, uint32_t new_levels) {
    // Tested when a pin changes, and in the running phase too: a check whose end comes past the
    // limit is dropped without an event.
    if (t - powered_at_ > kQualityCheckWithin) {
        quality_ = Quality::kIdle;
        return;
    }
    const bool key_rose = (~old_levels & new_levels & kKeyBit) != 0;
    const bool key_fell = (old_levels & ~new_levels & kKeyBit) != 0;
    const uint8_t leds = board_.channel_leds();
    switch (quality_) {
        case Quality::kConfiguring:
        case Quality::kWaiting:
            // Lit LEDs are looked at before KEY, so a pattern that starts together with a KEY edge
            // is taken as the fixture case.
            if (leds != 0) {
                quality_ = Quality::kRunning;
                quality_fixture_ = true;
                quality_started_ = t;
            } else if (key_rose) {
                // A fall of KEY counts only after this rise, and only with the key up, so that a
                // real press is not mistaken for the check's pull-down.
                quality_ = Quality::kWaiting;  // the pull-up is on: the configuration is done
            } else if (key_fell && quality_ == Quality::kWaiting && !board_.key_is_down()) {
                quality_ = Quality::kRunning;
                quality_fixture_ = false;
                quality_started_ = t;
            }
            break;
        case Quality::kRunning: {
            // The end mirrors the start: with the fixture the LEDs go dark, without it KEY rises
            // as the pull-down is released.
            const bool ended = quality_fixture_ ? leds == 0 : key_rose;
            if (!ended) break;
            quality_ = Quality::kIdle;
            const double took = vboard::to_ms(t - quality_started_);
            log_.add(Event{t,
                           "quality_check",
                           quality_fixture_
                               ? fmt::format("quality check: fixture detected, LED test pattern ran {:.0f} ms", took)
                               : "quality check: no fixture, LED test skipped",
                           {{"fixture", quality_fixture_}, {"duration_ms", took}}});
            break;
        }
        case Quality::kIdle:
            break;
    }
}

// Why a capture was refused, by the firmware's two rules: ERR_IN high at the
// capture, or (the second capture) a pair whose channels lack contrast: the
// first capture is in `black`, the second in `Anolog`.
void BoardObserver::add_refusal_reason(Event &event) {
    if (board_.pin(pins::ERR_IN) || last_state_ != KEY_WAIT_WHITE) {
        event.text += ": ERR_IN was high at the capture";
        event.fields.push_back({"reason", "err_in"});
        return;
    }
    const Channels second = vboard::firmware::analog(board_);
    const Channels first = vboard::firmware::black(board_);
    std::vector<int64_t> flat;
    std::vector<int64_t> contrast;
    for (size_t k = 0; k < second.size(); ++k) {
        const int64_t apart = std::abs(int64_t{second[k]} - int64_t{first[k]});
        contrast.push_back(apart);
        if (apart < KEY_MIN_CONTRAST) flat.push_back(static_cast<int64_t>(k));
    }
    event.text += fmt::format(
        ": the two surfaces differ by less than {} codes on channels {} (differences {}); at least {} of {} must reach "
        "it",
        KEY_MIN_CONTRAST, fmt::join(flat, ", "), fmt::format("[{}]", fmt::join(contrast, ", ")), second.size() / 2,
        second.size());
    event.fields.push_back({"reason", "contrast"});
    event.fields.push_back({"channels_without_contrast", flat});
    event.fields.push_back({"contrast", contrast});
}

void BoardObserver::state_changed(Cycles t, int value) {
    Event event{t,
                "state",
                fmt::format("state {} -> {}", state_name(last_state_), state_name(value)),
                {{"from", state_name(last_state_)}, {"to", state_name(value)}, {"value", int64_t{value}}}};
    if (value == KEY_CAPTURE_ERROR) add_refusal_reason(event);
    log_.add(std::move(event));
    if (value == KEY_WHITE_DONE) {
        // The firmware reaches it only once the record read back.
        const StoredRecord record = read_record(board_.flash());
        log_.add(Event{t,
                       "calibration",
                       "calibration saved, record " + record_text(record),
                       {{"flash", record_state_name(record.state)},
                        {"white", to_list(record.values.white)},
                        {"black", to_list(record.values.black)}}});
    }
    last_state_ = value;
}

// Logs a pattern only when it differs from the one last shown, so it can be called on every
// advance.
void BoardObserver::show_channel_leds(Cycles t, uint8_t leds) {
    if (leds == shown_leds_) return;
    shown_leds_ = leds;
    log_.add(Event{t,
                   "leds",
                   fmt::format("LEDs 0x{:02X}, LED_0..7 {}", leds, led_bar(leds)),
                   {{"leds", int64_t{leds}}, {"hex", fmt::format("0x{:02X}", leds)}, {"bar", led_bar(leds)}}});
}

void BoardObserver::power_changed(const vboard::PowerChange &change) {
    powered_ = change.on;
    if (vcd_ != nullptr) vcd_->change(change.time, trace_word());
    last_read_.reset();
    if (change.on) {
        // The pins read 0 while off: an LED pin that reads high at once (the
        // fixture holds PA11 up until the firmware drives it) changed here.
        if (board_.pin(pins::LED_KEY)) key_led_.change(change.time, true, log_);
        if (board_.pin(pins::LED_ERR)) err_led_.change(change.time, true, log_);
        const StoredRecord record = read_record(board_.flash());
        std::vector<Field> fields = {{"on", true}, {"flash", record_state_name(record.state)}};
        if (record.state != RecordState::kErased) {
            fields.push_back({"white", to_list(record.values.white)});
            fields.push_back({"black", to_list(record.values.black)});
        }
        log_.add(Event{change.time, "power", "power on, calibration record " + record_text(record), std::move(fields)});
        last_state_ = KEY_IDLE;
        powered_at_ = change.time;
        quality_ = Quality::kConfiguring;
        return;
    }
    if (board_.host().busy()) frame_unpowered_ = true;
    std::vector<Field> fields = {{"on", false}};
    if (!change.cause.empty()) fields.push_back({"cause", change.cause});
    log_.add(Event{change.time, "power", change.cause.empty() ? "power off" : "power off (" + change.cause + ")",
                   std::move(fields)});
    key_led_.power_off(change.time, log_);
    err_led_.power_off(change.time, log_);
    show_channel_leds(change.time, 0);
    quality_ = Quality::kIdle;
}

void BoardObserver::flash_event(const vboard::FlashEvent &event) {
    using Phase = vboard::FlashEvent::Phase;
    last_flash_event_ = event.time;
    if (event.phase == Phase::kStarted) return;
    const bool erase = event.command == vboard::FlashCommand::kErase;
    const std::string what = erase ? fmt::format("flash erase sector 0x{:04X}", event.address)
                                   : fmt::format("flash program 0x{:04X}", event.address);
    std::vector<Field> fields = {{"command", erase ? "erase" : "program"}, {"address", int64_t{event.address}}};
    std::string text;
    if (event.phase == Phase::kCut) {
        const std::string progress =
            erase ? fmt::format("{} of {} bytes erased", event.bytes_done, vboard::MainFlash::kSectorSize)
                  : (event.bytes_done != 0 ? "the word counts as written" : "the word is left as it was");
        text = fmt::format("{} cut by the power loss after {:.0f} of {:.0f} us: {}", what, to_us(event.ran),
                           to_us(event.takes), progress);
        fields.push_back({"cut", true});
        fields.push_back({"ran_us", to_us(event.ran)});
        fields.push_back({"takes_us", to_us(event.takes)});
        fields.push_back({"bytes_done", int64_t{event.bytes_done}});
    } else {
        text = fmt::format("{} {}", what, event.passed ? "passed" : "FAILED");
        fields.push_back({"passed", event.passed});
        fields.push_back({"cut", false});
    }
    if (!erase) {
        const size_t offset = event.address & ~7u;
        if (offset + 8 <= vboard::MainFlash::kSize) {
            std::vector<int64_t> bytes(board_.flash().bytes.begin() + static_cast<long>(offset),
                                       board_.flash().bytes.begin() + static_cast<long>(offset + 8));
            text += fmt::format(", word now {:02X}", fmt::join(bytes, " "));
            fields.push_back({"bytes", bytes});
        }
    }
    log_.add(Event{event.time, "flash", text, std::move(fields)});
}

void BoardObserver::host_read(const vboard::ReadResult &result, const vboard::ReadOptions &options) {
    ObservedRead read;
    read.powered = !frame_unpowered_ && board_.powered();
    read.bits = result.bits;
    read.unserved = frame_unserved_;
    const std::string unserved = read.unserved > 0 ? unserved_text(options) : "";
    const auto causes = frame_causes_;
    frame_unserved_ = 0;
    frame_causes_ = {};
    frame_unpowered_ = false;
    edge_awaiting_service_ = false;
    if (read.powered && options.edges == 8) {
        read.byte = result.byte();
    }
    const bool warning = read.powered && read.unserved > 0;
    if (!warning && !log_.shows_routine()) {
        last_read_ = std::move(read);  // quiet: a routine read is not worth formatting
        return;
    }
    const std::string wire = bit_string(result.bits);
    std::vector<Field> fields = {{"edges", int64_t{options.edges}}, {"wire", wire}, {"powered", read.powered}};
    std::string text;
    if (!read.powered) {
        text = fmt::format("host read with the board off: DATA_OUT not driven, {} bit(s) in wire order {}",
                           result.bits.size(), wire);
    } else if (options.edges == 8) {
        text = fmt::format("host read 0x{:02X}, bits 0..7 {}", *read.byte, wire);
        fields.insert(fields.begin(), {{"byte", int64_t{*read.byte}}, {"hex", fmt::format("0x{:02X}", *read.byte)}});
    } else {
        text = fmt::format("host read {} bit(s), not a byte: in wire order {}", result.bits.size(), wire);
    }
    fields.push_back({"started", static_cast<double>(vboard::to_ns(result.started)) / 1e9});
    fields.push_back({"clock_hz", int64_t{options.clock_hz}});
    Event e{result.finished, "read", text, std::move(fields)};
    if (warning) {
        e.text += fmt::format("; WARNING {} of {} clock edges came before the firmware had served them: {}",
                              read.unserved, options.edges, unserved);
        e.fields.push_back({"unserved_edges", int64_t{read.unserved}});
        for (size_t cause = 0; cause < kUnservedFields.size(); ++cause) {
            if (causes[cause] > 0) e.fields.push_back({kUnservedFields[cause], int64_t{causes[cause]}});
        }
        e.warning = true;
    }
    log_.add(std::move(e));
    last_read_ = std::move(read);
}

void BoardObserver::advance() {
    const Cycles now = board_.now();
    // Comes before the power test, so a halt is reported even if the board has since been switched
    // off. The flag keeps repeated calls from logging it again.
    if (board_.halted() && !halt_reported_) {
        halt_reported_ = true;
        Event e{now, "halt", "FAIL firmware halted: " + board_.halt_reason(), {{"reason", board_.halt_reason()}}};
        e.failure = true;
        log_.add(std::move(e));
    }
    if (!board_.powered()) return;
    check_state(now);
    // Logs the pattern standing now, dated at the last LED pin change and not at this call.
    show_channel_leds(leds_changed_at_, board_.channel_leds());
    key_led_.settle(now, log_);
    err_led_.settle(now, log_);
}

void BoardObserver::finish() {
    // Brings state, LEDs and a possible halt up to the present before the judges and the trace are
    // closed.
    advance();
    key_led_.finish(log_);
    err_led_.finish(log_);
    if (vcd_ != nullptr) vcd_->finish(board_.now());
}

}  // namespace boardsim
