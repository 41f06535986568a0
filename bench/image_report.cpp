// Figures of the Cortex-M0+ image measured on the instruction emulator: the
// clock edge to DATA_OUT latency, the fastest host clock that still reads
// correctly, handler durations, the worst main-loop pass, the deepest stack,
// and how fast the emulator runs the demo scenario.
//
// Usage: image_report [IMAGE]   (default: build/target/firmware.elf)
// Every figure is simulated time under the emulator's static cost model
// (sim/cpu/thumb_timing.h), so it is deterministic; only the speed is wall time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

#include "board/board.h"
#include "cli.h"
#include "firmware_view/calibration_record.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"
#include "runner.h"
#include "scenario.h"
#include "timeline.h"

namespace {

using namespace vboard;

constexpr Channels kWhite = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};
constexpr Channels kBlack = {300, 300, 300, 300, 300, 300, 300, 300};
constexpr Channels kStripes = {3500, 500, 3500, 500, 3500, 500, 3500, 500};       // byte 0x55
constexpr Channels kOtherStripes = {500, 3500, 500, 3500, 500, 3500, 500, 3500};  // byte 0xAA
constexpr int kGpioException = 16 + 1;                                            // GROUP1: GPIOA
constexpr int kSysTickException = 15;
constexpr int kTimerException = 16 + 16;  // TIMG0

void store_record(Board &board) { encode_record(record_sector(board.flash()), {kWhite, kBlack}); }

struct Range {
    Cycles min = kNever;
    Cycles max = 0;
    uint64_t count = 0;
    void add(Cycles v) {
        min = std::min(min, v);
        max = std::max(max, v);
        ++count;
    }
};

// Clock edges, GPIO handler entries and DATA_OUT writes, paired per edge.
class LatencyProbe {
public:
    explicit LatencyProbe(Board &board) {
        board.on_pin_change([this](Cycles t, uint32_t old_levels, uint32_t new_levels) {
            const uint32_t clk = 1u << pins::CLK_IN;
            if ((new_levels & clk) != 0u && (old_levels & clk) == 0u) {
                edge_ = t;
                entry_ = kNever;
            }
        });
        board.emulator()->on_exception_entry([this](int exception, Cycles t) {
            if (exception == kGpioException && entry_ == kNever && edge_ != kNever) {
                entry_ = t;
            }
        });
        board.mcu().subscribe(mspm0::GPIOA_BASE, mspm0::GPIOA_BASE + 0x2000u, [this](const Mcu::Access &access) {
            const Cycles t = access.now;
            const bool data_out_write = access.is_write && (access.value & (1u << pins::DATA_OUT)) != 0u &&
                                        (access.address == mspm0::GPIOA_BASE + mspm0::gpio::DOUTSET31_0 ||
                                         access.address == mspm0::GPIOA_BASE + mspm0::gpio::DOUTCLR31_0);
            if (data_out_write && edge_ != kNever && entry_ != kNever) {
                edge_to_write.add(t - edge_);
                entry_to_write.add(t - entry_);
                edge_to_entry.add(entry_ - edge_);
                edge_ = kNever;
            }
        });
    }
    Range edge_to_write;
    Range entry_to_write;
    Range edge_to_entry;

private:
    Cycles edge_ = kNever;
    Cycles entry_ = kNever;
};

BoardOptions image_options(const std::string &path) {
    BoardOptions options;
    options.image_path = path;
    return options;
}

// Frames at `clock_hz` with the first edge at varying phases of the main loop;
// true if every one reads the byte the surface gives.
bool reads_correctly(const std::string &image, uint32_t clock_hz, int frames) {
    Board board(image_options(image));
    store_record(board);
    board.set_sensor(kStripes);
    board.power_on();
    board.run_for(ms(400));
    for (int f = 0; f < frames; ++f) {
        const bool other = (f / 4) % 2 == 1;
        board.set_sensor(other ? kOtherStripes : kStripes);
        board.run_for(ms(30) + static_cast<Cycles>(f) * 37);  // let the byte follow; shift the phase
        const ReadResult r = board.read_frame(ReadOptions{.clock_hz = clock_hz, .edges = 8, .pause = ms(2)});
        if (r.byte() != (other ? 0xAA : 0x55)) {
            return false;
        }
    }
    return !board.halted();
}

