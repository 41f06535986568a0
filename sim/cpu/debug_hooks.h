// What the image front end tells an attached debugger, and asks of it.
//
// The debugger (debug/emulated_debug.h) sits above the CPU: the CPU knows it
// only through this interface, so nothing in cpu/ includes the GDB side.
#pragma once
#include <cstdint>

namespace vboard {

class EmulatedDebugHooks {
public:
    virtual void engine_created() = 0;
    // At the start of a translated block: false when the block's cycles were
    // charged already (the rest of a block a stop split) or the engine stops here.
    virtual bool block_starts(uint32_t address) = 0;
    // The engine stopped before the instruction at `address`.
    virtual void stopped_at(uint32_t address) = 0;
    // After the engine returned: true when it stopped for the debugger;
    // serve() then answers the client until it resumes.
    virtual bool engine_stopped() = 0;
    virtual void serve() = 0;
    // Between two slices of emulation, outside the engine.
    virtual void between_slices() = 0;
    virtual void exception_entered() = 0;
    // The program ran a BKPT at `address`: a halting debugger's stop (SIGTRAP)
    // there, outside the engine. PC stays at the BKPT, as the core leaves it.
    virtual void breakpoint_instruction(uint32_t address) = 0;
    virtual void cpu_halted() = 0;
    // The CPU goes away (its board ends) before the session is finished.
    virtual void cpu_destroyed() = 0;

protected:
    ~EmulatedDebugHooks() = default;
};

}  // namespace vboard
