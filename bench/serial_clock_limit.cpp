// How fast a host may clock the serial output of the virtual board under its
// cycle-cost model, and what clocking does to the readings.
//
// 1. Clock limit: frames of 0x55 (every bit differs from the one before) at
//    falling clock periods, with the first edge at every cycle from 1 to 48
//    after a frame time-out (the port interrupt then waits for the time-out
//    handler) and at spread phases against SysTick, away from the window of
//    item 2. Prints the wrong frames per rate and the fastest rate with none.
// 2. Time-out coincidence: a first edge that comes just before a time-out, or
//    while the time-out waits to be served, must still get bit 0 once (the
//    clock branch takes a time-out already due as the end of the pause);
//    prints any window around the time-out where it does not, also for
//    time-outs that fall due while SysTick's handler runs.
// 3. Readings while clocked: every clock edge ends an acquisition's sleep, and
//    a reading taken after too short a sleep averages in entries not yet
//    rewritten. Prints how often the published byte is wrong with a 300/3000
//    calibration while a host reads frames back to back.
//
// Run: build/<dir>/serial_clock_limit
#include <cstdio>

#include "board/board.h"
#include "firmware_view/calibration_record.h"
#include "regs/memory_map.h"
#include "regs/timer.h"

namespace {

using namespace vboard;

void store(Board &board, uint16_t white, uint16_t black) {
    CalibrationRecord record;
    record.white.fill(white);
    record.black.fill(black);
    encode_record(record_sector(board.flash()), record);
}

void show(Board &board, uint8_t byte, uint16_t white, uint16_t black) {
    for (int k = 0; k < 8; ++k) {
        board.set_sensor(k, ((byte >> k) & 1u) ? white : black);
    }
}

// 0x55 as a frame that sent bit 0 twice reads it.
constexpr uint8_t kDoubledBitZero = 0xAB;

ReadOptions frame(Cycles pause, Cycles period) {
    ReadOptions options;
    options.pause = pause;
    options.clock_hz = static_cast<uint32_t>(kCpuHz / period);
    return options;
}

// A board whose loop publishes 0x55 and that knows when its next time-out is due.
struct ClockedBoard {
    ClockedBoard() {
        store(board, 200, 10);  // codes far outside the band: clocking cannot flip a bit
        show(board, 0x55, 4095, 10);
        constexpr uint32_t kCtr = mspm0::TIMG0_BASE + mspm0::timer::CTR;
        board.mcu().subscribe(kCtr, kCtr + 4u, [this](const Mcu::Access &access) {
            if (access.is_write) restarted = access.now;
        });
        board.power_on();
        board.run_for(ms(400));
    }
    // A frame whose first edge comes `offset` cycles after the next time-out.
    uint8_t frameAfterTimeOut(long offset, Cycles period) {
        board.read_frame(frame(us(1500), period));
        const Cycles timeout = restarted + 31999;  // the count restarts at 0 and raises LOAD at 31999
        return board.read_byte(frame(static_cast<Cycles>(static_cast<long>(timeout) + offset) - board.now(), period));
    }
    // Like frameAfterTimeOut, with the time-out placed `after_tick` cycles
    // after a SysTick, so that the time-out handler may wait for SysTick's.
    uint8_t frameBehindTick(Cycles after_tick, long offset, Cycles period) {
        const Cycles edge_period = kCpuHz / (kCpuHz / period);
        Cycles pause = us(1500);
        const Cycles last_edge = board.now() + pause + 7 * edge_period;
        const Cycles timeout = last_edge + 39 + 31999;  // the usual edge-to-restart latency
        const Cycles tick = board.mcu().systick().next_event();
        pause += (after_tick + 64000 - (timeout - tick % 32000) % 32000) % 32000;
        board.read_frame(frame(pause, period));
        const Cycles due = restarted + 31999;
        return board.read_byte(frame(static_cast<Cycles>(static_cast<long>(due) + offset) - board.now(), period));
    }
    // A frame 1.5 ms + `phase` from now, moved out of the coincidence window
    // (a first edge just before a time-out), which fails at any rate.
    uint8_t frameAtPhase(Cycles phase, Cycles period) {
        Cycles pause = us(1500) + phase;
        const Cycles since_timeout = (board.now() + pause - (restarted + 31999)) % 32000;
        if (since_timeout >= 32000 - 48 || since_timeout <= 32) {
            pause += 96;
        }
        return board.read_byte(frame(pause, period));
    }
    Board board;
    Cycles restarted = 0;
};

void clockLimit() {
    ClockedBoard b;
    std::printf("clock limit (0x55; first edge 1..48 cycles after a time-out, and at 48 SysTick phases):\n");
    uint32_t fastest = 0;
    for (Cycles period = 240; period >= 110; period -= 2) {
        int wrong = 0, doubled = 0, frames = 0;
        auto count = [&](uint8_t byte) {
            ++frames;
            doubled += byte == kDoubledBitZero ? 1 : 0;
            wrong += byte != 0x55 && byte != kDoubledBitZero ? 1 : 0;
        };
        for (long offset = 1; offset <= 48; ++offset) {
            count(b.frameAfterTimeOut(offset, period));
        }
        for (Cycles phase = 0; phase < 48; ++phase) {
            count(b.frameAtPhase(phase * 661, period));
        }
        const auto hz = static_cast<uint32_t>(kCpuHz / period);
        std::printf("  period %3llu cycles = %6u Hz: %2d/%d frames wrong\n", static_cast<unsigned long long>(period),
                    hz, wrong, frames);
        if (wrong == 0) {
            fastest = hz;
        } else if (fastest != 0) {
            break;
        }
    }
    std::printf("fastest clock with every frame correct: %u Hz\n\n", fastest);
}

void timeOutCoincidence() {
    ClockedBoard b;
    long first = 1, last = -100;
    for (long offset = -100; offset <= 60; ++offset) {
        if (b.frameAfterTimeOut(offset, 320) != 0x55) {
            first = std::min(first, offset);
            last = std::max(last, offset);
        }
    }
    if (first > last) {
        std::printf("time-out coincidence at 100 kHz: no first edge from -100 to +60 cycles gets bit 0 twice\n");
    } else {
        std::printf(
            "time-out coincidence at 100 kHz: first edges %ld..%+ld cycles from the time-out give bit 0 twice\n", first,
            last);
    }
    long widest = last;
    for (Cycles after_tick = 0; after_tick < 40; ++after_tick) {
        for (long offset = 1; offset <= 60; ++offset) {
            if (b.frameBehindTick(after_tick, offset, 320) != 0x55) {
                widest = std::max(widest, offset);
            }
        }
    }
    if (widest < 1) {
        std::printf("  with the time-out due 0..39 cycles after a SysTick: none up to +60 cycles\n\n");
    } else {
        std::printf("  with the time-out due 0..39 cycles after a SysTick: up to %+ld cycles\n\n", widest);
    }
}

void readingsWhileClocked() {
    std::printf("published byte while a host reads back to back (calibration 300/3000, codes 300/3000, 0xB4):\n");
    for (uint32_t hz : {10'000u, 100'000u, 200'000u}) {
        Board board;
        store(board, 3000, 300);
        show(board, 0xB4, 3000, 300);
        board.power_on();
        board.run_for(ms(400));
        int wrong = 0, frames = 0;
        for (; frames < 500; ++frames) {
            ReadOptions options;
            options.clock_hz = hz;
            options.pause = us(1500);
            wrong += board.read_byte(options) == 0xB4 ? 0 : 1;
        }
        std::printf("  %6u Hz: %d/%d frames carry a wrong byte\n", hz, wrong, frames);
    }
}

}  // namespace

int main() {
    clockLimit();
    timeOutCoincidence();
    readingsWhileClocked();
    return 0;
}
