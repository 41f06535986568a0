// CPUSS interrupt group 1 (IRQ 1) as far as port A uses it. Port A's pending
// flag in the group is a latch: a newly pending port interrupt sets it, and
// only a read of the group's IIDX clears it. The group's line to the NVIC is
// up while the latch is set or the port still has a pending interrupt, so a
// handler that never reads the group's IIDX is entered again without end.
#pragma once
#include <cstdint>

#include "mcu/nvic.h"

namespace vboard {

class Cpuss {
public:
    static constexpr int kGroup1Irq = 1;

    explicit Cpuss(Nvic &nvic) : nvic_(nvic) {}
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address);
    void write(uint32_t address, uint32_t value);

    // Port A's masked interrupt status (its MIS) after any change.
    void port_a_pending(uint32_t mis);
    bool group1_latched() const { return latch_; }

private:
    void update_line();

    Nvic &nvic_;
    bool latch_ = false;
    uint32_t port_mis_ = 0;
};

}  // namespace vboard
