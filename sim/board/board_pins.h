// Port A pins of the sensor interface board.
#pragma once
#include <array>

namespace vboard::pins {

inline constexpr int CLK_IN = 3;
inline constexpr int DATA_OUT = 4;
inline constexpr int LED_ERR = 11;
inline constexpr int LED_KEY = 12;
inline constexpr int ADDR2 = 13;
inline constexpr int ADDR1 = 14;
inline constexpr int ADDR0 = 15;
inline constexpr int KEY = 22;
inline constexpr int ERR_IN = 26;
// LED_0..LED_7: channel LED k shows bit k of the digital byte.
inline constexpr std::array<int, 8> LED = {18, 17, 16, 10, 9, 8, 7, 6};

}  // namespace vboard::pins
