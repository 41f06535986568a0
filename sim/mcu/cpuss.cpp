/*
 * Tracks port A's interrupt state in two forms at once, a latch and a copy of its masked status,
 * and drives the IRQ 1 line again from the selected one after each change.
 */
#include "mcu/cpuss.h"

#include "mcu/unimplemented.h"
#include "regs/cpuss.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::cpuss;
using mspm0::CPUSS_BASE;

void Cpuss::reset() {
    latch_ = false;
    port_mis_ = 0;
    ctl_ = CTL_RESET;
    update_line();
}

void Cpuss::set_group_line(GroupLine reading) {
    reading_ = reading;
    update_line();
}

void Cpuss::port_a_pending(uint32_t mis, bool edge_event) {
    // Needs the previous status, so it runs before port_mis_ is overwritten: 0x1 then 0x3 leaves
    // 0x2 as new and latches, while 0x3 repeated without an edge does not.
    if (edge_event || (mis & ~port_mis_) != 0) {
        latch_ = true;  // an edge on an unmasked pin, or a source newly pending
    }
    port_mis_ = mis;
    update_line();
}

void Cpuss::update_line() { nvic_.set_line(kGroup1Irq, group1_flag()); }

uint32_t Cpuss::read(uint32_t address) {
    if (address - CPUSS_BASE == INT_GROUP1_IIDX) {
        // Sampled before the latch is cleared, or an event-latch read would return 0 for the event
        // it consumes.
        const bool pending = group1_flag();
        latch_ = false;
        update_line();
        return pending ? GROUP1_IIDX_GPIOA : 0u;
    }
    if (address - CPUSS_BASE == CTL) {
        return ctl_;
    }
    report_unimplemented(address, false);
    return 0;
}

void Cpuss::write(uint32_t address, uint32_t value) {
    if (address - CPUSS_BASE == CTL) {
        ctl_ = value & (CTL_PREFETCH | CTL_ICACHE | CTL_LITEN);  // the rest is reserved
        return;
    }
    report_unimplemented(address, true, value);
}

}  // namespace vboard
