// Every shipped scenario, run by boardsim on the Cortex-M0+ image through the
// instruction emulator: the expectations written for the board hold for the
// image users flash, not only for the host build of its sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/emulated_cpu.h"
#include "runner.h"
#include "scenario.h"
#include "timeline.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = BOARDSIM_EXAMPLES_DIR;
// Ten simulated minutes take about half a wall minute on the emulator: run by hand,
// `boardsim --image build/target/firmware.elf examples/idle_10min.yaml`.
const std::set<std::string> kTooLongForCi = {"idle_10min.yaml"};

std::vector<std::string> example_files() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kExamples)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".yaml" && kTooLongForCi.count(name) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ExampleOnTheImage : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleOnTheImage, HoldsEveryExpectation) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "minutes under the sanitizers; the emulator is checked there by emulated_image_test, and every "
                    "example runs on the image in the optimised build";
#endif
    const std::string image = vboard::EmulatedCpu::default_image_path();
    if (!fs::exists(image)) {
        GTEST_SKIP() << "no image at " << image
                     << "; build it first: cmake --preset target && cmake --build --preset target";
    }
    const boardsim::Scenario scenario = boardsim::load_scenario((kExamples / GetParam()).string());
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kText, true);
    boardsim::RunOptions options;
    options.image = image;
    const boardsim::RunResult result = boardsim::run_scenario(scenario, timeline, options);
    EXPECT_EQ(result.status, 0) << out.str();
    EXPECT_FALSE(result.halted) << out.str();
    EXPECT_GT(result.passed, 0) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleOnTheImage, ::testing::ValuesIn(example_files()),
                         [](const auto &info) { return fs::path(info.param).stem().string(); });

}  // namespace
