// GPIO register block (GPIOA at mspm0::GPIOA_BASE). Offsets from the block base.
#pragma once
#include <cstdint>

#include "regs/memory_map.h"

namespace mspm0::gpio {

// --- CPU_INT: IIDX gives pin n as n + 1 and, when read, clears that pin's RIS
// and MIS (the read side effect is documented for the same GPIO block in the
// G-series reference manual). The port reaches the NVIC through interrupt
// group 1 of the CPUSS (IRQ 1), whose own flag the handler clears by reading
// the group's IIDX first (regs/cpuss.h); the NVIC enters the handler again
// while another pin is still pending.
using namespace cpu_int;  // IIDX, IMASK, RIS, MIS, ISET, ICLR

// --- Data registers, bit n = pin n.
inline constexpr uint32_t DOUT31_0 = 0x1280u;     // output latch (read/write)
inline constexpr uint32_t DOUTSET31_0 = 0x1290u;  // write 1 sets the latch bit
inline constexpr uint32_t DOUTCLR31_0 = 0x12A0u;  // write 1 clears the latch bit
inline constexpr uint32_t DOUTTGL31_0 = 0x12B0u;  // write 1 toggles the latch bit
inline constexpr uint32_t DOE31_0 = 0x12C0u;      // output enable (read/write)
inline constexpr uint32_t DOESET31_0 = 0x12D0u;
inline constexpr uint32_t DOECLR31_0 = 0x12E0u;
inline constexpr uint32_t DIN31_0 = 0x1380u;  // input levels (needs PINCM.INENA)

// --- Edge selection, two bits per pin: 0 off, 1 rising, 2 falling, 3 both.
inline constexpr uint32_t POLARITY15_0 = 0x1390u;
inline constexpr uint32_t POLARITY31_16 = 0x13A0u;
inline constexpr uint32_t POLARITY_RISE = 1u;
inline constexpr uint32_t POLARITY_FALL = 2u;

// --- The event fabric. Publishers: GEN_EVENT0 (PA0..15, CPU_INT's shape)
// on FPUB_0's channel, GEN_EVENT1 (PA16..31) on FPUB_1's. Subscribers: a
// pulse on FSUB_0's (FSUB_1's) channel acts as SUB0CFG (SUB1CFG) says on the
// output latch bit of PA0+INDEX (PA16+INDEX).
inline constexpr uint32_t FSUB_0 = 0x400u;
inline constexpr uint32_t FSUB_1 = 0x404u;
inline constexpr uint32_t FPUB_0 = 0x444u;
inline constexpr uint32_t FPUB_1 = 0x448u;
inline constexpr uint32_t CHANID_MAXIMUM = 0xFu;  // 0: not connected
inline constexpr uint32_t GEN_EVENT0_IIDX = 0x1050u;
inline constexpr uint32_t GEN_EVENT0_IMASK = 0x1058u;
inline constexpr uint32_t GEN_EVENT0_RIS = 0x1060u;
inline constexpr uint32_t GEN_EVENT1_IIDX = 0x1080u;
inline constexpr uint32_t GEN_EVENT1_IMASK = 0x1088u;
inline constexpr uint32_t GEN_EVENT1_RIS = 0x1090u;
inline constexpr uint32_t EVT_MODE = 0x10E0u;
inline constexpr uint32_t SUB0CFG = 0x1500u;
inline constexpr uint32_t SUB1CFG = 0x1520u;
inline constexpr uint32_t SUBCFG_ENABLE = 1u << 0;
inline constexpr uint32_t SUBCFG_OUTPOLICY_MASK = 3u << 8;
inline constexpr uint32_t SUBCFG_OUTPOLICY_SET = 0u << 8;
inline constexpr uint32_t SUBCFG_OUTPOLICY_CLR = 1u << 8;
inline constexpr uint32_t SUBCFG_OUTPOLICY_TOGGLE = 2u << 8;
inline constexpr uint32_t SUBCFG_INDEX_SHIFT = 16u;  // 19:16
inline constexpr uint32_t SUBCFG_INDEX_MASK = 0xFu << 16;

inline constexpr uint32_t PIN_COUNT = 32u;

}  // namespace mspm0::gpio
