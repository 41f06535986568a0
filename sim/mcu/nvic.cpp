/*
 * Turns register accesses into enable, pending and priority state, and from that state picks the
 * exception the CPU takes next. Whatever changes the pending or enable bits must end by refreshing
 * the cached set of pending and enabled exceptions, because the choice looks only at that cache.
 * Priorities are worked out on demand from the stored register bits, a lower number being more
 * urgent, and the active stack sets the level a candidate has to beat.
 */
#include "mcu/nvic.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "mcu/unimplemented.h"
#include "regs/scs.h"

namespace vboard {

using namespace mspm0::scs;

// The line levels are cleared as well, so a peripheral whose line is still high pends again only
// when its model next restates the level.
void Nvic::reset() { *this = Nvic{}; }

bool Nvic::owns(uint32_t address) const {
    return (address >= NVIC_ISER && address < NVIC_IPR0 + 32u) || address == SCB_SHPR2 || address == SCB_SHPR3 ||
           address == SCB_ICSR || address == SCB_VTOR || address == SCB_AIRCR || address == SCB_SCR;
}

uint32_t Nvic::read(uint32_t address) const {
    if (address == NVIC_ISER || address == NVIC_ICER) {
        return enabled_;
    }
    if (address == NVIC_ISPR || address == NVIC_ICPR) {
        // Interrupt 0 is exception 16, so the shift puts it at bit 0 and drops the system
        // exceptions.
        return static_cast<uint32_t>(pending_ >> kFirstIrq);
    }
    if (address >= NVIC_IPR0 && address < NVIC_IPR0 + 32u) {
        const uint32_t first = address - NVIC_IPR0;
        uint32_t value = 0;
        for (uint32_t b = 0; b < 4u; ++b) {
            value |= static_cast<uint32_t>(irq_priority_[first + b]) << (8u * b);
        }
        return value;
    }
    if (address == SCB_SHPR2) {
        return shpr2_;
    }
    if (address == SCB_SHPR3) {
        return shpr3_;
    }
    if (address == SCB_ICSR) {
        return static_cast<uint32_t>(active_exception());
    }
    if (address == SCB_SCR) {
        return scr_;
    }
    report_unimplemented(address, false);  // VTOR, AIRCR
    return 0;
}

void Nvic::write(uint32_t address, uint32_t value) {
    if (address == NVIC_ISER) {
        enabled_ |= value;
        refresh_pending_enabled();
    } else if (address == NVIC_ICER) {
        enabled_ &= ~value;
        refresh_pending_enabled();
    } else if (address == NVIC_ISPR) {
        set_pending(static_cast<uint64_t>(value) << kFirstIrq);
    } else if (address == NVIC_ICPR) {
        for (int irq = 0; irq < 32; ++irq) {
            if ((value >> irq) & 1u) {
                pending_ &= ~(1ull << (kFirstIrq + irq));
                // Clearing does not hold against a line that is still high: the interrupt pends
                // again at once, and with SEVONPEND set that counts as a new pend event.
                repend_if_asserted(irq);
            }
        }
        // Needed even after the loop, since re-pending refreshes the cache only for lines that are
        // high.
        refresh_pending_enabled();
    } else if (address >= NVIC_IPR0 && address < NVIC_IPR0 + 32u) {
        const uint32_t first = address - NVIC_IPR0;
        for (uint32_t b = 0; b < 4u; ++b) {
            // Only the top two bits of each byte are kept: writing 0xFF stores 0xC0, which is
            // priority 3.
            irq_priority_[first + b] = static_cast<uint8_t>((value >> (8u * b)) & 0xC0u);
        }
    } else if (address == SCB_SHPR2) {
        shpr2_ = value & 0xC0000000u;
    } else if (address == SCB_SHPR3) {
        shpr3_ = value & 0xC0C00000u;
    } else if (address == SCB_SCR) {
        scr_ = value & (SCB_SCR_SLEEPONEXIT | SCB_SCR_SLEEPDEEP | SCB_SCR_SEVONPEND);  // the rest is reserved
    } else {
        report_unimplemented(address, true, value);  // ICSR, VTOR, AIRCR
    }
}

int Nvic::priority_of(int exception) const {
    switch (exception) {
        case kNmi:
            return -2;
        case kHardFault:
            return -1;
        case 11:
            return static_cast<int>(shpr2_ >> 30);
        case 14:
            // PendSV sits in bits 23:22 and SysTick in bits 31:30: 0x40800000 gives PendSV 2 and
            // SysTick 1.
            return static_cast<int>((shpr3_ >> 22) & 3u);
        case kSysTick:
            return static_cast<int>(shpr3_ >> 30);
        default:
            return irq_priority_[static_cast<size_t>(exception - kFirstIrq)] >> 6;
    }
}

int Nvic::execution_priority(bool primask) const {
    int priority = 4;  // thread mode: below every configurable level
    for (size_t i = 0; i < depth_; ++i) {
        priority = std::min(priority, priority_of(active_[i]));
    }
    // PRIMASK raises the level to 0, which shuts out every configurable priority, while HardFault
    // at -1 and NMI at -2 still get through.
    return primask ? std::min(priority, 0) : priority;
}

int Nvic::most_urgent_taker(bool primask) const {
    uint64_t candidates = pending_enabled();
    if (!primask && depth_ == 0 && candidates != 0 && (candidates & (candidates - 1u)) == 0) {
        // Thread mode and one exception pending, the usual interrupt: every
        // priority preempts thread mode, so there is nothing to compare.
        return __builtin_ctzll(candidates);
    }
    const int current = execution_priority(primask);
    int best = 0;
    // Starting from the current level means 0 is returned when nothing beats it: with a priority 1
    // handler active, a pending priority 1 interrupt waits and a priority 0 one preempts.
    int best_priority = current;
    for (; candidates != 0; candidates &= candidates - 1) {
        const int exception = __builtin_ctzll(candidates);
        // Strictly more urgent than the current level; ties go to the lower number.
        const int priority = priority_of(exception);
        if (priority < best_priority) {
            best = exception;
            best_priority = priority;
        }
    }
    return best;
}

bool Nvic::any_pending_enabled() const { return pending_enabled() != 0; }

void Nvic::active_twice(int exception) {
    throw std::logic_error("exception " + std::to_string(exception) + " entered with " +
                           std::to_string(kExceptionCount) + " exceptions active: one was entered twice");
}

}  // namespace vboard
