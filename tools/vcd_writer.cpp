#include "vcd_writer.h"

#include <string>

#include "signals.h"

namespace boardsim {

namespace {

// VCD identifiers: one printable character per signal.
char id_of(size_t signal) { return static_cast<char>('!' + signal); }

}  // namespace

void VcdWriter::begin(uint32_t levels, const std::string &comment) {
    levels_ = levels;
    out_ << "$comment " << comment << " $end\n";
    out_ << "$timescale 1ns $end\n";
    out_ << "$scope module board $end\n";
    for (size_t i = 0; i < kSignals.size(); ++i) {
        out_ << "$var wire 1 " << id_of(i) << ' ' << kSignals[i].name << " $end\n";
    }
    out_ << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (size_t i = 0; i < kSignals.size(); ++i) {
        out_ << ((levels >> kSignals[i].pin) & 1u) << id_of(i) << '\n';
    }
    out_ << "$end\n";
    stamped_ = true;
    last_ns_ = 0;
}

void VcdWriter::timestamp(vboard::Cycles t) {
    const uint64_t ns = vboard::to_ns(t);
    if (!stamped_ || ns != last_ns_) {
        out_ << '#' << ns << '\n';
        last_ns_ = ns;
        stamped_ = true;
    }
}

void VcdWriter::change(vboard::Cycles t, uint32_t, uint32_t new_levels) {
    const uint32_t changed = levels_ ^ new_levels;
    levels_ = new_levels;
    bool stamped = false;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (((changed >> kSignals[i].pin) & 1u) == 0u) {
            continue;
        }
        if (!stamped) {
            timestamp(t);
            stamped = true;
        }
        out_ << ((new_levels >> kSignals[i].pin) & 1u) << id_of(i) << '\n';
    }
}

void VcdWriter::finish(vboard::Cycles t) { timestamp(t); }

}  // namespace boardsim
