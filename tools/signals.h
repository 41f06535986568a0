// The board's used pins by signal name, in the order traces list them.
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "board/board_pins.h"

namespace boardsim {

struct Signal {
    const char *name;
    int pin;
};

inline constexpr std::array<Signal, 17> kSignals = {{
    {"LED_0", vboard::pins::LED[0]},
    {"LED_1", vboard::pins::LED[1]},
    {"LED_2", vboard::pins::LED[2]},
    {"LED_3", vboard::pins::LED[3]},
    {"LED_4", vboard::pins::LED[4]},
    {"LED_5", vboard::pins::LED[5]},
    {"LED_6", vboard::pins::LED[6]},
    {"LED_7", vboard::pins::LED[7]},
    {"LED_KEY", vboard::pins::LED_KEY},
    {"LED_ERR", vboard::pins::LED_ERR},
    {"ADDR0", vboard::pins::ADDR0},
    {"ADDR1", vboard::pins::ADDR1},
    {"ADDR2", vboard::pins::ADDR2},
    {"KEY", vboard::pins::KEY},
    {"ERR_IN", vboard::pins::ERR_IN},
    {"CLK_IN", vboard::pins::CLK_IN},
    {"DATA_OUT", vboard::pins::DATA_OUT},
}};

// The trace's wires: the pins above (KEY as the key itself drives it, see
// BoardObserver) and the board's supply. Bit n of a trace word is pin n.
inline constexpr int kPowerBit = 32;
struct TraceSignal {
    const char *name;
    int bit;
};
inline constexpr std::array<TraceSignal, kSignals.size() + 1> kTraceSignals = [] {
    std::array<TraceSignal, kSignals.size() + 1> list{};
    list[0] = {"POWER", kPowerBit};
    for (size_t i = 0; i != kSignals.size(); ++i) list[i + 1] = {kSignals[i].name, kSignals[i].pin};
    return list;
}();

inline std::optional<int> pin_by_name(std::string_view name) {
    for (const Signal &s : kSignals) {
        if (name == s.name) return s.pin;
    }
    return std::nullopt;
}

}  // namespace boardsim
