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

inline constexpr uint32_t PIN_COUNT = 32u;

}  // namespace mspm0::gpio
