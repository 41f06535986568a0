// The clocks SYSCTL gives the peripherals of power domain 0 (the timers, the
// port, the ADC's digital side) in the present power mode, as the timers and
// the CLK_OUT pin read them. In RUN and SLEEP they are the chip's 32 MHz
// ULPCLK and its LFCLK; the deep-sleep modes slow or gate them
// (sysctl_power.h).
#pragma once
#include <cstdint>

#include "mcu/lfclk.h"

namespace vboard {

// A clock period of num / den CPU cycles (the CPU runs at 32 MHz).
struct ClockPeriod {
    uint64_t num = 1;
    uint64_t den = 1;
    friend bool operator==(const ClockPeriod &, const ClockPeriod &) = default;
};

inline constexpr ClockPeriod kSysoscBasePeriod{1, 1};  // 32 MHz
inline constexpr ClockPeriod k4MhzPeriod{8, 1};        // MFCLK, MFPCLK, ULPCLK in STOP
inline constexpr ClockPeriod kLfclkPeriod{lfclk::kPeriodNum, lfclk::kPeriodDen};

struct PeripheralClocks {
    // ULPCLK, the timers' BUSCLK where they receive it.
    ClockPeriod ulpclk = kSysoscBasePeriod;
    // The timers count on BUSCLK: not in STANDBY, where only LFCLK-clocked
    // peripherals run (TI's sleep_to_standby example).
    bool timer_busclk = true;
    // SYSOSC runs at its base frequency, so MFCLK and MFPCLK can (their own
    // enables are MCLKCFG.USEMFTICK and GENCLKEN.MFPCLKEN).
    bool sysosc_base = true;
    // The timers that receive ULPCLK and LFCLK, bit n for the timer of CCP
    // index n (TIMG0, TIMG1, TIMG2, TIMG4): all but in STANDBY1.
    uint8_t clocked_timers = 0xFu;

    bool timer_clocked(int index) const { return ((clocked_timers >> index) & 1u) != 0; }
};

}  // namespace vboard
