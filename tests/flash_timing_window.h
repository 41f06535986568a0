// Time windows around a calibration save that follow the board's flash
// timing. The suites' windows were set at the typical times; a save at the
// data sheet's maximum or aged times takes longer by exactly this much, and a
// window that spans a save grows by it once per write attempt.
#pragma once
#include "board/board.h"
#include "mcu/flash_ctl.h"

namespace vboard {

// The controller's share of one record write: the erase and four programs.
constexpr Cycles record_write_commands(const FlashTimes &times) { return times.erase + 4 * times.program; }

// How much longer one record write takes on `board` than at the typical times.
inline Cycles save_stretch(Board &board) {
    return record_write_commands(board.mcu().flash().times()) -
           record_write_commands(flash_times(FlashTiming::kTypical));
}

}  // namespace vboard
