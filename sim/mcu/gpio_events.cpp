/*
 * Carries pin edges to the port's two interrupt blocks and event channels, and turns events on
 * subscribed channels into output changes. raise() records edges in the blocks and counts a pulse
 * where an edge hits published_; publish() later sends the counted pulses to the fabric. In the
 * other direction on_channel_event() collects pin masks and hands them to the action given to
 * connect(), which has to run before either path is used. published_ is derived from the publisher
 * channels and the blocks' masks, so write() recomputes it after a register changes.
 */
#include "mcu/gpio_events.h"

#include <utility>

#include "mcu/unimplemented.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::gpio;
using mspm0::GPIOA_BASE;

GpioEvents::GpioEvents()
    : blocks_{CpuIntBlock{GPIOA_BASE + GEN_EVENT0_IIDX, kLowerPins},
              CpuIntBlock{GPIOA_BASE + GEN_EVENT1_IIDX, ~kLowerPins}} {}

// Drops pulses not yet published along with the registers; the fabric and the action from
// connect() stay. published_ may be zeroed directly because with both publisher channels at 0 it
// would come out as 0 anyway.
void GpioEvents::reset() {
    for (CpuIntBlock &block : blocks_) {
        block.reset();
    }
    fpub_.fill(0);
    fsub_.fill(0);
    subcfg_.fill(0);
    pending_.fill(0);
    published_ = 0;
    pending_at_ = kNever;
}

void GpioEvents::connect(EventFabric &fabric, OutputAction action) {
    fabric_ = &fabric;
    action_ = std::move(action);
    fabric.subscribe(this);
}

// The subtractions are unsigned, so an offset below a block wraps to a huge number and fails the
// single comparison.
bool GpioEvents::holds(uint32_t offset) {
    return offset == FSUB_0 || offset == FSUB_1 || offset == FPUB_0 || offset == FPUB_1 || offset == EVT_MODE ||
           offset == SUB0CFG || offset == SUB1CFG ||
           (offset - GEN_EVENT0_IIDX) <= (mspm0::cpu_int::ICLR - mspm0::cpu_int::IIDX) ||
           (offset - GEN_EVENT1_IIDX) <= (mspm0::cpu_int::ICLR - mspm0::cpu_int::IIDX);
}

void GpioEvents::raise(uint32_t pins, Cycles now) {
    for (unsigned n = 0; n < 2; ++n) {
        const uint32_t block_pins = pins & (n == 0 ? kLowerPins : ~kLowerPins);
        blocks_[n].raise(block_pins);
        if ((block_pins & published_) != 0) {
            // One pulse per block and call, however many pins: two published pins of one block
            // raised together add 1, raised in two calls they add 2.
            ++pending_[n];
            pending_at_ = now;
        }
    }
}

// Every pulse the edges so far make, GEN_EVENT0's first. An edge a
// subscriber's action makes at once waits for the port's next event: a loop
// that never lets time move is then the scheduler's to stop, not a hang here.
void GpioEvents::publish(Cycles now) {
    // The counts are copied and cleared before the first publish, so an edge raised during the
    // loop is counted afresh and sets pending_at_ again instead of being wiped.
    const std::array<uint32_t, 2> pulses = pending_;
    pending_.fill(0);
    pending_at_ = kNever;
    for (unsigned n = 0; n < 2; ++n) {
        for (uint32_t k = 0; k < pulses[n]; ++k) {
            fabric_->publish(fpub_[n], now);
        }
    }
}

void GpioEvents::on_channel_event(uint32_t channel, Cycles now) {
    uint32_t set = 0;
    uint32_t clear = 0;
    uint32_t toggle = 0;
    for (unsigned n = 0; n < 2; ++n) {
        if (channel != fsub_[n] || (subcfg_[n] & SUBCFG_ENABLE) == 0) {
            continue;
        }
        // Subscriber 0 drives pins 0 to 15 and subscriber 1 pins 16 upward: n = 1 with index 3
        // gives bit 19.
        const uint32_t pin = 1u << (16u * n + ((subcfg_[n] & SUBCFG_INDEX_MASK) >> SUBCFG_INDEX_SHIFT));
        switch (subcfg_[n] & SUBCFG_OUTPOLICY_MASK) {
            case SUBCFG_OUTPOLICY_SET:
                set |= pin;
                break;
            case SUBCFG_OUTPOLICY_CLR:
                clear |= pin;
                break;
            default:
                toggle |= pin;
                break;
        }
    }
    // Both subscribers may listen to the same channel; their pins then go out in one call.
    if ((set | clear | toggle) != 0) {
        action_(set, clear, toggle, now);
    }
}

void GpioEvents::update_published() {
    // A block whose publisher channel is 0 contributes no pins, so its edges never count as
    // pulses.
    published_ = (fpub_[0] != 0 ? blocks_[0].imask() : 0u) | (fpub_[1] != 0 ? blocks_[1].imask() : 0u);
}

uint32_t GpioEvents::read(uint32_t address) {
    for (CpuIntBlock &block : blocks_) {
        if (block.holds(address)) {
            return block.read(address);
        }
    }
    switch (address - GPIOA_BASE) {
        case FSUB_0:
            return fsub_[0];
        case FSUB_1:
            return fsub_[1];
        case FPUB_0:
            return fpub_[0];
        case FPUB_1:
            return fpub_[1];
        case SUB0CFG:
            return subcfg_[0];
        case SUB1CFG:
            return subcfg_[1];
        default:
            report_unimplemented(address, false);  // EVT_MODE, a hole in an event block
            return 0;
    }
}

void GpioEvents::write(uint32_t address, uint32_t value) {
    for (CpuIntBlock &block : blocks_) {
        if (block.holds(address)) {
            block.write(address, value);
            // The store may have changed the block's mask, which published_ is built from.
            update_published();
            return;
        }
    }
    switch (address - GPIOA_BASE) {
        case FSUB_0:
            fsub_[0] = EventFabric::stored_channel(address, value);
            break;
        case FSUB_1:
            fsub_[1] = EventFabric::stored_channel(address, value);
            break;
        case FPUB_0:
            fpub_[0] = EventFabric::stored_channel(address, value);
            break;
        case FPUB_1:
            fpub_[1] = EventFabric::stored_channel(address, value);
            break;
        case SUB0CFG:
            write_subscriber(address, value, subcfg_[0]);
            break;
        case SUB1CFG:
            write_subscriber(address, value, subcfg_[1]);
            break;
        default:
            report_unimplemented(address, true, value);  // EVT_MODE, a hole in an event block
            break;
    }
    update_published();
}

void GpioEvents::write_subscriber(uint32_t address, uint32_t value, uint32_t &config) {
    constexpr uint32_t kFields = SUBCFG_ENABLE | SUBCFG_OUTPOLICY_MASK | SUBCFG_INDEX_MASK;
    if ((value & ~kFields) != 0 || (value & SUBCFG_OUTPOLICY_MASK) == SUBCFG_OUTPOLICY_MASK) {
        report_unimplemented(address, true, value);  // OUTPOLICY 3 has no action in TI's headers
    }
    // A reported value is still stored, less its unknown bits; policy 3 then falls to the toggle
    // branch of on_channel_event().
    config = value & kFields;
}

}  // namespace vboard
