// The few Arduino calls a sketch reading the sensor board makes, bound to the
// virtual board: a sketch compiles against this header unchanged and runs in
// a test, its pins wired to the board's and its delays taken in simulated time.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "board/board.h"

inline constexpr int LOW = 0;
inline constexpr int HIGH = 1;
inline constexpr int INPUT = 0;
inline constexpr int OUTPUT = 1;

void pinMode(int pin, int mode);
void digitalWrite(int pin, int level);
int digitalRead(int pin);
void delayMicroseconds(unsigned int us);
void delay(unsigned long ms);
unsigned long micros();
unsigned long millis();

// Serial's output goes to a string the test reads.
class SerialPort {
public:
    void begin(unsigned long) {}
    void print(const char *text) { out_ += text; }
    void print(long value) { out_ += std::to_string(value); }
    void println(const char *text) {
        print(text);
        out_ += "\n";
    }
    void println(long value) {
        print(value);
        out_ += "\n";
    }
    std::string take() { return std::exchange(out_, {}); }

private:
    std::string out_;
};
extern SerialPort Serial;

namespace arduino_shim {

// Wires the sketch's pin numbers to the board's port A pins. A pin the
// sketch drives as an output drives that board input; any other pin reads the
// board pin's level.
void attach(vboard::Board &board, std::map<int, int> sketch_to_board_pin);
void detach();

}  // namespace arduino_shim
