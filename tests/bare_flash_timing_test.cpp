// A bare scenario's board.flash_timing: how long the program's flash
// commands take. tests/images/flash_commands.cpp runs eight erases (one of
// them refused by the protection, at the same length) and nine programs
// before it sets `finished`: about 32 ms at the typical times, 163 ms at the
// maximum, 1.6 s aged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "boardsim_support.h"

namespace {

using boardsim_test::boardsim_cli;
using boardsim_test::write_temp;

// `finished` is the value the program's variable must hold once the wait is over: 1 if every
// command has ended by then, 0 if some are still to run.
struct TimingCase {
    const char *timing;
    const char *wait;
    int finished;
};

// GoogleTest finds this by argument-dependent lookup and shows a case as "typical after 40ms"
// instead of its raw bytes.
void PrintTo(const TimingCase &c, std::ostream *out) { *out << c.timing << " after " << c.wait; }

class BareFlashTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(BareFlashTiming, SetsHowLongTheProgramsFlashCommandsTake) {
    const std::string image = (std::filesystem::path(VBOARD_TEST_IMAGES_DIR) / "flash_commands.elf").string();
    if (!std::filesystem::exists(image)) {
        GTEST_SKIP() << "no test images; build them first: cmake --preset target && cmake --build --preset target";
    }
    const TimingCase &c = GetParam();
    const std::string scenario =
        write_temp("flash_timing.yaml",
                   std::string("name: t\nboard:\n  flash_timing: ") + c.timing + "\nsteps:\n  - wait: " + c.wait +
                       "\n  - expect: {variable: finished, value: " + std::to_string(c.finished) + "}\n");
    // The scenario's own expect step does the judging; a missed expectation makes the exit status
    // nonzero.
    const auto run = boardsim_cli({"--bare", "--quiet", "--image", image, scenario});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// The waits bracket each length from the top of the file: 40 ms outlasts the typical 32 ms but not
// the maximum 163 ms, and 1500 and 1700 ms straddle the aged 1.6 s. The cases expecting 0 catch
// commands that end too early.
INSTANTIATE_TEST_SUITE_P(DataSheet, BareFlashTiming,
                         ::testing::Values(TimingCase{"typical", "40ms", 1}, TimingCase{"maximum", "40ms", 0},
                                           TimingCase{"maximum", "180ms", 1}, TimingCase{"aged", "1500ms", 0},
                                           TimingCase{"aged", "1700ms", 1}));

TEST(BareFlashTimingWord, AnyOtherWordIsRefused) {
    const std::string image = (std::filesystem::path(VBOARD_TEST_IMAGES_DIR) / "flash_commands.elf").string();
    if (!std::filesystem::exists(image)) {
        GTEST_SKIP() << "no test images; build them first: cmake --preset target && cmake --build --preset target";
    }
    const std::string scenario =
        write_temp("flash_timing_word.yaml", "name: t\nboard:\n  flash_timing: old\nsteps:\n  - wait: 1ms\n");
    const auto run = boardsim_cli({"--bare", "--image", image, scenario});
    // Status 2 means the scenario was refused, as distinct from 1 for a failed expectation, and
    // the message must list the accepted words and quote the wrong one.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("flash_timing must be one of: typical, maximum, aged (not 'old')"), std::string::npos)
        << run.err;
}

}  // namespace