void print_stats(const EmulatedCpu &cpu, int exception, const char *name) {
    const std::map<int, ExceptionStats> stats = cpu.exception_stats();
    const auto it = stats.find(exception);
    if (it == stats.end()) {
        std::printf("  %-22s never entered\n", name);
        return;
    }
    const ExceptionStats &s = it->second;
    std::printf(
        "  %-18s %6llu entries, longest %3llu cycles (%.2f us) on its own, %3llu with preempting handlers,"
        " mean %.1f\n",
        name, static_cast<unsigned long long>(s.count), static_cast<unsigned long long>(s.longest_own),
        static_cast<double>(s.longest_own) / static_cast<double>(kCyclesPerUs),
        static_cast<unsigned long long>(s.longest), static_cast<double>(s.total) / static_cast<double>(s.count));
}

// What the main loop's pass looks like (Key_Process call to call).
struct Passes {
    Cycles idle_worst = 0;
    uint64_t idle_count = 0;
    Cycles calibration_worst = 0;
};

// Host frames at `clock_hz`, each after a pause that grows by `phase_step`
// cycles, so the first edge meets the main loop at ever other phases.
void read_frames(Board &board, int frames, uint32_t clock_hz, Cycles phase_step) {
    for (int f = 0; f < frames; ++f) {
        board.run_for(ms(3) + static_cast<Cycles>(f) * phase_step);
        board.read_frame(ReadOptions{.clock_hz = clock_hz, .edges = 8, .pause = ms(2)});
    }
}

void press(Board &board, Cycles held, Cycles then) {
    board.key_down();
    board.run_for(held);
    board.key_up();
    board.run_for(then);
}

// A long press, then the two surfaces captured, the second with the flash save.
void calibrate(Board &board) {
    press(board, ms(4500), ms(1500));
    board.set_sensor(kBlack);
    press(board, ms(120), ms(1600));
    board.set_sensor(kWhite);
    press(board, ms(120), ms(2500));
}

