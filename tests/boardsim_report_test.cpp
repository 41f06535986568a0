// What boardsim reports is what the board did: LED modes end with the power
// and need a repeated period, every event carries the time it happened, cut
// flash commands and partial records are named, host reads say what the
// wire carried, and the trace shows the supply and only real key presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "board/board.h"
#include "boardsim_support.h"
#include "cpu/emulated_cpu.h"
#include "runner.h"
#include "scenario.h"
#include "support/scratch_file.h"

namespace {

namespace fs = std::filesystem;
using namespace boardsim_test;

// The build passes the examples directory in as a macro, so the tests that replay shipped
// scenarios don't depend on the working directory.
const fs::path kExamples = BOARDSIM_EXAMPLES_DIR;

// Board section that many scenarios here begin with. Channels 3 and 4 read 300, the stored black,
// and the other six read 3000, the stored white, so the byte is 1110 0111 in binary, or 0xE7. The
// text ends inside the board mapping: a caller may append another key indented by two spaces, as
// the flash timing test does, or go on with "steps:" at the margin.
const char *kCalibrated =
    "board:\n"
    "  sensor: [3000, 3000, 3000, 300, 300, 3000, 3000, 3000]\n"
    "  flash: {white: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000], black: [300, 300, 300, 300, 300, 300, 300, "
    "300]}\n";

// Writes the scenario to a temporary file and runs it through the command line with JSON output.
// The extra arguments go last, after the scenario path and --json. Callers look at the exit status
// themselves, because some of the scenarios are meant to fail an expectation.
CliRun run_json(const std::string &name, const std::string &text, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {write_temp(name, text), "--json"};
    args.insert(args.end(), more.begin(), more.end());
    return boardsim_cli(args);
}

// Collects the modes in the order they were reported. A field comes back as raw JSON text, so a
// string value keeps its quotes and the expected lists spell it as "\"on\"". The mode is
// dereferenced unchecked: use this only for event kinds that carry one.
std::vector<std::string> modes_of(const std::vector<JsonEvent> &events, const std::string &kind) {
    std::vector<std::string> modes;
    for (const JsonEvent &e : events_of(events, kind)) modes.push_back(*e.field("mode"));
    return modes;
}

// --- LED modes.

TEST(LedModes, PowerOffEndsABlinkAndPowerUpStartsAfresh) {
    // The long hold starts a calibration, and the tap with ERR_IN high is refused, which sets the
    // error LED blinking. ERR_IN goes low again before the power cycle because the LED follows it:
    // left high, it could light the LED after the restart and hide whether the old blink had
    // ended. LEDs are checked at once and again after 50 ms, when the firmware has had time to
    // run.
    const CliRun run = run_json("blink_then_cycle.yaml", std::string(kCalibrated) +
                                                             "steps:\n"
                                                             "  - wait: 400ms\n"
                                                             "  - key: down\n"
                                                             "  - wait: 4500ms\n"
                                                             "  - key: up\n"
                                                             "  - wait: 200ms\n"
                                                             "  - err_in: high\n"
                                                             "  - tap: 150ms\n"
                                                             "  - wait: 1200ms\n"
                                                             "  - expect: {err_led: blinking}\n"
                                                             "  - err_in: low\n"
                                                             "  - power: cycle\n"
                                                             "  - expect: {err_led: off, key_led: off}\n"
                                                             "  - wait: 50ms\n"
                                                             "  - expect: {err_led: off, key_led: off}\n");
    EXPECT_EQ(run.status, 0) << run.out;
    const auto events = json_events(run.out);
    const auto power = events_of(events, "power");
    // Power on at the start, then off and on from the cycle, so index 1 is the moment the supply
    // goes.
    ASSERT_EQ(power.size(), 3u) << run.out;
    const auto err_led = events_of(events, "err_led");
    ASSERT_FALSE(err_led.empty());
    EXPECT_EQ(*err_led.back().field("mode"), "\"off\"");
    // As this is the last error LED event, its time also shows that nothing was reported for that
    // LED after the second power-up.
    EXPECT_DOUBLE_EQ(err_led.back().t, power[1].t) << "the blink ends as the power goes";
}

// One pattern of ERR_IN changes with two separate checks: the mode an expectation step sees 50 ms
// after the pattern, and the whole list of modes in the timeline by the end of the run. The list
// holds raw JSON text, quotes included.
struct PulseCase {
    const char *name;
    std::string err_in_steps;  // ERR_IN changes the error LED follows
    const char *mode_after;    // the error LED's mode right after them, as the timeline stamps it
    std::vector<std::string> reported;
    std::string later_steps = "";  // changes after the expectation
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter
// in failure messages. Without it a struct like this is shown as a dump of its bytes. The other
// case types below have one for the same reason.
void PrintTo(const PulseCase &c, std::ostream *os) { *os << c.name; }

class LedBlinkRule : public ::testing::TestWithParam<PulseCase> {};

// An expectation on an LED is judged with what follows it in view. In before_the_third_change the
// step runs 50 ms after the second change and must see "blinking", although the third change comes
// 250 ms later still. A verdict given on the changes so far would be "off" and fail the case.
TEST_P(LedBlinkRule, BlinkingNeedsThreeChangesWithinASecondOfEachOther) {
    const PulseCase &c = GetParam();
    // The closing 2 s wait is longer than the one-second limit between changes, so by the end of
    // the run it is settled that no further change belongs to the last pattern.
    const CliRun run = run_json(std::string(c.name) + ".yaml", std::string(kCalibrated) +
                                                                   "steps:\n"
                                                                   "  - wait: 400ms\n" +
                                                                   c.err_in_steps + "  - wait: 50ms\n" +
                                                                   "  - expect: {err_led: " + c.mode_after + "}\n" +
                                                                   c.later_steps + "  - wait: 2s\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(modes_of(json_events(run.out), "err_led"), c.reported) << run.out;
}

// Counted from the first change, two_pulses changes at 0, 300, 600 and 900 ms: four changes with
// gaps of 300 ms, hence one blink. pulses_too_far_apart changes at 0, 300, 1400 and 1700 ms: the
// gap of 1100 ms splits them into two pairs, neither reaches three changes, and each pair is
// reported as a plain on and off. one_pulse has two changes in total.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedBlinkRule,
    ::testing::Values(
        PulseCase{"one_pulse", "  - err_in: high\n  - wait: 576ms\n  - err_in: low\n", "off", {"\"on\"", "\"off\""}},
        // The blink ends at its last change: steady off from there.
        PulseCase{"two_pulses",
                  "  - err_in: high\n  - wait: 300ms\n  - err_in: low\n  - wait: 300ms\n"
                  "  - err_in: high\n  - wait: 300ms\n  - err_in: low\n",
                  "off",
                  {"\"blinking\"", "\"off\""}},
        // Two changes so far, but the two that follow make them the start of
        // a blink, and the timeline stamps it there.
        PulseCase{"before_the_third_change",
                  "  - err_in: high\n  - wait: 300ms\n  - err_in: low\n",
                  "blinking",
                  {"\"blinking\"", "\"off\""},
                  "  - wait: 250ms\n  - err_in: high\n  - wait: 300ms\n  - err_in: low\n"},
        PulseCase{"pulses_too_far_apart",
                  "  - err_in: high\n  - wait: 300ms\n  - err_in: low\n  - wait: 1100ms\n"
                  "  - err_in: high\n  - wait: 300ms\n  - err_in: low\n",
                  "off",
                  {"\"on\"", "\"off\"", "\"on\"", "\"off\""}}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs a test once on the host build of the firmware and once on the target image in the emulated
// CPU. The parameter is true for the image, and the tests hand the result of front_end() to the
// command line as extra arguments.
class FrontEnds : public ::testing::TestWithParam<bool> {
protected:
    // The arguments that select the front end, or skips without an image.
    std::vector<std::string> front_end() {
        // No option at all selects the host build, so an empty list is a valid answer here.
        if (!GetParam()) return {};
        const std::string path = vboard::EmulatedCpu::default_image_path();
        if (!fs::exists(path)) {
            ADD_FAILURE() << "no target image at " << path;
            return {};
        }
        return {"--image", path};
    }
};

INSTANTIATE_TEST_SUITE_P(Both, FrontEnds, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "image" : "host"); });

// The RAM holds anything until the start-up code has set the firmware's
// objects (the image's fill pattern): the first state reported is the set one.
TEST_P(FrontEnds, TheObserverReportsNoStateBeforeTheStartUpSetsIt) {
    // The expectation after 10 us checks the state while the board has barely started. The long
    // hold then causes a real transition, so that there is a first state event to examine: one
    // made from the RAM's earlier contents would come before it and show another "from" state.
    const CliRun run = run_json("first_state.yaml",
                                std::string(kCalibrated) +
                                    "steps:\n  - wait: 10us\n  - expect: {state: KEY_IDLE}\n"
                                    "  - wait: 400ms\n  - key: down\n  - wait: 4500ms\n",
                                front_end());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto states = events_of(json_events(run.out), "state");
    ASSERT_FALSE(states.empty()) << run.out;
    EXPECT_EQ(*states.front().field("from"), "\"KEY_IDLE\"") << states.front().line;
    EXPECT_EQ(*states.front().field("to"), "\"KEY_LONG_HELD\"") << states.front().line;
}

// A fixture holds PA11 up from the power-up until the firmware drives it
// low microseconds later: a pulse nobody sees, not the start of a blink.
TEST_P(FrontEnds, APowerUpPulseUnderTheFixtureIsNoBlink) {
    // Under the three-change rule, the rise and fall at power-up would already be two changes, and
    // one more within a second would turn the report into "blinking". The expected list has a
    // single on and off, so the start-up pulse must be left out of the count.
    const CliRun run =
        run_json("fixture_pulse.yaml",
                 "board: {fixture: true}\nsteps:\n  - wait: 900ms\n  - fixture: off\n  - wait: 3s\n", front_end());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(modes_of(json_events(run.out), "err_led"), (std::vector<std::string>{"\"on\"", "\"off\""})) << run.out;
}

// With a trace being written the observer looks at every pin change in full;
// without one it passes over the changes it has nothing to judge by (the
// multiplexer's address lines). The timeline is the same either way: the
// LEDs' modes, the quality check, the states and the frames, each at its time.
class TimelineWithoutATrace : public ::testing::TestWithParam<std::tuple<const char *, bool>> {};

// Runs the same scenario twice with arguments that differ only by --vcd, then compares the two
// outputs line by line. An event that the observer skips, adds or stamps differently when no trace
// is written shows up as a differing line.
TEST_P(TimelineWithoutATrace, IsTheTimelineWithOne) {
    const auto &[example, emulated] = GetParam();
    std::vector<std::string> args = {(kExamples / (std::string(example) + ".yaml")).string(), "--json"};
    if (emulated) {
        const std::string path = vboard::EmulatedCpu::default_image_path();
        if (!fs::exists(path)) GTEST_SKIP() << "no target image at " << path;
        args.insert(args.end(), {"--image", path});
    }
    const CliRun plain = boardsim_cli(args);
    // The empty temporary file only supplies a path for the trace to be written to. Its name holds
    // both the example and the front end, so the parameter sets don't write over each other's
    // trace.
    args.insert(args.end(), {"--vcd", write_temp(std::string(example) + (emulated ? "_image" : "_host") + ".vcd", "")});
    const CliRun traced = boardsim_cli(args);
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    // Two empty outputs would compare equal, so the plain run must first show that it produced a
    // real timeline.
    EXPECT_GT(lines_of(plain.out).size(), 20u) << plain.out;
    EXPECT_EQ(lines_of(plain.out), lines_of(traced.out));
}

INSTANTIATE_TEST_SUITE_P(Examples, TimelineWithoutATrace,
                         ::testing::Combine(::testing::Values("calibration", "quality_check_fixture", "held_too_long",
                                                              "power_cycle", "error_input_at_capture"),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_image" : "_host");
                         });

// The steps follow "steps:" directly, so a case controls even how long the board has been powered
// when the read comes. The cause is a fragment of the warning text and is searched for, not
// compared whole.
struct UnservedCase {
    const char *name;
    std::string steps;
    const char *cause;  // in the warning
};

void PrintTo(const UnservedCase &c, std::ostream *os) { *os << c.name; }

class UnservedEdges : public ::testing::TestWithParam<std::tuple<UnservedCase, bool>> {};

// A frame whose edges went unserved names why: a board still starting up
// (its clock interrupt not yet enabled) or saving a calibration (interrupts
// masked) is not a clock too fast for it.
TEST_P(UnservedEdges, TheWarningNamesTheCause) {
    const auto &[c, image] = GetParam();
    // Runs in text form with --quiet, which drops the ordinary lines. What is left to search is
    // little more than the warnings, and the test also shows that quiet mode lets them through.
    std::vector<std::string> args = {
        write_temp(std::string(c.name) + ".yaml", std::string(kCalibrated) + "steps:\n" + c.steps), "--quiet"};
    if (image) {
        const std::string path = vboard::EmulatedCpu::default_image_path();
        if (!fs::exists(path)) GTEST_SKIP() << "no target image at " << path;
        args.insert(args.end(), {"--image", path});
    }
    const CliRun run = boardsim_cli(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> warnings;
    for (const std::string &line : lines_of(run.out)) {
        if (line.find("WARNING") != std::string::npos) warnings.push_back(line);
    }
    ASSERT_FALSE(warnings.empty()) << "a warning shows even with --quiet: " << run.out;
    // A run may print several warnings, as the case with a thousand reads can. One of them has to
    // name the expected cause, while the check on the clock wording below applies to each of them.
    bool named = false;
    for (const std::string &warning : warnings) {
        named = named || warning.find(c.cause) != std::string::npos;
        // The clock case has "faster" in its own expected cause, so it is exempt. In the other two
        // cases no warning may blame the clock, even when another warning names the right cause.
        if (std::string(c.cause).find("faster") == std::string::npos) {
            EXPECT_EQ(warning.find("faster than the board serves"), std::string::npos) << warning;
        }
    }
    EXPECT_TRUE(named) << run.out;
}

// A calibration whose second capture has the host reading all the while. The key is held down, not
// tapped, and a thousand reads with 20 us pauses run during the hold, so that some frame is on the
// wire when the firmware masks interrupts for the save. The last step confirms that the capture
// succeeded: a refused one would write nothing and the reads would miss no save.
const std::string kSecondCaptureWithReads =
    "  - wait: 400ms\n  - key: down\n  - wait: 4500ms\n  - key: up\n  - wait: 200ms\n"
    "  - sensor: [300, 300, 300, 300, 300, 300, 300, 300]\n  - tap: 150ms\n  - wait: 1100ms\n"
    "  - sensor: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]\n  - key: down\n"
    "  - repeat: {times: 1000, steps: [{read: {pause: 20us}}]}\n  - key: up\n  - wait: 500ms\n"
    "  - expect: {state: KEY_WHITE_DONE}\n";

// at_power_up reads with no wait before it, so the frame meets a board that is still initialising.
// clock_too_fast waits 400 ms first, which rules out start-up as the cause, and 4MHz in the
// scenario appears as 4000000 Hz in the warning.
INSTANTIATE_TEST_SUITE_P(
    Causes, UnservedEdges,
    ::testing::Combine(::testing::Values(UnservedCase{"at_power_up", "  - read: {}\n", "still starting up"},
                                         UnservedCase{"during_the_save", kSecondCaptureWithReads,
                                                      "saved the calibration to flash"},
                                         UnservedCase{"clock_too_fast", "  - wait: 400ms\n  - read: {clock: 4MHz}\n",
                                                      "the 4000000 Hz clock is faster than the board serves"}),
                       ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_image" : "_host");
    });

// --- Time order.

TEST(Timeline, EveryEventIsStampedWhenItHappenedAndWrittenInThatOrder) {
    // With no scenario file the program runs its built-in demo, which yields well over the 50
    // events asked for below and includes a calibration save.
    const std::string vcd = vboard::testing::scratch_file("order.vcd");
    const CliRun run = boardsim_cli({"--json", "--vcd", vcd});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto events = json_events(run.out);
    ASSERT_GT(events.size(), 50u);
    // Equal times are allowed, since several events can belong to one instant: a flash command
    // that completes and the power cut it triggers share a time.
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_LE(events[i - 1].t, events[i].t) << events[i - 1].line << "\n" << events[i].line;
    }
    // The key LED going steady after the save is stamped at its last edge.
    std::ifstream in(vcd);
    std::string line;
    // The trace names a signal by a short code, declared once in its header and used on each value
    // line. Zero stands for "not seen yet" and matches no printable code, so value lines can't be
    // taken for the key LED before its declaration.
    char key_led_id = 0;
    double now = 0;
    double last_key_led_edge = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\$var wire 1 (\S) LED_KEY \$end)"))) key_led_id = m[1].str()[0];
        // A line starting with # gives the time of the changes that follow it, here in
        // nanoseconds, so dividing by 1e9 gives the seconds the JSON events use. For example,
        // #1500000000 is 1.5 s.
        if (!line.empty() && line[0] == '#') now = std::stod(line.substr(1)) / 1e9;
        // A change of a one-bit signal is two characters, the level and then the code. Requiring a
        // time above zero leaves out the initial values, which are written at the start and are
        // not edges.
        if (line.size() == 2 && line[1] == key_led_id && (line[0] == '0' || line[0] == '1') && now > 0) {
            last_key_led_edge = now;
        }
    }
    const auto key_led = events_of(events, "key_led");
    ASSERT_FALSE(key_led.empty());
    EXPECT_EQ(*key_led.back().field("mode"), "\"off\"");
    EXPECT_NEAR(key_led.back().t, last_key_led_edge, 1e-6);
}

