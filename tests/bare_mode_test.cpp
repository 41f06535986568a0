// `boardsim --bare`: a program of any kind (tests/images/bare_*.cpp) on the
// MCU alone, driven and judged by a bare scenario, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim_support.h"
#include "cpu/elf_file.h"

namespace {

using boardsim_test::boardsim_cli;
using boardsim_test::events_of;
using boardsim_test::json_events;
using boardsim_test::write_temp;

std::string image(const std::string &name) {
    return (std::filesystem::path(VBOARD_TEST_IMAGES_DIR) / (name + ".elf")).string();
}

bool have_images() { return std::filesystem::exists(image("bare_blink")); }
#define SKIP_WITHOUT_IMAGES()                                                                   \
    if (!have_images())                                                                         \
    GTEST_SKIP() << "no test images; build them first: cmake --preset target && cmake --build " \
                    "--preset target"

// bare_blink: SysTick toggles PA0 every 500 ms; after the fourth toggle
// (2 s) main sets checksum = 338350 and stops at its BKPT.
const std::string kBlinkSteps = R"(
  - wait: 1600ms
  - expect: {pin: PA0, toggles-every: 500ms}
  - wait-breakpoint: 1s
  - expect: {variable: checksum, value: 338350}
  - expect: {variable: after_breakpoint, value: 0}
  - expect: {variable: signed_value, value: -300}
  - expect: {stopped: breakpoint}
  - wait: 1s
  - expect: {pin: PA0, toggles-every: 500ms}
)";

// The program runs to its breakpoint whether the image names its stack the
// way our linker script does or not at all (the vector table's SP is the stack).
class BlinkImage : public ::testing::TestWithParam<const char *> {};

TEST_P(BlinkImage, TogglesAtItsPeriodThenStopsAtItsBreakpointWithItsVariablesAsSet) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario = write_temp("blink.yaml", "name: blink\nversion: 1\nsteps:" + kBlinkSteps);
    const auto run = boardsim_cli({"--bare", "--json", "--image", image(GetParam()), scenario});
    // The last expectation: nothing toggles once the program stopped.
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    const auto events = json_events(run.out);
    const auto breakpoints = events_of(events, "breakpoint");
    ASSERT_EQ(breakpoints.size(), 1u) << run.out;
    EXPECT_NEAR(breakpoints[0].t, 2.0, 0.001);
    EXPECT_NE(breakpoints[0].line.find("stopped at BKPT #1 at 0x"), std::string::npos) << breakpoints[0].line;
    EXPECT_NE(breakpoints[0].line.find(" in main"), std::string::npos) << breakpoints[0].line;
    std::vector<std::string> failed;
    for (const auto &e : events_of(events, "expect")) {
        if (e.field("ok") == "false") failed.push_back(*e.field("what"));
    }
    EXPECT_EQ(failed, std::vector<std::string>{"\"toggles\""}) << run.out;
    EXPECT_EQ(events_of(events, "expect").size(), 7u) << run.out;
    // The steps after the stop run from it, not from the end of a longer look.
    EXPECT_NEAR(events_of(events, "expect")[1].t, 2.0, 0.0002) << run.out;
}

INSTANTIATE_TEST_SUITE_P(StackSymbols, BlinkImage, ::testing::Values("bare_blink", "bare_blink_no_stack_symbols"));

