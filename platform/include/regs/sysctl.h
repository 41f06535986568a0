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

// --- The frequency clock counter (FCC): GENCLKCFG's FCC fields, the count and its start.
inline constexpr uint32_t GENCLKCFG = 0x1138u;
inline constexpr uint32_t GENCLKCFG_EXCLK_MASK = 0xFFu;  // CLK_OUT: EXCLKSRC 2:0, EXCLKDIVVAL 6:4, EXCLKDIVEN 7
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_MASK = 0xFu << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_MCLK = 0u << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_SYSOSC = 1u << 16;
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_EXTCLK = 3u << 16;  // the CLK_OUT selection
inline constexpr uint32_t GENCLKCFG_FCCSELCLK_FCCIN = 7u << 16;   // the FCC_IN pin
inline constexpr uint32_t GENCLKCFG_FCCTRIGSRC_LFCLK = 1u << 20;  // clear: the FCC_IN pin
inline constexpr uint32_t GENCLKCFG_FCCLVLTRIG_LEVEL = 1u << 21;  // clear: rising edge to rising edge
inline constexpr uint32_t GENCLKCFG_ANACPUMPCFG_MASK = 3u << 22;  // VBOOST for COMP, OPA, GPAMP
inline constexpr uint32_t GENCLKCFG_FCCTRIGCNT_SHIFT = 24;        // trigger periods - 1
inline constexpr uint32_t GENCLKCFG_FCCTRIGCNT_MASK = 0x1Fu << GENCLKCFG_FCCTRIGCNT_SHIFT;
inline constexpr uint32_t FCC = 0x1150u;  // 21:0 the count
inline constexpr uint32_t FCC_DATA_MASK = 0x3FFFFFu;
inline constexpr uint32_t FCCCMD = 0x132Cu;
inline constexpr uint32_t FCCCMD_KEY = 0x0Eu << 24;
inline constexpr uint32_t FCCCMD_KEY_MASK = 0xFFu << 24;
inline constexpr uint32_t FCCCMD_GO = 1u << 0;
inline constexpr uint32_t MCLKCFG_MDIV_MASK = 0xFu;
inline constexpr uint32_t MCLKCFG_USELFCLK = 1u << 20;

// --- Clock status (read-only).
inline constexpr uint32_t CLKSTATUS = 0x1204u;
inline constexpr uint32_t CLKSTATUS_SYSOSCFREQ_MASK = 3u;  // as SYSOSCCFG.FREQ
inline constexpr uint32_t CLKSTATUS_LFOSCGOOD = 1u << 11;
inline constexpr uint32_t CLKSTATUS_FCCDONE = 1u << 25;

// --- The GPAMP's control: an analog block of SYSCTL's address range.
inline constexpr uint32_t PMUOPAMP = 0x1380u;

// --- SHUTDOWN, its storage and IO lock, and the reset cause.
inline constexpr uint32_t SYSSTATUS = 0x1208u;
inline constexpr uint32_t SYSSTATUS_SHDNIOLOCK = 1u << 14;  // the IO held since a SHUTDOWN
inline constexpr uint32_t RSTCAUSE = 0x1220u;                // 4:0 ID, read to clear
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
