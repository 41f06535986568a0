// Every fault a scenario can inject, run through boardsim as a user would:
// each kind must reach the board as that kind (an erase fault fails erases,
// not programs), honour its count, and be visible both in what the firmware
// does and in the flash commands the timeline reports.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "boardsim_support.h"

namespace {

// Counts lines, not occurrences: a line holding the needle twice adds 1. A last line without a
// newline still counts, because getline returns it.
int lines_containing(const std::string &text, const std::string &needle) {
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        count += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The board holds an older record (2800 white, 500 black) when the firmware
// saves a new one (3000 white, 300 black). Programming over an unerased word
// would leave the AND of both (2736 and 292), so a failed erase must keep the
// old record whole.
const std::string kBoard = R"(version: 1
board:
  sensor: [3000, 3000, 3000, 300, 300, 3000, 3000, 3000]
  flash:
    white: [2800, 2800, 2800, 2800, 2800, 2800, 2800, 2800]
    black: [500, 500, 500, 500, 500, 500, 500, 500]
steps:
  - wait: 400ms
)";

// Holds the key for 4.5 s, then takes two readings. The tap over 300 supplies the black values and
// the tap over 3000 the white ones, as kSaved expects. The two-space indent must match kBoard,
// since the fragments are joined as text into one YAML step list.
const std::string kCalibrate = R"(  - key: down
  - wait: 4500ms
  - key: up
  - wait: 200ms
  - sensor: [300, 300, 300, 300, 300, 300, 300, 300]
  - tap: 150ms
  - wait: 1100ms
  - sensor: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]
  - tap: 150ms
  - wait: 400ms
)";

// Used wherever the save must succeed in the end, with or without a retry.
const std::string kSaved = R"(  - expect:
      state: KEY_WHITE_DONE
      flash: {white: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000], black: [300, 300, 300, 300, 300, 300, 300, 300]}
)";

// These are the values kBoard starts with, so a match means that neither an erase nor a program
// altered the record.
const std::string kOldRecord =
    "  - expect: {flash: {white: [2800, 2800, 2800, 2800, 2800, 2800, 2800, 2800], "
    "black: [500, 500, 500, 500, 500, 500, 500, 500]}}\n";

// The count is exact, and 0 means the text must not appear at all.
struct LineCount {
    const char *text;
    int count;
};

// The steps check what the firmware did; the line counts check which flash commands it took. A
// bare "FAILED" entry caps the failures of every kind, so a fault that reaches the wrong command
// shows up.
struct FaultCase {
    const char *name;
    std::string steps;  // after the board has run 400 ms
    std::vector<LineCount> lines;
};

