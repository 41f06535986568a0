// Skipping the repetitions of a main-loop pass must not change anything a
// user can see: every shipped example and every speed-bench scenario gives the
// same JSON timeline and the same pin trace with the skip on and off, and the
// scenarios that wait in the calibration states really skip. The same holds
// for the image on the instruction emulator, whose instruction count and
// handler durations must not change either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "calibration_fixture.h"
#include "cpu/emulated_cpu.h"
#include "cpu/firmware_image.h"
#include "cpu/host_cpu.h"
#include "host_build_only.h"
#include "mcu/mcu.h"
#include "runner.h"
#include "scenario.h"
#include "timeline.h"

namespace {

namespace fs = std::filesystem;

// The two front ends: the host build of the firmware and the image on the
// instruction emulator, which also counts instructions and handler cycles.
enum class FrontEnd { kHost, kImage };
void PrintTo(FrontEnd front_end, std::ostream *os) { *os << (front_end == FrontEnd::kHost ? "host" : "image"); }

struct Traces {
    std::string timeline;
    std::string pins;
    uint64_t skipped = 0;
    // The image's counts at the last pin change.
    uint64_t instructions = 0;
    std::vector<uint64_t> handler_cycles;  // per exception taken: count, total, longest, longest own
};

Traces run(const fs::path &file, FrontEnd front_end, bool fast_forward) {
    const boardsim::Scenario scenario = boardsim::load_scenario(file.string());
    std::ostringstream timeline_out;
    std::ostringstream vcd;
    boardsim::Timeline timeline(timeline_out, boardsim::Timeline::Format::kJson, false);
    boardsim::RunOptions options;
    options.vcd = &vcd;
    if (front_end == FrontEnd::kImage) {
        options.image = vboard::EmulatedCpu::default_image_path();
    }
    Traces traces;
    options.on_board = [&](vboard::Board &board) {
        vboard::Cpu &cpu = board.cpu();
        vboard::EmulatedCpu *emulator = board.emulator();
        ASSERT_EQ(emulator != nullptr, front_end == FrontEnd::kImage);
        cpu.set_fast_forward(fast_forward);
        // The board is gone when the run returns: count at every pin change.
        board.on_pin_change([&cpu, emulator, &traces](vboard::Cycles, uint32_t, uint32_t) {
            traces.skipped = cpu.passes_skipped();
            if (emulator == nullptr) {
                return;
            }
            traces.instructions = emulator->instructions();
            traces.handler_cycles.clear();
            for (const auto &[number, stats] : emulator->exception_stats()) {
                traces.handler_cycles.insert(
                    traces.handler_cycles.end(),
                    {static_cast<uint64_t>(number), stats.count, stats.total, stats.longest, stats.longest_own});
            }
        });
    };
    boardsim::run_scenario(scenario, timeline, options);
    traces.timeline = timeline_out.str();
    traces.pins = vcd.str();
    return traces;
}

// Minute-long waits run for many seconds with every pass executed; the
// one-minute idle and the calibration examples cover the same states here
// (scripts/trace_compare.sh compares those too, against a build without the skip).
const std::vector<std::string> kTooLongStepping = {"idle_10min", "wait_black", "wait_white", "capture_error"};

std::vector<fs::path> scenarios() {
    std::vector<fs::path> files;
    for (const fs::path &dir : {fs::path(BOARDSIM_EXAMPLES_DIR), fs::path(VBOARD_BENCH_SCENARIOS_DIR)}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            const std::string stem = entry.path().stem().string();
            if (entry.path().extension() == ".yaml" &&
                std::find(kTooLongStepping.begin(), kTooLongStepping.end(), stem) == kTooLongStepping.end()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The image steps about ten times slower than the host build: the shipped
// examples only (the long ones left out as above).
std::vector<fs::path> image_scenarios() {
    std::vector<fs::path> files;
    for (const fs::path &file : scenarios()) {
        if (file.parent_path() == fs::path(BOARDSIM_EXAMPLES_DIR)) {
            files.push_back(file);
        }
    }
    return files;
}

// The scenarios that wait in the calibration states, polling the key in a
// pass that repeats: each front end must really skip there.
struct MustSkip {
    FrontEnd front_end;
    const char *scenario;
};
const MustSkip kMustSkip[] = {
    {FrontEnd::kHost, "calibration"},
    {FrontEnd::kHost, "calibration_cycles"},
    {FrontEnd::kHost, "error_input_at_capture"},
    {FrontEnd::kImage, "calibration"},
    {FrontEnd::kImage, "error_input_at_capture"},
    {FrontEnd::kImage, "demo"},
};

bool must_skip(FrontEnd front_end, const std::string &scenario) {
    return std::any_of(std::begin(kMustSkip), std::end(kMustSkip),
                       [&](const MustSkip &m) { return m.front_end == front_end && scenario == m.scenario; });
}

class FastForward : public ::testing::TestWithParam<std::tuple<FrontEnd, fs::path>> {};

TEST_P(FastForward, LeavesTimelinePinTraceAndTheImagesCountsUnchanged) {
    const auto &[front_end, file] = GetParam();
    if (front_end == FrontEnd::kHost && !vboard::HostCpu::fast_forward_available()) {
        GTEST_SKIP() << "this build runs every pass";
    }
    if (front_end == FrontEnd::kImage && !fs::exists(vboard::EmulatedCpu::default_image_path())) {
        GTEST_SKIP() << "no image; build it first: cmake --preset target && cmake --build --preset target";
    }
    const Traces skipping = run(file, front_end, true);
    const Traces stepping = run(file, front_end, false);
    EXPECT_EQ(stepping.skipped, 0u);
    EXPECT_FALSE(stepping.pins.empty());
    EXPECT_EQ(skipping.timeline, stepping.timeline);
    EXPECT_EQ(skipping.pins, stepping.pins);
    EXPECT_EQ(skipping.instructions, stepping.instructions);
    EXPECT_EQ(stepping.handler_cycles.empty(), front_end == FrontEnd::kHost);
    EXPECT_EQ(skipping.handler_cycles, stepping.handler_cycles);
    if (must_skip(front_end, file.stem().string())) {
        EXPECT_GT(skipping.skipped, 1000u);
    }
}

std::string scenario_name(const ::testing::TestParamInfo<std::tuple<FrontEnd, fs::path>> &info) {
    const fs::path &file = std::get<1>(info.param);
    return file.parent_path().filename().string() + "_" + file.stem().string();
}

INSTANTIATE_TEST_SUITE_P(Host, FastForward,
                         ::testing::Combine(::testing::Values(FrontEnd::kHost), ::testing::ValuesIn(scenarios())),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Image, FastForward,
                         ::testing::Combine(::testing::Values(FrontEnd::kImage),
                                            ::testing::ValuesIn(image_scenarios())),
                         scenario_name);

// The cost of proving a repetition again after each interrupt: the pass is
// taken up at the first call after the handler (with the stack as the
// interrupted call left it), so one pass proves it, and besides that only the
// part of a pass the next event lands in runs: less than two passes in all.
// Waiting for the first call of the pass skipped before, or comparing a stack
// a handler's call had left, costs one pass more per interrupt: two or more.
// Where in the pass the events land is fixed by the start-up's timing (the
// 1 ms interrupt period is a whole number of passes), anywhere from its
// first call to its last: two platform calls more or fewer before the poll
// move it from 2 to 7 calls into this 10-call pass.
class FastForwardCost : public calibration::Calibration {};

TEST_F(FastForwardCost, AnInterruptCostsLessThanTwoPassesWhileTheKeyIsPolled) {
    SKIP_UNLESS_HOST_BUILD();
    if (!vboard::HostCpu::fast_forward_available()) {
        GTEST_SKIP() << "this build runs every pass";
    }
    long_press();  // waiting for the first surface: a pass polling the key
    vboard::HostCpu &cpu = *board.host_cpu();
    const uint64_t calls = cpu.calls_run();
    const uint64_t exceptions = cpu.exceptions_taken();
    board.run_for(vboard::seconds(2));  // SysTick and the frame time-out, each every millisecond
    const uint64_t taken = cpu.exceptions_taken() - exceptions;
    ASSERT_GE(taken, 3900u);
    ASSERT_GT(cpu.pass_calls(), 1u);
    EXPECT_LT(cpu.calls_run() - calls, taken * 2 * cpu.pass_calls())
        << "calls run per interrupt: " << static_cast<double>(cpu.calls_run() - calls) / static_cast<double>(taken)
        << ", calls per pass: " << cpu.pass_calls();
}

// --- A firmware whose passes only its state tells apart
// (tests/poll_firmware/counting_poll.cpp): it polls PA1 with the same read in
// every pass and raises PA0 once it has counted 3000 passes. The skip must
// raise PA0 at the cycle stepping does, wherever the count lives; without a
// count (waiting for PA1) the same loop must be skipped.

enum class Counter : uint32_t { kInStatic, kInRegister, kInStack, kNone };

class NoAnalogInput : public vboard::AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return 0; }
};

vboard::FirmwareImage &poll_firmware() {
    static vboard::FirmwareImage image(VBOARD_POLL_FIRMWARE);  // loaded once: its statics' reset image is taken then
    return image;
}

struct PollRun {
    vboard::Cycles raised = vboard::kNever;  // when the firmware set PA0
    uint64_t skipped = 0;
};

PollRun run_poll_firmware(Counter counter, bool fast_forward) {
    vboard::MainFlash flash{};
    NoAnalogInput analog;
    vboard::Mcu mcu(flash, analog);
    vboard::HostCpu cpu(mcu, poll_firmware());
    PollRun run;
    mcu.gpio().add_output_observer(1u << 0, [&run](vboard::Cycles now, uint32_t) { run.raised = now; });
    mcu.reset();
    cpu.set_fast_forward(fast_forward);
    cpu.power_on();
    *static_cast<uint32_t *>(cpu.object_address("poll_counter")) = static_cast<uint32_t>(counter);
    // The board looks in every 100 us; PA1 rises at 2 ms.
    for (vboard::Cycles t = vboard::us(100); t <= vboard::ms(3); t += vboard::us(100)) {
        cpu.run_until(t);
        if (t == vboard::ms(2)) {
            mcu.gpio().set_external(1, vboard::Drive::kHigh, mcu.now());
        }
    }
    EXPECT_FALSE(cpu.halted()) << cpu.halt_reason();
    run.skipped = cpu.passes_skipped();
    return run;
}

struct PollCase {
    const char *name;
    Counter counter;
};

class StateCompare : public ::testing::TestWithParam<PollCase> {};

TEST_P(StateCompare, RefutesAPassThatChangesOnlyItsCount) {
    if (!vboard::HostCpu::fast_forward_available()) {
        GTEST_SKIP() << "this build runs every pass";
    }
    const PollRun stepping = run_poll_firmware(GetParam().counter, false);
    const PollRun skipping = run_poll_firmware(GetParam().counter, true);
    ASSERT_LT(stepping.raised, vboard::ms(2)) << "the count ends before PA1 rises";
    EXPECT_EQ(skipping.raised, stepping.raised);
    EXPECT_EQ(stepping.skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(CountPlaces, StateCompare,
                         ::testing::Values(PollCase{"static", Counter::kInStatic},
                                           PollCase{"register", Counter::kInRegister},
                                           PollCase{"stack", Counter::kInStack}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StateCompare, SkipsTheSameLoopWithoutACount) {
    if (!vboard::HostCpu::fast_forward_available()) {
        GTEST_SKIP() << "this build runs every pass";
    }
    const PollRun stepping = run_poll_firmware(Counter::kNone, false);
    const PollRun skipping = run_poll_firmware(Counter::kNone, true);
    ASSERT_GE(stepping.raised, vboard::ms(2));
    EXPECT_EQ(skipping.raised, stepping.raised);
    EXPECT_GT(skipping.skipped, 1000u);
}

}  // namespace