// --- Flash commands cut by the power, and the record as it lies.

struct CutCase {
    const char *name;
    int command;
    const char *when;
    const char *cut_command;  // nullptr: no command was running
    const char *record;       // at the next power-up
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class FlashCut : public ::testing::TestWithParam<CutCase> {};

// Steps for a whole calibration: a 4.5 s hold to enter it, a tap on the dark surface at 300, a tap
// on the white one at 3000, then time for the save. There is no "steps:" line in it, so a test can
// put steps of its own first, such as arming a fault.
const char *kCalibrate =
    "  - wait: 400ms\n"
    "  - key: down\n"
    "  - wait: 4500ms\n"
    "  - key: up\n"
    "  - wait: 200ms\n"
    "  - sensor: [300, 300, 300, 300, 300, 300, 300, 300]\n"
    "  - tap: 150ms\n"
    "  - wait: 1100ms\n"
    "  - sensor: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]\n"
    "  - tap: 150ms\n"
    "  - wait: 400ms\n";

// The fault step comes before the calibration because the command count has to start ahead of the
// erase. The closing power: on is needed too: the state of the record is reported at a power-up,
// so without it the result of the cut would not appear.
TEST_P(FlashCut, TheCutCommandAndTheRecordAsItLiesAreReported) {
    const CutCase &c = GetParam();
    const CliRun run = run_json(std::string(c.name) + ".yaml",
                                std::string(kCalibrated) +
                                    "steps:\n  - fault: {power-cut-at-flash-command: " + std::to_string(c.command) +
                                    ", when: " + c.when + "}\n" + kCalibrate + "  - power: on\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto events = json_events(run.out);
    std::vector<JsonEvent> cut;
    for (const JsonEvent &e : events_of(events, "flash")) {
        // Most flash events have no such field, and a missing field compares unequal to the text,
        // so they are passed over without a separate test.
        if (e.field("cut") == "true") cut.push_back(e);
    }
    if (c.cut_command != nullptr) {
        ASSERT_EQ(cut.size(), 1u) << run.out;
        EXPECT_EQ(*cut[0].field("command"), std::string("\"") + c.cut_command + "\"");
        EXPECT_TRUE(cut[0].field("bytes_done"));
        EXPECT_TRUE(cut[0].field("ran_us"));
    } else {
        EXPECT_TRUE(cut.empty()) << run.out;
    }
    const auto power = events_of(events, "power");
    // Power-up, the cut, and the power-up after it. The indexes below depend on this count, hence
    // the assertion.
    ASSERT_EQ(power.size(), 3u) << run.out;
    EXPECT_NE(power[1].line.find("\"cause\":\"cut as a flash command"), std::string::npos) << power[1].line;
    EXPECT_EQ(*power[2].field("flash"), std::string("\"") + c.record + "\"") << power[2].line;
}

// Cut as the erase starts, the record from the board section is still whole and reads as
// calibrated. Cut as the erase ends, nothing is running and the page is blank. Command 3 cut at
// its start leaves one program of the new record done, hence "partial". After command 5 the new
// record is complete. "end" cases have no cut command, because the command had finished by then.
INSTANTIATE_TEST_SUITE_P(Cases, FlashCut,
                         ::testing::Values(CutCase{"erase_start", 1, "start", "erase", "calibrated"},
                                           CutCase{"erase_end", 1, "end", nullptr, "erased"},
                                           CutCase{"second_program_start", 3, "start", "program", "partial"},
                                           CutCase{"last_program_end", 5, "end", nullptr, "calibrated"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The scenario's fault step can cut at the start or the end of a command but not in between. This
// test therefore runs the scenario in-process and uses the on_board hook to reach the board and
// schedule a cut of its own.
TEST(FlashCut, AnEraseCutHalfwayReportsHowFarItGot) {
    const boardsim::Scenario scenario =
        boardsim::parse_scenario(std::string(kCalibrated) + "steps:\n" + kCalibrate, "half_erase.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kJson, /*quiet=*/false);
    boardsim::RunOptions options;
    options.on_board = [](vboard::Board &board) {
        board.mcu().flash().add_observer([&board](const vboard::FlashEvent &e) {
            if (e.phase == vboard::FlashEvent::Phase::kStarted && e.command == vboard::FlashCommand::kErase) {
                // The cut is set relative to the event's own time, so it falls exactly halfway
                // whenever the erase happens to start. It is scheduled instead of done at once,
                // because at this point the erase has only just begun.
                board.schedule(e.time + vboard::FlashCtl::kEraseCycles / 2,
                               [&board](vboard::Cycles) { board.power_off(); });
            }
        });
    };
    boardsim::run_scenario(scenario, timeline, options);
    const auto flash = events_of(json_events(out.str()), "flash");
    // One event in all: the cut erase is reported once, with its outcome, and the programs that
    // would follow are not reached because the board stays off.
    ASSERT_EQ(flash.size(), 1u) << out.str();
    EXPECT_EQ(*flash[0].field("cut"), "true");
    EXPECT_EQ(*flash[0].field("bytes_done"), "512");
    EXPECT_EQ(*flash[0].field("ran_us"), "2000");
}

// The scenario's flash timing sets how long the save's erase takes: cut 2 ms
// in, it reports the timing's whole erase time and how far it got by then.
struct TimingCut {
    const char *timing;
    const char *takes_us;
    const char *bytes_done;
};

class ScenarioFlashTiming : public ::testing::TestWithParam<TimingCut> {};

// The timing key is appended to the board section, which works because the shared text ends inside
// that mapping. The cut comes at a fixed 2 ms instead of a fraction of the erase, so the slower
// the timing, the fewer bytes are done by then.
TEST_P(ScenarioFlashTiming, TheBoardsFlashTimingSetsTheEraseTimeACutReports) {
    const boardsim::Scenario scenario = boardsim::parse_scenario(
        std::string(kCalibrated) + "  flash_timing: " + GetParam().timing + "\nsteps:\n" + kCalibrate, "timing.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kJson, /*quiet=*/false);
    boardsim::RunOptions options;
    options.on_board = [](vboard::Board &board) {
        board.mcu().flash().add_observer([&board](const vboard::FlashEvent &e) {
            if (e.phase == vboard::FlashEvent::Phase::kStarted && e.command == vboard::FlashCommand::kErase) {
                board.schedule(e.time + vboard::ms(2), [&board](vboard::Cycles) { board.power_off(); });
            }
        });
    };
    boardsim::run_scenario(scenario, timeline, options);
    const auto flash = events_of(json_events(out.str()), "flash");
    ASSERT_EQ(flash.size(), 1u) << out.str();
    EXPECT_EQ(*flash[0].field("takes_us"), GetParam().takes_us);
    EXPECT_EQ(*flash[0].field("bytes_done"), GetParam().bytes_done);
}

// The byte counts fit an even erase of 1024 bytes counted down to a multiple of 8. At 4 ms, half
// is done: 512. At 20 ms, a tenth is 102.4, giving 96. At 200 ms, a hundredth is 10.24, giving 8.
INSTANTIATE_TEST_SUITE_P(DataSheet, ScenarioFlashTiming,
                         ::testing::Values(TimingCut{"typical", "4000", "512"}, TimingCut{"maximum", "20000", "96"},
                                           TimingCut{"aged", "200000", "8"}),
                         [](const auto &info) { return std::string(info.param.timing); });

// --- Structure: any number of subscribers to the models' events.

TEST(Observer, APowerCutArmedFromTheTestHookKeepsTheTimelinesFlashEvents) {
    // The hook arms the cut on the same flash model that the timeline watches. If arming it took
    // the timeline's place as observer, the flash events would be missing from the output although
    // the cut itself still worked.
    const boardsim::Scenario scenario =
        boardsim::parse_scenario(std::string(kCalibrated) + "steps:\n" + kCalibrate, "hook.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kJson, /*quiet=*/false);
    boardsim::RunOptions options;
    // The fourth command is the third program. With finished set, the power goes when that command
    // completes, so it is reported as passed and at the same time as the cut.
    options.on_board = [](vboard::Board &board) { board.cut_power_at_flash_command(4, /*finished=*/true); };
    boardsim::run_scenario(scenario, timeline, options);
    const auto events = json_events(out.str());
    const auto flash = events_of(events, "flash");
    ASSERT_EQ(flash.size(), 4u) << out.str();  // the erase and three programs, the fourth cut the power
    EXPECT_EQ(*flash[3].field("passed"), "true");
    const auto power = events_of(events, "power");
    // The scenario has no power step after the calibration, so the board stays off once it is cut
    // and there is no third event.
    ASSERT_EQ(power.size(), 2u);
    EXPECT_EQ(*power[1].field("cause"), "\"cut as a flash command completed\"");
    EXPECT_DOUBLE_EQ(power[1].t, flash[3].t);
}

// Drives the board directly, without a scenario or timeline. One observer is added before the cut
// is armed and one after it, so a registration that replaced an earlier one would leave one of the
// lists short, or the cut undone, whichever came first.
TEST(Observer, EveryFlashObserverSeesEveryCommand) {
    vboard::Board board;
    std::vector<int> first;
    std::vector<int> second;
    board.mcu().flash().add_observer([&](const vboard::FlashEvent &e) { first.push_back(static_cast<int>(e.phase)); });
    // Command 2 is the first program after the erase. Without finished, the power goes while that
    // program is under way, so it ends as cut.
    board.cut_power_at_flash_command(2, /*finished=*/false);
    board.mcu().flash().add_observer([&](const vboard::FlashEvent &e) { second.push_back(static_cast<int>(e.phase)); });
    board.power_on();
    // The same timings as the calibration steps above: start-up, the long hold, then two taps with
    // a wait after each.
    board.run_for(vboard::ms(400));
    board.key_down();
    board.run_for(vboard::ms(4500));
    board.key_up();
    board.run_for(vboard::ms(200));
    for (int k = 0; k < 2; ++k) {
        // Two surfaces apart: a pair without contrast is refused and writes nothing.
        const uint16_t code = k == 0 ? 400 : 3000;
        board.set_sensor({code, code, code, code, code, code, code, code});
        board.key_down();
        board.run_for(vboard::ms(150));
        board.key_up();
        board.run_for(vboard::ms(1100));
    }
    // Shows that the armed cut took effect as well, with observers registered on both sides of it.
    EXPECT_FALSE(board.powered());
    using P = vboard::FlashEvent::Phase;
    // The erase starts and finishes, then the first program starts and is cut. Both lists must be
    // equal to this in full, which also rules out events delivered twice and any command after the
    // cut.
    const std::vector<int> expected = {static_cast<int>(P::kStarted), static_cast<int>(P::kFinished),
                                       static_cast<int>(P::kStarted), static_cast<int>(P::kCut)};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

// --- Host reads.

TEST(HostReads, ByteMeansTheLastReadSincePowerUpAndAReadOfAnUnpoweredBoardSaysSo) {
    // Four expectations, of which only the first can hold. Switching the power off already
    // discards the 0xE7 read before it, and the read of the dead board does not count as 0x00
    // although that is the value expected. After the next power-up there is again no read to
    // judge.
    const CliRun run = run_json("reads_and_power.yaml", std::string(kCalibrated) +
                                                            "steps:\n"
                                                            "  - wait: 400ms\n"
                                                            "  - read: {}\n"
                                                            "  - expect: {byte: 0xE7}\n"
                                                            "  - power: off\n"
                                                            "  - expect: {byte: 0xE7}\n"
                                                            "  - read: {}\n"
                                                            "  - expect: {byte: 0x00}\n"
                                                            "  - power: on\n"
                                                            "  - wait: 400ms\n"
                                                            "  - expect: {byte: 0xE7}\n");
    // A failed expectation makes the exit status 1 but doesn't stop the run, so all four results
    // are in the output to compare.
    EXPECT_EQ(run.status, 1);
    const auto events = json_events(run.out);
    std::vector<std::string> actual;
    for (const JsonEvent &e : events_of(events, "expect")) actual.push_back(*e.field("actual"));
    EXPECT_EQ(actual, (std::vector<std::string>{"\"0xE7\"", "\"no host read since power-up\"",
                                                "\"the last read was made with the board off\"",
                                                "\"no host read since power-up\""}));
    const auto reads = events_of(events, "read");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(*reads[1].field("powered"), "false");
    // A read of an unpowered board has no byte field at all, so a consumer can't mistake it for a
    // real 0x00.
    EXPECT_FALSE(reads[1].field("byte")) << reads[1].line;
}

struct EdgesCase {
    int edges;
    const char *wire;  // 0xE7 shifted out bit 0 first, index wrapping after 8
};

void PrintTo(const EdgesCase &c, std::ostream *os) { *os << c.edges << " edges"; }

class FrameLength : public ::testing::TestWithParam<EdgesCase> {};

// The byte expectation is there to fail: its result is the message that explains why the frame has
// no byte. The bits are still reported as they came over the wire.
TEST_P(FrameLength, AFrameOfOtherThanEightEdgesShowsTheBitsInWireOrderAndNoByte) {
    const EdgesCase &c = GetParam();
    const CliRun run = run_json("edges.yaml", std::string(kCalibrated) + "steps:\n  - wait: 400ms\n  - read: {edges: " +
                                                  std::to_string(c.edges) + "}\n  - expect: {byte: 0xE7}\n");
    EXPECT_EQ(run.status, 1);
    const auto events = json_events(run.out);
    const auto reads = events_of(events, "read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(*reads[0].field("wire"), std::string("\"") + c.wire + "\"");
    EXPECT_FALSE(reads[0].field("byte"));
    const auto expect = events_of(events, "expect");
    ASSERT_EQ(expect.size(), 1u);
    EXPECT_EQ(*expect[0].field("actual"), "\"the last read was " + std::to_string(c.edges) + " bit(s), not a byte\"");
}

// Bit 0 first, 0xE7 goes out as 11100111. Four edges take the first half, 1110. Twelve edges take
// all eight bits and then the first four again, 11100111 followed by 1110.
INSTANTIATE_TEST_SUITE_P(Cases, FrameLength, ::testing::Values(EdgesCase{4, "1110"}, EdgesCase{12, "111001111110"}),
                         [](const auto &info) { return std::to_string(info.param.edges) + "_edges"; });

// 0xE7 reads the same from either end, so the tests that use it can't tell which way the bits run.
// A byte with a single bit set can: channel 0 has to be the leftmost mark in the LED bar and the
// first bit on the wire, in the JSON and in the readable text.
TEST(HostReads, TheLedBarAndTheWireBitsRunTheSameWayAndSaySo) {
    // Only channel 0 sees white: the byte is 0x01.
    const CliRun run = run_json("one_channel.yaml", std::string(kCalibrated) +
                                                        "steps:\n"
                                                        "  - sensor: [3000, 300, 300, 300, 300, 300, 300, 300]\n"
                                                        "  - wait: 400ms\n"
                                                        "  - read: {}\n"
                                                        "  - expect: {byte: 0x01, leds: 0x01}\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto events = json_events(run.out);
    const auto leds = events_of(events, "leds");
    ASSERT_FALSE(leds.empty());
    EXPECT_EQ(*leds.back().field("bar"), "\"●○○○○○○○\"");
    const auto read = events_of(events, "read");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(*read[0].field("wire"), "\"10000000\"");
    // The same scenario without --json, since the text output has its own wording: it states the
    // order of the LEDs and of the bits beside the values.
    const CliRun text = boardsim_cli(
        {write_temp("one_channel.yaml", std::string(kCalibrated) + "steps:\n"
                                                                   "  - sensor: [3000, 300, 300, 300, 300, 300, 300, "
                                                                   "300]\n  - wait: 400ms\n  - read: {}\n")});
    EXPECT_NE(text.out.find("LEDs 0x01, LED_0..7 ●○○○○○○○"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("host read 0x01, bits 0..7 10000000"), std::string::npos) << text.out;
}

struct ClockCase {
    const char *clock;
    bool warned;
};

void PrintTo(const ClockCase &c, std::ostream *os) { *os << c.clock; }

class ServedClock : public ::testing::TestWithParam<ClockCase> {};

// With --quiet an ordinary read is left out of the output and a read with a warning stays in. The
// presence of a read event is therefore the warning itself, and an empty list means the frame was
// served. The cases place the limit somewhere between 190 kHz and 1 MHz.
TEST_P(ServedClock, AFrameClockedFasterThanTheFirmwareServesIsWarned) {
    const ClockCase &c = GetParam();
    const CliRun run =
        boardsim_cli({write_temp("clock.yaml", std::string(kCalibrated) +
                                                   "steps:\n  - wait: 400ms\n  - read: {clock: " + c.clock + "}\n"),
                      "--json", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.out;
    const auto reads = events_of(json_events(run.out), "read");
    if (c.warned) {
        ASSERT_EQ(reads.size(), 1u) << "a warning shows even with --quiet: " << run.out;
        EXPECT_GT(std::stoi(*reads[0].field("unserved_edges")), 0);
    } else {
        EXPECT_TRUE(reads.empty()) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServedClock,
                         ::testing::Values(ClockCase{"100kHz", false}, ClockCase{"190kHz", false},
                                           ClockCase{"1MHz", true}, ClockCase{"4MHz", true}),
                         [](const auto &info) { return std::string(info.param.clock); });

// --- What the JSON carries.

// A scenario's own text reaches the readable timeline with its control
// characters escaped, as in the JSON: no forged line, nothing for the terminal.
TEST(Output, ControlCharactersInNamesAndLogsAreEscapedInTheTextTimeline) {
    // The doubled backslashes put YAML escapes into the file, and the YAML parser turns those into
    // real bell, escape, NUL, newline, tab and delete characters. The program thus receives the
    // raw characters and has to escape them again on output.
    const std::string text =
        "name: \"bell\\a escape\\e[31m nul\\0 end\"\n"
        "steps:\n"
        "  - log: \"first\\nFAIL fake line\"\n"
        "  - log: \"tab\\tdel\\x7f\"\n"
        "  - wait: 1ms\n"
        "  - expect: {state: KEY_IDLE}\n";
    const CliRun run = boardsim_cli({write_temp("control.yaml", text)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Matches a line that opens with FAIL, with or without a time stamp before it. The log text
    // holds a newline followed by FAIL: printed raw, it would begin a line of its own and match,
    // while in escaped form it stays in the middle of the log line.
    const std::regex failure_line(R"(^ *(\d+\.\d+ s  )?FAIL)");
    for (const std::string &line : lines_of(run.out)) {
        EXPECT_FALSE(std::regex_search(line, failure_line)) << line;
        for (const char c : line) {
            // The cast matters where char is signed: the bytes of a UTF-8 character such as the
            // LED marks would be negative there and would count as below 0x20.
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "control character " << static_cast<int>(c) << " in: " << line;
        }
    }
    EXPECT_NE(run.out.find("first\\nFAIL fake line"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bell\\u0007 escape\\u001b[31m nul\\u0000 end"), std::string::npos) << run.out;
}

// A refused capture says why, on both front ends: ERR_IN high, or which
// channels of the pair lacked contrast.
struct RefusalCase {
    const char *name;
    std::string second_surface;  // the steps that present the second surface
    const char *fields;          // of the JSON state event
    const char *text;            // of the readable line
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class CaptureRefusal : public ::testing::TestWithParam<std::tuple<RefusalCase, bool>> {};

// The first capture, at 300 on all channels, is the same in each case and succeeds. The case then
// sets what the second tap meets. The scenario runs twice, with and without --json, and the front
// end's arguments are added to both runs so that they describe the same firmware.
TEST_P(CaptureRefusal, TheStateLineGivesTheReason) {
    const auto &[c, image] = GetParam();
    const std::string text = std::string(kCalibrated) +
                             "steps:\n"
                             "  - wait: 400ms\n"
                             "  - key: down\n"
                             "  - wait: 4500ms\n"
                             "  - key: up\n"
                             "  - wait: 200ms\n"
                             "  - sensor: [300, 300, 300, 300, 300, 300, 300, 300]\n"
                             "  - tap: 150ms\n"
                             "  - wait: 1100ms\n" +
                             c.second_surface +
                             "  - tap: 150ms\n"
                             "  - wait: 400ms\n"
                             "  - expect: {state: KEY_CAPTURE_ERROR}\n";
    std::vector<std::string> more;
    if (image) {
        const std::string path = vboard::EmulatedCpu::default_image_path();
        if (!fs::exists(path)) GTEST_SKIP() << "no target image at " << path;
        more = {"--image", path};
    }
    const CliRun run = run_json(std::string(c.name) + ".yaml", text, more);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<JsonEvent> states = events_of(json_events(run.out), "state");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().field("to"), "\"KEY_CAPTURE_ERROR\"");
    EXPECT_NE(states.back().line.find(c.fields), std::string::npos) << states.back().line;
    std::vector<std::string> args = {write_temp(std::string(c.name) + ".yaml", text)};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun readable = boardsim_cli(args);
    EXPECT_NE(readable.out.find(std::string("-> KEY_CAPTURE_ERROR: ") + c.text), std::string::npos) << readable.out;
}

// In five_channels_flat the differences from 300 are 2700 for 3000, 50 for 350 and so on up to 190
// for 490. Five channels stay under 200 and three reach it, one short of the four needed.
// err_in_high uses a surface with full contrast, so ERR_IN is the sole ground for refusal.
INSTANTIATE_TEST_SUITE_P(
    Reasons, CaptureRefusal,
    ::testing::Combine(
        ::testing::Values(
            RefusalCase{"err_in_high",
                        "  - sensor: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]\n  - err_in: high\n",
                        R"("reason":"err_in")", "ERR_IN was high at the capture"},
            RefusalCase{"five_channels_flat", "  - sensor: [3000, 3000, 3000, 350, 400, 450, 480, 490]\n",
                        R"("channels_without_contrast":[3,4,5,6,7],"contrast":[2700,2700,2700,50,100,150,180,190])",
                        "the two surfaces differ by less than 200 codes on channels 3, 4, 5, 6, 7 (differences "
                        "[2700, 2700, 2700, 50, 100, 150, 180, 190]); at least 4 of 8 must reach it"},
            RefusalCase{"same_surface_twice", "  - sensor: [300, 300, 300, 300, 300, 300, 300, 300]\n",
                        R"("reason":"contrast","channels_without_contrast":[0,1,2,3,4,5,6,7])",
                        "the two surfaces differ by less than 200 codes on channels 0, 1, 2, 3, 4, 5, 6, 7 "
                        "(differences [0, 0, 0, 0, 0, 0, 0, 0])"}),
        ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_image" : "_host");
    });

TEST(Output, TheCalibrationEventCarriesItsValuesAndTheSeedInForceIsShown) {
    const CliRun demo = boardsim_cli({"--json"});
    const auto events = json_events(demo.out);
    const auto calibration = events_of(events, "calibration");
    ASSERT_EQ(calibration.size(), 1u);
    EXPECT_EQ(*calibration[0].field("white"), "[3000,3000,3000,3000,3000,3000,3000,3000]");
    EXPECT_EQ(*calibration[0].field("black"), "[300,300,300,300,300,300,300,300]");
    // The demo is given no seed, so this is the default. Seeds are written as quoted text because
    // many JSON readers hold numbers as doubles, which can't represent every 64-bit value exactly.
    EXPECT_EQ(*events_of(events, "board")[0].field("seed"), "\"1\"");

    // The seed on the command line is the largest 64-bit value, 2^64 - 1, and differs from the
    // scenario's 7. It has to win in both places, for the board and for the later noise step that
    // names no seed, and come through with all its digits.
    const CliRun seeded = run_json("seeded.yaml", "board: {noise: 20, seed: 7}\nsteps:\n  - noise: 30\n  - wait: 1ms\n",
                                   {"--seed", "18446744073709551615"});
    const auto seeded_events = json_events(seeded.out);
    EXPECT_EQ(*events_of(seeded_events, "board")[0].field("seed"), "\"18446744073709551615\"");
    EXPECT_EQ(*events_of(seeded_events, "input")[0].field("seed"), "\"18446744073709551615\"");

    // Without one on the command line, a noise step without a seed takes the scenario's.
    const CliRun scenario_seed =
        run_json("scenario_seed.yaml", "board: {noise: 20, seed: 7}\nsteps:\n  - noise: 30\n  - wait: 1ms\n");
    EXPECT_EQ(*events_of(json_events(scenario_seed.out), "input")[0].field("seed"), "\"7\"");
}

// --- The trace.

// With the power off the MCU drives nothing: its outputs read 0 in the trace
// (a fitted fixture holds PA11 up all the same), and POWER changes at the
// instant the timeline gives.
TEST_P(FrontEnds, OutputsReadZeroInTheTraceWhileThePowerIsOffAndPowerChangesWhenTheTimelineSays) {
    const std::string vcd =
        vboard::testing::scratch_file(GetParam() ? "power_off_pins_image.vcd" : "power_off_pins.vcd");
    std::vector<std::string> args = {"--vcd", vcd};
    for (const std::string &arg : front_end()) args.push_back(arg);
    const CliRun run =
        run_json("power_off_pins.yaml",
                 "board: {fixture: true}\nsteps:\n  - wait: 50ms\n  - power: cycle\n  - wait: 50ms\n", args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<double> power_times;
    for (const JsonEvent &e : events_of(json_events(run.out), "power")) power_times.push_back(e.t);
    std::ifstream in(vcd);
    std::map<char, std::string> names;
    // The latest level of each signal by name, carried from one instant to the next because the
    // trace lists changes only.
    std::map<std::string, int> level;
    std::vector<double> rises_and_falls;
    double t = 0;
    // Matched against whole names, so inputs and POWER itself are not held to the rule.
    const std::regex output("LED_.*|ADDR.|DATA_OUT");
    // The levels as each instant leaves them.
    const auto check_instant = [&] {
        // Indexing enters POWER as 0 if it has not been seen yet, so an instant before its first
        // value is treated as unpowered.
        if (level["POWER"] != 0) return;
        for (const auto &[name, value] : level) {
            if (std::regex_match(name, output)) {
                EXPECT_EQ(value, 0) << name << " at " << t << " s";
            }
        }
    };
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\$var wire 1 (\S) (\S+) \$end)"))) names[m[1].str()[0]] = m[2];
        if (!line.empty() && line[0] == '#') {
            // The changes of one instant are written one after another, so POWER may already be 0
            // while an output's own fall is still to be read. The levels are therefore judged when
            // the next time line arrives, and before the time is moved on, so that a failure names
            // the right instant.
            check_instant();
            t = std::stod(line.substr(1)) / 1e9;
        }
        if (line.size() == 2 && (line[0] == '0' || line[0] == '1') && names.count(line[1]) != 0) {
            const std::string &name = names[line[1]];
            // A repeated value is not a change and adds no time, which keeps the list comparable
            // with the power events.
            if (name == "POWER" && level.count(name) != 0 && level[name] != line[0] - '0') {
                rises_and_falls.push_back(t);
            }
            level[name] = line[0] - '0';
        }
    }
    // No further time line follows the last instant, so it has to be checked here.
    check_instant();
    // The counts must agree before the times are compared by index. The tolerance below is one
    // nanosecond, the step of the trace's time lines.
    ASSERT_EQ(rises_and_falls.size(), power_times.size());
    for (size_t i = 0; i < power_times.size(); ++i) EXPECT_NEAR(rises_and_falls[i], power_times[i], 1e-9) << i;
}

TEST(Trace, PowerIsASignalAndKeyFallsOnlyForRealPresses) {
    const std::string vcd = vboard::testing::scratch_file("power.vcd");
    const CliRun run = boardsim_cli({"--vcd", vcd, "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(vcd);
    std::map<char, std::string> names;
    // Keeps every value written for a signal, in order and without times, as this test is about
    // the sequence of levels.
    std::map<std::string, std::vector<int>> levels;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\$var wire 1 (\S) (\S+) \$end)"))) names[m[1].str()[0]] = m[2];
        if (line.size() == 2 && (line[0] == '0' || line[0] == '1') && names.count(line[1]) != 0) {
            levels[names[line[1]]].push_back(line[0] - '0');
        }
    }
    // The demo: off at the start, on, one power cycle.
    EXPECT_EQ(levels["POWER"], (std::vector<int>{0, 1, 0, 1}));
    // One long press and two taps: three falls, though the quality check
    // pulls the pin down twice and the power cut drops it.
    const auto &key = levels["KEY"];
    int falls = 0;
    // Counts steps from 1 to 0 and starts at the second value, so the level at the start is not
    // taken for a press. A fall for each of the quality check's two pulls and the power cut would
    // make the count six instead of three.
    for (size_t i = 1; i < key.size(); ++i) falls += key[i - 1] == 1 && key[i] == 0 ? 1 : 0;
    EXPECT_EQ(falls, 3);
    EXPECT_EQ(key.front(), 1) << "a released key reads high";
}

}  // namespace
