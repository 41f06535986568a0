// How fast the virtual board runs, in simulated seconds per CPU second, for a
// fixed set of scenarios (bench/scenarios: idle with and without a host read,
// every calibration state; examples/demo.yaml) on both front ends: the host
// build of the firmware and the Cortex-M0+ image on the instruction emulator.
//
//   ./build/host/speed_bench                 # both front ends, best of 3 runs
//   ./build/host/speed_bench --runs 5 --host-only
//   ./build/host/speed_bench --no-fast-forward   # every main-loop pass executed
//
// CPU time is the process's user + system time around each run (scenario
// parsing excluded), so other work on a shared machine does not count.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "cpu/emulated_cpu.h"
#include "cpu/host_cpu.h"
#include "runner.h"
#include "scenario.h"
#include "timeline.h"

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Measure {
    double simulated_s = 0;
    double cpu_s = 0;  // best of the runs
    bool passed = false;
};

Measure measure(const boardsim::Scenario &scenario, const std::string &image, bool fast_forward, int runs) {
    Measure m;
    for (int run = 0; run < runs; ++run) {
        std::ostringstream discard;
        boardsim::Timeline timeline(discard, boardsim::Timeline::Format::kText, true);
        boardsim::RunOptions options;
        options.image = image;
        options.on_board = [fast_forward](vboard::Board &board) {
            if (vboard::EmulatedCpu *cpu = board.emulator()) {
                cpu->set_fast_forward(fast_forward);
            } else {
                board.host_cpu()->set_fast_forward(fast_forward);
            }
        };
        const double started = cpu_seconds();
        const boardsim::RunResult result = boardsim::run_scenario(scenario, timeline, options);
        const double cpu = cpu_seconds() - started;
        m.simulated_s = static_cast<double>(result.simulated) / static_cast<double>(vboard::kCpuHz);
        m.cpu_s = run == 0 ? cpu : std::min(m.cpu_s, cpu);
        m.passed = result.status == 0;
    }
    return m;
}

std::string cell(const Measure &m) {
    if (m.cpu_s <= 0) {
        return fmt::format("{:>9} {:>8}", "-", "-");
    }
    return fmt::format("{:>8.3f}s {:>7.0f}x{}", m.cpu_s, m.simulated_s / m.cpu_s, m.passed ? "" : " FAILED");
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Simulated seconds per CPU second of the virtual board, per scenario and front end.", "speed_bench"};
    int runs = 3;
    bool host_only = false;
    bool no_fast_forward = false;
    std::string image = vboard::EmulatedCpu::default_image_path();
    app.add_option("--runs", runs, "runs per scenario and front end; the best counts")->check(CLI::PositiveNumber);
    app.add_flag("--host-only", host_only, "measure the host build only");
    app.add_flag("--no-fast-forward", no_fast_forward, "execute every repetition of a main-loop pass");
    app.add_option("--image", image, "the Cortex-M0+ image for the emulator");
    CLI11_PARSE(app, argc, argv);

    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(VBOARD_BENCH_SCENARIOS_DIR)) {
        if (entry.path().extension() == ".yaml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    files.push_back(fs::path(BOARDSIM_EXAMPLES_DIR) / "demo.yaml");
    const bool with_image = !host_only && fs::exists(image);
    if (!host_only && !with_image) {
        fmt::print("no image at {}: host build only (cmake --preset target && cmake --build --preset target)\n", image);
    }

    fmt::print("{:<22} {:>10} | {:>18} | {:>18}\n", "scenario", "simulated", "host build (CPU)", "image (CPU)");
    for (const fs::path &file : files) {
        const boardsim::Scenario scenario = boardsim::load_scenario(file.string());
        const Measure host = measure(scenario, "", !no_fast_forward, runs);
        const Measure emulated = with_image ? measure(scenario, image, !no_fast_forward, runs) : Measure{};
        fmt::print("{:<22} {:>9.1f}s | {} | {}\n", file.stem().string(), host.simulated_s, cell(host), cell(emulated));
        std::fflush(stdout);
    }
    return 0;
}
