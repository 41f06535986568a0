// The boardsim command line, callable in-process:
//   boardsim [SCENARIO.yaml] [--vcd FILE] [--json] [--quiet] [--stats] [--seed N]
//            [--image ELF [--gdb PORT]]
// Returns the exit status: 0 every expectation held, 1 one failed or the
// firmware halted, 2 a bad scenario or bad options.
#pragma once
#include <ostream>

namespace boardsim {

int run_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

// The built-in demo, the text of examples/demo.yaml.
extern const char *const kDemoScenario;

}  // namespace boardsim
