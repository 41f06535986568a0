/*
 * Turns a command line into one simulator run and an exit status. The options are parsed and
 * checked together, the scenario is loaded, the trace file is opened and, when asked for, a GDB
 * client is waited for; then the board runner or the bare-MCU runner is called and the outputs are
 * flushed. Bad options and bad scenarios are refused before the trace file is opened, because
 * opening empties it. The debugger's hooks have to be in the run options before the runner starts.
 * The timeline goes to `out`, complaints to `err`.
 */
#include "cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "bare_runner.h"
#include "board/bare_board.h"
#include "board/board.h"
#include "cpu/elf_file.h"
#include "debug/emulated_debug.h"
#include "debug/gdb_socket.h"
#include "firmware_view/firmware_objects.h"
#include "mcu/refusal_text.h"
#include "mcu/unimplemented.h"
#include "record.h"
#include "runner.h"
#include "scenario.h"
#include "signals.h"
#include "timeline.h"

namespace boardsim {

namespace {

namespace fs = std::filesystem;

// The larger number is the stronger verdict: finish_outputs merges statuses with std::max, so a
// run that ended with 2 still exits with 2 when writing its trace fails as well. The order of the
// two values must be kept.
constexpr int kStatusBadInput = 2;
constexpr int kStatusFailed = 1;
// An image for a 64 KiB part, with its debug information, is far smaller.
constexpr uintmax_t kMaxImageBytes = 64u << 20;

// What the command line gave. The optional members tell "not given" from a given value, which
// matters for port 0 and for an empty --vcd name. The numeric defaults are taken from Limits{}, so
// the defaults shown by --help follow the limits themselves. The seed stays text here;
// option_problem parses it and words the error.
struct Options {
    std::string scenario;
    std::optional<std::string> vcd;
    bool json = false;
    bool quiet = false;
    bool stats = false;
    bool version = false;
    bool bare = false;
    std::optional<std::string> seed;
    std::optional<std::string> image;
    uint64_t max_file_size = Limits{}.file_bytes;
    uint64_t max_steps = Limits{}.steps;
    int max_depth = Limits{}.depth;
    double max_time_s = static_cast<double>(Limits{}.time) / static_cast<double>(vboard::kCpuHz);
    uint64_t max_trace_size = Limits{}.trace_bytes;
    std::optional<uint16_t> gdb_port;
};

// The ratios say how many simulated seconds pass per real second: 10 s simulated in 0.5 s of wall
// time gives 20x. A measured time of zero, possible for a very short run on a coarse clock, gives
// a ratio of 0 instead of a division by zero.
void report_stats(Timeline &timeline, Cycles simulated, double wall_s, double cpu_s) {
    const double sim_s = static_cast<double>(simulated) / static_cast<double>(vboard::kCpuHz);
    const double wall_ratio = wall_s > 0 ? sim_s / wall_s : 0.0;
    const double cpu_ratio = cpu_s > 0 ? sim_s / cpu_s : 0.0;
    Event e{simulated,
            "stats",
            fmt::format("stats: simulated {:.3f} s, wall {:.3f} s, CPU {:.3f} s, simulated/wall {:.0f}x, "
                        "simulated/CPU {:.0f}x",
                        sim_s, wall_s, cpu_s, wall_ratio, cpu_ratio),
            {{"simulated_s", sim_s},
             {"wall_s", wall_s},
             {"cpu_s", cpu_s},
             {"ratio", wall_ratio},
             {"cpu_ratio", cpu_ratio}}};
    // Counts this line as part of the summary, which --quiet's help text says is still printed.
    e.summary = true;
    timeline.emit(e);
}

// Two names for one file: the same path, or the same inode.
bool same_file(const std::string &a, const std::string &b) {
    // Both calls report failure through `error` instead of throwing. A trace file that does not
    // exist yet has no inode to compare, so a failure here is ignored and the paths decide.
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    // Unlike canonical, weakly_canonical accepts a path whose last parts do not exist yet. If
    // either path cannot be resolved, the files count as different.
    const fs::path ca = fs::weakly_canonical(a, error);
    if (error) return false;
    const fs::path cb = fs::weakly_canonical(b, error);
    return !error && ca == cb;
}

// A plain reason why `path` cannot be the image, or nullopt when it loads.
std::optional<std::string> image_problem(const std::string &path, bool bare) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return "no such file";
    if (fs::is_directory(status)) return "is a directory, not an ELF image";
    // Keeps pipes and devices from being opened as an image: they have no useful size to test, and
    // reading one could block.
    if (!fs::is_regular_file(status)) return "is not a regular file";
    const uintmax_t size = fs::file_size(path, error);
    if (error) return "cannot be read";
    // The size is tested before the file is parsed. An image of exactly 64 MiB (67,108,864 bytes)
    // still passes.
    if (size > kMaxImageBytes) return fmt::format("is {} bytes, far more than an image for this part", size);
    try {
        // The image is parsed here just to find problems early, and the result is dropped at the
        // end of the block. A bare run skips the symbol test, since any program may run there.
        const vboard::ElfFile elf(path);
        if (!bare && !elf.find("__StackTop")) {
            return "is an ARM ELF file without the firmware's symbols (__StackTop); --bare runs any program";
        }
    } catch (const vboard::ElfError &e) {
        return e.reason() + " (build/target/firmware.elf is an image)";
    }
    return std::nullopt;
}

// The monitor commands only the board knows: its pins and the calibration.
std::optional<std::string> board_monitor(vboard::Board &board, const std::string &line) {
    // The command is the first word. Without a space, find gives npos and substr takes the whole
    // line, so "pins" and "pins now" both match. Any other word returns nullopt, meaning the
    // command is not one of the board's.
    const std::string command = line.substr(0, line.find(' '));
    if (command == "pins") {
        const auto &gpio = board.mcu().gpio();
        std::string text;
        for (const Signal &s : kSignals) {
            // Bit n of the output-enable word belongs to pin n: with the word at 0x8, pin 3 shows
            // "out" and pin 2 shows "in".
            const bool output = ((gpio.output_enable() >> s.pin) & 1u) != 0u;
            text += fmt::format("{:<9} {} {}\n", s.name, board.pin(s.pin) ? 1 : 0, output ? "out" : "in");
        }
        return text;
    }
    if (command == "calibration") {
        // The firmware's state variable is read only while the board has power. The record comes
        // from flash and is shown either way.
        std::string text =
            "state " + (board.powered() ? state_name(vboard::firmware::state_value(board)) : "(no power)");
        return text + ", record in flash: " + record_text(read_record(board.flash())) + "\n";
    }
    return std::nullopt;
}

// The monitor command of a bare MCU: port A's pins.
std::optional<std::string> bare_monitor(vboard::BareBoard &board, const std::string &line) {
    if (line.substr(0, line.find(' ')) != "pins") return std::nullopt;
    const auto &gpio = board.mcu().gpio();
    std::string text;
    for (int pin = 0; pin < kBarePins; ++pin) {
        const bool output = ((gpio.output_enable() >> pin) & 1u) != 0u;
        text += fmt::format("{:<5} {} {}\n", bare_pin_name(pin), board.pin(pin) ? 1 : 0, output ? "out" : "in");
    }
    return text;
}

// The options, with their checks and help texts.
void add_options(CLI::App &app, Options &o) {
    // CLI11 keeps references to the members of `o` and writes to them during parse, so `o` must
    // outlive the parsing. Members whose option is absent keep their defaults.
    app.add_option("scenario", o.scenario, "scenario file (YAML); without one the built-in demo runs");
    app.add_option("--vcd", o.vcd, "write a value-change dump of the board's signals to FILE");
    app.add_flag("--json", o.json, "print the timeline as JSON Lines");
    app.add_flag("--quiet", o.quiet, "print only failures, warnings and the summary");
    app.add_flag("--stats", o.stats, "print simulated time, wall and CPU time and their ratios");
    app.add_option("--seed", o.seed, "seed of the sensor noise, 0 to 2^64-1 (overrides the scenario's)");
    app.add_option("--image", o.image,
                   "run this Cortex-M0+ image (build/target/firmware.elf) on the instruction emulator "
                   "instead of the host build");
    app.add_flag("--bare", o.bare,
                 "run the --image ELF, any MSPM0L1306 program, on the MCU alone: no sensor board, the scenario "
                 "drives port A's pins (docs/virtual-mcu.md, \"Running your own image\")");
    app.add_flag("--version", o.version, "print the version and exit");
    // CLI11 runs a transform before the checks, so the range is tested in bytes: "4KB" becomes
    // 4096 first. The same holds for --max-trace-size.
    app.add_option("--max-file-size", o.max_file_size, "largest scenario file, in bytes (suffixes KB, MB: 1024s)")
        ->capture_default_str()
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 30));
    app.add_option("--max-steps", o.max_steps, "most steps a scenario may run, repeats and YAML aliases expanded")
        ->capture_default_str()
        ->check(CLI::Range(uint64_t{1}, uint64_t{1'000'000'000}));
    app.add_option("--max-depth", o.max_depth, "deepest nesting of repeats")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--max-time", o.max_time_s, "most simulated time a scenario may run, in seconds")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 1e7));
    app.add_option("--max-trace-size", o.max_trace_size, "largest --vcd file, in bytes (suffixes KB, MB, GB: 1024s)")
        ->capture_default_str()
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    app.add_option("--gdb", o.gdb_port,
                   "serve GDB's remote protocol on 127.0.0.1:PORT (0: any free port) and wait for GDB before "
                   "the first instruction; needs --image")
        ->check(CLI::Range(0, 65535));
}

Limits limits_of(const Options &o) {
    Limits limits;
    limits.file_bytes = o.max_file_size;
    limits.steps = o.max_steps;
    limits.depth = o.max_depth;
    // The command line speaks of seconds, the simulator of CPU cycles; the cast drops any fraction
    // of a cycle.
    limits.time = static_cast<Cycles>(o.max_time_s * static_cast<double>(vboard::kCpuHz));
    limits.trace_bytes = o.max_trace_size;
    return limits;
}

// What is wrong with the options taken together, before anything runs; the
// seed they give is left in `seed`.
std::optional<std::string> option_problem(const Options &o, std::optional<uint64_t> &seed) {
    // `seed` is written only when --seed was given, so an empty one afterwards lets the scenario's
    // own seed stand.
    if (o.seed) {
        seed = parse_seed(*o.seed);
        if (!seed) {
            return "--seed must be an integer from 0 to 2^64-1 (decimal or 0x hex), not '" + *o.seed + "'";
        }
    }
    if (o.vcd) {
        if (o.vcd->empty()) return "--vcd needs a file name";
        // An empty scenario name means the built-in demo and an absent image is a null pointer;
        // neither is a file the trace could overwrite, so both are skipped.
        for (const std::string *input : {&o.scenario, o.image ? &*o.image : nullptr}) {
            if (input != nullptr && !input->empty() && same_file(*o.vcd, *input)) {
                return "--vcd " + *o.vcd + " is an input of this run; the trace would overwrite it";
            }
        }
    }
    // From here on --bare implies an image. The later code relies on these pairings: a GDB session
    // dereferences the board's emulator, which calls for an image.
    if (o.bare && !o.image) return "--bare runs an image: give it with --image";
    if (o.bare && o.seed) return "--seed sets the sensor's noise; a --bare run has no sensor";
    if (o.image) {
        if (const auto problem = image_problem(*o.image, o.bare)) return "--image " + *o.image + ": " + *problem;
    }
    if (o.gdb_port && !o.image) return "--gdb debugs the Cortex-M0+ image: give it with --image";
    return std::nullopt;
}

// While it lives, an access a model refuses is reported on `err`, once per
// address and direction: it reads 0 and takes no writes.
class UnimplementedWarnings {
public:
    // Installing the handler returns the one before it, kept for the destructor. The handler uses
    // `warned_`, which is declared before `previous_` and is therefore already constructed when
    // the handler goes in.
    explicit UnimplementedWarnings(std::ostream &err)
        : previous_(vboard::set_unimplemented_handler([&err, this](const vboard::UnimplementedAccess &access) {
              // insert reports true only for a new pair: a read and then a write of one address
              // give two lines, a second read gives none.
              if (warned_.insert({access.address, access.is_write}).second) {
                  err << "boardsim: warning: " << vboard::refusal_text(access) << "\n";
              }
          })) {}
    ~UnimplementedWarnings() { vboard::set_unimplemented_handler(previous_); }
    // The installed handler holds `this`, so a copy would share the original's handler and restore
    // the previous one a second time.
    UnimplementedWarnings(const UnimplementedWarnings &) = delete;
    UnimplementedWarnings &operator=(const UnimplementedWarnings &) = delete;

private:
    std::set<std::pair<uint32_t, bool>> warned_;
    vboard::UnimplementedHandler previous_;
};

// The GDB side of a --gdb run: the listening socket, and the debugger that
// attaches to the board once the run has set it up.
struct GdbSession {
    // `debug` is built on a reference to the transport. Declared second, it is destroyed first, so
    // the order of these two members must stay.
    std::optional<vboard::gdb::SocketTransport> transport;
    std::optional<vboard::EmulatedDebug> debug;

    // Waits for GDB to connect; false (with the reason on `err`) when the port cannot be served.
    bool connect(uint16_t port, RunOptions &run_options, BareRunOptions &bare_options, std::ostream &err) {
        try {
            transport.emplace(port);
        } catch (const std::exception &e) {
            err << "boardsim: " << e.what() << "\n";
            return false;
        }
        // Printed before the wait, and flushed by endl, because with port 0 this line is how the
        // user learns which port to connect to.
        err << "boardsim: waiting for GDB on 127.0.0.1:" << transport->port() << std::endl;
        transport->accept_client();
        debug.emplace(*transport);
        debug->set_on_client_gone([this, &err] {
            err << "boardsim: the debugger went away; the core stays stopped: waiting for GDB on 127.0.0.1:"
                << transport->port() << std::endl;
        });
        // No board exists yet, so attaching is left to a callback that the runner gets with its
        // options. Both option sets are filled in, as this function does not know which runner
        // will be used. The callbacks hold `this`: the session must stay where it is until the run
        // is over.
        run_options.on_board = [this](vboard::Board &board) {
            debug->attach(*board.emulator());
            debug->set_monitor([&board](const std::string &line) { return board_monitor(board, line); });
        };
        bare_options.on_board = [this](vboard::BareBoard &board) {
            debug->attach(board.cpu());
            debug->set_monitor([&board](const std::string &line) { return bare_monitor(board, line); });
        };
        return true;
    }

    // With --stats, what GDB asked for that this server does not support.
    void report_unsupported(bool stats, std::ostream &err) const {
        if (debug && stats && !debug->server().unsupported().empty()) {
            err << "boardsim: GDB asked for what this server does not support: "
                << fmt::format("{}", fmt::join(debug->server().unsupported(), " ")) << "\n";
        }
    }
};

// How a run ended: its exit status, and whether its outputs are to be finished.
struct RunOutcome {
    int status;
    bool ran;  // false: it stopped on an error, and the outputs are left as they are
};

// Runs the scenario and reports it.
RunOutcome run_and_report(const std::function<RunResult()> &run, const Options &o, Timeline &timeline, GdbSession &gdb,
                          std::ostream &err) {
    try {
        // The clocks start after the wait for GDB's connection, so that wait is not counted. Time
        // the process spends idle during the run adds to the wall time but not to the CPU time.
        const auto started = std::chrono::steady_clock::now();
        const std::clock_t cpu_started = std::clock();
        const RunResult result = run();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        const double cpu = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
        if (o.stats) report_stats(timeline, result.simulated, wall.count(), cpu);
        // Status 2 from a runner comes with a text in `limit`, which is passed on to the user.
        if (result.status == 2) err << "boardsim: " << result.limit << "\n";
        if (gdb.debug) gdb.debug->finish(result.status);
        gdb.report_unsupported(o.stats, err);
        return {result.status, true};
    } catch (const ImageError &e) {
        // Repeated on each way out, so GDB's unsupported requests are listed for a failed run too.
        gdb.report_unsupported(o.stats, err);
        // `o.image` is dereferenced without a test: an ImageError belongs to a run that was given
        // an image.
        err << "boardsim: --image " << *o.image << ": cannot run it: " << e.what() << "\n";
        return {kStatusBadInput, false};
    } catch (const std::exception &e) {
        gdb.report_unsupported(o.stats, err);
        err << "boardsim: the run stopped: " << e.what() << "\n";
        return {kStatusFailed, false};
    }
}

// The outputs are complete only once written out: a failed write fails the run.
int finish_outputs(const Options &o, std::ofstream &vcd, std::ostream &out, std::ostream &err, int status) {
    if (o.vcd) {
        // Closing writes out what is still buffered, so a full disk may show up only here. The
        // stream also remembers earlier failed writes, which makes one test enough for the whole
        // trace.
        vcd.close();
        if (!vcd) {
            err << "boardsim: writing " << *o.vcd << " failed: " << std::strerror(errno) << "\n";
            // Raises a status of 0 to 1 and leaves 1 or 2 as it is.
            status = std::max(status, kStatusFailed);
        }
    }
    out.flush();
    if (!out) {
        err << "boardsim: writing the timeline failed\n";
        status = std::max(status, kStatusFailed);
    }
    return status;
}

// Runs boardsim once the command line is parsed.
int run_with(const Options &o, std::ostream &out, std::ostream &err) {
    const Limits limits = limits_of(o);
    std::optional<uint64_t> seed;
    if (const auto problem = option_problem(o, seed)) {
        err << "boardsim: " << *problem << "\n";
        return kStatusBadInput;
    }
    std::optional<Scenario> scenario;
    std::optional<BareScenario> bare_scenario;
    try {
        // Exactly one of the two scenarios is filled in, chosen by `o.bare`; the call below picks
        // the runner by the same flag and dereferences the matching one.
        if (o.bare) {
            bare_scenario = o.scenario.empty() ? default_bare_scenario() : load_bare_scenario(o.scenario, limits);
        } else {
            scenario = o.scenario.empty() ? parse_scenario(kDemoScenario, "examples/demo.yaml", limits)
                                          : load_scenario(o.scenario, limits);
            check_totals(*scenario, limits);
        }
    } catch (const ScenarioError &e) {
        err << e.what() << "\n";
        return kStatusBadInput;
    }
    std::ofstream vcd;
    if (o.vcd) {
        // Opened only after the scenario has loaded, since opening empties an existing file: a
        // mistyped scenario leaves the last trace intact. Binary mode keeps line endings unchanged
        // on each platform.
        vcd.open(*o.vcd, std::ios::binary);
        if (!vcd) {
            err << "boardsim: cannot write " << *o.vcd << ": " << std::strerror(errno) << "\n";
            return kStatusBadInput;
        }
    }
    Timeline timeline(out, o.json ? Timeline::Format::kJson : Timeline::Format::kText, o.quiet);
    RunOptions run_options;
    run_options.seed = seed;
    run_options.vcd = o.vcd ? &vcd : nullptr;
    run_options.image = o.image.value_or("");
    run_options.limits = limits;
    BareRunOptions bare_options;
    bare_options.image = o.image.value_or("");
    bare_options.vcd = run_options.vcd;
    bare_options.limits = limits;
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement and take
    // the handler with it. It covers the run and is undone on each return below.
    const UnimplementedWarnings warnings(err);
    GdbSession gdb;
    // Must come before the run, because it puts the attach callbacks into the options that the
    // lambda below passes by reference.
    if (o.gdb_port && !gdb.connect(*o.gdb_port, run_options, bare_options, err)) return kStatusBadInput;
    const RunOutcome outcome = run_and_report(
        [&]() {
            return o.bare ? run_bare_scenario(*bare_scenario, timeline, bare_options)
                          : run_scenario(*scenario, timeline, run_options);
        },
        o, timeline, gdb, err);
    return outcome.ran ? finish_outputs(o, vcd, out, err, outcome.status) : outcome.status;
}

}  // namespace

int run_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err) {
    CLI::App app{"Runs the sensor board's firmware on the virtual board, driven by a scenario (none: the demo).",
                 "boardsim"};
    Options o;
    add_options(app, o);
    // In CLI11 the help request is itself a kind of ParseError, so its handler has to come first;
    // otherwise --help would be reported as an error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError &e) {
        err << "boardsim: " << e.what() << "\n"
            << "Run with --help for usage.\n";
        return kStatusBadInput;
    }
    // Tested after parsing, so --version next to an invalid option still fails with the usage
    // hint.
    if (o.version) {
        out << "boardsim " << BOARDSIM_VERSION << " (scenario format version 1)\n" << std::flush;
        return 0;
    }
    return run_with(o, out, err);
}

}  // namespace boardsim
