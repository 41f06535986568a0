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
inline constexpr uint32_t GENCLKCFG_ANACPUMPCFG_MASK = 3u << 22;  // VBOOST for COMP, OPA, GPAMP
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
inline constexpr uint32_t CLKSTATUS_FCCDONE = 1u << 25;
inline constexpr uint32_t BORTHRESHOLD = 0x1308u;  // 1:0 LEVEL
inline constexpr uint32_t BORTHRESHOLD_LEVEL_MASK = 3u;

// --- The frequency clock counter (FCC): GENCLKCFG's FCC fields, the count and its start.
inline constexpr uint32_t GENCLKCFG_EXCLK_MASK = 0xFFu;  // CLK_OUT: EXCLKSRC 2:0, EXCLKDIVVAL 6:4, EXCLKDIVEN 7
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_MASK = 0xFu << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_MCLK = 0u << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_SYSOSC = 1u << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_EXTCLK = 3u << 16;  // the CLK_OUT selection
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_FCCIN = 7u << 16;   // the FCC_IN pin
inline constexpr uint32_t GENCLKCFG_FCCTRIGSRC_LFCLK = 1u << 20;  // clear: the FCC_IN pin
inline constexpr uint32_t GENCLKCFG_FCCLVLTRIG_LEVEL = 1u << 21;  // clear: rising edge to rising edge
inline constexpr uint32_t GENCLKCFG_FCCTRIGCNT_SHIFT = 24;        // trigger periods - 1
inline constexpr uint32_t GENCLKCFG_FCCTRIGCNT_MASK = 0x1Fu << GENCLKCFG_FCCTRIGCNT_SHIFT;
inline constexpr uint32_t FCC = 0x1150u;  // 21:0 the count
inline constexpr uint32_t FCC_DATA_MASK = 0x3FFFFFu;
inline constexpr uint32_t FCCCMD = 0x132Cu;
inline constexpr uint32_t FCCCMD_KEY = 0x0Eu << 24;
inline constexpr uint32_t FCCCMD_KEY_MASK = 0xFFu << 24;
inline constexpr uint32_t FCCCMD_GO = 1u << 0;

// --- The GPAMP's control: an analog block of SYSCTL's address range.
inline constexpr uint32_t PMUOPAMP = 0x1380u;

// --- SHUTDOWN, its storage and IO lock, and the reset cause.
inline constexpr uint32_t SYSSTATUS = 0x1208u;
inline constexpr uint32_t SYSSTATUS_SHDNIOLOCK = 1u << 14;  // the IO held since a SHUTDOWN
inline constexpr uint32_t RSTCAUSE = 0x1220u;               // 4:0 ID, read to clear
inline constexpr uint32_t RSTCAUSE_ID_MASK = 0x1Fu;
inline constexpr uint32_t RSTCAUSE_ID_NORST = 0x00u;
inline constexpr uint32_t RSTCAUSE_ID_PORHWFAIL = 0x01u;  // a POR- violation: the supply came up
inline constexpr uint32_t RSTCAUSE_ID_BORWAKESHUTDN = 0x05u;
inline constexpr uint32_t SHDNIOREL = 0x131Cu;
inline constexpr uint32_t SHDNIOREL_KEY = 0x91u << 24;
inline constexpr uint32_t SHDNIOREL_KEY_MASK = 0xFFu << 24;
inline constexpr uint32_t SHDNIOREL_RELEASE = 1u << 0;
inline constexpr uint32_t SHUTDNSTORE0 = 0x1400u;  // SHUTDNSTORE0..3, a word each
inline constexpr uint32_t SHUTDNSTORE_COUNT = 4u;
inline constexpr uint32_t SHUTDNSTORE_DATA_MASK = 0xFFu;

}  // namespace mspm0::sysctl
