// The boardsim command line, callable in-process:
//   boardsim [SCENARIO.yaml] [--vcd FILE] [--json] [--quiet] [--stats] [--seed N] [--image ELF]
//            [--max-file-size N] [--max-steps N] [--max-depth N] [--max-time S] [--max-trace-size N]
// Returns the exit status: 0 every expectation held, 1 one failed, the
// firmware halted or an output could not be written, 2 a bad scenario, bad
// options or a limit reached.
#pragma once
#include <ostream>

namespace boardsim {

int run_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

// The built-in demo, the text of examples/demo.yaml.
extern const char *const kDemoScenario;

}  // namespace boardsim
