// CPU subsystem (mspm0::CPUSS_BASE): the interrupt groups. Group 1 reaches the
// NVIC as IRQ 1 and gathers port A (source 0, index 1) and COMP0 (source 2,
// index 3). Reading a group's IIDX returns its highest pending source and
// clears that source's group flag.
// UNCONFIRMED on silicon: whether the group flag of port A is a latch that
// only this read clears or follows the port's own interrupt line. The models
// offer both; the handler reads it first and drains the port, right on either.
#pragma once
#include <cstdint>

namespace mspm0::cpuss {

inline constexpr uint32_t INT_GROUP0_IIDX = 0x1100u;  // INT_GROUP[n] at 0x1100 + 0x30 n, IIDX its first word
inline constexpr uint32_t INT_GROUP_STRIDE = 0x30u;
inline constexpr uint32_t INT_GROUP1_IIDX = INT_GROUP0_IIDX + INT_GROUP_STRIDE;
inline constexpr uint32_t GROUP1_IIDX_GPIOA = 1u;
inline constexpr uint32_t GROUP1_IIDX_COMP0 = 3u;

// CTL: the flash fetch path's prefetcher and caches (the cycle model in
// sim/cpu/thumb_cost_table.def). LITEN works only with ICACHE or PREFETCH on.
inline constexpr uint32_t CTL = 0x1300u;
inline constexpr uint32_t CTL_PREFETCH = 1u << 0;
inline constexpr uint32_t CTL_ICACHE = 1u << 1;
inline constexpr uint32_t CTL_LITEN = 1u << 2;
// All three on after reset: TI's start-up code never sets them, and its
// 4-cycle delay loop takes 4 cycles a pass only with them on.
inline constexpr uint32_t CTL_RESET = CTL_PREFETCH | CTL_ICACHE | CTL_LITEN;

}  // namespace mspm0::cpuss
