// What the board tests put in front of the sensor and into the calibration
// record, and a count of the firmware's acquisitions seen from the address
// lines.
#pragma once
#include <array>
#include <cstdint>

#include "board/board.h"
#include "firmware_view/calibration_record.h"

namespace vboard::testing {

inline constexpr uint16_t kBlack = 300;
inline constexpr uint16_t kWhite = 3000;

inline Channels all(uint16_t value) {
    Channels c;
    c.fill(value);
    return c;
}

inline void storeCalibration(Board &board, const Channels &white, const Channels &black) {
    encode_record(record_sector(board.flash()), {white, black});
}

// Sensor codes that read as `byte` against a 300/3000 calibration.
inline Channels surface(uint8_t byte) {
    Channels codes;
    for (size_t k = 0; k < 8; ++k) {
        codes[k] = ((byte >> k) & 1u) ? kWhite : kBlack;
    }
    return codes;
}

// Each acquisition puts address 7 first, and ADDR2 rises exactly once while
// the address runs down from 7 to 0; a sensor pass is two acquisitions, so
// pass n begins with acquisition 2n - 1. Attach before power-up.
class AcquisitionCounter {
public:
    explicit AcquisitionCounter(Board &board) : board_(board) {
        board.on_pin_change([this](Cycles, uint32_t old_levels, uint32_t new_levels) {
            const uint32_t addr2 = 1u << pins::ADDR2;
            if ((new_levels & addr2) != 0 && (old_levels & addr2) == 0) {
                ++started_;
            }
        });
    }
    int started() const { return started_; }
    // Runs until acquisition n has begun; false if it did not within `limit`.
    bool run_to_acquisition(int n, Cycles limit = ms(500)) {
        return board_.run_until([&] { return started_ >= n; }, limit, us(20));
    }
    bool run_to_pass(int n, Cycles limit = ms(500)) { return run_to_acquisition(2 * n - 1, limit); }
    // Runs to the start of the next pass: the loop has just published its byte.
    bool run_to_next_pass(Cycles limit = ms(500)) { return run_to_acquisition(started_ + 1 + started_ % 2, limit); }

private:
    Board &board_;
    int started_ = 0;
};

}  // namespace vboard::testing
