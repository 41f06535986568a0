#include "cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "runner.h"
#include "scenario.h"
#include "timeline.h"
#include "unimplemented.h"

namespace boardsim {

namespace {

constexpr int kStatusBadInput = 2;
constexpr int kStatusFailed = 1;

struct Options {
    std::string scenario;
    std::string vcd;
    bool json = false;
    bool quiet = false;
    bool stats = false;
    std::optional<uint64_t> seed;
    std::string image;
};

void report_stats(Timeline &timeline, Cycles simulated, double wall_s) {
    const double sim_s = static_cast<double>(simulated) / static_cast<double>(vboard::kCpuHz);
    const double ratio = wall_s > 0 ? sim_s / wall_s : 0.0;
    Event e{simulated,
            "stats",
            fmt::format("stats: simulated {:.3f} s, wall {:.3f} s, simulated/wall {:.0f}x", sim_s, wall_s, ratio),
            {{"simulated_s", sim_s}, {"wall_s", wall_s}, {"ratio", ratio}}};
    e.summary = true;
    timeline.emit(e);
}

}  // namespace

int run_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err) {
    CLI::App app{"Runs the sensor board's firmware on the virtual board, driven by a scenario (none: the demo).",
                 "boardsim"};
    Options o;
    app.add_option("scenario", o.scenario, "scenario file (YAML); without one the built-in demo runs");
    app.add_option("--vcd", o.vcd, "write a value-change dump of the used pins to FILE");
    app.add_flag("--json", o.json, "print the timeline as JSON Lines");
    app.add_flag("--quiet", o.quiet, "print only failures and the summary");
    app.add_flag("--stats", o.stats, "print simulated time, wall time and their ratio");
    app.add_option("--seed", o.seed, "seed of the sensor noise (overrides the scenario's)");
    app.add_option("--image", o.image,
                   "run this Cortex-M0+ image (build/target/firmware.elf) on the instruction emulator "
                   "instead of the host build");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError &e) {
        err << "boardsim: " << e.what() << "\n"
            << "Run with --help for usage.\n";
        return kStatusBadInput;
    }

    std::optional<Scenario> scenario;
    try {
        scenario = o.scenario.empty() ? parse_scenario(kDemoScenario, "examples/demo.yaml") : load_scenario(o.scenario);
    } catch (const ScenarioError &e) {
        err << e.what() << "\n";
        return kStatusBadInput;
    }

    std::ofstream vcd;
    if (!o.vcd.empty()) {
        vcd.open(o.vcd, std::ios::binary);
        if (!vcd) {
            err << "boardsim: cannot write " << o.vcd << "\n";
            return kStatusBadInput;
        }
    }

    Timeline timeline(out, o.json ? Timeline::Format::kJson : Timeline::Format::kText, o.quiet);
    RunOptions run_options;
    run_options.seed = o.seed;
    run_options.vcd = o.vcd.empty() ? nullptr : &vcd;
    run_options.image = o.image;
    // A register no model implements reads 0 and takes no writes; say so, once per address.
    std::set<std::pair<uint32_t, bool>> warned;
    const vboard::UnimplementedHandler previous =
        vboard::set_unimplemented_handler([&err, &warned](const vboard::UnimplementedAccess &access) {
            if (warned.insert({access.address, access.is_write}).second) {
                err << fmt::format("boardsim: warning: {} of unimplemented register 0x{:08X}\n",
                                   access.is_write ? "write" : "read", access.address);
            }
        });
    struct Restore {
        const vboard::UnimplementedHandler &handler;
        ~Restore() { vboard::set_unimplemented_handler(handler); }
    } restore{previous};
    try {
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = run_scenario(*scenario, timeline, run_options);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        if (o.stats) report_stats(timeline, result.simulated, wall.count());
        return result.status;
    } catch (const std::exception &e) {
        err << "boardsim: the run stopped: " << e.what() << "\n";
        return kStatusFailed;
    }
}

}  // namespace boardsim
