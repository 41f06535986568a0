// What the board needs of a processor front end: power, running to a time,
// whether the firmware halted, and the firmware's objects by name. Two
// implement it on the shared CpuCore (cpu_core.h): HostCpu runs the host
// build of the firmware, EmulatedCpu the Cortex-M0+ image instruction by
// instruction; both drive the same Mcu.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mcu/sim_time.h"

namespace vboard {

class Cpu {
public:
    virtual ~Cpu() = default;
    // Starts the firmware at its reset vector, every static reset.
    virtual void power_on() = 0;
    // Starts `body` on the firmware's stack in place of the reset handler
    // (tests drive single firmware functions so); only a front end that runs
    // the firmware's functions natively can.
    virtual void power_on_running(std::function<void()> body) = 0;
    // This front end can start such a body.
    virtual bool runs_bodies() const = 0;
    // The body given to power_on_running has returned.
    virtual bool body_finished() const = 0;
    virtual void power_off() = 0;
    // Lets the firmware run until simulated time `t` (or until it halts).
    virtual void run_until(Cycles t) = 0;
    virtual bool powered() const = 0;
    virtual bool halted() const = 0;
    virtual const std::string &halt_reason() const = 0;
    // Interrupts are masked (PRIMASK set).
    virtual bool primask() const = 0;
    // The start-up code has handed over to main since the last power-up: the
    // firmware's statics hold their start values. Before, they hold whatever
    // the RAM held (an observer must not report them).
    virtual bool started_up() const = 0;

    // Repetitions of a main-loop pass that only an event can end are skipped
    // in one step, charged as if run (pass_detector.h); off, every pass runs.
    // On by default.
    virtual void set_fast_forward(bool on) = 0;
    virtual bool fast_forward() const = 0;
    // Repetitions skipped so far.
    virtual uint64_t passes_skipped() const = 0;

    // The firmware object `name` where this process sees it live, and its
    // size from the symbol table; both throw for an unknown name.
    virtual void *object_address(const char *name) = 0;
    virtual size_t object_size(const char *name) = 0;
    // A copy of `bytes` bytes of the object `name` as it is now.
    virtual void read_object(const char *name, void *out, size_t bytes) = 0;
    // The firmware function `name`, callable from a body run by
    // power_on_running; throws where functions cannot be called so.
    virtual void *function_address(const char *name) = 0;
};

}  // namespace vboard
