// LFCLK, the 32.768 kHz low-frequency clock (LFOSC on this part, which has
// no LFXT): 976.5625 CPU cycles a period, kept as an exact fraction so that
// no error builds up over a long run.
#pragma once
#include <cstdint>

#include "mcu/sim_time.h"

namespace vboard::lfclk {

inline constexpr uint64_t kPeriodNum = 15625;  // CPU cycles a period: kPeriodNum / kPeriodDen
inline constexpr uint64_t kPeriodDen = 16;

// The first CPU cycle at or after LFCLK's rising edge `k`, the edges lying at
// whole periods from the simulation's power-up.
constexpr Cycles edge(uint64_t k) { return (k * kPeriodNum + kPeriodDen - 1u) / kPeriodDen; }
// The first rising edge after cycle `now`.
constexpr uint64_t next_edge_after(Cycles now) { return now * kPeriodDen / kPeriodNum + 1u; }

}  // namespace vboard::lfclk
