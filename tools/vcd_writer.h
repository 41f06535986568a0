// A value-change dump of the board's signals, for GTKWave and PulseView: one
// 1-bit wire per signal named as on the schematic (tools/signals.h), plus the
// board's supply as POWER; nanosecond timescale. A bare MCU's run names its
// own wires (port A's pins).
//
// Call begin() with the signals at the start, change() whenever one may have
// changed (times never go backwards), finish() at the end of the run. The
// writer stops writing once the file would pass `max_bytes` and says so in
// over_limit(); the caller ends the run.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mcu/sim_time.h"
#include "signals.h"

namespace boardsim {

class VcdWriter {
public:
    VcdWriter(std::ostream &out, uint64_t max_bytes,
              std::vector<TraceSignal> wires = {kTraceSignals.begin(), kTraceSignals.end()})
        : out_(out), max_bytes_(max_bytes), wires_(std::move(wires)) {}

    // `signals`: bit n = the level of pin n; bit kPowerBit = the supply.
    void begin(uint64_t signals, const std::string &comment);
    void change(vboard::Cycles t, uint64_t signals);
    void finish(vboard::Cycles t);

    bool over_limit() const { return over_limit_; }
    uint64_t bytes() const { return bytes_; }

private:
    void timestamp(vboard::Cycles t);
    void write(const std::string &text);

    std::ostream &out_;
    uint64_t max_bytes_;
    std::vector<TraceSignal> wires_;
    uint64_t bytes_ = 0;
    bool over_limit_ = false;
    uint64_t signals_ = 0;
    uint64_t last_ns_ = 0;
    bool stamped_ = false;
};

}  // namespace boardsim
