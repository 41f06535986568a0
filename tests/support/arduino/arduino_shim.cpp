/*
 * Keeps one attached board and a pin map in file-wide state that the free functions share, so
 * attach must come before any pin, delay or clock call.
 */
#include <stdexcept>

#include "Arduino.h"

SerialPort Serial;

namespace {

// Not owned: the board must outlive its use here, until detach or another attach.
vboard::Board *g_board = nullptr;
std::map<int, int> g_pins;

int board_pin(int pin) {
    const auto it = g_pins.find(pin);
    if (g_board == nullptr || it == g_pins.end()) {
        throw std::logic_error("Arduino pin " + std::to_string(pin) + " is not wired to the board");
    }
    return it->second;
}

}  // namespace

namespace arduino_shim {

void attach(vboard::Board &board, std::map<int, int> sketch_to_board_pin) {
    g_board = &board;
    g_pins = std::move(sketch_to_board_pin);
}

void detach() {
    g_board = nullptr;
    g_pins.clear();
}

}  // namespace arduino_shim

// The mode is ignored; the call only throws std::logic_error for an unwired pin.
void pinMode(int pin, int) { (void)board_pin(pin); }

void digitalWrite(int pin, int level) {
    g_board->mcu().gpio().set_external(board_pin(pin), level != LOW ? vboard::Drive::kHigh : vboard::Drive::kLow,
                                       g_board->now());
}

int digitalRead(int pin) { return g_board->pin(board_pin(pin)) ? HIGH : LOW; }

void delayMicroseconds(unsigned int us) { g_board->run_for(vboard::us(us)); }

void delay(unsigned long ms) { g_board->run_for(vboard::ms(ms)); }

// Divides by cycles per microsecond, rounding down: at 32 MHz, 95 cycles read as 2.
unsigned long micros() { return static_cast<unsigned long>(g_board->now() / (vboard::kCpuHz / 1'000'000)); }

unsigned long millis() { return static_cast<unsigned long>(g_board->now() / (vboard::kCpuHz / 1'000)); }
