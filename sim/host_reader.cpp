#include "host_reader.h"

#include <memory>

#include "board_pins.h"

namespace vboard {

uint8_t ReadResult::byte() const {
    uint8_t value = 0;
    for (size_t i = 0; i < bits.size() && i < 8; ++i) {
        value = static_cast<uint8_t>(value | (bits[i] << i));
    }
    return value;
}

void HostReader::read(Cycles now, const ReadOptions &options, Done done) {
    const Cycles period = kCpuHz / options.clock_hz;
    const Cycles first = now + options.pause;
    auto result = std::make_shared<ReadResult>();
    result->started = first;
    busy_ = true;
    for (int i = 0; i < options.edges; ++i) {
        const Cycles rise = first + static_cast<Cycles>(i) * period;
        queue_.schedule(rise, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kHigh, t); });
        const bool last = i + 1 == options.edges;
        queue_.schedule(rise + period / 2, [this, result, last, done](Cycles t) {
            gpio_.set_external(pins::CLK_IN, Drive::kLow, t);
            result->bits.push_back(gpio_.level(pins::DATA_OUT) ? 1 : 0);
            if (last) {
                result->finished = t;
                busy_ = false;
                if (done) {
                    done(*result);
                }
            }
        });
    }
}

void HostReader::clock(Cycles start, int edges, uint32_t clock_hz) {
    const Cycles period = kCpuHz / clock_hz;
    for (int i = 0; i < edges; ++i) {
        const Cycles rise = start + static_cast<Cycles>(i) * period;
        queue_.schedule(rise, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kHigh, t); });
        queue_.schedule(rise + period / 2, [this](Cycles t) { gpio_.set_external(pins::CLK_IN, Drive::kLow, t); });
    }
}

}  // namespace vboard
