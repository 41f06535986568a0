// Runs a scenario on the virtual board: the step executor here drives the
// board step by step; the BoardObserver (board_observer.h) reports what the
// board did on the timeline and answers the scenario's expectations.
//
// Only one run on the host build may be in progress in a process (the firmware
// module's statics are one set); runs of the image carry their own memory.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "scenario.h"
#include "timeline.h"

namespace vboard {
class Board;
}

namespace boardsim {

inline constexpr uint64_t kDefaultSeed = 1;

struct RunOptions {
    std::optional<uint64_t> seed;  // overrides the scenario's noise seed
    std::ostream *vcd = nullptr;   // value-change dump of the used pins
    std::string image;             // a Cortex-M0+ image to run on the instruction emulator; empty: the host build
    Limits limits;                 // trace_bytes bounds the VCD
    // Called with the board once it is set up, before the first power-up:
    // tests schedule board events through it that no scenario step makes.
    std::function<void(vboard::Board &)> on_board;
};

struct RunResult {
    int status = 0;  // 0: every expectation held; 1: one failed or the firmware halted; 2: a limit stopped the run
    int passed = 0;
    int failed = 0;
    bool halted = false;
    std::string limit;  // status 2: which limit stopped the run, and how to raise it
    Cycles simulated = 0;
};

// The image given in RunOptions::image cannot run on the emulator.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ImageError for an image the emulator cannot load.
RunResult run_scenario(const Scenario &scenario, Timeline &timeline, const RunOptions &options = {});

}  // namespace boardsim
