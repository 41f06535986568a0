// Static cycle costs of the ARMv6-M Thumb instructions on a Cortex-M0+ at
// 32 MHz, from the core's instruction timing table:
//   - data processing, MOV, compares, extends, REV, CPS, NOP:   1
//   - MULS: 1 (the single-cycle multiplier option)
//   - loads and stores of any width:                             2
//   - PUSH, STM, LDM, POP without PC: 1 + N registers; POP with PC: 3 + N
//   - B: 2; B<cond>: 1 not taken, 2 taken; BL: 3; BX, BLX: 2;
//     ADD/MOV with PC as destination: 2
//   - MSR, MRS, DMB, DSB, ISB: 3 (MSR/MRS: 3 per the M0+ table); WFI/WFE: 2
// One flash wait state at 32 MHz. The core fetches 32 bits, two instructions,
// per access, so straight-line code hides the wait state; it costs one cycle
// more on every taken branch into flash (the pipeline refill) and on every
// literal-pool load from flash. Branches whose target is in a register (BX,
// POP {PC}, MOV PC) are assumed to land in flash, where all code but the flash
// command routine lives. Data loads through a register cannot be classified
// statically and are charged as zero-wait accesses.
#pragma once
#include <cstdint>

namespace vboard {

struct InstructionCost {
    uint8_t cycles = 1;       // sequential cost; a conditional branch not taken
    uint8_t taken_extra = 0;  // conditional branch: cycles added when it is taken
    uint8_t length = 2;       // bytes
    bool conditional_branch = false;
};

// The cost of the instruction whose halfwords are `first` (and `second` for a
// 32-bit encoding) at address `pc`.
InstructionCost thumb_cost(uint16_t first, uint16_t second, uint32_t pc, unsigned flash_wait);

bool thumb_is_32bit(uint16_t first);

}  // namespace vboard
