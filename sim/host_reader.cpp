/*
 * Plays the host side of a clocked serial link by queueing clock edges on CLK_IN as timed events.
 * A read samples DATA_OUT at each falling edge and hands the collected bits to a callback at the
 * last one. The queued actions capture the reader itself, so it must outlive them.
 */
#include "host_reader.h"

#include <algorithm>
#include <memory>

#include "board_pins.h"

namespace vboard {

// The first bit read is the least significant: bits 1, 0, 1 give 5. Missing bits count as 0 and
// those past the eighth are ignored.
uint8_t ReadResult::byte() const {
    uint8_t value = 0;
    for (size_t i = 0; i < bits.size() && i < 8; ++i) {
        value = static_cast<uint8_t>(value | (bits[i] << i));
    }
    return value;
}

void HostReader::read(Cycles now, const ReadOptions &options, Done done) {
    // Whole cycles, rounded down: at 32 MHz, a 10 kHz clock gives 3200, with each fall 1600 after
    // its rise. clock_hz must not be 0.
    const Cycles period = kCpuHz / options.clock_hz;
    const Cycles first = now + options.pause;
    // One frame record for all its edges: the falling edges but the last hold
    // a plain pointer (small enough for the action to stay off the heap), the
    // last one owns it and runs after them all.
    struct Frame {
        ReadResult result;
        Done done;
    };
    auto frame = std::make_shared<Frame>();
    frame->result.started = first;
    frame->result.bits.reserve(static_cast<size_t>(std::max(options.edges, 0)));
    frame->done = std::move(done);
    busy_ = true;
    const auto fall = [this](Frame &f, Cycles t) {
        gpio_.set_external(pins::CLK_IN, Drive::kLow, t);
        f.result.bits.push_back(gpio_.level(pins::DATA_OUT) ? 1 : 0);
    };
    for (int i = 0; i < options.edges; ++i) {
        const Cycles rise = first + static_cast<Cycles>(i) * period;
        queue_.schedule(rise, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kHigh, t); });
        if (i + 1 < options.edges) {
            queue_.schedule(rise + period / 2, [fall, f = frame.get()](Cycles t) { fall(*f, t); });
            continue;
        }
        queue_.schedule(rise + period / 2, [this, fall, frame](Cycles t) {
            fall(*frame, t);
            frame->result.finished = t;
            // Cleared before the callback, so that a read started from inside it stays marked
            // busy.
            busy_ = false;
            if (frame->done) {
                frame->done(frame->result);
            }
        });
    }
}

// Same waveform as read(), but samples nothing and leaves busy_ alone.
void HostReader::clock(Cycles start, int edges, uint32_t clock_hz) {
    const Cycles period = kCpuHz / clock_hz;
    for (int i = 0; i < edges; ++i) {
        const Cycles rise = start + static_cast<Cycles>(i) * period;
        queue_.schedule(rise, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kHigh, t); });
        queue_.schedule(rise + period / 2, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kLow, t); });
    }
}

}  // namespace vboard
