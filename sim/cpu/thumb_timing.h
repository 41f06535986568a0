// Static cycle costs of the ARMv6-M Thumb instructions on the MSPM0L1306's
// Cortex-M0+ at 32 MHz, flash fetches included: the core's instruction timing
// table and the CPUSS fetch path (prefetcher, instruction cache, CPUSS.CTL),
// both in thumb_cost_table.def, the one table the image report reads too.
//
// The core fetches 32 bits, two instructions, per access and the prefetcher
// fetches the next 64-bit flash line ahead, so straight-line code hides the
// wait state; a taken branch into flash costs one more (the pipeline refill)
// unless it branches back into a loop the instruction cache holds, and so
// does every literal-pool load from flash. Branches whose target is in a
// register (BX, POP {PC}, MOV PC) are assumed to land in flash, where all
// code but the flash command routine lives, and to miss the cache. Data loads
// through a register cannot be classified statically and are charged as
// zero-wait accesses.
#pragma once
#include <cstdint>

#include "regs/cpuss.h"

namespace vboard {

namespace thumb_fetch {
#define THUMB_FETCH(name, value) inline constexpr uint32_t name = value;
#define THUMB_COST(mask, pattern, cycles, rule)
#define THUMB_COST32(name, cycles)
#include "cpu/thumb_cost_table.def"
#undef THUMB_FETCH
#undef THUMB_COST
#undef THUMB_COST32
}  // namespace thumb_fetch

// How instruction fetches from flash behave: wait states and CPUSS.CTL.
struct FetchPath {
    unsigned flash_wait = thumb_fetch::FLASH_WAIT_STATES;
    uint32_t ctl = mspm0::cpuss::CTL_RESET;  // CPUSS.CTL
    bool prefetch() const { return (ctl & mspm0::cpuss::CTL_PREFETCH) != 0; }
    bool icache() const { return (ctl & mspm0::cpuss::CTL_ICACHE) != 0; }
};

struct InstructionCost {
    uint8_t cycles = 1;       // sequential cost; a conditional branch not taken
    uint8_t taken_extra = 0;  // conditional branch: cycles added when it is taken
    uint8_t length = 2;       // bytes
    bool conditional_branch = false;
};

// The cost of the instruction whose halfwords are `first` (and `second` for a
// 32-bit encoding) at address `pc`.
InstructionCost thumb_cost(uint16_t first, uint16_t second, uint32_t pc, const FetchPath &fetch);

bool thumb_is_32bit(uint16_t first);

}  // namespace vboard
