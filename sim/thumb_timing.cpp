/*
 * Prices one Thumb instruction in CPU cycles from its encoding and address, without executing it.
 * thumb_cost splits off the 32-bit encodings, then switches on the top five bits and sorts the
 * rest by masks. A jump adds flash wait cycles for the refill at its target. A conditional branch
 * returns its untaken cost and the taken surcharge separately, since the outcome is not known
 * here.
 */
#include "thumb_timing.h"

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
            // The encoding stores offset bits 23 and 22 as J1 and J2, inverted and XORed with the
            // sign. F7FF FFFE gives offset -4, so the target is pc + 4 - 4, the BL itself.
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
    const unsigned top5 = first >> 11;
    switch (top5) {
        case 0x09:  // LDR Rt, [PC, #imm]
            // The literal lies near the instruction, so pc stands for its address; the loads below
            // take theirs from registers not passed here.
            return cost(2u + (in_flash(pc) ? w : 0u));
        case 0x0A:
        case 0x0B:  // load/store with register offset
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:  // LDR/STR(B) immediate
        case 0x10:
        case 0x11:  // LDRH/STRH immediate
        case 0x12:
        case 0x13:  // LDR/STR SP-relative
            return cost(2);
        case 0x18:
        case 0x19:  // STM, LDM
            return cost(1u + static_cast<unsigned>(std::popcount(first & 0xFFu)));
        case 0x1A:
        case 0x1B: {  // B<cond>, UDF, SVC
            const unsigned cond = (first >> 8) & 0xFu;
            if (cond >= 0xEu) {
                return cost(1);
            }
            // 0xFE becomes 0x7E - 0x80 = -2, doubled below to -4 bytes: a branch to itself.
            const int32_t offset = static_cast<int32_t>((first & 0xFFu) ^ 0x80u) - 0x80;  // imm8, sign-extended
            InstructionCost c = cost(1);
            c.conditional_branch = true;
            c.taken_extra = static_cast<uint8_t>(1u + refill(pc + 4u + static_cast<uint32_t>(offset * 2), w));
            return c;
        }
        case 0x1C: {  // B
            // Shifting up 21 and arithmetically down 20 sign-extends imm11 and doubles it: 0x7FE
            // gives -4.
            int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(first & 0x7FFu) << 21) >> 20;
            return cost(2u + refill(pc + 4u + static_cast<uint32_t>(offset), w));
        }
        default:
            break;
    }
    if ((first & 0xFC00u) == 0x4400u) {  // hi-register ADD/CMP/MOV, BX, BLX
        const unsigned op = (first >> 8) & 3u;
        if (op == 3u) {
            return cost(2u + w);  // BX/BLX
        }
        // Bit 7 is the register number's high bit. Writing r15 is a jump, so 0x4687 (MOV pc, r0)
        // costs 2 + w; CMP (op 1) writes nothing.
        const unsigned rd = (first & 7u) | ((first >> 4) & 8u);
        return cost(op != 1u && rd == 15u ? 2u + w : 1u);
    }
    if ((first & 0xF000u) == 0xB000u) {      // miscellaneous
        if ((first & 0xFE00u) == 0xB400u) {  // PUSH
            return cost(1u + static_cast<unsigned>(std::popcount(first & 0x1FFu)));
        }
        if ((first & 0xFE00u) == 0xBC00u) {  // POP
            const unsigned n = static_cast<unsigned>(std::popcount(first & 0x1FFu));
            // n counts pc too: POP {r4, pc} has n = 2 and costs 5 + w.
            return cost((first & 0x100u) != 0u ? 3u + n + w : 1u + n);
        }
        if ((first & 0xFF0Fu) == 0xBF00u) {  // hints
            const unsigned hint = (first >> 4) & 0xFu;
            return cost(hint == 2u || hint == 3u ? 2u : 1u);  // WFE, WFI
        }
        return cost(1);
    }
    return cost(1);  // shifts, add/sub, immediates, data processing, ADR, ADD SP
}

}  // namespace vboard
