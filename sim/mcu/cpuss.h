// CPUSS interrupt group 1 (IRQ 1) as far as port A uses it. The vendor
// material leaves open what port A's flag in the group is, so both readings
// are modelled and the firmware has to be right on either:
// - an event latch: every interrupt event of the port sets it (an edge
//   detected on a pin whose IMASK bit is set, whether or not its RIS bit was
//   already set, or a pending pin newly unmasked), only a read of the group's
//   IIDX clears it, and the group's line follows it alone. TI's
//   gpio_input_capture example relies on this: its handler reads the group's
//   IIDX only, never clears the port's RIS, and still sees every edge. A pin
//   still pending in the port after that read raises the line no more without
//   a new edge: a handler that serves one pin per entry leaves the others
//   waiting for the next edge.
// - a level: the flag and the line follow port A's masked status (MIS != 0),
//   and the group's IIDX read clears nothing. A handler that never
//   acknowledges the port is entered again without end.
//
// CTL (prefetch, instruction cache, literal cache) is kept here for the CPU's
// fetch costs (thumb_timing.h); the front end reads it.
#pragma once
#include <cstdint>

#include "mcu/nvic.h"

namespace vboard {

enum class GroupLine : uint8_t { kEventLatch, kPortLevel };

class Cpuss {
public:
    static constexpr int kGroup1Irq = 1;

    explicit Cpuss(Nvic &nvic) : nvic_(nvic) {}
    void reset();

    // Kept over resets: a property of the chip, not of its registers.
    void set_group_line(GroupLine reading);
    GroupLine group_line() const { return reading_; }

    uint32_t read(uint32_t address);
    void write(uint32_t address, uint32_t value);

    // Port A's masked interrupt status (its MIS) after any change, and whether
    // the change carried an interrupt event (an edge on an unmasked pin).
    void port_a_pending(uint32_t mis, bool edge_event);
    // Port A's flag in the group, as the group's IIDX would report it now.
    bool group1_flag() const { return reading_ == GroupLine::kEventLatch ? latch_ : port_mis_ != 0; }
    uint32_t ctl() const { return ctl_; }

private:
    void update_line();

    Nvic &nvic_;
    GroupLine reading_ = GroupLine::kEventLatch;
    bool latch_ = false;
    uint32_t port_mis_ = 0;
    uint32_t ctl_ = 0;
};

}  // namespace vboard
