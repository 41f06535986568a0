/*
 * Acts as the clock master by queueing a train of edges and driving CLK_IN from the queue's
 * callback. read() also samples DATA_OUT at each falling edge into a shared frame record, which
 * goes to the completion callback at the last one. clock() drives the same waveform without
 * sampling or touching busy_.
 */
#include "board/host_reader.h"

#include <algorithm>
#include <memory>

#include "board/board_pins.h"

namespace vboard {

uint8_t ReadResult::byte() const {
    uint8_t value = 0;
    // Missing samples read as 0 and those past the eighth are ignored: 1, 0, 1 gives 5.
    for (size_t i = 0; i < bits.size() && i < 8; ++i) {
        value = static_cast<uint8_t>(value | (bits[i] << i));
    }
    return value;
}

void HostReader::read(Cycles now, const ReadOptions &options, Done done) {
    const Cycles period = kCpuHz / options.clock_hz;
    const Cycles first = now + options.pause;
    // The frame's record goes with its clock, and its result to `done` after
    // the last falling edge.
    struct Frame {
        ReadResult result;
        Done done;
    };
    auto frame = std::make_shared<Frame>();
    frame->result.started = first;
    frame->result.bits.reserve(static_cast<size_t>(std::max(options.edges, 0)));
    frame->done = std::move(done);
    busy_ = true;
    const auto edges = static_cast<uint32_t>(std::max(options.edges, 0));
    queue_.schedule_clock(first, period, edges, [this, frame, last = 2 * edges - 1](Cycles t, uint32_t edge) {
        // Even edges rise and odd ones fall, so a frame of 8 clocks ends at edge 15.
        if (edge % 2 == 0) {
            gpio_.set_external(pins::CLK_IN, Drive::kHigh, t);
            return;
        }
        gpio_.set_external(pins::CLK_IN, Drive::kLow, t);
        frame->result.bits.push_back(gpio_.level(pins::DATA_OUT) ? 1 : 0);
        if (edge == last) {
            frame->result.finished = t;
            // Cleared before the callback, so that a read() made inside it leaves busy_ set.
            busy_ = false;
            if (frame->done) {
                frame->done(frame->result);
            }
        }
    });
}

void HostReader::clock(Cycles start, int edges, uint32_t clock_hz) {
    queue_.schedule_clock(start, kCpuHz / clock_hz, static_cast<uint32_t>(std::max(edges, 0)),
                          [this](Cycles t, uint32_t edge) {
                              gpio_.set_external(pins::CLK_IN, edge % 2 == 0 ? Drive::kHigh : Drive::kLow, t);
                          });
}

}  // namespace vboard
