/*
 * Works out what one Thumb instruction costs in cycles from its halfwords, its address and the
 * state of the fetch path, without running it. thumb_cost first tells 16-bit from 32-bit
 * encodings: the former are looked up in kRows and priced by cost_16 through the row's rule, the
 * latter go to cost_32. Both add flash wait states on top of base cycles from the shared table,
 * and thumb_cost then adds the line fetch that a disabled prefetcher no longer hides. Nothing is
 * kept between calls, so the cache is judged from branch distance alone.
 */
#include "cpu/thumb_timing.h"

#include <bit>

namespace vboard {

namespace {

constexpr uint32_t kFlashEnd = 0x10000u;

bool in_flash(uint32_t address) { return address < kFlashEnd; }

// The lines of the fetch path from `begin` up to `end` (exclusive).
uint32_t lines_spanned(uint32_t begin, uint32_t end) {
    // Needs begin < end, since end - 1 is the last byte counted. With 8-byte lines, 0x06 up to
    // 0x12 gives 2 - 0 + 1 = 3.
    return (end - 1u) / thumb_fetch::CACHE_LINE_BYTES - begin / thumb_fetch::CACHE_LINE_BYTES + 1u;
}

// The refill after a branch from the instruction ending at `branch_end` to `target`.
uint8_t refill(uint32_t target, uint32_t branch_end, const FetchPath &fetch) {
    if (!in_flash(target)) {
        return 0;
    }
    // Only a backward branch can be a loop, and testing target < branch_end first also keeps
    // lines_spanned within its precondition.
    const bool loop_in_cache =
        fetch.icache() && target < branch_end && lines_spanned(target, branch_end) <= thumb_fetch::CACHE_LINES;
    return static_cast<uint8_t>(loop_in_cache ? 0u : fetch.flash_wait);
}

InstructionCost cost(unsigned cycles) {
    InstructionCost c;
    c.cycles = static_cast<uint8_t>(cycles);
    return c;
}

// How a 16-bit encoding's cost follows from its base cycles (thumb_cost_table.def).
enum class Rule : uint8_t { kFixed, kLiteral, kList8, kPush, kPop, kCondBranch, kBranch, kBxBlx, kHiRegister };

struct Row {
    uint16_t mask;
    uint16_t pattern;
    uint8_t cycles;
    Rule rule;
};

// Row order matters: thumb_cost takes the first match, so a narrower pattern must stand before a
// wider one that covers it.
constexpr Row kRows[] = {
#define THUMB_FETCH(name, value)
#define THUMB_COST(mask, pattern, cycles, rule) {mask, pattern, cycles, Rule::rule},
#define THUMB_COST32(name, cycles)
#include "cpu/thumb_cost_table.def"
#undef THUMB_FETCH
#undef THUMB_COST
#undef THUMB_COST32
};

enum class Wide : uint8_t {
#define THUMB_FETCH(name, value)
#define THUMB_COST(mask, pattern, cycles, rule)
#define THUMB_COST32(name, cycles) name,
#include "cpu/thumb_cost_table.def"
#undef THUMB_FETCH
#undef THUMB_COST
#undef THUMB_COST32
};

// Indexed by Wide; both expand the same table, which keeps their order in step.
constexpr uint8_t kWideCycles[] = {
#define THUMB_FETCH(name, value)
#define THUMB_COST(mask, pattern, cycles, rule)
#define THUMB_COST32(name, cycles) cycles,
#include "cpu/thumb_cost_table.def"
#undef THUMB_FETCH
#undef THUMB_COST
#undef THUMB_COST32
};

InstructionCost cost_16(const Row &row, uint16_t first, uint32_t pc, const FetchPath &fetch) {
    const unsigned base = row.cycles;
    const unsigned w = fetch.flash_wait;
    switch (row.rule) {
        case Rule::kFixed:
            return cost(base);
        case Rule::kLiteral:
            // A literal is addressed relative to PC, so the instruction's own address decides
            // whether the load pays the flash wait.
            return cost(base + (in_flash(pc) ? w : 0u));
        case Rule::kList8:
            return cost(base + static_cast<unsigned>(std::popcount(first & 0xFFu)));
        case Rule::kPush:
            return cost(base + static_cast<unsigned>(std::popcount(first & 0x1FFu)));
        case Rule::kPop: {
            const unsigned n = static_cast<unsigned>(std::popcount(first & 0x1FFu));
            // Bit 8 is PC here, and n counts it too: POP {R4, PC}, 0xBD10, has n = 2 and costs
            // base + 4 + w.
            return cost((first & 0x100u) != 0u ? base + 2u + n + w : base + n);
        }
        case Rule::kCondBranch: {
            const int32_t offset = static_cast<int32_t>((first & 0xFFu) ^ 0x80u) - 0x80;  // imm8, sign-extended
            InstructionCost c = cost(base);
            c.conditional_branch = true;
            c.taken_extra =
                static_cast<uint8_t>(1u + refill(pc + 4u + static_cast<uint32_t>(offset * 2), pc + 2u, fetch));
            return c;
        }
        case Rule::kBranch: {
            // Shifting left by 21 puts the sign bit on top; shifting back by only 20 leaves the
            // offset doubled into bytes. 0x7FE becomes -4, a branch to itself.
            const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(first & 0x7FFu) << 21) >> 20;
            return cost(base + refill(pc + 4u + static_cast<uint32_t>(offset), pc + 2u, fetch));
        }
        case Rule::kBxBlx:
            return cost(base + w);
        case Rule::kHiRegister: {
            const unsigned op = (first >> 8) & 3u;
            const unsigned rd = (first & 7u) | ((first >> 4) & 8u);
            // Op 1 is CMP, which writes no register, so it never branches even with rd 15. MOV PC,
            // LR (0x46F7) has op 2 and rd 7 | 8 = 15.
            return cost(op != 1u && rd == 15u ? base + 1u + w : base);
        }
    }
    return cost(base);
}

InstructionCost cost_32(uint16_t first, uint16_t second, uint32_t pc, const FetchPath &fetch) {
    InstructionCost c;
    c.length = 4;
    if ((first & 0xF800u) == 0xF000u && (second & 0xD000u) == 0xD000u) {
        const uint32_t s = (first >> 10) & 1u;
        const uint32_t j1 = (second >> 13) & 1u;
        const uint32_t j2 = (second >> 11) & 1u;
        // BL stores these two offset bits inverted and mixed with the sign. F7FF FFFE has s, j1
        // and j2 set, so i1 and i2 are 1 and the offset ends as -4.
        const uint32_t i1 = ~(j1 ^ s) & 1u;
        const uint32_t i2 = ~(j2 ^ s) & 1u;
        uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | ((first & 0x3FFu) << 12) | ((second & 0x7FFu) << 1);
        if (s != 0u) {
            offset |= 0xFE000000u;
        }
        // A call is no loop: its target is taken to miss the cache.
        const uint32_t target = pc + 4u + offset;
        c.cycles =
            static_cast<uint8_t>(kWideCycles[static_cast<int>(Wide::BL)] + (in_flash(target) ? fetch.flash_wait : 0u));
    } else {
        c.cycles = kWideCycles[static_cast<int>(Wide::MSR_MRS_BARRIER)];
    }
    return c;
}

}  // namespace

// Top five bits 11101, 11110 and 11111 open a 32-bit encoding; 11100 (0x1C) is still the 16-bit B.
bool thumb_is_32bit(uint16_t first) { return (first >> 11) >= 0x1Du; }

InstructionCost thumb_cost(uint16_t first, uint16_t second, uint32_t pc, const FetchPath &fetch) {
    // A 16-bit halfword that matches no row keeps this one cycle.
    InstructionCost c = thumb_is_32bit(first) ? cost_32(first, second, pc, fetch) : cost(1);
    if (!thumb_is_32bit(first)) {
        for (const Row &row : kRows) {
            if ((first & row.mask) == row.pattern) {
                c = cost_16(row, first, pc, fetch);
                break;
            }
        }
    }
    // Without the prefetcher each new line is fetched when the core reaches it.
    if (!fetch.prefetch() && in_flash(pc) && pc % thumb_fetch::CACHE_LINE_BYTES == 0u) {
        // Added to cycles, not taken_extra, so a conditional branch pays it whether taken or not.
        c.cycles = static_cast<uint8_t>(c.cycles + fetch.flash_wait);
    }
    return c;
}

}  // namespace vboard