// Each expectation kind fails when the program does otherwise, naming what it saw.
struct Miss {
    const char *steps;
    const char *actual;  // in the failure line
};
const Miss kMisses[] = {
    {"  - wait: 1600ms\n  - expect: {pin: PA0, toggles-every: 400ms}\n",
     "2 intervals since 0.000000 s, from 0.500000 s to 0.500000 s"},
    {"  - wait: 1600ms\n  - expect: {pin: PA0, toggles-every: 500ms, over: 400ms}\n", "fewer than twice"},
    {"  - wait: 1100ms\n  - expect: {pin: PA0, level: high}\n", "expected high, actual low"},
    {"  - wait-breakpoint: 1500ms\n", "not reached by 1.500000 s"},
    {"  - wait-breakpoint: 3s\n  - expect: {variable: checksum, value: 338351}\n", "actual 338350 (0x529AE)"},
    {"  - wait-breakpoint: 3s\n  - expect: {variable: toggles, value: -4}\n", "expected -4, actual 4\n"},
    {"  - wait-breakpoint: 3s\n  - expect: {variable: no_such_thing, value: 1}\n", "no such symbol in the image"},
    {"  - wait-breakpoint: 3s\n  - expect: {variable: checksum, index: 1, bytes: 4, value: 0}\n",
     "outside the variable"},
    {"  - wait: 1s\n  - expect: {stopped: breakpoint}\n", "expected breakpoint, actual running"},
    {"  - wait: 1ms\n  - expect: {address: 0x30000000, bytes: 4, value: 0}\n", "outside flash and SRAM"},
};

class Missed : public ::testing::TestWithParam<Miss> {};

TEST_P(Missed, FailsTheRunWithWhatTheProgramDidInstead) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario = write_temp("miss.yaml", std::string("name: miss\nsteps:\n") + GetParam().steps);
    const auto run = boardsim_cli({"--bare", "--quiet", "--image", image("bare_blink"), scenario});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("FAIL expect"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(GetParam().actual), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Expectations, Missed, ::testing::ValuesIn(kMisses));

// What the models lack ends the run at once, naming it and its address, and
// the steps after it do not run.
struct Unmodelled {
    const char *choice;  // PA14 and PA15 at reset pick what the program reaches
    const char *message;
};
const Unmodelled kUnmodelled[] = {
    {"PA14: low", "halted: an access to 0x40108800 in UART0 (at 0x40108000), which the virtual MCU does not model"},
    {"PA14: high, PA15: low",
     "halted: a write of 0x00000007 (EXCLKSRC 7) to SYSCTL GENCLKCFG (0x400B0138), a value the SYSCTL model does "
     "not implement"},
    {"PA14: high, PA15: high", "halted: a read of 0x400A10FC in GPIOA, a register no model implements"},
};

class UnmodelledAccess : public ::testing::TestWithParam<Unmodelled> {};

TEST_P(UnmodelledAccess, EndsTheRunNamingWhatWasReached) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario =
        write_temp("unmodelled.yaml", std::string("name: reach\nboard: {pins: {") + GetParam().choice +
                                          "}}\nsteps:\n  - wait: 10ms\n  - expect: {stopped: running}\n");
    const auto run = boardsim_cli({"--bare", "--json", "--image", image("bare_unmodelled_access"), scenario});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto events = json_events(run.out);
    const auto halts = events_of(events, "halt");
    ASSERT_EQ(halts.size(), 1u) << run.out;
    EXPECT_NE(halts[0].line.find(GetParam().message), std::string::npos) << halts[0].line;
    EXPECT_LT(halts[0].t, 0.001);
    const auto pins = events_of(events, "pin");
    ASSERT_FALSE(pins.empty()) << run.out;
    EXPECT_EQ(pins.back().field("pin"), "\"PA0\"") << "the program ran up to the access: " << run.out;
    EXPECT_LT(pins.back().t, halts[0].t);
    EXPECT_TRUE(events_of(events, "expect").empty()) << "no step runs after the halt: " << run.out;
    const auto summaries = events_of(events, "summary");
    ASSERT_EQ(summaries.size(), 1u) << run.out;
    EXPECT_DOUBLE_EQ(summaries[0].t, halts[0].t) << "the run ends where the program halted: " << run.out;
}

INSTANTIATE_TEST_SUITE_P(Reached, UnmodelledAccess, ::testing::ValuesIn(kUnmodelled));

