// Runs a scenario on the virtual board and reports what the board shows on
// the timeline: power, quality check, channel LEDs, key and error LED modes,
// calibration states, host reads, flash commands and expectation results.
//
// Only one run may be in progress in a process (it owns the one Board).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "scenario.h"
#include "timeline.h"

namespace vboard {
class Board;
}

namespace boardsim {

struct RunOptions {
    std::optional<uint64_t> seed;  // overrides the scenario's noise seed
    std::ostream *vcd = nullptr;   // value-change dump of the used pins
    std::string image;             // a Cortex-M0+ image to run on the instruction emulator; empty: the host build
    // Called with the board once it is set up, before the first power-up:
    // tests schedule board events through it that no scenario step makes.
    std::function<void(vboard::Board &)> on_board;
};

struct RunResult {
    int status = 0;  // 0: every expectation held; 1: one failed or the firmware halted
    int passed = 0;
    int failed = 0;
    bool halted = false;
    Cycles simulated = 0;
};

RunResult run_scenario(const Scenario &scenario, Timeline &timeline, const RunOptions &options = {});

}  // namespace boardsim
