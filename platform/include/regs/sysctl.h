// SYSCTL registers used by the board configuration (all in the SOCLOCK page).
#pragma once
#include <cstdint>

namespace mspm0::sysctl {

inline constexpr uint32_t SYSOSCCFG = 0x1100u;  // 1:0 FREQ, 0 = 32 MHz base
inline constexpr uint32_t SYSOSCCFG_FREQ_MASK = 3u;
// 32 MHz needs one flash wait state; with MCLK from SYSOSC the controller
// applies it by itself (FLASHWAIT has no effect then), so the firmware never
// writes MCLKCFG.FLASHWAIT.
inline constexpr uint32_t MCLKCFG = 0x1104u;
inline constexpr uint32_t MCLKCFG_USEMFTICK = 1u << 12;  // runs MFCLK (4 MHz), a timer clock
inline constexpr uint32_t GENCLKEN = 0x113Cu;
inline constexpr uint32_t GENCLKEN_MFPCLKEN = 1u << 4;
inline constexpr uint32_t BORTHRESHOLD = 0x1308u;  // 1:0 LEVEL
inline constexpr uint32_t BORTHRESHOLD_LEVEL_MASK = 3u;

}  // namespace mspm0::sysctl
