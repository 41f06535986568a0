// SYSCTL registers (all in the SOCLOCK page): the clock and supply set-up of
// the board configuration, the power-mode policy and the CLK_OUT pin's clock.
#pragma once
#include <cstdint>

namespace mspm0::sysctl {

inline constexpr uint32_t SYSOSCCFG = 0x1100u;  // 1:0 FREQ, 0 = 32 MHz base
inline constexpr uint32_t SYSOSCCFG_FREQ_MASK = 3u;
inline constexpr uint32_t SYSOSCCFG_FREQ_SYSOSCBASE = 0u;
inline constexpr uint32_t SYSOSCCFG_USE4MHZSTOP = 1u << 8;     // SYSOSC shifts to 4 MHz in STOP (STOP1)
inline constexpr uint32_t SYSOSCCFG_DISABLESTOP = 1u << 9;     // SYSOSC off in STOP, ULPCLK from LFCLK (STOP2)
inline constexpr uint32_t SYSOSCCFG_DISABLE = 1u << 10;        // SYSOSC off now, MCLK and ULPCLK from LFCLK
inline constexpr uint32_t SYSOSCCFG_BLOCKASYNCALL = 1u << 16;  // no asynchronous fast clock requests
inline constexpr uint32_t SYSOSCCFG_FASTCPUEVENT = 1u << 17;   // an interrupt requests the fast clock
// 32 MHz needs one flash wait state; with MCLK from SYSOSC the controller
// applies it by itself (FLASHWAIT has no effect then), so the firmware never
// writes MCLKCFG.FLASHWAIT.
inline constexpr uint32_t MCLKCFG = 0x1104u;
inline constexpr uint32_t MCLKCFG_MDIV_MASK = 0xFu;
inline constexpr uint32_t MCLKCFG_FLASHWAIT_MASK = 0xFu << 8;
inline constexpr uint32_t MCLKCFG_USEMFTICK = 1u << 12;    // runs MFCLK (4 MHz), a timer clock
inline constexpr uint32_t MCLKCFG_USELFCLK = 1u << 20;     // MCLK from LFCLK (RUN1, RUN2)
inline constexpr uint32_t MCLKCFG_STOPCLKSTBY = 1u << 21;  // STANDBY1: only TIMG0 and TIMG1 keep their clocks
inline constexpr uint32_t MCLKCFG_MCLKDEADCHK = 1u << 22;
inline constexpr uint32_t GENCLKCFG = 0x1138u;
inline constexpr uint32_t GENCLKCFG_EXCLKSRC_MASK = 7u;  // CLK_OUT's source
inline constexpr uint32_t GENCLKCFG_EXCLKSRC_SYSOSC = 0u;
inline constexpr uint32_t GENCLKCFG_EXCLKSRC_ULPCLK = 1u;
inline constexpr uint32_t GENCLKCFG_EXCLKSRC_LFCLK = 2u;
inline constexpr uint32_t GENCLKCFG_EXCLKSRC_MFPCLK = 3u;
inline constexpr uint32_t GENCLKCFG_EXCLKDIVVAL_SHIFT = 4u;  // divide by 2 x (value + 1)
inline constexpr uint32_t GENCLKCFG_EXCLKDIVVAL_MASK = 7u << 4;
inline constexpr uint32_t GENCLKCFG_EXCLKDIVEN = 1u << 7;
inline constexpr uint32_t GENCLKCFG_FCC_MASK = 0x1F3F0000u;  // FCCSELCLK, FCCTRIGSRC, FCCLVLTRIG, FCCTRIGCNT
inline constexpr uint32_t GENCLKCFG_ANACPUMPCFG_MASK = 3u << 22;
inline constexpr uint32_t GENCLKEN = 0x113Cu;
inline constexpr uint32_t GENCLKEN_EXCLKEN = 1u << 0;  // the CLK_OUT block
inline constexpr uint32_t GENCLKEN_MFPCLKEN = 1u << 4;
inline constexpr uint32_t PMODECFG = 0x1140u;
inline constexpr uint32_t PMODECFG_DSLEEP_MASK = 3u;  // the mode a deep sleep enters
inline constexpr uint32_t PMODECFG_DSLEEP_STOP = 0u;
inline constexpr uint32_t PMODECFG_DSLEEP_STANDBY = 1u;
inline constexpr uint32_t PMODECFG_DSLEEP_SHUTDOWN = 2u;
inline constexpr uint32_t PMODECFG_SYSSRAMONSTOP = 1u << 5;
inline constexpr uint32_t CLKSTATUS = 0x1204u;
inline constexpr uint32_t CLKSTATUS_SYSOSCFREQ_MASK = 3u;
inline constexpr uint32_t CLKSTATUS_LFOSCGOOD = 1u << 11;
inline constexpr uint32_t CLKSTATUS_CURMCLKSEL = 1u << 17;  // MCLK is from LFCLK
inline constexpr uint32_t BORTHRESHOLD = 0x1308u;           // 1:0 LEVEL
inline constexpr uint32_t BORTHRESHOLD_LEVEL_MASK = 3u;

}  // namespace mspm0::sysctl
