// Shared pieces of the reliability suites: a main-loop pass counter seen from
// the bus, the board invariants, the calibration record in flash, and a whole
// calibration driven by scheduled stimuli that a power cut can abandon.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/calibration_record.h"
#include "firmware_view/firmware_objects.h"
#include "flash_timing_window.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"

namespace reliability {

using namespace vboard;

// Under AddressSanitizer the same runs cost several times more: the
// sanitizer build checks memory on the same paths with a tenth of the count.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The default suite runs scaled-down figures; VBOARD_FULL=1 (the tests with
// the `long` label) runs the full ones.
inline bool full_run() {
    const char *full = std::getenv("VBOARD_FULL");
    return full != nullptr && full[0] == '1';
}
inline uint64_t scaled(uint64_t full, uint64_t short_run) {
    if (full_run()) {
        return full;
    }
    return kSanitized ? std::max<uint64_t>(1, short_run / 10) : short_run;
}

// LED_0..7, LED_KEY, LED_ERR, ADDR0..2 and DATA_OUT: the only pins the MCU may drive.
inline constexpr uint32_t kOutputPins = 0x7FFD0u;
inline constexpr Cycles kBootTime = ms(400);

// Counts main-loop passes from the bus: every pass ends its LED update by
// writing LED_7's pin (PA6) alone to the port's set or clear register, an
// access nothing else in the loop makes.
//
// The watch leaves the skip of repeating passes on, as boardsim runs: it
// sees the passes that run, not the repetitions skipped, so it counts fewer
// passes and longer gaps than there were, never more passes or shorter gaps.
// A suite's lower bounds on passes and upper bounds on gaps that hold for
// what it sees hold for every pass. A subscriber that needs every access
// (a fault at an exact access) subscribes as such: the skip is off while it
// is there.
class LoopWatch {
public:
    explicit LoopWatch(Board &board) : board_(board) {
        key_ = board.mcu().subscribe(
            0, ~0u,
            [this](const Mcu::Access &access) {
                ++accesses_;
                if (access.is_write && access.value == kLed7 && (access.address == kSet || access.address == kClear)) {
                    pass(access.now);
                }
            },
            Mcu::Watch::kSkippablePasses);
    }
    ~LoopWatch() { board_.mcu().unsubscribe(key_); }
    LoopWatch(const LoopWatch &) = delete;
    LoopWatch &operator=(const LoopWatch &) = delete;

    void on_pass(std::function<void(Cycles)> hook) { on_pass_ = std::move(hook); }

    // Call at power-up: the gap is measured from the first pass after it.
    void restart() { last_pass_ = kNever; }
    uint64_t passes() const { return passes_; }
    uint64_t accesses() const { return accesses_; }
    // Repetitions of a firmware pass the front end skipped instead of running.
    uint64_t passes_skipped() const { return board_.cpu().passes_skipped(); }
    Cycles worst_gap() const { return worst_gap_; }
    void forget_worst_gap() { worst_gap_ = 0; }
    // Time since the last pass (0 before the first pass after power-up).
    Cycles since_last_pass(Cycles now) const { return last_pass_ == kNever ? 0 : now - last_pass_; }

private:
    static constexpr uint32_t kLed7 = 1u << 6;
    static constexpr uint32_t kSet = mspm0::GPIOA_BASE + mspm0::gpio::DOUTSET31_0;
    static constexpr uint32_t kClear = mspm0::GPIOA_BASE + mspm0::gpio::DOUTCLR31_0;

    void pass(Cycles now) {
        ++passes_;
        if (last_pass_ != kNever && now - last_pass_ > worst_gap_) {
            worst_gap_ = now - last_pass_;
        }
        last_pass_ = now;
        if (on_pass_) {
            on_pass_(now);
        }
    }

