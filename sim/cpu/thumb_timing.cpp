#include "cpu/thumb_timing.h"

#include <bit>

namespace vboard {

namespace {

constexpr uint32_t kFlashEnd = 0x10000u;

bool in_flash(uint32_t address) { return address < kFlashEnd; }

uint8_t refill(uint32_t target, unsigned flash_wait) {
    return static_cast<uint8_t>(in_flash(target) ? flash_wait : 0u);
}

InstructionCost cost(unsigned cycles) {
    InstructionCost c;
    c.cycles = static_cast<uint8_t>(cycles);
    return c;
}

// How a 16-bit encoding's cost follows from its base cycles.
enum class Rule : uint8_t {
    kFixed,       // the base
    kLiteral,     // + a wait state when the literal pool is in flash
    kList8,       // + one per register in bits 7:0 (STM, LDM)
    kPush,        // + one per register in bits 8:0
    kPop,         // + one per register; with PC, + 2 and a refill
    kCondBranch,  // taken: + 1 and a refill at the target
    kBranch,      // + a refill at the target
    kBxBlx,       // + a refill (register targets are taken to be in flash)
    kHiRegister,  // ADD/MOV to PC: + 1 and a refill
};

struct Row {
    uint16_t mask;
    uint16_t pattern;
    uint8_t cycles;
    Rule rule;
};

// The first row whose pattern matches gives the cost; anything else (shifts,
// add/sub, immediates, data processing, ADR, ADD SP, extends, CPS, hints) is 1.
constexpr Row kRows[] = {
    {0xF800u, 0x4800u, 2, Rule::kLiteral},     // LDR Rt, [PC, #imm]
    {0xF000u, 0x5000u, 2, Rule::kFixed},       // load/store with register offset
    {0xE000u, 0x6000u, 2, Rule::kFixed},       // LDR/STR(B) immediate
    {0xF000u, 0x8000u, 2, Rule::kFixed},       // LDRH/STRH immediate
    {0xF000u, 0x9000u, 2, Rule::kFixed},       // LDR/STR SP-relative
    {0xF000u, 0xC000u, 1, Rule::kList8},       // STM, LDM
    {0xFE00u, 0xDE00u, 1, Rule::kFixed},       // UDF, SVC
    {0xF000u, 0xD000u, 1, Rule::kCondBranch},  // B<cond>
    {0xF800u, 0xE000u, 2, Rule::kBranch},      // B
    {0xFF00u, 0x4700u, 2, Rule::kBxBlx},       // BX, BLX
    {0xFC00u, 0x4400u, 1, Rule::kHiRegister},  // hi-register ADD/CMP/MOV
    {0xFE00u, 0xB400u, 1, Rule::kPush},        // PUSH
    {0xFE00u, 0xBC00u, 1, Rule::kPop},         // POP
    {0xFFEFu, 0xBF20u, 2, Rule::kFixed},       // WFE, WFI
};

InstructionCost cost_16(const Row &row, uint16_t first, uint32_t pc, unsigned w) {
    const unsigned base = row.cycles;
    switch (row.rule) {
        case Rule::kFixed:
            return cost(base);
        case Rule::kLiteral:
            return cost(base + (in_flash(pc) ? w : 0u));
        case Rule::kList8:
            return cost(base + static_cast<unsigned>(std::popcount(first & 0xFFu)));
        case Rule::kPush:
            return cost(base + static_cast<unsigned>(std::popcount(first & 0x1FFu)));
        case Rule::kPop: {
            const unsigned n = static_cast<unsigned>(std::popcount(first & 0x1FFu));
            return cost((first & 0x100u) != 0u ? base + 2u + n + w : base + n);
        }
        case Rule::kCondBranch: {
            const int32_t offset = static_cast<int32_t>((first & 0xFFu) ^ 0x80u) - 0x80;  // imm8, sign-extended
            InstructionCost c = cost(base);
            c.conditional_branch = true;
            c.taken_extra = static_cast<uint8_t>(1u + refill(pc + 4u + static_cast<uint32_t>(offset * 2), w));
            return c;
        }
        case Rule::kBranch: {
            const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(first & 0x7FFu) << 21) >> 20;
            return cost(base + refill(pc + 4u + static_cast<uint32_t>(offset), w));
        }
        case Rule::kBxBlx:
            return cost(base + w);
        case Rule::kHiRegister: {
            const unsigned op = (first >> 8) & 3u;
            const unsigned rd = (first & 7u) | ((first >> 4) & 8u);
            return cost(op != 1u && rd == 15u ? base + 1u + w : base);
        }
    }
    return cost(base);
}

}  // namespace

bool thumb_is_32bit(uint16_t first) { return (first >> 11) >= 0x1Du; }

InstructionCost thumb_cost(uint16_t first, uint16_t second, uint32_t pc, unsigned flash_wait) {
    const unsigned w = flash_wait;
    if (thumb_is_32bit(first)) {
        InstructionCost c;
        c.length = 4;
        if ((first & 0xF800u) == 0xF000u && (second & 0xD000u) == 0xD000u) {  // BL
            const uint32_t s = (first >> 10) & 1u;
            const uint32_t j1 = (second >> 13) & 1u;
            const uint32_t j2 = (second >> 11) & 1u;
            const uint32_t i1 = ~(j1 ^ s) & 1u;
            const uint32_t i2 = ~(j2 ^ s) & 1u;
            uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | ((first & 0x3FFu) << 12) | ((second & 0x7FFu) << 1);
            if (s != 0u) {
                offset |= 0xFE000000u;
            }
            c.cycles = static_cast<uint8_t>(3u + refill(pc + 4u + offset, w));
        } else {
            c.cycles = 3;  // MSR, MRS, DMB, DSB, ISB
        }
        return c;
    }
    for (const Row &row : kRows) {
        if ((first & row.mask) == row.pattern) {
            return cost_16(row, first, pc, w);
        }
    }
    return cost(1);
}

}  // namespace vboard
