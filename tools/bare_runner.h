// Runs a bare scenario (bare_scenario.h) on a bare MCU (sim/board/bare_board.h)
// with any image: the steps drive the pins and the ADC inputs, the
// expectations look at pins, variables by their ELF symbols and whether the
// program stopped. A BKPT stops the program and the steps run on; any other
// halt (a fault, an unmodelled peripheral) ends the run there.
#pragma once
#include <functional>
#include <ostream>
#include <string>

#include "bare_scenario.h"
#include "runner.h"
#include "timeline.h"

namespace vboard {
class BareBoard;
}

namespace boardsim {

struct BareRunOptions {
    std::string image;            // the ELF to run
    std::ostream *vcd = nullptr;  // value-change dump of port A's pins
    Limits limits;                // trace_bytes bounds the VCD
    // Called with the board once it is set up, before the first instruction.
    std::function<void(vboard::BareBoard &)> on_board;
};

// Throws ImageError for an image the emulator cannot load.
RunResult run_bare_scenario(const BareScenario &scenario, Timeline &timeline, const BareRunOptions &options);

// Without a scenario file: the program runs for a second.
BareScenario default_bare_scenario();

}  // namespace boardsim
