// Interrupt controller model of the Cortex-M0+: NVIC (enable, pending, two
// priority bits per interrupt), the system handler priorities of the SCB, and
// the active-exception stack that sets the execution priority.
//
// Exception numbers are the vector slots: 2 NMI, 3 HardFault, 11 SVCall,
// 14 PendSV, 15 SysTick, 16 + n for interrupt n. Interrupt lines are level
// sensitive, as peripheral lines are: a line held high keeps its interrupt
// pending, and pends it again when its handler returns.
//
// SCB SCR is kept here: SLEEPONEXIT and SLEEPDEEP for the CPU's sleep rule
// (cpu_core.h), and SEVONPEND, with which any exception entering the pending
// state, enabled or not, is a WFE wake-up event (latched until the CPU takes it).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "regs/scs.h"

namespace vboard {

class Nvic {
public:
    static constexpr int kExceptionCount = 48;
    static constexpr int kFirstIrq = 16;
    static constexpr int kNmi = 2;
    static constexpr int kHardFault = 3;
    static constexpr int kSysTick = 15;

    void reset();

    // SCS register accesses (NVIC_ISER..IPR7, SCB_SHPR2/3, SCB_ICSR, SCB_SCR).
    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address) const;
    void write(uint32_t address, uint32_t value);

    // Peripheral interrupt line n (0..31) at the given level. Models restate
    // their lines after every change of their state: inline, and a line
    // that keeps its level changes nothing.
    void set_line(int irq, bool level) {
        const uint32_t bit = 1u << irq;
        if (((lines_ & bit) != 0) == level) {
            return;
        }
        lines_ ^= bit;
        if (level) {
            set_pending(1ull << (kFirstIrq + irq));
        }
    }
    // Pends a system exception (SysTick, HardFault, NMI) or an interrupt.
    void pend(int exception) { set_pending(1ull << exception); }

    // The pending exception that would preempt now, or 0 when none would.
    // Asked at every platform call; nothing pending is the common answer.
    int next_to_take(bool primask) const { return pending_enabled() == 0 ? 0 : most_urgent_taker(primask); }
    // True when some enabled exception is pending, masked or not (ends WFI).
    bool any_pending_enabled() const;
    // Entry and return, at every interrupt taken: inline.
    void activate(int exception) {
        if (depth_ == active_.size()) [[unlikely]] {
            active_twice(exception);
        }
        pending_ &= ~(1ull << exception);
        refresh_pending_enabled();
        active_[depth_++] = static_cast<uint8_t>(exception);
    }
    void deactivate(int exception) {
        if (depth_ != 0 && active_[depth_ - 1] == exception) {
            --depth_;
        }
        if (exception >= kFirstIrq) {
            repend_if_asserted(exception - kFirstIrq);
        }
    }

    int active_exception() const { return depth_ == 0 ? 0 : active_[depth_ - 1]; }
    bool in_handler() const { return depth_ != 0; }
    int priority_of(int exception) const;
    bool is_enabled(int irq) const { return (enabled_ >> irq) & 1u; }
    bool is_pending(int exception) const { return (pending_ >> exception) & 1u; }
    uint32_t scr() const { return scr_; }
    // An exception entered the pending state with SEVONPEND set since the last take.
    bool take_pend_event() {
        const bool event = pend_event_;
        pend_event_ = false;
        return event;
    }

private:
    // Asked at every platform call, changed only by a pend, an enable or a
    // take: kept rather than computed.
    uint64_t pending_enabled() const { return pending_enabled_; }
    // System exceptions have no enable bit: they are always enabled.
    void refresh_pending_enabled() {
        pending_enabled_ = pending_ & ((static_cast<uint64_t>(enabled_) << kFirstIrq) | 0xFFFFu);
    }
    int most_urgent_taker(bool primask) const;
    int execution_priority(bool primask) const;
    void repend_if_asserted(int irq) {
        if ((lines_ >> irq) & 1u) {
            set_pending(1ull << (kFirstIrq + irq));
        }
    }
    // A core never takes an exception that is active already (it is not more
    // urgent than itself): a stack this deep means a caller broke that.
    [[noreturn, gnu::noinline]] static void active_twice(int exception);
    void set_pending(uint64_t bits) {
        if ((bits & ~pending_) != 0 && (scr_ & mspm0::scs::SCB_SCR_SEVONPEND) != 0) {
            pend_event_ = true;
        }
        pending_ |= bits;
        refresh_pending_enabled();
    }

    uint32_t enabled_ = 0;
    uint32_t lines_ = 0;
    uint64_t pending_ = 0;                    // bit n = exception n pending
    uint64_t pending_enabled_ = 0;            // pending_ and enabled: refresh_pending_enabled()
    std::array<uint8_t, 32> irq_priority_{};  // bits 7:6 of each IPR byte
    uint32_t shpr2_ = 0;
    uint32_t shpr3_ = 0;
    uint32_t scr_ = 0;
    bool pend_event_ = false;
    // The active exceptions, innermost last: each at most once.
    std::array<uint8_t, kExceptionCount> active_{};
    size_t depth_ = 0;
};

}  // namespace vboard
