// The acquisition's pace after a host read, against where the read leaves the
// recurring frame time-out: for each phase of the time-out from -130 to +130
// cycles around SysTick, one 200 kHz frame places it there, and the address
// line ADDR0 (one step per channel) is watched for 40 ms. Prints the phases at
// which the acquisition fell to half pace (fewer than 36 steps) on the host
// build and, when given, on the image.
//
// Run: build/host/acquisition_pace [build/target/firmware.elf]
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "firmware_view/calibration_record.h"
#include "regs/memory_map.h"
#include "regs/timer.h"

namespace {

using namespace vboard;

void scan(const std::string &image) {
    BoardOptions options;
    options.image_path = image;
    Board board(options);
    const std::span<uint8_t> bytes = record_sector(board.flash());
    std::ranges::fill(bytes, 0xFF);
    for (size_t k = 0; k < 8; ++k) {
        bytes[2 * k] = 3000 & 0xFF;
        bytes[2 * k + 1] = 3000 >> 8;
        bytes[16 + 2 * k] = 400 & 0xFF;
        bytes[16 + 2 * k + 1] = 400 >> 8;
        board.set_sensor(static_cast<int>(k), k == 3 ? 3500 : 500);
    }
    board.power_on();
    board.run_for(ms(500));
    Cycles restarted = 0;
    constexpr uint32_t kCtr = mspm0::TIMG0_BASE + mspm0::timer::CTR;
    board.mcu().subscribe(kCtr, kCtr + 4u, [&](const Mcu::Access &access) {
        if (access.is_write) restarted = access.now;
    });
    constexpr Cycles kPeriod = kCpuHz / 200'000;
    std::vector<long> slow;
    for (long offset = -130; offset <= 130; ++offset) {
        const Cycles tick = board.mcu().systick().next_event();
        ReadOptions read;
        read.clock_hz = 200'000;
        read.pause = ms(2);
        const Cycles due = board.now() + read.pause + 7 * kPeriod + 40 + 31999;
        read.pause += (static_cast<Cycles>(offset + 2 * ms(1)) + tick % ms(1) + 2 * ms(1) - due % ms(1)) % ms(1);
        board.read_frame(read);
        long landed = static_cast<long>((restarted + 31999 + ms(1) - tick % ms(1)) % ms(1));
        landed = landed > 16000 ? landed - 32000 : landed;
        const Cycles from = board.now();
        board.run_for(ms(40));
        if (board.pin_edges(pins::ADDR0, from).size() < 36) {
            slow.push_back(landed);
        }
    }
    std::printf("%-12s time-out phases (cycles from SysTick) at half pace: %zu of 261:",
                image.empty() ? "host build" : "image", slow.size());
    for (long phase : slow) {
        std::printf(" %ld", phase);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    scan("");
    if (argc > 1) {
        scan(argv[1]);
    }
    return 0;
}
