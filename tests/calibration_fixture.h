// The calibration as a user drives it: the board over an earlier record, the
// key, the surfaces under the sensor, and a note of every state the
// procedure passes through. Shared by the calibration and flash record tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"
#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/calibration_record.h"
#include "firmware_view/firmware_objects.h"
#include "flash_timing_window.h"

namespace calibration {

using namespace vboard;

// The board comes with an earlier calibration: thresholds 2333 and 1666.
constexpr Channels kOldWhite = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};
constexpr Channels kOldBlack = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
// Under the old calibration: even channels above, odd ones below the band.
constexpr Channels kIdleSurface = {3500, 500, 3500, 500, 3500, 500, 3500, 500};
constexpr uint8_t kIdleByte = 0x55;
// The dark surface first; on channel 3 only the first capture is the larger.
constexpr Channels kFirstSurface = {400, 410, 420, 2100, 440, 450, 460, 470};
constexpr Channels kSecondSurface = {2000, 2020, 2040, 380, 2080, 2100, 2120, 2140};
constexpr Channels kNewWhite = {2000, 2020, 2040, 2100, 2080, 2100, 2120, 2140};
constexpr Channels kNewBlack = {400, 410, 420, 380, 440, 450, 460, 470};
constexpr Channels kDark = {500, 500, 500, 500, 500, 500, 500, 500};
// A loop pass with its two acquisitions of the eight channels takes about
// 16 ms; in the calibration states without them a pass takes microseconds.
constexpr double kSensorPassMs = 20.0;
// A toggle lands on the first pass after the tick that makes it due, so one
// period may fall short of the interval by up to a pass without acquisitions.
// Such a pass takes about 470 cycles (0.015 ms) on the image, as it would on a
// chip (eight LED calls, each a call, a store and a return); the host build's
// cost model charges about 70.
constexpr double kIdlePassMs = 0.025;
// Inside the old band (the bits stay 0) but above every new upper threshold.
constexpr Channels kProbe = {1800, 1800, 1800, 1800, 1800, 1800, 1800, 1800};

inline void store_record(MainFlash &flash, const Channels &white, const Channels &black) {
    encode_record(record_sector(flash), {white, black});
}

inline std::vector<uint8_t> record_bytes(const Channels &white, const Channels &black) {
    std::vector<uint8_t> bytes(kCalibrationRecordBytes);
    encode_record(bytes, {white, black});
    return bytes;
}

class Calibration : public ::testing::Test {
protected:
    void SetUp() override {
        store_record(board.flash(), kOldWhite, kOldBlack);
        board.set_sensor(kIdleSurface);
        board.power_on();
        board.run_for(ms(400));
        ASSERT_EQ(board.read_byte(), kIdleByte);
    }

    int state() { return firmware::state(board).value; }
    std::vector<uint8_t> flash_record() {
        const auto sector = record_sector(board.flash());
        return {sector.begin(), sector.begin() + kCalibrationRecordBytes};
    }

    // Every wait goes through here, so each change of the procedure's state
    // is noted within 100 us of when it happened.
    bool run_while_noting(Cycles limit, const std::function<bool()> &done) {
        return board.run_until(
            [&] {
                if (states.empty() || states.back().second != state()) {
                    states.emplace_back(board.now(), state());
                }
                return done();
            },
            limit, us(100));
    }
    void run(Cycles d) {
        run_while_noting(d, [] { return false; });
    }
    // Runs until the procedure is in `target` and returns when it got there.
    Cycles run_to_state(int target, Cycles limit) {
        const bool reached = run_while_noting(limit, [&] { return state() == target; });
        EXPECT_TRUE(reached) << "waited for state " << target << ", still in " << state();
        return entered(target);
    }
    Cycles entered(int target) const {
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            if (it->second == target) {
                return it->first;
            }
        }
        return 0;
    }

    // Holds the key until the long press is recognised, `hold_after` longer,
    // then lets go and waits until the pending start press has been dealt with.
    void long_press(Cycles hold_after = ms(500)) {
        board.key_down();
        run_to_state(KEY_LONG_HELD, ms(4100));
        run(hold_after);
        board.key_up();
        run_to_state(KEY_WAIT_BLACK, ms(50));
        run(ms(100));
    }

    // Puts the sensor over `codes` and presses long enough for a capture.
    void present_surface(const Channels &codes) {
        board.set_sensor(codes);
        board.key_down();
        run(ms(100));
        board.key_up();
    }

    // Both captures, up to the press that saves; the caller runs on from there.
    void capture_both(const Channels &first, const Channels &second) {
        long_press();
        present_surface(first);
        run_to_state(KEY_WAIT_WHITE, ms(1200));
        present_surface(second);
    }

    bool passed_through(int target) const { return entered(target) != 0; }

    // A press released before the procedure re-checks the key.
    void tap() {
        board.key_down();
        run(ms(10));
        board.key_up();
        run(ms(100));
    }

    // Toggle periods of `pin` between consecutive edges within [from, to).
    std::vector<double> periods_ms(int pin, Cycles from, Cycles to) {
        std::vector<double> periods;
        Cycles previous = 0;
        for (Cycles edge : board.pin_edges(pin, from)) {
            if (edge >= to) {
                break;
            }
            if (previous != 0) {
                periods.push_back(to_ms(edge - previous));
            }
            previous = edge;
        }
        return periods;
    }

    // The blinker toggles on the first loop pass at or after each period; a
    // pass with sensor acquisitions may delay a toggle by up to its length.
    void expect_blinking(int pin, Cycles from, Cycles to, double period_ms, double slack_ms) {
        const std::vector<double> periods = periods_ms(pin, from, to);
        ASSERT_GE(periods.size(), 2u) << "too few edges between " << to_ms(from) << " and " << to_ms(to) << " ms";
        for (double period : periods) {
            EXPECT_GE(period, period_ms - kIdlePassMs);
            EXPECT_LE(period, period_ms + slack_ms);
        }
    }

    size_t edges(int pin, Cycles from, Cycles to) const {
        size_t count = 0;
        for (Cycles edge : board.pin_edges(pin, from)) {
            count += edge < to ? 1u : 0u;
        }
        return count;
    }

    Board board;
    std::vector<std::pair<Cycles, int>> states;  // (when entered, state)
};

}  // namespace calibration
