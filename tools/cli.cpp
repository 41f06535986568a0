#include "cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "board.h"
#include "emulated_debug.h"
#include "gdb_socket.h"
#include "runner.h"
#include "scenario.h"
#include "signals.h"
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
    std::optional<uint16_t> gdb_port;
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

// The monitor commands only the board knows: its pins and the calibration.
std::optional<std::string> board_monitor(vboard::Board &board, const std::string &line) {
    const std::string command = line.substr(0, line.find(' '));
    if (command == "pins") {
        const auto &gpio = board.mcu().gpio();
        std::string text;
        for (const Signal &s : kSignals) {
            const bool output = ((gpio.output_enable() >> s.pin) & 1u) != 0u;
            text += fmt::format("{:<9} {} {}\n", s.name, board.pin(s.pin) ? 1 : 0, output ? "out" : "in");
        }
        return text;
    }
    if (command == "calibration") {
        std::string text = "state " + (board.powered() ? state_name(board.fw_value<int>("state")) : "(no power)");
        const auto &bytes = board.flash().bytes;
        if (std::all_of(bytes.begin(), bytes.begin() + 32, [](uint8_t b) { return b == 0xFF; })) {
            return text + ", record in flash: erased\n";
        }
        std::vector<unsigned> white;
        std::vector<unsigned> black;
        for (size_t k = 0; k < 8; ++k) {
            white.push_back(bytes[2 * k] | bytes[2 * k + 1] << 8);
            black.push_back(bytes[16 + 2 * k] | bytes[16 + 2 * k + 1] << 8);
        }
        return text + fmt::format(", record in flash: white [{}] black [{}]\n", fmt::join(white, ", "),
                                  fmt::join(black, ", "));
    }
    return std::nullopt;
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
    app.add_option("--gdb", o.gdb_port,
                   "serve GDB's remote protocol on 127.0.0.1:PORT (0: any free port) and wait for GDB before "
                   "the first instruction; needs --image")
        ->check(CLI::Range(0, 65535));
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

    if (o.gdb_port && o.image.empty()) {
        err << "boardsim: --gdb debugs the Cortex-M0+ image: give it with --image\n";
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
    std::optional<vboard::gdb::SocketTransport> transport;
    std::optional<vboard::EmulatedDebug> debug;
    if (o.gdb_port) {
        try {
            transport.emplace(*o.gdb_port);
        } catch (const std::exception &e) {
            err << "boardsim: " << e.what() << "\n";
            return kStatusBadInput;
        }
        err << "boardsim: waiting for GDB on 127.0.0.1:" << transport->port() << std::endl;
        transport->accept_client();
        debug.emplace(*transport);
        run_options.on_board = [&debug](vboard::Board &board) {
            debug->attach(*board.emulator());
            debug->set_monitor([&board](const std::string &line) { return board_monitor(board, line); });
        };
    }
    auto report_unsupported = [&] {
        if (debug && o.stats && !debug->server().unsupported().empty()) {
            err << "boardsim: GDB asked for what this server does not support: "
                << fmt::format("{}", fmt::join(debug->server().unsupported(), " ")) << "\n";
        }
    };
    try {
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = run_scenario(*scenario, timeline, run_options);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        if (o.stats) report_stats(timeline, result.simulated, wall.count());
        if (debug) debug->finish(result.status);
        report_unsupported();
        return result.status;
    } catch (const std::exception &e) {
        report_unsupported();
        err << "boardsim: the run stopped: " << e.what() << "\n";
        return kStatusFailed;
    }
}

}  // namespace boardsim
