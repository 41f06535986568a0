// The board simulator as a user meets it: the shipped scenarios pass, bad
// scenarios and options are refused with their position, failures and the
// output formats say what they must, and the VCD trace carries the host reads.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "boardsim_support.h"
#include "cli.h"
#include "cpu/emulated_cpu.h"
#include "runner.h"
#include "scenario.h"
#include "support/scratch_file.h"

namespace {

namespace fs = std::filesystem;
using boardsim_test::CliRun;
using boardsim_test::lines_of;
using boardsim_test::write_temp;

// The folder comes from a macro set by the build, so these tests read the example files
// themselves, whatever directory they are started from, as long as the macro holds an absolute
// path.
const fs::path kExamples = BOARDSIM_EXAMPLES_DIR;

// --- The shipped scenarios.

// Long runs a user starts by hand (for --stats); every other example runs here.
const std::set<std::string> kManualExamples = {"idle_10min.yaml"};

// The list is written out by hand. A new .yaml file in the folder has to be added here or to
// kManualExamples, or the directory check below fails and prints its name.
const std::vector<std::string> kExampleFiles = {
    "demo.yaml",
    "calibration.yaml",
    "held_too_long.yaml",
    "error_input_at_capture.yaml",
    "quality_check_fixture.yaml",
    "line_following.yaml",
    "power_cycle.yaml",
    "flash_faults.yaml",
};

class ExampleScenario : public ::testing::TestWithParam<std::string> {};

// Status 0 and the PASS summary are checked separately, and a failing run prints its output,
// because --quiet still reports the expectations that failed.
TEST_P(ExampleScenario, RunsWithEveryExpectationHeld) {
    const CliRun run = boardsim_test::boardsim_cli({(kExamples / GetParam()).string(), "--quiet"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("PASS"), std::string::npos) << run.out;
}

// The test name is the file name without its extension, so power_cycle.yaml runs as power_cycle.
// GoogleTest takes only letters, digits and underscores there, so a listed file with a hyphen in
// its name would need a different naming function.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleScenario, ::testing::ValuesIn(kExampleFiles),
                         [](const auto &info) { return fs::path(info.param).stem().string(); });

// This covers one direction, files in the folder that the lists leave out. A listed file that has
// gone is caught by ExampleScenario instead, since a scenario that can't be read ends with status
// 2.
TEST(Examples, EveryScenarioInTheDirectoryIsRunByTheTestsOrListedAsManual) {
    for (const auto &entry : fs::directory_iterator(kExamples)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".yaml" || kManualExamples.count(name) != 0) continue;
        EXPECT_NE(std::find(kExampleFiles.begin(), kExampleFiles.end(), name), kExampleFiles.end()) << name;
    }
}

// The two texts must agree to the byte, comments and final newline included, so a change to either
// one needs the same change in the other.
TEST(Demo, BuiltInDemoIsTheShippedDemoFile) {
    std::ifstream in(kExamples / "demo.yaml");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), boardsim::kDemoScenario);
}

// An empty list still gives argv its program name, so this is a bare `boardsim` call, which falls
// back to the built-in demo.
TEST(Demo, RunsWithoutArgumentsAndPassesItsOwnExpectations) {
    const CliRun run = boardsim_test::boardsim_cli({});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("power on, calibration record erased"), std::string::npos);
    EXPECT_NE(run.out.find("state KEY_WAIT_WHITE -> KEY_WHITE_DONE"), std::string::npos);
    // 0xE7 is 11100111 in binary and reads the same from both ends, so the bits 0..7 look like the
    // usual notation. Bits 3 and 4 are the zeros, and they match the two hollow marks in the LED
    // line checked next.
    EXPECT_NE(run.out.find("host read 0xE7, bits 0..7 11100111"), std::string::npos);
    EXPECT_NE(run.out.find("LEDs 0xE7, LED_0..7 ●●●○○●●●"), std::string::npos);
    EXPECT_NE(run.out.find("flash program 0xF018 passed"), std::string::npos);
    EXPECT_NE(run.out.find("key LED blinking, period"), std::string::npos);
}

