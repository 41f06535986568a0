// General-purpose timer register block (TIMG0 at mspm0::TIMG0_BASE).
#pragma once
#include <cstdint>

#include "regs/memory_map.h"

namespace mspm0::timer {

inline constexpr uint32_t CLKDIV = 0x1000u;  // 2:0 RATIO, divide by RATIO + 1
inline constexpr uint32_t CLKSEL = 0x1008u;  // one-hot clock source
inline constexpr uint32_t CLKSEL_LFCLK_SEL = 1u << 1;
inline constexpr uint32_t CLKSEL_MFCLK_SEL = 1u << 2;
inline constexpr uint32_t CLKSEL_BUSCLK_SEL = 1u << 3;

// --- CPU_INT: reading IIDX returns the lowest pending event's bit + 1 and clears it.
using namespace cpu_int;                    // IIDX, IMASK, RIS, MIS, ISET, ICLR
inline constexpr uint32_t INT_Z = 1u << 0;  // counter reached zero
inline constexpr uint32_t INT_L = 1u << 1;  // load event
inline constexpr uint32_t INT_CCU0 = 1u << 8;
inline constexpr uint32_t IIDX_Z = 1u;
inline constexpr uint32_t IIDX_L = 2u;
// The firmware's frame time-out takes the load event in up-count mode.
// UNCONFIRMED on silicon: that the load event fires each period in up-count
// mode (TI's one up-count example takes the zero event instead).

inline constexpr uint32_t CCLKCTL = 0x1108u;  // bit 0 CLKEN
inline constexpr uint32_t CCLKCTL_CLKEN = 1u << 0;
inline constexpr uint32_t CPS = 0x110Cu;  // 7:0 PCNT, prescale by PCNT + 1

inline constexpr uint32_t CTR = 0x1800u;  // current count
inline constexpr uint32_t CTRCTL = 0x1804u;
inline constexpr uint32_t CTRCTL_EN = 1u << 0;
inline constexpr uint32_t CTRCTL_REPEAT_SHIFT = 1u;  // 3:1, 1 = keep running
inline constexpr uint32_t CTRCTL_REPEAT_MASK = 7u << 1;
inline constexpr uint32_t CTRCTL_CM_SHIFT = 4u;  // 5:4, 0 down, 1 up/down, 2 up
inline constexpr uint32_t CTRCTL_CM_MASK = 3u << 4;
inline constexpr uint32_t CTRCTL_CM_UP = 2u << 4;
inline constexpr uint32_t CTRCTL_CVAE_SHIFT = 28u;  // 29:28, value on enable
inline constexpr uint32_t CTRCTL_CVAE_MASK = 3u << 28;
inline constexpr uint32_t CTRCTL_CVAE_ZERO = 2u << 28;
// CTRCTL.CLC (9:7), CAC (12:10) and CZC (15:13) are written 0: load, advance
// and zero conditions come from CCCTL_01[0].
inline constexpr uint32_t CTRCTL_CLC_MASK = 7u << 7;
inline constexpr uint32_t CTRCTL_CAC_MASK = 7u << 10;
inline constexpr uint32_t CTRCTL_CZC_MASK = 7u << 13;
inline constexpr uint32_t CTRCTL_CLC_CCCTL0_LCOND = 0u;
inline constexpr uint32_t CTRCTL_CAC_CCCTL0_ACOND = 0u;
inline constexpr uint32_t CTRCTL_CZC_CCCTL0_ZCOND = 0u;
inline constexpr uint32_t LOAD = 0x1808u;
inline constexpr uint32_t CC_0 = 0x1810u;     // CC_01[0]
inline constexpr uint32_t CCCTL_0 = 0x1830u;  // CCCTL_01[0]
inline constexpr uint32_t CCCTL_CCOND_MASK = 7u << 0;
inline constexpr uint32_t CCCTL_ACOND_MASK = 7u << 4;
inline constexpr uint32_t CCCTL_LCOND_MASK = 7u << 8;
inline constexpr uint32_t CCCTL_ZCOND_MASK = 7u << 12;
inline constexpr uint32_t CCCTL_COC_MASK = 1u << 17;
inline constexpr uint32_t CCCTL_COC_COMPARE = 0u;  // bit 17: 0 compare, 1 capture
inline constexpr uint32_t CCCTL_COC_CAPTURE = 1u << 17;
inline constexpr uint32_t CCCTL_ACOND_TIMCLK = 0u;  // advance on every counter clock

}  // namespace mspm0::timer
