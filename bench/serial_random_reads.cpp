// A host that reads at its own pace: frames after a random idle time (more
// than 1 ms, drawn to the cycle, so the first edge falls at every phase of the
// board's frame time-outs, SysTick and main loop), counted wrong against the
// byte the sensor shows. Runs the host build, and the image when given.
//
// Run: build/host/serial_random_reads [--reads N] [--image build/target/firmware.elf] [--seed S] HZ...
//   e.g. serial_random_reads --reads 100000 --image build/target/firmware.elf 100000 220000
// Prints, per front end and clock: wrong frames, those that sent bit 0 twice,
// and the CPU time the run took.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "firmware_view/calibration_record.h"

namespace {

using namespace vboard;

constexpr uint8_t kByte = 0xE7;  // as a host saw it: a frame that sends bit 0 twice reads 0xCF
constexpr uint8_t kDoubledBitZero = static_cast<uint8_t>((kByte << 1) | (kByte & 1u));

// Codes far outside the calibration band: a reading that averages in a few
// entries the DMA has not rewritten yet still lands on its side, so every
// wrong frame is the serial output's own.
void prepare(Board &board) {
    const std::span<uint8_t> bytes = record_sector(board.flash());
    std::ranges::fill(bytes, 0xFF);
    for (size_t k = 0; k < 8; ++k) {
        bytes[2 * k] = 200;
        bytes[2 * k + 1] = 0;
        bytes[16 + 2 * k] = 10;
        bytes[16 + 2 * k + 1] = 0;
        board.set_sensor(static_cast<int>(k), ((kByte >> k) & 1u) != 0u ? 4095 : 10);
    }
}

struct Count {
    long wrong = 0;
    long doubled = 0;
};

Count run(const std::string &image, uint32_t hz, long reads, uint64_t seed) {
    BoardOptions options;
    options.image_path = image;
    Board board(options);
    board.record_pins(false);
    prepare(board);
    board.power_on();
    board.run_for(ms(400));
    std::mt19937_64 random(seed);
    // Idle from just over 1 ms to 3 ms, to the cycle.
    std::uniform_int_distribution<Cycles> idle(ms(1) + 1, ms(3));
    Count count;
    for (long r = 0; r < reads; ++r) {
        ReadOptions frame;
        frame.clock_hz = hz;
        frame.pause = idle(random);
        const uint8_t byte = board.read_byte(frame);
        count.wrong += byte != kByte ? 1 : 0;
        count.doubled += byte == kDoubledBitZero ? 1 : 0;
    }
    if (board.halted()) {
        std::printf("  halted: %s\n", board.halt_reason().c_str());
    }
    return count;
}

}  // namespace

int main(int argc, char **argv) {
    long reads = 100'000;
    uint64_t seed = 1;
    std::vector<std::string> fronts = {""};
    std::vector<uint32_t> clocks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reads" && i + 1 < argc) {
            reads = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--image" && i + 1 < argc) {
            fronts.emplace_back(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            clocks.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
        }
    }
    if (clocks.empty()) {
        clocks.push_back(100'000);
    }
    std::printf("%ld reads per run, idle 1..3 ms drawn to the cycle, byte 0x%02X (bit 0 twice reads 0x%02X)\n", reads,
                kByte, kDoubledBitZero);
    for (const std::string &front : fronts) {
        for (uint32_t hz : clocks) {
            const std::clock_t started = std::clock();
            const Count count = run(front, hz, reads, seed);
            const double cpu = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
            std::printf("  %-26s %7u Hz: %ld wrong (%ld with bit 0 twice), %.1f s CPU\n",
                        front.empty() ? "host build" : front.c_str(), hz, count.wrong, count.doubled, cpu);
        }
    }
    return 0;
}
