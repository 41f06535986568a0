// The event fabric's generic channels: a publisher (a timer's FPUB_n) sends a
// pulse on a channel, and every subscriber whose FSUB names that channel
// acts on it at that instant. Nothing is latched in the fabric itself: a
// pulse on a channel no one listens to is lost, as on the chip.
//
// Publishers publish only from their own timed events, never from a register
// access: the scheduler then looks at every source's next event again before
// it moves on, so a subscriber that starts something at the pulse (the ADC
// starting a conversion) is served in time order with everything else.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "mcu/sim_time.h"
#include "mcu/unimplemented.h"

namespace vboard {

class EventFabric {
public:
    // CHANID 1..15; 0 means "not connected" in every FPUB and FSUB.
    static constexpr uint32_t kChannels = 16;

    // A store to a publisher's FPUB_n or a subscriber's FSUB_n: the channel
    // it keeps. A channel the fabric lacks, or any bit outside CHANID, is
    // reported at `address`.
    static uint32_t stored_channel(uint32_t address, uint32_t value) {
        if (value >= kChannels) {
            report_unimplemented(address, true, value);
        }
        return value & (kChannels - 1u);
    }

    class Subscriber {
    public:
        virtual void on_channel_event(uint32_t channel, Cycles now) = 0;

    protected:
        ~Subscriber() = default;
    };

    // Subscribers are told of every pulse in the order they subscribed and
    // filter by their own FSUB registers.
    void subscribe(Subscriber *subscriber) { subscribers_.push_back(subscriber); }

    void publish(uint32_t channel, Cycles now) {
        if (channel == 0 || channel >= kChannels) {
            return;
        }
        ++pulses_[channel];
        for (Subscriber *subscriber : subscribers_) {
            subscriber->on_channel_event(channel, now);
        }
    }
    // Pulses sent on `channel` since power-up, for observers and tests.
    uint64_t pulses(uint32_t channel) const { return channel < kChannels ? pulses_[channel] : 0u; }
    void reset() { pulses_.fill(0); }

private:
    std::vector<Subscriber *> subscribers_;
    std::array<uint64_t, kChannels> pulses_{};
};

}  // namespace vboard
