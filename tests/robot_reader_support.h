// The reader library's callbacks bound to the virtual board's pins, and a
// calibrated board to read from.
#pragma once
#include <cstdint>

#include "board/board.h"
#include "grayscale_reader.h"
#include "sensor_surface.h"

namespace vboard::testing {

// Bit-banged: the library drives CLK_IN and reads DATA_OUT as a controller's
// GPIO would, its waits taken in simulated time.
inline gs_pins board_pins(Board &board, uint32_t clock_hz, uint32_t pause_us = 0) {
    gs_pins pins{};
    pins.set_clock = [](void *ctx, int high) {
        auto &b = *static_cast<Board *>(ctx);
        b.mcu().gpio().set_external(pins::CLK_IN, high != 0 ? Drive::kHigh : Drive::kLow, b.now());
    };
    pins.read_data = [](void *ctx) { return static_cast<Board *>(ctx)->pin(pins::DATA_OUT) ? 1 : 0; };
    pins.wait_us = [](void *ctx, uint32_t n) { static_cast<Board *>(ctx)->run_for(us(n)); };
    pins.ctx = &board;
    pins.clock_hz = clock_hz;
    pins.pause_us = pause_us;
    return pins;
}

// A hardware SPI master in mode 1: the board's own host clocks the byte at an
// exact rate. With `msb_first` it hands the bits over as an MSB-first
// controller does (the first bit on the wire lands in bit 7).
struct BoardSpi {
    Board *board;
    uint32_t clock_hz;
    bool msb_first;
};

inline gs_spi board_spi(BoardSpi &spi) {
    gs_spi s{};
    s.transfer = [](void *ctx) {
        auto &self = *static_cast<BoardSpi *>(ctx);
        // The library made the pause already: the frame starts a cycle on.
        const uint8_t wire = self.board->read_byte({self.clock_hz, 8, 1});
        return self.msb_first ? gs_reverse_bits(wire) : wire;
    };
    s.wait_us = [](void *ctx, uint32_t n) {
        auto &self = *static_cast<BoardSpi *>(ctx);
        self.board->run_for(us(n));
    };
    s.ctx = &spi;
    s.msb_first = spi.msb_first ? 1 : 0;
    return s;
}

// Shows `codes` to the sensor and runs until the board's channel LEDs show
// `byte`: a new surface takes the firmware a pass or two.
inline bool show(Board &board, const Channels &codes, uint8_t byte) {
    board.set_sensor(codes);
    return board.run_until([&] { return board.channel_leds() == byte; }, ms(200));
}

// Calibrated on 300 (dark) and 3000 (light), powered and past its start-up.
inline void start_calibrated(Board &board) {
    storeCalibration(board, all(kWhite), all(kBlack));
    board.set_sensor(surface(0xFF));
    board.power_on();
    board.run_for(ms(400));
}

}  // namespace vboard::testing
