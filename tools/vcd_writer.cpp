/*
 * Writes signal levels as a VCD text stream. The header from begin records the starting levels;
 * change then compares each new set with the stored one and writes just the wires that differ. All
 * output goes through write, which keeps the byte count.
 */
#include "vcd_writer.h"

#include <string>

namespace boardsim {

namespace {

// VCD identifiers: one printable character per signal.
char id_of(size_t signal) { return static_cast<char>('!' + signal); }

bool level_of(uint64_t signals, const TraceSignal &signal) { return ((signals >> signal.bit) & 1u) != 0; }

}  // namespace

// A chunk is written whole or not at all, and after the first refusal nothing more is written,
// even if it would fit. Reaching max_bytes_ exactly is allowed.
void VcdWriter::write(const std::string &text) {
    if (over_limit_) {
        return;
    }
    if (bytes_ + text.size() > max_bytes_) {
        over_limit_ = true;
        return;
    }
    bytes_ += text.size();
    out_ << text;
}

void VcdWriter::begin(uint64_t signals, const std::string &comment) {
    signals_ = signals;
    std::string header = "$comment " + comment + " $end\n$timescale 1ns $end\n$scope module board $end\n";
    for (size_t i = 0; i < wires_.size(); ++i) {
        header += std::string("$var wire 1 ") + id_of(i) + ' ' + wires_[i].name + " $end\n";
    }
    header += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (size_t i = 0; i < wires_.size(); ++i) {
        header += std::string(1, level_of(signals, wires_[i]) ? '1' : '0') + id_of(i) + '\n';
    }
    header += "$end\n";
    write(header);
    stamped_ = true;
    last_ns_ = 0;
}

void VcdWriter::timestamp(vboard::Cycles t) {
    const uint64_t ns = vboard::to_ns(t);
    // Changes within the same nanosecond share one time line.
    if (!stamped_ || ns != last_ns_) {
        write('#' + std::to_string(ns) + '\n');
        last_ns_ = ns;
        stamped_ = true;
    }
}

void VcdWriter::change(vboard::Cycles t, uint64_t signals) {
    const uint64_t changed = signals_ ^ signals;
    if (changed == 0) {
        return;
    }
    signals_ = signals;
    bool stamped = false;
    for (size_t i = 0; i < wires_.size(); ++i) {
        // The XOR mask is read like levels: going from 0101 to 0110 leaves 0011, so wires on bits
        // 0 and 1 are written.
        if (!level_of(changed, wires_[i])) {
            continue;
        }
        if (!stamped) {
            timestamp(t);
            stamped = true;
        }
        write(std::string(1, level_of(signals, wires_[i]) ? '1' : '0') + id_of(i) + '\n');
    }
}

void VcdWriter::finish(vboard::Cycles t) { timestamp(t); }

}  // namespace boardsim
