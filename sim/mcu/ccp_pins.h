// Which pins can carry a general-purpose timer's capture/compare pin (CCP),
// at which PINCM function value: the device header's IOMUX_PINCMn_PF_TIMGx_CCPy
// values for this part (PAn is PINCM n + 1). A CCP channel numbers the
// timers' pins as 2 * timer + unit, the timers in instance order (TIMG0,
// TIMG1, TIMG2, TIMG4).
#pragma once
#include <array>
#include <cstdint>

namespace vboard {

inline constexpr int kCcpChannels = 8;  // four timers, two units each

struct CcpFunction {
    uint8_t pin;  // PAn
    uint8_t pf;   // PINCM.PF
    uint8_t timer;
    uint8_t unit;
};

inline constexpr std::array<CcpFunction, 27> kCcpFunctions{{
    {0, 4, 1, 0},   // PA0: TIMG1 CCP0
    {1, 4, 1, 1},   // PA1: TIMG1 CCP1
    {2, 2, 1, 1},   // PA2: TIMG1 CCP1
    {3, 2, 2, 0},   // PA3: TIMG2 CCP0
    {4, 2, 2, 1},   // PA4: TIMG2 CCP1
    {5, 2, 0, 0},   // PA5: TIMG0 CCP0
    {6, 2, 0, 1},   // PA6: TIMG0 CCP1
    {7, 4, 1, 0},   // PA7: TIMG1 CCP0
    {8, 5, 2, 0},   // PA8: TIMG2 CCP0
    {9, 5, 2, 1},   // PA9: TIMG2 CCP1
    {10, 5, 3, 0},  // PA10: TIMG4 CCP0
    {11, 5, 3, 1},  // PA11: TIMG4 CCP1
    {12, 3, 0, 0},  // PA12: TIMG0 CCP0
    {13, 3, 0, 1},  // PA13: TIMG0 CCP1
    {14, 5, 1, 0},  // PA14: TIMG1 CCP0
    {15, 5, 3, 1},  // PA15: TIMG4 CCP1
    {16, 5, 0, 0},  // PA16: TIMG0 CCP0
    {17, 5, 3, 0},  // PA17: TIMG4 CCP0
    {18, 5, 3, 1},  // PA18: TIMG4 CCP1
    {20, 4, 3, 0},  // PA20: TIMG4 CCP0
    {21, 2, 2, 0},  // PA21: TIMG2 CCP0
    {22, 3, 2, 1},  // PA22: TIMG2 CCP1
    {23, 4, 0, 0},  // PA23: TIMG0 CCP0
    {24, 3, 0, 1},  // PA24: TIMG0 CCP1
    {25, 2, 3, 1},  // PA25: TIMG4 CCP1
    {26, 2, 1, 0},  // PA26: TIMG1 CCP0
    {27, 2, 1, 1},  // PA27: TIMG1 CCP1
}};

// SYSCTL's clock output travels as one more output channel after the CCPs;
// the pins that can carry it, at their IOMUX_PINCMn_PF_SYSCTL_CLK_OUT values.
inline constexpr int kClkOutChannel = kCcpChannels;

struct ClkOutFunction {
    uint8_t pin;  // PAn
    uint8_t pf;   // PINCM.PF
};

inline constexpr std::array<ClkOutFunction, 5> kClkOutFunctions{{
    {7, 3},   // PA7
    {9, 6},   // PA9
    {10, 6},  // PA10
    {14, 3},  // PA14
    {22, 5},  // PA22
}};

// The output channel a pin carries at function `pf` (a CCP, or CLK_OUT's),
// or -1 when `pf` is neither on that pin.
constexpr int ccp_channel(int pin, uint32_t pf) {
    for (const CcpFunction &f : kCcpFunctions) {
        if (f.pin == pin && f.pf == pf) {
            return 2 * f.timer + f.unit;
        }
    }
    for (const ClkOutFunction &f : kClkOutFunctions) {
        if (f.pin == pin && f.pf == pf) {
            return kClkOutChannel;
        }
    }
    return -1;
}

}  // namespace vboard
