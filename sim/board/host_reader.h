// A host reading the board's clocked serial output as an SPI master in mode 1:
// clock idle low, the board changes DATA_OUT after each rising edge, the host
// samples it at the falling edge; least significant bit first, no chip
// select, frames separated by a pause of more than 1 ms.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "mcu/event_queue.h"
#include "mcu/gpio_port.h"

namespace vboard {

struct ReadOptions {
    uint32_t clock_hz = 100'000;
    int edges = 8;         // rising edges in the frame
    Cycles pause = ms(2);  // idle clock before the first edge
};

// How long a frame keeps the clock busy from the moment it is asked for: the
// pause, the clock edges, and one cycle in which the last falling edge is sampled.
inline Cycles frame_time(const ReadOptions &options) {
    return options.pause + kCpuHz / options.clock_hz * static_cast<Cycles>(options.edges) + 1;
}

struct ReadResult {
    Cycles started = 0;     // first rising edge
    Cycles finished = 0;    // last falling edge
    std::vector<int> bits;  // DATA_OUT at each falling edge
    uint8_t byte() const;   // bits 0..7, least significant first
};

class HostReader {
public:
    using Done = std::function<void(const ReadResult &)>;

    HostReader(EventQueue &queue, GpioPort &gpio) : queue_(queue), gpio_(gpio) {}

    // Schedules one frame from `now`; `done` gets the sampled bits.
    void read(Cycles now, const ReadOptions &options, Done done);
    // Schedules rising edges only (a clock without a reader), from `start`.
    void clock(Cycles start, int edges, uint32_t clock_hz);

    bool busy() const { return busy_; }

private:
    EventQueue &queue_;
    GpioPort &gpio_;
    bool busy_ = false;
};

}  // namespace vboard
