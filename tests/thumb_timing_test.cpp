// The static Cortex-M0+ cycle costs the instruction emulator charges, one
// flash wait state and the fetch path of CPUSS.CTL included, for the
// instruction classes the image uses.
#include <gtest/gtest.h>

#include "cpu/thumb_timing.h"

namespace {

using vboard::thumb_cost;

// A multiple of 8, so it starts a flash line. The prefetch cases depend on that: the same
// instruction waits here and does not at kFlashCode + 2.
constexpr uint32_t kFlashCode = 0x0600u;
constexpr uint32_t kRamCode = 0x20000000u;
constexpr uint32_t kAllOn = mspm0::cpuss::CTL_RESET;
constexpr uint32_t kNoCache = mspm0::cpuss::CTL_PREFETCH | mspm0::cpuss::CTL_LITEN;
constexpr uint32_t kNoPrefetch = mspm0::cpuss::CTL_ICACHE | mspm0::cpuss::CTL_LITEN;

// One instruction and its expected cost. `second` is 0 for a 16-bit encoding. `cycles` is the cost
// with a conditional branch not taken, and `taken_extra` is what taking it adds; an unconditional
// branch has its whole cost in `cycles`. `ctl` comes last so that rows with everything on can omit
// it.
struct Case {
    const char *name;
    uint16_t first;
    uint16_t second;
    uint32_t pc;
    unsigned cycles;
    unsigned taken_extra;
    unsigned length;
    uint32_t ctl = kAllOn;
};

// Branch targets are pc + 4 + 2 * offset. 0xe7f8 holds offset -8, so from 0x600 it goes to 0x604 -
// 16 = 0x5F4; 0xe7f0 holds -16 and reaches 0x5E4. Changing kFlashCode moves these ranges across
// line boundaries and can change the expected cycles.
const Case kCases[] = {
    {"movs_immediate_takes_one", 0x2000, 0, kFlashCode, 1, 0, 2},
    {"load_through_a_register_takes_two", 0x6808, 0, kFlashCode, 2, 0, 2},
    {"store_takes_two", 0x6013, 0, kFlashCode, 2, 0, 2},
    {"literal_load_from_flash_waits_once", 0x4a04, 0, kFlashCode, 3, 0, 2},
    {"literal_load_from_ram_does_not_wait", 0x4a04, 0, kRamCode, 2, 0, 2},
    {"push_of_two_takes_one_plus_two", 0xb510, 0, kFlashCode, 3, 0, 2},
    {"pop_with_pc_takes_three_plus_n_and_a_refill", 0xbd10, 0, kFlashCode, 6, 0, 2},
    {"conditional_branch_not_taken_takes_one", 0xd305, 0, kFlashCode, 1, 2, 2},
    {"unconditional_branch_forward_takes_two_and_a_refill", 0xe005, 0, kFlashCode, 3, 0, 2},
    // 0x5F4..0x601: three lines, which the cache keeps.
    {"branch_back_into_a_loop_the_cache_holds_takes_two", 0xe7f8, 0, kFlashCode, 2, 0, 2},
    {"branch_back_without_the_cache_waits_for_flash", 0xe7f8, 0, kFlashCode, 3, 0, 2, kNoCache},
    // 0x5E4..0x601: five lines, more than the cache's four.
    {"branch_back_over_a_loop_larger_than_the_cache_waits", 0xe7f0, 0, kFlashCode, 3, 0, 2},
    {"conditional_branch_back_into_a_cached_loop_taken_adds_one", 0xd2fc, 0, kFlashCode, 1, 1, 2},
    {"instruction_at_a_line_start_without_prefetch_waits", 0x2000, 0, kFlashCode, 2, 0, 2, kNoPrefetch},
    {"instruction_inside_a_line_without_prefetch_does_not", 0x2000, 0, kFlashCode + 2, 1, 0, 2, kNoPrefetch},
    {"bx_lr_takes_two_and_a_refill", 0x4770, 0, kFlashCode, 3, 0, 2},
    {"bl_takes_three_and_a_refill", 0xf7ff, 0xfff5, kFlashCode, 4, 0, 4},
    {"mrs_takes_three", 0xf3ef, 0x8010, kFlashCode, 3, 0, 4},
    {"wfi_takes_two", 0xbf30, 0, kFlashCode, 2, 0, 2},
    {"cpsid_takes_one", 0xb672, 0, kFlashCode, 1, 0, 2},
    {"ldm_of_three_takes_four", 0xc80e, 0, kFlashCode, 4, 0, 2},
};

class ThumbTiming : public ::testing::TestWithParam<Case> {};

// Runs each row with one flash wait state. The last check ties the branch flag to `taken_extra`,
// so a conditional branch row must have a non-zero extra.
TEST_P(ThumbTiming, ChargesTheCoreTableCost) {
    const Case &c = GetParam();
    const vboard::InstructionCost cost = thumb_cost(c.first, c.second, c.pc, vboard::FetchPath{1, c.ctl});
    EXPECT_EQ(cost.cycles, c.cycles);
    EXPECT_EQ(cost.taken_extra, c.taken_extra);
    EXPECT_EQ(cost.length, c.length);
    EXPECT_EQ(cost.conditional_branch, c.taken_extra != 0);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Instructions, ThumbTiming, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
