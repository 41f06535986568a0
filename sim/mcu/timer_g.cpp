#include "mcu/timer_g.h"

#include "mcu/unimplemented.h"
#include "regs/memory_map.h"
#include "regs/timer.h"

namespace vboard {

using namespace mspm0::timer;
using mspm0::TIMG0_BASE;

void TimerG::reset() {
    blocks_.reset();
    reset_registers();
}

void TimerG::reset_registers() {
    clksel_ = clkdiv_ = cps_ = cclkctl_ = ctrctl_ = load_ = cc0_ = ccctl0_ = 0;
    blocks_.irq.reset();
    count_at_epoch_ = 0;
    epoch_ = 0;
    next_load_ = kNever;
    update_line();
}

bool TimerG::owns(uint32_t address) const { return address >= TIMG0_BASE && address < TIMG0_BASE + 0x2000u; }

bool TimerG::running() const {
    return (ctrctl_ & CTRCTL_EN) != 0 && (cclkctl_ & CCLKCTL_CLKEN) != 0 && (clksel_ & CLKSEL_BUSCLK_SEL) != 0;
}

Cycles TimerG::cycles_per_count() const {
    return static_cast<Cycles>((clkdiv_ & 7u) + 1u) * static_cast<Cycles>((cps_ & 0xFFu) + 1u);
}

uint32_t TimerG::count(Cycles now) const {
    if (!running()) {
        return count_at_epoch_;
    }
    const Cycles counts = (now - epoch_) / cycles_per_count();
    return static_cast<uint32_t>((count_at_epoch_ + counts) % (static_cast<Cycles>(load_) + 1u));
}

// Restarts the count at `value` and schedules the next arrival at LOAD.
void TimerG::set_count(uint32_t value, Cycles now) {
    count_at_epoch_ = value & 0xFFFFu;
    epoch_ = now;
    if (!running()) {
        next_load_ = kNever;
        return;
    }
    const Cycles to_load = count_at_epoch_ <= load_ ? load_ - count_at_epoch_ : (0x10000u - count_at_epoch_) + load_;
    next_load_ = now + to_load * cycles_per_count();
}

void TimerG::on_event(Cycles now) {
    blocks_.irq.raise(INT_L);
    update_line();
    // From LOAD the counter goes to 0 on the next count and climbs again.
    count_at_epoch_ = load_;
    epoch_ = now;
    next_load_ = now + (static_cast<Cycles>(load_) + 1u) * cycles_per_count();
}

void TimerG::update_line() { nvic_.set_line(kIrq, blocks_.irq.mis() != 0); }

uint32_t TimerG::read(uint32_t address, Cycles now) {
    if (uint32_t value = 0; blocks_.read(address, value, now)) {
        update_line();  // an IIDX read takes a source off
        return value;
    }
    switch (address - TIMG0_BASE) {
        case CTR:
            return count(now);
        case CTRCTL:
            return ctrctl_;
        case LOAD:
            return load_;
        case CLKSEL:
            return clksel_;
        case CLKDIV:
            return clkdiv_;
        case CPS:
            return cps_;
        case CCLKCTL:
            return cclkctl_;
        case CC_0:
            return cc0_;
        case CCCTL_0:
            return ccctl0_;
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

void TimerG::write(uint32_t address, uint32_t value, Cycles now) {
    if (blocks_.write(address, value, now, [this] { reset_registers(); })) {
        update_line();
        return;
    }
    // The count before the store, for the stores that reschedule from it
    // (two divisions: not worked out for the others).
    const uint32_t offset = address - TIMG0_BASE;
    const bool reschedules = offset == CTRCTL || offset == LOAD || offset == CLKSEL || offset == CLKDIV ||
                             offset == CPS || offset == CCLKCTL;
    const uint32_t current = reschedules ? count(now) : 0u;
    switch (offset) {
        case CTR:
            set_count(value, now);
            return;
        case CTRCTL: {
            const bool was_enabled = (ctrctl_ & CTRCTL_EN) != 0;
            ctrctl_ = value;
            const bool enabling = !was_enabled && (value & CTRCTL_EN) != 0;
            // CVAE: an enabling write starts from LOAD (0), the count (1) or zero (2).
            const uint32_t cvae = value & CTRCTL_CVAE_MASK;
            const uint32_t on_enable = cvae == CTRCTL_CVAE_ZERO ? 0u : (cvae == 0u ? load_ : current);
            set_count(enabling ? on_enable : current, now);
            return;
        }
        case LOAD:
            load_ = value & 0xFFFFu;
            break;
        case CLKSEL:
            clksel_ = value;
            break;
        case CLKDIV:
            clkdiv_ = value;
            break;
        case CPS:
            cps_ = value;
            break;
        case CCLKCTL:
            cclkctl_ = value;
            break;
        case CC_0:
            cc0_ = value;
            return;
        case CCCTL_0:
            ccctl0_ = value;
            return;
        default:
            report_unimplemented(address, true, value);
            return;
    }
    set_count(current, now);  // clock or period changed: reschedule from here
}

}  // namespace vboard
