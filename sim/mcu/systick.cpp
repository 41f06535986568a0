/*
 * Keeps no running count, only the cycle of the next wrap: reads derive the count from it, and
 * on_event, due at that cycle, raises the flag and schedules the following wrap.
 */
#include "mcu/systick.h"

#include "regs/scs.h"

namespace vboard {

using namespace mspm0::scs;

void SysTick::reset() {
    csr_ = 0;
    reload_ = 0;
    next_wrap_ = kNever;
    held_ = false;
}

void SysTick::hold(Cycles now) {
    if (next_wrap_ != kNever && !held_) {
        held_ = true;
        // A wrap already due leaves 0, so it falls on the resume cycle itself.
        held_left_ = next_wrap_ > now ? next_wrap_ - now : 0;
        next_wrap_ = kNever;
    }
}

void SysTick::resume(Cycles now) {
    if (held_) {
        held_ = false;
        next_wrap_ = now + held_left_;
    }
}

uint32_t SysTick::read(uint32_t address, Cycles now) {
    if (address == SYST_CSR) {
        const uint32_t value = csr_;
        csr_ &= ~SYST_CSR_COUNTFLAG;  // clears on read
        return value;
    }
    if (address == SYST_RVR) {
        return reload_;
    }
    if (next_wrap_ == kNever || now >= next_wrap_) {
        return 0;
    }
    // With a reload of 99 started at cycle 1000 the wrap is at 1100: cycle 1000 reads 100 % 100 =
    // 0, 1001 reads 99, 1099 reads 1.
    return static_cast<uint32_t>((next_wrap_ - now) % period());
}

void SysTick::write(uint32_t address, uint32_t value, Cycles now) {
    if (address == SYST_CSR) {
        csr_ = (csr_ & SYST_CSR_COUNTFLAG) | (value & (SYST_CSR_ENABLE | SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE));
        restart(now);
    } else if (address == SYST_RVR) {
        // The pending wrap keeps its cycle; the new period applies from the next wrap or restart.
        reload_ = value & SYST_RVR_RELOAD_MASK;
    } else if (address == SYST_CVR) {
        csr_ &= ~SYST_CSR_COUNTFLAG;
        restart(now);  // a cleared counter reloads on the next clock
    }
}

void SysTick::restart(Cycles now) {
    next_wrap_ = ((csr_ & SYST_CSR_ENABLE) != 0 && reload_ != 0) ? now + period() : kNever;
}

void SysTick::on_event(Cycles now) {
    csr_ |= SYST_CSR_COUNTFLAG;
    if ((csr_ & SYST_CSR_TICKINT) != 0) {
        nvic_.pend(Nvic::kSysTick);
    }
    next_wrap_ = now + period();
}

}  // namespace vboard