// Reads at 100 kHz, a full calibration, a power cycle and reads at 1 MHz.
Passes exercise(Board &board, EmulatedCpu &cpu) {
    Passes passes;
    cpu.watch_calls("Key_Process");
    read_frames(board, 200, 100'000, 53);
    passes.idle_worst = cpu.longest_call_interval();
    passes.idle_count = cpu.watched_calls();
    cpu.watch_calls("Key_Process");
    calibrate(board);
    passes.calibration_worst = cpu.longest_call_interval();
    board.power_cycle();
    board.run_for(ms(400));
    read_frames(board, 50, 1'000'000, 41);
    return passes;
}

void print_header(const std::string &image) {
    std::printf("Image: %s\n", image.c_str());
    std::printf(
        "Cost model: static Cortex-M0+ cycles per instruction, 1 flash wait state on taken branches\n"
        "(none back into a loop the CPUSS cache holds) and literal loads, 15+1 cycles exception entry,\n"
        "10+1 cycles return (sim/cpu/thumb_cost_table.def, the table scripts/target_report.py reads).\n\n");
}

void print_latency(const LatencyProbe &probe) {
    std::printf("Clock edge to DATA_OUT write (GPIO interrupt, %llu edges, main loop at varying phases):\n",
                static_cast<unsigned long long>(probe.edge_to_write.count));
    std::printf("  edge to pin write       %4llu .. %4llu cycles (%.2f .. %.2f us)\n",
                static_cast<unsigned long long>(probe.edge_to_write.min),
                static_cast<unsigned long long>(probe.edge_to_write.max),
                static_cast<double>(probe.edge_to_write.min) / kCyclesPerUs,
                static_cast<double>(probe.edge_to_write.max) / kCyclesPerUs);
    std::printf("  handler entry to write  %4llu .. %4llu cycles\n",
                static_cast<unsigned long long>(probe.entry_to_write.min),
                static_cast<unsigned long long>(probe.entry_to_write.max));
    std::printf(
        "  edge to handler entry   %4llu .. %4llu cycles (the instruction block in progress, or a\n"
        "                          handler of equal priority, finishes first)\n",
        static_cast<unsigned long long>(probe.edge_to_entry.min),
        static_cast<unsigned long long>(probe.edge_to_entry.max));
}

void print_handlers(const EmulatedCpu &cpu) {
    std::printf("\nHandler durations (entry start to the end of the exception return):\n");
    print_stats(cpu, kSysTickException, "SysTick_Handler");
    print_stats(cpu, kGpioException, "GROUP1_IRQHandler");
    print_stats(cpu, kTimerException, "TIMG0_IRQHandler");
}

void print_passes(const Passes &passes) {
    std::printf("\nMain-loop pass (Key_Process call to call, interrupts included):\n");
    std::printf("  sensor running, %llu passes: worst %llu cycles (%.3f ms)\n",
                static_cast<unsigned long long>(passes.idle_count), static_cast<unsigned long long>(passes.idle_worst),
                to_ms(passes.idle_worst));
    std::printf("  through a calibration with its flash save: worst %llu cycles (%.3f ms)\n",
                static_cast<unsigned long long>(passes.calibration_worst), to_ms(passes.calibration_worst));
}

// A session that exercises everything: boot, reads, key edges, a full
// calibration with its flash save, a power cycle; handler, pass and stack
// figures come from it.
void report_session(const std::string &image) {
    Board board(image_options(image));
    EmulatedCpu &cpu = *board.emulator();
    store_record(board);
    board.set_sensor(kStripes);
    LatencyProbe probe(board);
    board.power_on();
    board.run_for(ms(400));
    const Passes passes = exercise(board, cpu);
    print_latency(probe);
    print_handlers(cpu);
    print_passes(passes);
    std::printf("\nStack (SRAM painted at every power-up, checked after the session): deepest %u of %u bytes\n",
                cpu.stack_used(), cpu.stack_size());
    std::printf("Firmware halted: %s\n", board.halted() ? board.halt_reason().c_str() : "no");
}

// The fastest host clock that reads correctly, by bisection to 10 kHz.
void report_clock_limit(const std::string &image) {
    uint32_t good = 100'000;
    uint32_t bad = 16'000'000;
    if (reads_correctly(image, bad, 64)) {
        good = bad;
    }
    while (bad - good > 10'000 && good != bad) {
        const uint32_t mid = good + (bad - good) / 2;
        (reads_correctly(image, mid, 64) ? good : bad) = mid;
    }
    std::printf("\nLargest host clock with 64 of 64 frames correct (0x55/0xAA, varying phase): %u kHz\n", good / 1000);
}

// Speed on the demo scenario; returns the run's exit status.
int report_demo_speed(const std::string &image) {
    const boardsim::Scenario demo = boardsim::parse_scenario(boardsim::kDemoScenario, "examples/demo.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kText, true);
    boardsim::RunOptions options;
    options.image = image;
    const std::clock_t cpu_started = std::clock();
    const auto started = std::chrono::steady_clock::now();
    const boardsim::RunResult result = boardsim::run_scenario(demo, timeline, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu_s = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
    const double simulated = static_cast<double>(result.simulated) / static_cast<double>(kCpuHz);
    std::printf(
        "\nDemo scenario on the image: %s, %.3f s simulated in %.3f s wall (%.1f simulated s per wall s),"
        " %.3f s CPU (%.1f per CPU s)\n",
        result.status == 0 ? "PASS" : "FAIL", simulated, wall, simulated / wall, cpu_s, simulated / cpu_s);
    return result.status;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string image = argc > 1 ? argv[1] : EmulatedCpu::default_image_path();
    print_header(image);
    report_session(image);
    report_clock_limit(image);
    return report_demo_speed(image);
}
