// What the board needs of a processor front end: power, running to a time,
// and whether the firmware halted. Two implement it: HostCpu runs the host
// build of the firmware, EmulatedCpu the Cortex-M0+ image instruction by
// instruction; both drive the same Mcu.
#pragma once
#include <string>

#include "sim_time.h"

namespace vboard {

class Cpu {
public:
    virtual ~Cpu() = default;
    // Starts the firmware at its reset vector.
    virtual void power_on() = 0;
    virtual void power_off() = 0;
    // Lets the firmware run until simulated time `t` (or until it halts).
    virtual void run_until(Cycles t) = 0;
    virtual bool powered() const = 0;
    virtual bool halted() const = 0;
    virtual const std::string &halt_reason() const = 0;
};

}  // namespace vboard