    Board &board_;
    int key_ = 0;
    std::function<void(Cycles)> on_pass_;
    uint64_t passes_ = 0;
    uint64_t accesses_ = 0;
    Cycles last_pass_ = kNever;
    Cycles worst_gap_ = 0;
};

// The board's invariants at this instant: running, state and frame index in
// range, outputs only on output pins (all of them once the loop runs).
inline ::testing::AssertionResult invariants_hold(Board &board, bool in_loop) {
    if (board.halted()) {
        return ::testing::AssertionFailure() << "halted: " << board.halt_reason();
    }
    const int state = firmware::state(board).value;
    if (state < KEY_IDLE || state > KEY_LOCKED_ERROR) {
        return ::testing::AssertionFailure() << "state " << state;
    }
    const int index = firmware::index(board);
    if (index < -1 || index > 7) {
        return ::testing::AssertionFailure() << "index " << index;
    }
    const uint32_t driven = board.mcu().gpio().driven_pins();
    if ((driven & ~kOutputPins) != 0u || (in_loop && driven != kOutputPins)) {
        return ::testing::AssertionFailure() << "driven pins 0x" << std::hex << driven;
    }
    return ::testing::AssertionSuccess();
}

// --- The calibration record: white then black, little-endian, at 0xF000.
using Record = CalibrationRecord;

inline void store_record(Board &board, const Record &record) {
    std::ranges::fill(record_sector(board.flash()), 0xFF);
    encode_record(record_sector(board.flash()), record);
}

inline Record stored_record(Board &board) { return decode_record(record_sector(board.flash())); }

// What a completed calibration stores: per channel the larger capture is white.
inline Record calibrated_from(const Channels &first, const Channels &second) {
    Record record;
    for (size_t k = 0; k < 8; ++k) {
        record.white[k] = std::max(first[k], second[k]);
        record.black[k] = std::min(first[k], second[k]);
    }
    return record;
}

inline std::string describe(const Record &record) {
    std::string text = "white";
    for (uint16_t v : record.white) {
        text += " " + std::to_string(v);
    }
    text += " black";
    for (uint16_t v : record.black) {
        text += " " + std::to_string(v);
    }
    return text;
}

// Channels of `record` that are neither the old nor the new pair. Each must
// hold an erased (0xFFFF) value, which puts both thresholds above any reading.
inline uint8_t degraded_channels(const Record &record, const Record &old_record, const Record &new_record) {
    uint8_t mask = 0;
    for (size_t k = 0; k < 8; ++k) {
        const bool is_old = record.white[k] == old_record.white[k] && record.black[k] == old_record.black[k];
        const bool is_new = record.white[k] == new_record.white[k] && record.black[k] == new_record.black[k];
        if (!is_old && !is_new) {
            mask = static_cast<uint8_t>(mask | (1u << k));
        }
    }
    return mask;
}

inline bool channel_erased(const Record &record, size_t k) {
    return record.white[k] == 0xFFFFu || record.black[k] == 0xFFFFu;
}

// --- A whole calibration as scheduled stimuli, from `start`: a 4.3 s long
// press, a press over the first surface, a press over the second as soon as
// the firmware waits for it. Each step keeps at least 50 ms from the firmware
// deadline it follows (a sensor pass lasts about 16 ms); the waiting states
// are kept short because the loop spins fast in them.
// Clearing `*live` (a power cut) turns every step not yet run into nothing.
struct CalibrationTimes {
    Cycles start = 0;
    Cycles second_press = 0;  // the white capture and the save follow
    Cycles end = 0;           // KEY_IDLE again
};

inline CalibrationTimes schedule_calibration(Board &board, Cycles start, const Channels &first, const Channels &second,
                                             const std::shared_ptr<bool> &live) {
    auto step = [&board, live](Cycles at, std::function<void()> action) {
        board.schedule(at, [live, action = std::move(action)](Cycles) {
            if (*live) {
                action();
            }
        });
    };
    CalibrationTimes times;
    times.start = start;
    times.second_press = start + ms(5550);
    // The save follows the second press; a slower flash pushes the end back.
    times.end = start + ms(7000) + save_stretch(board);
    step(start, [&board, first] { board.set_sensor(first); });
    step(start, [&board] { board.key_down(); });
    step(start + ms(4300), [&board] { board.key_up(); });
    step(start + ms(4400), [&board] { board.key_down(); });
    step(start + ms(4550), [&board] { board.key_up(); });
    step(start + ms(4600), [&board, second] { board.set_sensor(second); });
    step(times.second_press, [&board] { board.key_down(); });
    step(start + ms(5700), [&board] { board.key_up(); });
    return times;
}

// Runs a calibration to its end on a running board.
inline void calibrate(Board &board, const Channels &first, const Channels &second) {
    auto live = std::make_shared<bool>(true);
    const CalibrationTimes times = schedule_calibration(board, board.now(), first, second, live);
    board.run_until(times.end);
}

inline Channels uniform(uint16_t code) {
    Channels channels;
    channels.fill(code);
    return channels;
}

}  // namespace reliability