// A record is four 8-byte words, 0xF000 to 0xF018, white first. With two good programs the third,
// 0xF010, fails, and the sector is erased again for the retry: two passed erases. Power-cut
// commands count from the erase: 1 is the erase, 2 programs 0xF000, 3 programs 0xF008, so a cut at
// the end of 3 leaves white whole and black at 65535, the erased value. Unprogrammed bits report
// no failure; only the second erase shows that the firmware noticed. The table must stay below the
// strings it joins, which are initialised in order of definition.
const FaultCase kFaults[] = {
    {"fail_erase_once_is_retried_and_saved",
     "  - fault: {flash: fail-erase, count: 1}\n" + kCalibrate + kSaved,
     {{"flash erase sector 0xF000 FAILED", 1}, {"flash erase sector 0xF000 passed", 1}, {"FAILED", 1}}},
    {"fail_erase_always_locks_and_keeps_the_unerased_record",
     "  - fault: {flash: fail-erase, count: all}\n" + kCalibrate +
         "  - wait: 1100ms\n"
         "  - expect: {state: KEY_LOCKED_ERROR}\n" +
         kOldRecord,
     {{"flash erase sector 0xF000 FAILED", 2}, {"flash program", 0}, {"FAILED", 2}}},
    {"fail_program_after_two_good_fails_the_third_word",
     "  - fault: {flash: fail-program, after: 2, count: 1}\n" + kCalibrate + kSaved,
     {{"flash program 0xF010 FAILED", 1}, {"flash erase sector 0xF000 passed", 2}, {"FAILED", 1}}},
    {"fail_program_always_locks_with_the_sector_erased",
     "  - fault: {flash: fail-program, count: all}\n" + kCalibrate +
         "  - wait: 1100ms\n"
         "  - expect: {state: KEY_LOCKED_ERROR, err_led: on, flash: erased}\n",
     {{"flash program 0xF0", 8}, {"FAILED", 8}, {"flash erase sector 0xF000 passed", 2}}},
    {"unprogrammed_bits_are_caught_by_the_read_back",
     "  - fault: {flash: unprogrammed-bits, count: 1, bits: 0x0000000100000001}\n" + kCalibrate + kSaved,
     {{"flash erase sector 0xF000 passed", 2}, {"FAILED", 0}}},
    {"flash_none_clears_an_endless_fault",
     "  - fault: {flash: fail-program, count: all}\n"
     "  - fault: {flash: none}\n" +
         kCalibrate + kSaved,
     {{"fault: flash faults cleared", 1}, {"flash erase sector 0xF000 passed", 1}, {"FAILED", 0}}},
    {"power_cut_as_the_erase_starts_keeps_the_old_record",
     "  - fault: {power-cut-at-flash-command: 1, when: start}\n" + kCalibrate + kOldRecord,
     {{"flash erase sector 0xF000 cut by the power loss", 1},
      {"flash erase sector 0xF000 passed", 0},
      {"cut as a flash command started", 1}}},
    {"power_cut_as_the_erase_completes_leaves_it_erased",
     "  - fault: {power-cut-at-flash-command: 1, when: end}\n" + kCalibrate + "  - expect: {flash: erased}\n",
     {{"flash erase sector 0xF000 passed", 1}, {"flash program", 0}, {"cut as a flash command completed", 1}}},
    {"power_cut_as_the_second_program_completes_keeps_two_words",
     "  - fault: {power-cut-at-flash-command: 3, when: end}\n" + kCalibrate +
         "  - expect: {flash: {white: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000], "
         "black: [65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535]}}\n",
     {{"flash program 0xF008 passed", 1}, {"flash program 0xF010", 0}}},
    {"input_stuck_high_beats_the_board_until_freed",
     "  - err_in: low\n"
     "  - fault: {pin: ERR_IN, stuck: high}\n"
     "  - wait: 50ms\n"
     "  - expect: {err_led: on}\n"
     "  - fault: {pin: ERR_IN, stuck: none}\n"
     "  - wait: 1100ms\n"
     "  - expect: {err_led: off}\n",
     {{"fault: ERR_IN stuck high", 1}, {"fault: ERR_IN free", 1}}},
    {"output_stuck_low_beats_the_firmware_until_freed",
     "  - fault: {pin: LED_ERR, stuck: low}\n"
     "  - err_in: high\n"
     "  - wait: 50ms\n"
     "  - expect: {err_led: off}\n"
     "  - fault: {pin: LED_ERR, stuck: none}\n"
     "  - wait: 50ms\n"
     "  - expect: {err_led: on}\n",
     {{"fault: LED_ERR stuck low", 1}, {"fault: LED_ERR free", 1}}},
};

class FaultScenario : public ::testing::TestWithParam<FaultCase> {};

// The exit status carries the verdict of the expect steps inside the scenario, and the line counts
// then check the printed timeline. Both use EXPECT, so one failing run reports every wrong count.
TEST_P(FaultScenario, ReachesTheBoardAsItsKind) {
    const FaultCase &c = GetParam();
    // The case name also names the scenario file, which keeps the cases from sharing one.
    const boardsim_test::CliRun run =
        boardsim_test::boardsim_cli({boardsim_test::write_temp(std::string(c.name) + ".yaml", kBoard + c.steps)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const LineCount &line : c.lines) {
        EXPECT_EQ(lines_containing(run.out, line.text), line.count) << "lines with '" << line.text << "'\n" << run.out;
    }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultScenario, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
