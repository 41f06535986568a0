// General-purpose timer register block (TIMG0, TIMG1, TIMG2 and TIMG4 at
// mspm0::TIMGn_BASE, all of one kind: a 16-bit counter, two capture/compare
// units, an 8-bit prescaler).
#pragma once
#include <cstdint>

#include "regs/memory_map.h"

namespace mspm0::timer {

inline constexpr uint32_t CLKDIV = 0x1000u;  // 2:0 RATIO, divide by RATIO + 1
inline constexpr uint32_t CLKSEL = 0x1008u;  // one-hot clock source
inline constexpr uint32_t CLKSEL_LFCLK_SEL = 1u << 1;
inline constexpr uint32_t CLKSEL_MFCLK_SEL = 1u << 2;
inline constexpr uint32_t CLKSEL_BUSCLK_SEL = 1u << 3;
// PDBGCTL: FREE (bit 0) keeps counting while a debugger halts the CPU, SOFT
// (bit 1) lets the count reach its period's end first.
inline constexpr uint32_t PDBGCTL = 0x1018u;
inline constexpr uint32_t PDBGCTL_FREE = 1u << 0;
inline constexpr uint32_t PDBGCTL_SOFT = 1u << 1;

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
inline constexpr uint32_t CTRCTL_CLC_SHIFT = 7u;
inline constexpr uint32_t CTRCTL_CAC_SHIFT = 10u;
inline constexpr uint32_t CTRCTL_CZC_SHIFT = 13u;
inline constexpr uint32_t CTRCTL_CLC_CCCTL0_LCOND = 0u;
inline constexpr uint32_t CTRCTL_CAC_CCCTL0_ACOND = 0u;
inline constexpr uint32_t CTRCTL_CZC_CCCTL0_ZCOND = 0u;
inline constexpr uint32_t CTRCTL_CLC_CCCTL1_LCOND = 1u << 7;
inline constexpr uint32_t CTRCTL_CAC_CCCTL1_ACOND = 1u << 10;
inline constexpr uint32_t CTRCTL_CZC_CCCTL1_ZCOND = 1u << 13;
inline constexpr uint32_t LOAD = 0x1808u;
inline constexpr uint32_t CC_0 = 0x1810u;     // CC_01[0]
inline constexpr uint32_t CCCTL_0 = 0x1830u;  // CCCTL_01[0]
inline constexpr uint32_t CCCTL_CCOND_MASK = 7u << 0;
inline constexpr uint32_t CCCTL_ACOND_MASK = 7u << 4;
inline constexpr uint32_t CCCTL_LCOND_MASK = 7u << 8;
inline constexpr uint32_t CCCTL_ZCOND_MASK = 7u << 12;
inline constexpr uint32_t CCCTL_COC_MASK = 1u << 17;
// CCOND, ACOND, LCOND, ZCOND: which edge of the unit's input (IFCTL) captures,
// advances the counter, loads it with LOAD or zeroes it. ACOND 0 advances on
// every counter clock instead.
inline constexpr uint32_t CCCTL_ACOND_SHIFT = 4u;
inline constexpr uint32_t CCCTL_LCOND_SHIFT = 8u;
inline constexpr uint32_t CCCTL_ZCOND_SHIFT = 12u;
inline constexpr uint32_t CCCTL_COND_NONE = 0u;
inline constexpr uint32_t CCCTL_COND_RISE = 1u;  // CC_TRIG_RISE
inline constexpr uint32_t CCCTL_COND_FALL = 2u;  // CC_TRIG_FALL
inline constexpr uint32_t CCCTL_COND_EDGE = 3u;  // CC_TRIG_EDGE: either
inline constexpr uint32_t CCCTL_ACOND_CC_TRIG_HIGH = 5u << 4;
// CCUPD and CCACTUPD: when a CC (CCACT) write takes effect, from a shadow
// register (on the timers that have one).
inline constexpr uint32_t CCCTL_CCUPD_SHIFT = 18u;
inline constexpr uint32_t CCCTL_CCUPD_MASK = 7u << 18;
inline constexpr uint32_t CCCTL_CCUPD_ZERO_EVT = 1u << 18;  // at the next zero event
inline constexpr uint32_t CCCTL_CCUPD_COMPARE_DOWN_EVT = 2u << 18;
inline constexpr uint32_t CCCTL_CCUPD_COMPARE_UP_EVT = 3u << 18;
inline constexpr uint32_t CCCTL_CCUPD_ZERO_LOAD_EVT = 4u << 18;
inline constexpr uint32_t CCCTL_CCACTUPD_SHIFT = 26u;
inline constexpr uint32_t CCCTL_CCACTUPD_MASK = 7u << 26;
// The update methods' values, the same in both fields.
inline constexpr uint32_t UPDATE_IMMEDIATELY = 0u;
inline constexpr uint32_t UPDATE_ZERO_EVT = 1u;
inline constexpr uint32_t UPDATE_COMPARE_DOWN_EVT = 2u;
inline constexpr uint32_t UPDATE_COMPARE_UP_EVT = 3u;
inline constexpr uint32_t UPDATE_ZERO_LOAD_EVT = 4u;
inline constexpr uint32_t CCCTL_COC_COMPARE = 0u;  // bit 17: 0 compare, 1 capture
inline constexpr uint32_t CCCTL_COC_CAPTURE = 1u << 17;
inline constexpr uint32_t CCCTL_ACOND_TIMCLK = 0u;  // advance on every counter clock
inline constexpr uint32_t CC_1 = 0x1814u;           // CC_01[1]
inline constexpr uint32_t CCCTL_1 = 0x1834u;        // CCCTL_01[1]

// --- The events (RIS bit numbers, the same in CPU_INT and both GEN_EVENT
// blocks) and their IIDX values (bit number + 1).
inline constexpr uint32_t INT_CCD0 = 1u << 4;  // compare unit 0 matched counting down
inline constexpr uint32_t INT_CCD1 = 1u << 5;
inline constexpr uint32_t INT_CCU1 = 1u << 9;  // compare unit 1 matched counting up
inline constexpr uint32_t IIDX_CCD0 = 5u;
inline constexpr uint32_t IIDX_CCD1 = 6u;
inline constexpr uint32_t IIDX_CCU0 = 9u;
inline constexpr uint32_t IIDX_CCU1 = 10u;

// --- The counter's modes (CTRCTL).
inline constexpr uint32_t CTRCTL_CM_DOWN = 0u << 4;
inline constexpr uint32_t CTRCTL_CM_UP_DOWN = 1u << 4;
inline constexpr uint32_t CTRCTL_REPEAT_1 = 1u << 1;  // continue after the zero event
inline constexpr uint32_t CTRCTL_REPEAT_3 = 3u << 1;  // the same, but held while the debugger halts
inline constexpr uint32_t CTRCTL_CVAE_LDVAL = 0u << 28;
inline constexpr uint32_t CTRCTL_CVAE_NOCHANGE = 1u << 28;
inline constexpr uint32_t CTR_CCTR_MASK = 0xFFFFu;

// --- Event publication: GEN_EVENT0 (route 1) publishes on FPUB_0's channel,
// GEN_EVENT1 (route 2) on FPUB_1's. The blocks have CPU_INT's shape.
inline constexpr uint32_t FSUB_0 = 0x400u;
inline constexpr uint32_t FSUB_1 = 0x404u;
inline constexpr uint32_t FPUB_0 = 0x444u;
inline constexpr uint32_t FPUB_1 = 0x448u;
inline constexpr uint32_t CHANID_MASK = 0xFFu;  // 0 = not connected
inline constexpr uint32_t GEN_EVENT0_IIDX = 0x1050u;
inline constexpr uint32_t GEN_EVENT0_IMASK = 0x1058u;
inline constexpr uint32_t GEN_EVENT1_IIDX = 0x1080u;
inline constexpr uint32_t GEN_EVENT1_IMASK = 0x1088u;

// --- The capture/compare pins (CCP): direction, output control and the
// signal generator's actions on the counter's events.
inline constexpr uint32_t CCPD = 0x1100u;  // bit n: CCPn is an output
inline constexpr uint32_t CCPD_C0CCP0 = 1u << 0;
inline constexpr uint32_t CCPD_C0CCP1 = 1u << 1;
inline constexpr uint32_t ODIS = 0x1104u;
inline constexpr uint32_t OCTL_0 = 0x1850u;
inline constexpr uint32_t OCTL_1 = 0x1854u;
inline constexpr uint32_t OCTL_CCPO_MASK = 0xFu;   // output source
inline constexpr uint32_t OCTL_CCPO_FUNCVAL = 0u;  // the signal generator
inline constexpr uint32_t OCTL_CCPOINV = 1u << 4;  // the output inverted
inline constexpr uint32_t OCTL_CCPIV = 1u << 5;    // the generator's value while CTRCTL.EN = 0
inline constexpr uint32_t CCACT_0 = 0x1870u;
inline constexpr uint32_t CCACT_1 = 0x1874u;
// Two-bit actions: 0 none, 1 set high, 2 set low, 3 toggle.
inline constexpr uint32_t CCACT_ZACT_SHIFT = 0u;   // on the zero event
inline constexpr uint32_t CCACT_LACT_SHIFT = 3u;   // on the load event
inline constexpr uint32_t CCACT_CDACT_SHIFT = 6u;  // on the unit's compare, counting down
inline constexpr uint32_t CCACT_CUACT_SHIFT = 9u;  // on the unit's compare, counting up
inline constexpr uint32_t CCACT_ACTION_MASK = 3u;
inline constexpr uint32_t CCACT_CCP_HIGH = 1u;
inline constexpr uint32_t CCACT_CCP_LOW = 2u;
inline constexpr uint32_t CCACT_CCP_TOGGLE = 3u;
// IFCTL: each unit's input. ISEL picks the CCP pin, INV inverts it; the
// filter (FE, with its period FP and CPV) is bypassed while FE is clear.
inline constexpr uint32_t IFCTL_0 = 0x1880u;
inline constexpr uint32_t IFCTL_1 = 0x1884u;
inline constexpr uint32_t IFCTL_ISEL_MASK = 0xFu;
inline constexpr uint32_t IFCTL_ISEL_CCPX_INPUT = 0u;       // the unit's own CCP
inline constexpr uint32_t IFCTL_ISEL_CCPX_INPUT_PAIR = 1u;  // the other unit's CCP
inline constexpr uint32_t IFCTL_ISEL_CCP0_INPUT = 2u;       // unit 0's CCP
inline constexpr uint32_t IFCTL_INV = 1u << 7;
inline constexpr uint32_t IFCTL_FP_MASK = 3u << 8;
inline constexpr uint32_t IFCTL_CPV = 1u << 11;
inline constexpr uint32_t IFCTL_FE = 1u << 12;

// GCTL.SHDWLDEN: LOAD writes wait in a shadow register for the next zero
// event (the timers with shadow registers).
inline constexpr uint32_t GCTL = 0x1124u;
inline constexpr uint32_t GCTL_SHDWLDEN = 1u << 0;

}  // namespace mspm0::timer
