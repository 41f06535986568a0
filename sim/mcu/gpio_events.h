// GPIO port A's side of the event fabric: its two publishers and its two
// subscribers.
//
// Publishers: an edge the port detects (the polarity its POLARITY field
// selects, as for the CPU interrupt) raises the pin's bit in GEN_EVENT0
// (PA0..15) or GEN_EVENT1 (PA16..31); each edge on a pin that block's IMASK
// selects sends a pulse on the channel FPUB_0 (FPUB_1) names, whether or not
// its RIS bit was already set, as a timer's events do (and, as there, an ISET
// raises RIS without a pulse). Pulses are sent from the port's own timed
// event at the instant of the edge: one a register access makes (a
// pin-control change, an output read back) goes out once the access is over,
// so that a subscriber starting something is scheduled with everything else.
//
// Subscribers: a pulse on the channel FSUB_0 (FSUB_1) names, while SUB0CFG
// (SUB1CFG) has ENABLE set, sets, clears or toggles (OUTPOLICY) the output
// latch bit of the pin INDEX selects, PA0..15 (PA16..31). The pin then moves
// as a DOUT store would move it, and its new level reaches the port's input
// through the synchroniser, as a level from outside does (a pin that toggles
// itself through the fabric oscillates, as on the chip, and never at one
// instant).
//
// Reported: a CHANID past 15, OUTPOLICY 3, a bit of SUBnCFG with no field,
// EVT_MODE (its reset value is not in TI's headers).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "mcu/cpu_int_block.h"
#include "mcu/event_fabric.h"
#include "mcu/sim_time.h"

namespace vboard {

class GpioEvents final : public EventFabric::Subscriber {
public:
    // What a subscriber does to the output latch: the pins to set, clear and toggle.
    using OutputAction = std::function<void(uint32_t set, uint32_t clear, uint32_t toggle, Cycles now)>;

    GpioEvents();
    void reset();
    // Joins the fabric; `action` applies a subscriber's change to the port.
    void connect(EventFabric &fabric, OutputAction action);

    // True for an address (offset from the port's base) of the event part.
    static bool holds(uint32_t offset);
    uint32_t read(uint32_t address);
    void write(uint32_t address, uint32_t value);

    // Edges the port detected on `pins` at `now`.
    void edges(uint32_t pins, Cycles now) { raise(pins, now); }
    // Pulses waiting to be sent: when the port runs publish().
    Cycles next_event() const { return pending_at_; }
    void publish(Cycles now);
    void on_channel_event(uint32_t channel, Cycles now) override;

private:
    static constexpr uint32_t kLowerPins = 0xFFFFu;

    void raise(uint32_t pins, Cycles now);
    void update_published();
    void write_subscriber(uint32_t address, uint32_t value, uint32_t &config);

    EventFabric *fabric_ = nullptr;
    OutputAction action_;
    std::array<CpuIntBlock, 2> blocks_;  // GEN_EVENT0 (PA0..15), GEN_EVENT1 (PA16..31)
    std::array<uint32_t, 2> fpub_{};
    std::array<uint32_t, 2> fsub_{};
    std::array<uint32_t, 2> subcfg_{};
    uint32_t published_ = 0;             // pins whose edges send a pulse (unmasked, on a connected channel)
    std::array<uint32_t, 2> pending_{};  // pulses of GEN_EVENT0/1 waiting for the port's event
    Cycles pending_at_ = kNever;         // kNever while no pulse waits
};

}  // namespace vboard
