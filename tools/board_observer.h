// Watches the virtual board as an engineer with a logic analyzer and the
// simulator's model events would: pin levels, the flash controller's command
// events, the power supply, the host's frames and the firmware's calibration
// state (the one firmware variable it reads, by the name the firmware's own
// state list gives). From those it judges LED modes, the power-up quality
// check, calibration and record contents, and writes the VCD trace.
//
// It never drives the board; the step executor (runner.cpp) does, and asks it
// what the board showed when a scenario expects something.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board/host_reader.h"
#include "cpu/cpu.h"
#include "event_log.h"
#include "mcu/flash_ctl.h"
#include "scenario.h"
#include "vcd_writer.h"

namespace vboard {
class Board;
struct PowerChange;
}  // namespace vboard

namespace boardsim {

// An indicator LED's level changes, judged as on, off or blinking. The rule:
// the LED is blinking from the first of three level changes that follow each
// other within kBlinkGap, until kBlinkGap passes without a change; then it is
// steady at its level from its last change. Two changes closer than kGlitch
// are a glitch nobody sees and cancel out.
class LedJudge {
public:
    static constexpr Cycles kBlinkGap = vboard::ms(1005);  // the 500 ms blink's own lateness allowed
    static constexpr Cycles kGlitch = vboard::ms(5);

    LedJudge(const char *kind, const char *label) : kind_(kind), label_(label) {}

    void change(Cycles t, bool level, EventLog &log);
    // Decides what can no longer change by `now`.
    void settle(Cycles now, EventLog &log);
    // The mode the timeline stamps for instant `t`, after the first `events`
    // changes and power-offs the judge was told of (those at `t` before an
    // expectation made at `t`): final once `t` lies kDecided in the past (or
    // the run has finished).
    LedMode mode_at(Cycles t, uint64_t events) const;
    uint64_t events() const { return events_; }
    // The changes by then decide every mode stamped up to `t`: a blink
    // stamped at its first change needs two more, each within kBlinkGap.
    static constexpr Cycles kDecided = 2 * kBlinkGap;
    // Power-off ends every mode; the history starts again at power-up.
    void power_off(Cycles t, EventLog &log);
    // The run ends: changes not yet judged count as steady ones.
    void finish(EventLog &log) {
        if (mode_ != LedMode::kBlinking) settle_pending(log);
    }

private:
    void report(Cycles t, LedMode mode, uint32_t period_ms, EventLog &log);
    void settle_pending(EventLog &log);
    void forget_stamps_before(Cycles t);

    const char *kind_;
    const char *label_;
    LedMode mode_ = LedMode::kOff;  // as reported
    bool level_ = false;
    std::deque<Cycles> changes_;                    // the last few, glitches removed
    std::vector<std::pair<Cycles, bool>> pending_;  // changes not yet judged as a blink or not
    Cycles shown_half_ = 0;                         // the blink's reported half period
    void count_event(Cycles t);
    struct Stamp {
        Cycles t;
        LedMode mode;
        uint64_t event;  // the number of the change it is stamped at
    };
    std::deque<Stamp> stamps_;  // the modes reported, as the timeline stamps them, over the last few seconds
    uint64_t events_ = 0;
    std::deque<std::pair<Cycles, uint64_t>> event_times_;  // the last few seconds of changes, numbered
};

// A host frame as the board served it.
struct ObservedRead {
    bool powered = true;          // the board had power for the whole frame
    std::vector<int> bits;        // DATA_OUT at each falling edge, first first
    std::optional<uint8_t> byte;  // a frame of exactly 8 edges
    int unserved = 0;             // edges sampled before the firmware served them
};

// Why a clock edge went unserved, judged at its rising edge.
enum class Unserved { kTooFast, kStartingUp, kMasked, kFlashSave, kCount };

class BoardObserver {
public:
    // How far back in time a judgment can still land: two blink gaps and a
    // slice each side. Events older than this are final.
    static constexpr Cycles kRevision = LedJudge::kDecided + vboard::ms(40);

    BoardObserver(vboard::Board &board, EventLog &log, VcdWriter *vcd);

    // An event stamped at the board's present time.
    void note(const char *kind, const std::string &text, std::vector<Field> fields);
    // Judges everything that is judged over time; called after every slice.
    void advance();
    // A board input changed (the key): the trace's KEY follows the key itself.
    void input_changed();
    // The host's frame ended.
    void host_read(const vboard::ReadResult &result, const vboard::ReadOptions &options);
    // The run ends: what is still undecided is decided as it stands.
    void finish();

    // The LEDs' judges, for the modes the timeline stamps (LedJudge::mode_at).
    const LedJudge &key_led() const { return key_led_; }
    const LedJudge &err_led() const { return err_led_; }
    // The last host frame since the last power-up or power-off.
    const std::optional<ObservedRead> &last_read() const { return last_read_; }
    // The calibration state; nullopt while the board is off.
    std::optional<int> state();
    bool halt_reported() const { return halt_reported_; }
    // The trace's signals now: bit n pin n, KEY as the key drives it, kPowerBit the supply.
    uint64_t trace_word() const;

private:
    void pins_changed(Cycles t, uint32_t old_levels, uint32_t new_levels);
    void judge_pins(Cycles t, uint32_t old_levels, uint32_t new_levels);
    void output_written(Cycles t, uint32_t pins);
    void power_changed(const vboard::PowerChange &change);
    void flash_event(const vboard::FlashEvent &event);
    // At every pin change and after every slice: the report stays out of line.
    void check_state(Cycles t) {
        if (cpu_.powered() && !cpu_.halted()) check_powered_state(t);
    }
    void check_powered_state(Cycles t) {
        if (!objects_ready()) return;
        const int value = read_state();
        if (value != last_state_) state_changed(t, value);
    }
    [[gnu::noinline]] void state_changed(Cycles t, int value);
    void add_refusal_reason(Event &event);
    void watch_quality_check(Cycles t, uint32_t old_levels, uint32_t new_levels);
    void show_channel_leds(Cycles t, uint8_t leds);
    int read_state() const { return *state_; }
    // The start-up code has initialised the firmware's objects since power-up:
    // before, the RAM holds anything (the image's fill pattern).
    bool objects_ready() const { return cpu_.started_up(); }
    Unserved why_unserved();
    std::string unserved_text(const vboard::ReadOptions &options) const;

    enum class Quality { kIdle, kConfiguring, kWaiting, kRunning };

    vboard::Board &board_;
    vboard::Cpu &cpu_;  // the board's, for its life
    EventLog &log_;
    VcdWriter *vcd_;
    const int *state_;  // the firmware's, where it lives on either front end
    int last_state_ = 0;
    uint8_t shown_leds_ = 0;
    Cycles leds_changed_at_ = 0;
    LedJudge key_led_{"key_led", "key LED"};
    LedJudge err_led_{"err_led", "error LED"};
    Quality quality_ = Quality::kIdle;
    Cycles quality_started_ = 0;
    Cycles powered_at_ = 0;
    bool quality_fixture_ = false;
    bool halt_reported_ = false;
    bool powered_ = false;  // as the last power change left it
    std::optional<ObservedRead> last_read_;
    bool edge_awaiting_service_ = false;
    Unserved edge_cause_ = Unserved::kTooFast;
    int frame_unserved_ = 0;
    std::array<int, static_cast<size_t>(Unserved::kCount)> frame_causes_{};
    Cycles last_flash_event_ = vboard::kNever;  // a flash command started or ended
    bool frame_unpowered_ = false;
};

}  // namespace boardsim