// An address reads flash and SRAM as the program sees them: the vector
// table's first word is the initial stack pointer, the top of the stack.
TEST(BareMemory, AnAddressReadsTheImageAsProgrammed) {
    SKIP_WITHOUT_IMAGES();
    const auto top = vboard::ElfFile(image("bare_blink")).find("__StackTop");
    ASSERT_TRUE(top);
    const std::string scenario =
        write_temp("memory.yaml", "name: memory\nsteps:\n  - wait: 1ms\n  - expect: {address: 0, bytes: 4, value: " +
                                      std::to_string(top->address) + "}\n");
    const auto run = boardsim_cli({"--bare", "--quiet", "--image", image("bare_blink"), scenario});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// The VCD has one wire per pin of port A, named as the data sheet names
// them, and follows what the program drives (PA0) and what the scenario
// drives (a clock on PA5, a pulse on PA6).
TEST(BareTrace, HasEveryPortAPinAndFollowsTheirChanges) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario = write_temp("trace.yaml",
                                            "name: trace\nsteps:\n  - wait: 1200ms\n"
                                            "  - clock: {pin: PA5, frequency: 1kHz, cycles: 2}\n"
                                            "  - pulse: {pin: PA6, level: high, width: 3ms}\n");
    const std::string vcd = write_temp("bare.vcd", "");
    const auto run = boardsim_cli({"--bare", "--quiet", "--vcd", vcd, "--image", image("bare_blink"), scenario});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::ifstream in(vcd);
    std::stringstream text;
    text << in.rdbuf();
    int wires = 0;
    uint64_t now_ns = 0;
    std::map<char, std::vector<std::pair<uint64_t, char>>> changes;  // by wire: time and level
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("$var wire 1 ", 0) == 0) ++wires;
        if (line.size() > 1 && line[0] == '#') now_ns = std::stoull(line.substr(1));
        if (now_ns > 0 && line.size() == 2 && (line[0] == '0' || line[0] == '1')) {
            changes[line[1]].emplace_back(now_ns, line[0]);
        }
    }
    EXPECT_EQ(wires, 28);
    EXPECT_NE(text.str().find("$var wire 1 ! PA0 $end"), std::string::npos);
    EXPECT_NE(text.str().find("$var wire 1 < PA27 $end"), std::string::npos);
    const auto &pa0 = changes['!'];
    ASSERT_EQ(pa0.size(), 2u) << text.str();
    EXPECT_EQ(pa0[0].second, '1');
    EXPECT_NEAR(static_cast<double>(pa0[0].first), 500e6, 0.1e6) << "the first SysTick, 500 ms after reset";
    EXPECT_EQ(pa0[1].second, '0');
    EXPECT_EQ(pa0[1].first - pa0[0].first, 500'000'000u) << "one SysTick period later, to the nanosecond";
    const std::vector<std::pair<uint64_t, char>> clock = {
        {1'200'000'000u, '1'}, {1'200'500'000u, '0'}, {1'201'000'000u, '1'}, {1'201'500'000u, '0'}};
    EXPECT_EQ(changes['&'], clock) << "PA5: two periods of 1 kHz from 1.2 s";
    const std::vector<std::pair<uint64_t, char>> pulse = {{1'202'000'000u, '1'}, {1'205'000'000u, '0'}};
    EXPECT_EQ(changes['\''], pulse) << "PA6: high for 3 ms after the clock, then let go";
}

// A bare scenario is read as strictly as a board's: each mistake is refused
// before anything runs, at its line and column.
struct Refusal {
    const char *steps;
    const char *message;
};
const Refusal kRefusals[] = {
    {"  - wait: 1s\n  - blink: PA0\n", "refusal.yaml:4:5: unknown key 'blink' in a step"},
    {"  - drive: {pin: PA28, level: high}\n", "refusal.yaml:3:18: drive pin must be a port A pin, PA0 to PA27"},
    {"  - wait-breakpoint: 2\n", "refusal.yaml:3:22: wait-breakpoint '2' needs a unit"},
    {"  - expect: {pin: PA0, level: high, toggles-every: 1s}\n",
     "refusal.yaml:3:13: expect pin needs either level or toggles-every"},
    {"  - expect: {variable: x, index: 2, value: 1}\n", "refusal.yaml:3:27: index needs bytes"},
    {"  - expect: {pin: PA0, stopped: halted}\n", "refusal.yaml:3:13: expect checks one of"},
    {"  - clock: {pin: PA1, frequency: 5MHz, cycles: 1}\n", "clock frequency must be between 1 Hz and 4 MHz"},
    {"  - pulse: {pin: PA1, level: none, width: 1ms}\n", "pulse level must be one of: low, high (not 'none')"},
    {"  - expect: {address: 0x1000, value: 1}\n", "refusal.yaml:3:13: expect address needs bytes"},
};

class BareScenarioRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(BareScenarioRefused, EndsWithStatusTwoAtTheMistakesPlace) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario = write_temp("refusal.yaml", std::string("name: r\nsteps:\n") + GetParam().steps);
    const auto run = boardsim_cli({"--bare", "--image", image("bare_blink"), scenario});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(Mistakes, BareScenarioRefused, ::testing::ValuesIn(kRefusals));

// Without --bare an image must be the sensor firmware; the refusal says how
// to run any other.
TEST(BareOption, IsWhatRunsAnImageWithoutTheFirmwaresSymbols) {
    SKIP_WITHOUT_IMAGES();
    const auto refused = boardsim_cli({"--image", image("bare_blink_no_stack_symbols")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("without the firmware's symbols (__StackTop); --bare runs any program"),
              std::string::npos)
        << refused.err;
    const auto no_image = boardsim_cli({"--bare"});
    EXPECT_EQ(no_image.status, 2);
    EXPECT_NE(no_image.err.find("--bare runs an image: give it with --image"), std::string::npos) << no_image.err;
}

// A program that shuts down and is woken twice by PA18 (tests/images/
// shutdown_wake.cpp): the timeline names each SHUTDOWN with the level that
// ends it and each wake-up at the pin's edge, and the run goes on past them
// as the program does.
TEST(BareShutdown, TheTimelineNamesEachShutdownAndEachWakeUp) {
    SKIP_WITHOUT_IMAGES();
    const std::string scenario = write_temp("shutdown.yaml", R"(name: shutdown
board: {pins: {PA18: low}}
steps:
  - wait: 5ms
  - pulse: {pin: PA18, level: high, width: 1ms}
  - wait: 5ms
  - pulse: {pin: PA18, level: high, width: 1ms}
  - wait: 5ms
  - expect: {variable: finished, value: 1}
  - expect: {variable: wakes, value: 2}
  - expect: {stopped: running}
)");
    const auto run = boardsim_cli({"--bare", "--json", "--image", image("shutdown_wake"), scenario});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto events = json_events(run.out);
    const auto shutdowns = events_of(events, "shutdown");
    const auto wakes = events_of(events, "wake");
    ASSERT_EQ(shutdowns.size(), 2u) << run.out;
    ASSERT_EQ(wakes.size(), 2u) << run.out;
    std::vector<double> rises;  // of PA18
    for (const auto &pin : events_of(events, "pin")) {
        if (pin.field("pin") == "\"PA18\"" && pin.field("level") == "true") {
            rises.push_back(pin.t);
        }
    }
    ASSERT_EQ(rises.size(), 2u) << run.out;
    for (size_t n = 0; n < 2; ++n) {
        EXPECT_EQ(shutdowns[n].field("pins"), "\"PA18 high\"") << shutdowns[n].line;
        EXPECT_EQ(wakes[n].field("pins"), "\"PA18 high\"") << wakes[n].line;
        EXPECT_EQ(wakes[n].t, rises[n]) << "the wake-up at the pin's edge";
        EXPECT_LT(shutdowns[n].t, wakes[n].t);
    }
    EXPECT_LT(shutdowns[0].t, 0.001);
    EXPECT_GT(shutdowns[1].t, wakes[0].t);
}

}  // namespace
