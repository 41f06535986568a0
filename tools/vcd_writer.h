// A value-change dump of the board's used pins, for GTKWave and PulseView:
// one 1-bit wire per signal named as on the schematic, nanosecond timescale.
//
// Call begin() with the levels at the start, change() from the board's pin
// listener (times never go backwards), finish() at the end of the run.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "sim_time.h"

namespace boardsim {

class VcdWriter {
public:
    explicit VcdWriter(std::ostream &out) : out_(out) {}

    void begin(uint32_t levels, const std::string &comment);
    void change(vboard::Cycles t, uint32_t old_levels, uint32_t new_levels);
    void finish(vboard::Cycles t);

private:
    void timestamp(vboard::Cycles t);

    std::ostream &out_;
    uint32_t levels_ = 0;
    uint64_t last_ns_ = 0;
    bool stamped_ = false;
};

}  // namespace boardsim