// --- Refused scenarios: status 2 and file:line:column of the offending node.

struct BadScenario {
    // Doubles as the source of the test name: after other characters are replaced by underscores
    // it must still differ from every other row, because GoogleTest rejects duplicate names.
    const char *what;
    const char *text;
    // Line and column both count from 1, as an editor shows them.
    int line;
    int column;
    // A part of the expected message, not the whole of it, so the wording around it may change
    // freely.
    const char *message;
};

// The position is that of the narrowest node at fault. In `  - sensor: {3: 5000}` the code is
// wrong and 5000 starts at column 17; in `  - sensor: {8: 100}` the channel is wrong and 8 starts
// at column 14. A list of the wrong length is reported at its opening bracket. Rows are filled in
// by position, so the order of the fields above matters.
const BadScenario kBadScenarios[] = {
    {"unknown top-level key", "name: x\nstep:\n  - wait: 1ms\n", 2, 1, "unknown key 'step'"},
    {"unknown step key", "steps:\n  - wait: 1ms\n  - wiat: 1ms\n", 3, 5, "unknown key 'wiat'"},
    {"duration without unit", "steps:\n  - wait: 250\n", 2, 11, "needs a unit"},
    {"duration with a wrong unit", "steps:\n  - wait: 2min\n", 2, 11, "must be a duration"},
    {"sensor of the wrong type", "steps:\n  - sensor: bright\n", 2, 13, "sensor must be"},
    {"sensor code out of range", "steps:\n  - sensor: {3: 5000}\n", 2, 17, "between 0 and 4095"},
    {"sensor channel out of range", "steps:\n  - sensor: {8: 100}\n", 2, 14, "between 0 and 7"},
    {"seven board channels", "board:\n  sensor: [1, 2, 3, 4, 5, 6, 7]\nsteps:\n  - wait: 1ms\n", 2, 11,
     "list of 8 values"},
    {"byte out of range", "steps:\n  - expect: {byte: 256}\n", 2, 20, "between 0 and 255"},
    {"unknown state name", "steps:\n  - expect: {state: KEY_DONE}\n", 2, 21, "calibration state name"},
    {"two actions in one step", "steps:\n  - wait: 1ms\n    key: down\n", 3, 5, "one action per step"},
    {"step without an action", "steps:\n  - name: nothing\n", 2, 5, "needs one action"},
    {"unknown flash fault", "steps:\n  - fault: {flash: melt}\n", 2, 20, "fail-program"},
    {"unknown pin", "steps:\n  - fault: {pin: PA99, stuck: low}\n", 2, 18, "unknown pin 'PA99'"},
    {"key in a wrong state", "steps:\n  - key: pressed\n", 2, 10, "down"},
    {"repeat without steps", "steps:\n  - repeat: {times: 3}\n", 2, 13, "needs 'steps'"},
    {"missing steps", "name: nothing to do\n", 1, 1, "needs 'steps'"},
    {"YAML syntax error", "steps:\n  - wait: [1ms\n", 3, 1, ""},
    {"tab indenting a step", "steps:\n  - wait: 1ms\n\t- wait: 2ms\n", 3, 1, "tabs for indentation"},
    {"tab after spaces", "board:\n  sensor: [1, 2, 3, 4, 5, 6, 7, 8]\n \tnoise: 3\nsteps:\n  - wait: 1ms\n", 3, 2,
     "tabs for indentation"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadScenario. Without it a failure would dump the bytes of the struct.
void PrintTo(const BadScenario &bad, std::ostream *os) { *os << bad.what; }

class RefusedScenario : public ::testing::TestWithParam<BadScenario> {};

TEST_P(RefusedScenario, EndsWithStatusTwoAndThePosition) {
    const BadScenario &bad = GetParam();
    // Every row reuses the name bad.yaml. That works because each case writes the file just before
    // its run, and cases running side by side are separate processes with folders of their own.
    const std::string path = write_temp("bad.yaml", bad.text);
    const CliRun run = boardsim_test::boardsim_cli({path});
    EXPECT_EQ(run.status, 2) << run.out;
    // The closing colon and space pin the column down: without them an expected 3:1 would also be
    // found in 3:13.
    EXPECT_NE(run.err.find(path + ":" + std::to_string(bad.line) + ":" + std::to_string(bad.column) + ": "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing runs before the whole scenario is valid";
}

INSTANTIATE_TEST_SUITE_P(BadSnippets, RefusedScenario, ::testing::ValuesIn(kBadScenarios), [](const auto &info) {
    std::string name = info.param.what;
    // Turns "YAML syntax error" into YAML_syntax_error. The cast is needed because isalnum is
    // undefined for negative char values.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// The message a scenario is refused with, for a scenario that must be refused.
std::string refusal(const std::string &text) {
    // Parses straight from memory; "s.yaml" is a name for the parser to use, and no such file is
    // written. An exception of another type is not caught here and fails the calling test.
    try {
        boardsim::parse_scenario(text, "s.yaml");
    } catch (const boardsim::ScenarioError &e) {
        return e.what();
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value still has to be
    // returned and the caller carries on.
    ADD_FAILURE() << "accepted:\n" << text;
    return "";
}

// The words a message lists after `intro`: "a, b or c" and "a, b, c" alike.
std::vector<std::string> listed_after(const std::string &message, const std::string &intro) {
    const size_t start = message.find(intro);
    // A missing intro yields an empty list, not an error, so callers must check the result before
    // they loop over it or take its front.
    if (start == std::string::npos) return {};
    std::string list = message.substr(start + intro.size());
    // Cuts the list at the first parenthesis, either the one that closes "(expected one of: ...)"
    // or one that opens a remark. With no parenthesis find_first_of gives npos and the whole rest
    // is kept.
    list = list.substr(0, list.find_first_of(")("));
    // Otherwise "or" would itself be collected as a word: "a, b or c" becomes "a, b, c" and gives
    // a, b and c.
    list = std::regex_replace(list, std::regex(" or "), ", ");
    // Hyphen and underscore belong to a word, so power-cut-at-flash-command stays in one piece.
    // Digits do not, so a kind with a digit in its name would be split.
    static const std::regex word("[A-Za-z_-]+");
    std::vector<std::string> words;
    for (std::sregex_iterator it(list.begin(), list.end(), word), end; it != end; ++it) {
        words.push_back(it->str());
    }
    return words;
}

// The messages that list the step kinds and fault kinds name exactly the ones
// the parser takes: each listed key is taken, and a key the lists leave out is not.
TEST(StepKinds, EveryKindTheMessagesListIsOneTheParserTakes) {
    // Both lists are drawn out of the parser's own refusals. A step with just a name has a known
    // key but no action, so the refusal lists the actions; the misspelt `wiat` fails earlier, on
    // the key, and that refusal lists all step keys.
    const std::vector<std::string> actions =
        listed_after(refusal("steps:\n  - name: nothing\n"), "a step needs one action: ");
    // Stops here if the message was reworded and little or nothing was extracted, since the loop
    // below would then pass without testing much.
    ASSERT_GE(actions.size(), 10u);
    const std::vector<std::string> step_keys = listed_after(refusal("steps:\n  - wiat: 1ms\n"), "(expected one of: ");
    std::vector<std::string> with_name = actions;
    with_name.push_back("name");
    // Order counts too: the key list must be the actions in the same sequence, with name at the
    // end.
    EXPECT_EQ(step_keys, with_name);
    for (const std::string &key : actions) {
        // Every value here is wrong for some kind, so only the kind's own error may come back.
        const std::string message = refusal("steps:\n  - " + key + ": [[]]\n");
        // An error about the value proves that the key itself was recognised, which is what the
        // listing promised.
        EXPECT_EQ(message.find("unknown key"), std::string::npos) << key << ": " << message;
        EXPECT_EQ(message.find("needs one action"), std::string::npos) << key << ": " << message;
    }
    // `stuck` is a valid companion of `pin` but no fault kind by itself, so this refusal lists the
    // kinds.
    const std::vector<std::string> faults =
        listed_after(refusal("steps:\n  - fault: {stuck: low}\n"), "fault needs one of: ");
    EXPECT_EQ(faults, (std::vector<std::string>{"flash", "pin", "power-cut-at-flash-command"}));
    const std::vector<std::string> flash_faults =
        listed_after(refusal("steps:\n  - fault: {flash: melt}\n"), "must be one of: ");
    // Fatal because front() on an empty vector is undefined.
    ASSERT_FALSE(flash_faults.empty());
    EXPECT_EQ(flash_faults.front(), "none");
    for (const std::string &name : flash_faults) {
        // Builds a complete scenario for each name, as here the text must be accepted. The
        // unprogrammed-bits fault also gets a bit count: `{flash: unprogrammed-bits, bits: 1}`.
        const std::string text = "steps:\n  - fault: {flash: " + name +
                                 (name == "unprogrammed-bits" ? ", bits: 1}" : "}") + "\n  - wait: 1ms\n";
        EXPECT_NO_THROW(boardsim::parse_scenario(text, "s.yaml")) << name;
    }
}

// Status 2 means that nothing was run because the input was refused. It is kept apart from 1,
// which a run returns when an expectation fails or the firmware halts, and from 0 for a pass.
TEST(Options, UnknownOptionsAndMissingFilesEndWithStatusTwo) {
    EXPECT_EQ(boardsim_test::boardsim_cli({"--bogus"}).status, 2);
    EXPECT_EQ(boardsim_test::boardsim_cli({"--seed", "many"}).status, 2);
    const CliRun missing = boardsim_test::boardsim_cli({"/nonexistent/scenario.yaml"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/nonexistent/scenario.yaml: cannot read"), std::string::npos) << missing.err;
}

// GDB debugs the Cortex-M0+ image; the host build is native code it cannot
// attach to through this server. Without --image, the run is refused at once,
// before a port is opened or anything waits for a debugger.
TEST(Options, GdbWithoutAnImageIsRefusedBeforeAnyPortOpens) {
    // The scenario is valid, so the refusal can come only from the option.
    const std::string path = write_temp("gdb.yaml", "steps:\n  - wait: 1ms\n");
    const CliRun run = boardsim_test::boardsim_cli({path, "--gdb", "0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--gdb"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("give it with --image"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("waiting for GDB"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// --- Failures and output formats.

const char *kFailingScenario =
    "name: wrong byte\n"
    "steps:\n"
    "  - wait: 300ms\n"
    "  - read: {}\n"
    "  - expect: {byte: 0x55, state: KEY_IDLE}\n"
    "    name: the byte of an uncalibrated board\n";

// The one expect step counts as two expectations, byte and state. An uncalibrated board reads
// 0x00, not 0x55, while KEY_IDLE holds, hence "1 of 2" in the summary.
TEST(Expectations, AFailedOneEndsWithStatusOneNamingStepTimeExpectedAndActual) {
    const std::string path = write_temp("failing.yaml", kFailingScenario);
    const CliRun run = boardsim_test::boardsim_cli({path, "--quiet"});
    EXPECT_EQ(run.status, 1);
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;  // quiet: the failure and the summary
    // The wait ends at 0.300 s and the read adds a little, so times from 0.300000 to 0.309999 are
    // accepted.
    const std::regex failure_at_time(R"(^ *0\.30\d{4} s  FAIL expect byte at )");
    EXPECT_TRUE(std::regex_search(lines[0], failure_at_time)) << lines[0];
    EXPECT_NE(lines[0].find(path + ":5 (the byte of an uncalibrated board): expected 0x55, actual 0x00"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("FAIL wrong byte: 1 of 2 expectation(s) failed"), std::string::npos) << lines[1];
}

// Expectations of the forms the timeline's own failures print, run on both
// front ends: the board off is `no power`, and sixteen erased values are the
// erased record.
struct WrittenExpectation {
    const char *name;
    // YAML list items already indented by two spaces, because the test appends them directly after
    // `steps:`. A std::string, since one row is put together with kErasedValues.
    std::string steps;
    // Rows with 1 are meant to fail: they check how the timeline words the actual value.
    int status;
    const char *line;  // a line of the timeline
};

void PrintTo(const WrittenExpectation &c, std::ostream *os) { *os << c.name; }

struct FrontEnd {
    const char *name;
    bool image;
};

// Each expectation is paired with each front end, so the seven rows make fourteen cases that must
// give the same status and line on both.
class ExpectationAsPrinted : public ::testing::TestWithParam<std::tuple<WrittenExpectation, FrontEnd>> {};

TEST_P(ExpectationAsPrinted, IsTakenAndJudgedAsTheTimelinePrintsIt) {
    const auto &[c, front_end] = GetParam();
    std::vector<std::string> args = {
        write_temp(std::string(c.name) + ".yaml", "board: {flash: erased}\nsteps:\n" + c.steps)};
    if (front_end.image) {
        const std::string image = vboard::EmulatedCpu::default_image_path();
        // GTEST_SKIP returns from the test, so without a target image the image cases show as
        // skipped while the host cases still run.
        if (!std::filesystem::exists(image)) GTEST_SKIP() << "no target image at " << image;
        args.insert(args.end(), {"--image", image});
    }
    const CliRun run = boardsim_test::boardsim_cli(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
}

// 65535 is 0xFFFF, all sixteen bits set, which is how erased flash reads.
const std::string kErasedValues =
    "{white: [65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535], "
    "black: [65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535]}";

// Times in the rows add up from power-on. The held-too-long row judges the LED at 400 + 15602 =
// 16002 ms, after the blink has ended at 15.428 s; the blinking row judges it at 6.4 s, while it
// still blinks. In the last row a single 1 among the sixteen values makes the expected record
// differ from an erased one, so the expectation fails on the erased board. Test names join both
// parts, as in board_off_host and board_off_image.
INSTANTIATE_TEST_SUITE_P(
    Forms, ExpectationAsPrinted,
    ::testing::Combine(
        ::testing::Values(
            WrittenExpectation{"board_off",
                               "  - wait: 300ms\n  - power: off\n  - wait: 1ms\n  - expect: {state: no power}\n", 0,
                               "expect state no power: ok"},
            WrittenExpectation{"board_on_is_not_off", "  - wait: 300ms\n  - expect: {state: no power}\n", 1,
                               "expected no power, actual KEY_IDLE"},
            WrittenExpectation{"erased_values", "  - wait: 300ms\n  - expect: {flash: " + kErasedValues + "}\n", 0,
                               "expect flash erased: ok"},
            // Before the start-up code has set it, the state is the one it sets.
            WrittenExpectation{"state_during_start_up", "  - wait: 10us\n  - expect: {state: KEY_IDLE}\n", 0,
                               "expect state KEY_IDLE: ok"},
            // The timeline calls the key LED off from 15.428 s, when the
            // lock-out ends its blink; an expectation after it agrees.
            WrittenExpectation{"key_led_after_held_too_long",
                               "  - wait: 400ms\n  - key: down\n  - wait: 15602ms\n  - expect: {key_led: off}\n"
                               "  - wait: 2s\n",
                               0, "expect key_led off: ok"},
            WrittenExpectation{"key_led_blinking_while_held",
                               "  - wait: 400ms\n  - key: down\n  - wait: 6s\n  - expect: {key_led: off}\n", 1,
                               "expected off, actual blinking"},
            WrittenExpectation{"erased_values_on_a_record",
                               "  - wait: 300ms\n  - fault: {flash: none}\n"
                               "  - expect: {flash: {white: [65535, 65535, 65535, 65535, 65535, 65535, 65535, 1], "
                               "black: [65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535]}}\n",
                               1, "actual erased"}),
        ::testing::Values(FrontEnd{"host", false}, FrontEnd{"image", true})),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

TEST(Output, JsonLinesCarryTimeEventAndFields) {
    const std::string path = write_temp("failing.yaml", kFailingScenario);
    const CliRun run = boardsim_test::boardsim_cli({path, "--json"});
    // Nine decimals give the time to the nanosecond. The `t` and `event` fields must come first
    // and in this order, which the pattern in json_events relies on as well.
    const std::regex object(R"(^\{"t":\d+\.\d{9},"event":"[a-z_]+".*\}$)");
    bool saw_read = false;
    // Each line has to match as a whole, so plain text mixed into the JSON output fails. The run's
    // status is not looked at, because this scenario fails on purpose.
    for (const std::string &line : lines_of(run.out)) {
        EXPECT_TRUE(std::regex_match(line, object)) << line;
        saw_read = saw_read || line.find(R"("event":"read","byte":0,"hex":"0x00","edges":8,"wire":"00000000")") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(saw_read) << run.out;
    // Compared as raw text, so the order of the fields is part of the format being tested. The
    // values are hex strings here, whereas the read event gives its byte as a number too.
    EXPECT_NE(run.out.find(R"("event":"expect","ok":false,"what":"byte","expected":"0x55","actual":"0x00","line":5)"),
              std::string::npos)
        << run.out;
}

TEST(Output, StatsReportSimulatedTimeWallAndCpuTimeAndRatios) {
    const std::string path = write_temp("short.yaml", "steps:\n  - wait: 50ms\n");
    const CliRun run = boardsim_test::boardsim_cli({path, "--quiet", "--stats"});
    EXPECT_EQ(run.status, 0);
    // Just the simulated time is known beforehand, 50 ms as 0.050. Wall time, CPU time and the
    // ratios depend on the machine, so only their form is checked.
    const std::regex stats(
        R"(stats: simulated 0\.050 s, wall \d+\.\d{3} s, CPU \d+\.\d{3} s, simulated/wall \d+x, simulated/CPU \d+x)");
    EXPECT_TRUE(std::regex_search(run.out, stats)) << run.out;
}

TEST(Halt, AHaltedFirmwareEndsTheRunWithStatusOneAndItsReason) {
    // Goes through the library and not the command line, because the fault is injected with the
    // on_board hook of RunOptions.
    const boardsim::Scenario scenario =
        boardsim::parse_scenario("name: halts\nsteps:\n  - wait: 1s\n  - expect: {state: KEY_IDLE}\n", "halts.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kText, /*quiet=*/true);
    boardsim::RunOptions options;
    // The callback runs later, during the simulation, and holds the board by reference, so it
    // depends on the board living until the run is over.
    options.on_board = [](vboard::Board &board) {
        board.schedule(vboard::ms(500),
                       [&board](vboard::Cycles) { board.mcu().nvic().pend(vboard::Nvic::kHardFault); });
    };
    const boardsim::RunResult result = boardsim::run_scenario(scenario, timeline, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.halted);
    // The fault is scheduled at 500 ms in a wait of 1 s. Ending below 600 ms shows that the rest
    // of the wait was cut short.
    EXPECT_LT(result.simulated, vboard::ms(600)) << "the run ends at the halt, not after the steps";
    EXPECT_NE(out.str().find("FAIL firmware halted"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("HardFault_Handler"), std::string::npos) << out.str();
}

// --- The VCD trace decodes, as a logic analyzer's SPI decoder would, to the
// bytes the timeline reports.

struct Trace {
    std::map<std::string, char> ids;                       // signal name -> VCD id
    std::vector<std::tuple<uint64_t, char, int>> changes;  // time (ns), id, level
};

// Reads the small part of VCD these tests need: one-bit wires with one-character ids, time stamps
// and 0/1 changes. Other lines are passed over, and a file that can't be opened gives an empty
// trace.
Trace parse_vcd(const std::string &path) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    uint64_t now = 0;
    bool header = true;
    while (std::getline(in, line)) {
        std::smatch m;
        // For example, `$var wire 1 ! LED_0 $end` stores '!' under LED_0.
        if (header && std::regex_match(line, m, std::regex(R"(\$var wire 1 (\S) (\S+) \$end)"))) {
            trace.ids[m[2]] = m[1].str()[0];
        } else if (line.rfind("$enddefinitions", 0) == 0) {
            header = false;
        } else if (!header && !line.empty() && line[0] == '#') {
            // A time stamp holds for all changes up to the next one, so it is kept in `now` and
            // attached to each.
            now = std::stoull(line.substr(1));
        } else if (!header && line.size() == 2 && (line[0] == '0' || line[0] == '1')) {
            // A change is the level followed by the id: `1!` becomes ('!', 1) at the current time.
            trace.changes.emplace_back(now, line[1], line[0] - '0');
        }
    }
    return trace;
}

// SPI mode 1, LSB first, 8-bit words, no chip select: DATA_OUT is sampled
// at each falling edge of CLK_IN; a clock idle for more than 1 ms starts a
// new word.
std::vector<int> decode_spi_mode1(const Trace &trace) {
    // at() throws for a signal the trace does not declare, which ends the test as a failure
    // instead of decoding the wrong wire.
    const char clk = trace.ids.at("CLK_IN");
    const char data = trace.ids.at("DATA_OUT");
    std::vector<int> words;
    int data_level = 0;
    int clk_level = 0;
    int bits = 0;
    int word = 0;
    uint64_t last_edge = 0;
    for (const auto &[t, id, level] : trace.changes) {
        // Data changes take effect in the order of the trace. One listed after a falling clock
        // edge with the same time stamp counts for the next bit.
        if (id == data) data_level = level;
        // Repeated levels are dropped, such as an initial dump of 0, so only real clock edges go
        // on from here.
        if (id != clk || level == clk_level) continue;
        clk_level = level;
        // The gap is measured from the previous edge in either direction. Bits of an unfinished
        // word are thrown away, so one cut-off read can't shift all the words after it.
        if (t - last_edge > 1'000'000) bits = word = 0;
        last_edge = t;
        if (level == 0) {
            // The first sample lands in bit 0. Samples 1,1,1,0,0,1,1,1 add up to 1+2+4+32+64+128 =
            // 231, which is 0xE7.
            word |= data_level << bits;
            if (++bits == 8) {
                words.push_back(word);
                // Clearing after the eighth bit lets a second word follow without a pause.
                bits = word = 0;
            }
        }
    }
    return words;
}

TEST(Vcd, DemoTraceDecodesAsSpiMode1ToTheBytesTheTimelineReports) {
    const std::string vcd = vboard::testing::scratch_file("demo.vcd");
    // One run produces both the JSON events and the trace, so the two describe the same simulation
    // of the built-in demo.
    const CliRun run = boardsim_test::boardsim_cli({"--json", "--vcd", vcd});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> reported;
    const std::regex read(R"("event":"read","byte":(\d+))");
    for (const std::string &line : lines_of(run.out)) {
        std::smatch m;
        if (std::regex_search(line, m, read)) reported.push_back(std::stoi(m[1]));
    }
    const Trace trace = parse_vcd(vcd);
    for (const char *signal :
         {"LED_0", "LED_7", "LED_KEY", "LED_ERR", "ADDR0", "ADDR1", "ADDR2", "KEY", "ERR_IN", "CLK_IN", "DATA_OUT"}) {
        EXPECT_EQ(trace.ids.count(signal), 1u) << signal;
    }
    // Keeps two empty or nearly empty lists from passing as equal.
    ASSERT_GE(reported.size(), 6u);
    // Compares number, order and values, so a read missing from either side fails as well.
    EXPECT_EQ(decode_spi_mode1(trace), reported);
}

}  // namespace
