// What the two CPU front ends share: the power and halt state, the time the
// board lets the firmware run to, the bookkeeping of exception entry and
// return on the MCU's NVIC (with the measured durations), faults escalated
// to HardFault, the wake-up rule of a sleeping core and the halt reports.
// HostCpu and EmulatedCpu differ only in how they execute firmware code.
//
// One halt rule for both: the CPU halts where a core would go on forever
// without the firmware ever making progress again, and only there:
//   - an exception handler spinning in a loop that nothing but reset ends
//     (the start-up's loops for faults and unserved interrupts), reported as
//     "halted in <handler> (<exception>)" and, after a fault, what raised it;
//     the image sees the loop as a block of NOPs branching back to itself,
//     the host build as a NOP executed in a handler (on the host a NOP is
//     the busy-wait of thread code; in a handler it is that loop);
//   - an exception taken to an empty vector slot;
//   - a lockup: a fault inside the HardFault handler, an exception frame
//     outside SRAM, an exception return the core cannot perform (the image);
//   - the reset handler returning (the host build).
// The handler is named by the function symbol at its vector, a global one
// before weak aliases: an unserved interrupt halts in the start-up's default
// handler, not in the alias its slot lists. A halted CPU never runs firmware
// code again until power-up; the MCU's peripherals and the board run on.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "mcu/mcu.h"

namespace vboard {

// Durations of the exceptions taken, in CPU time.
struct ExceptionStats {
    uint64_t count = 0;
    Cycles longest = 0;  // from the exception's entry to the end of its return
    Cycles total = 0;
    Cycles total_own = 0;          // without the handlers that preempted them
    Cycles longest_own = 0;        // the same without the handlers that preempted it
    Cycles shortest_own = kNever;  // the handler's quickest path, entry to the end of its return
};

// The name of exception `exception` (a vector slot): "SysTick",
// "IRQ 2 (TIMG1)", "IRQ 3" for a line the device does not use.
std::string exception_name(int exception);

class CpuCore : public Cpu {
public:
    bool powered() const override { return powered_; }
    bool halted() const override { return halted_; }
    const std::string &halt_reason() const override { return halt_reason_; }
    // When the CPU halted, on the MCU's clock (which trails the CPU's by less
    // than one block of instructions); meaningful while halted().
    Cycles halt_time() const { return halt_time_; }

    // --- Measurements since construction (not reset by power cycles).
    uint64_t exceptions_taken() const { return exceptions_taken_; }
    // Per exception number, those taken and returned from at least once.
    std::map<int, ExceptionStats> exception_stats() const;
    // Told of every exception entry: its number and the time the entry began.
    void on_exception_entry(std::function<void(int, Cycles)> listener) { entry_listener_ = std::move(listener); }

protected:
    explicit CpuCore(Mcu &mcu) : mcu_(mcu) {}

    // Power-up: running, nothing halted or faulted, no exception active.
    void start_running();
    void stop_running() { powered_ = false; }

    // Bookkeeping of an exception entered at CPU time `now` (before its
    // entry cost) and of the return from the innermost one (`now` after it).
    void exception_entered(int exception, Cycles now);
    void exception_returned(Cycles now);
    int active_exception() const { return depth_ == 0 ? 0 : active_[depth_ - 1].number; }

    // A fault the core escalates to HardFault; the first cause since
    // power-up goes into the halt report.
    void raise_fault(const std::string &cause);
    // The bus refused an access: a HardFault. `where` adds the instruction's place.
    void raise_bus_fault(const std::string &where);
    // An access at `address` that no model answers: when it lies in a block
    // of the chip's memory map (a peripheral the models lack), the CPU halts
    // naming the block and the address, and this returns true. The chip
    // would have answered; a HardFault here would tell the program's author
    // something untrue.
    bool halt_on_unmodelled(uint32_t address);

    // Sleep as the Cortex-M0+ sleeps (ARMv6-M):
    //   - WFI sleeps until an enabled interrupt is pending; with PRIMASK set
    //     the core wakes without taking it.
    //   - WFE returns at once, clearing the event register, when it is set;
    //     else it sleeps until a wake-up event: an exception that preempts,
    //     or with SCR.SEVONPEND any exception entering the pending state.
    //     SEV and every exception return set the event register.
    //   - SCR.SLEEPONEXIT: the return from the last handler to thread mode
    //     sleeps as WFI does (the frame is unstacked first; the real core
    //     keeps it, which only saves cycles).
    //   - SCR.SLEEPDEEP: the sleep is the deep-sleep mode SYSCTL selects
    //     (STOP or STANDBY, Mcu::enter_deep_sleep), with its clocks, until the
    //     core wakes as from any sleep; back to RUN at the wake-up, before the
    //     exception is taken. A mode or setting the models cannot take into
    //     it halts the CPU saying which. SHUTDOWN is no sleep the core wakes
    //     from: see shut_down() below.
    enum class Sleep : uint8_t { kAwake, kWfi, kWfe };
    // The sleep a WFI or WFE begins (`where`: " at <address>" or empty):
    // kAwake when WFE finds the event register set, or the CPU halted on
    // SLEEPDEEP, or shut down.
    // At every WFI: inline up to the deep sleep.
    Sleep begin_sleep(Sleep kind, std::string_view where) {
        if (kind == Sleep::kWfe && (event_register_ || mcu_.nvic().take_pend_event())) {
            event_register_ = false;
            return Sleep::kAwake;  // no sleep at all, deep or not
        }
        if ((mcu_.nvic().scr() & mspm0::scs::SCB_SCR_SLEEPDEEP) != 0) [[unlikely]] {
            return begin_deep_sleep(kind, where);
        }
        return kind;
    }
    // The core woke (an exception taken, or with PRIMASK set one pending).
    void woke() {
        if (mcu_.deep_sleeping()) [[unlikely]] {
            mcu_.leave_deep_sleep();
        }
    }
    bool sleep_ends(Sleep kind, bool primask) {
        if (kind == Sleep::kWfi) {
            return mcu_.nvic().any_pending_enabled();
        }
        const bool event = event_register_ || mcu_.nvic().take_pend_event();
        event_register_ = false;
        return event || mcu_.nvic().next_to_take(primask) != 0;
    }
    void set_event() { event_register_ = true; }
    // Back in thread mode from the last handler, with SLEEPONEXIT set.
    bool sleeps_on_exit() const {
        return active_exception() == 0 && (mcu_.nvic().scr() & mspm0::scs::SCB_SCR_SLEEPONEXIT) != 0;
    }

    // SHUTDOWN (a deep sleep SYSCTL makes one, Mcu::enter_shutdown): the core
    // is off, no code runs, until an IO wakes the device; the front end then
    // starts the program from its reset vector, as after any BOR.
    bool shut_down() const { return shut_down_; }
    // While shut down: runs the MCU's time (the board's stimuli) to `t` or to
    // a wake-up, whichever comes first; true at a wake-up, at the MCU's now().
    bool wait_for_wake(Cycles t);

    // The net under every run: called at each turn of a front end's run loop
    // with the CPU's time. A loop that turns kMaxTurnsAtOneInstant times
    // without time moving, or a scheduler that stalled (Mcu::stall), would
    // never move it again: the CPU halts with the reason and this returns true.
    bool time_stands_still(Cycles now) {
        if (now != still_at_) [[likely]] {
            still_at_ = now;
            still_turns_ = 0;
            return mcu_.stall().empty() ? false : halt_on_stall();
        }
        return ++still_turns_ == kMaxTurnsAtOneInstant || !mcu_.stall().empty() ? halt_on_stall() : false;
    }

    // Halts with `reason`. Builds the reason in place: a front end that never
    // unwinds the firmware's stack after a halt leaves no string on it.
    void halt(const std::string &reason);
    // Halts in the active exception's handler, named `handler`.
    void halt_in_handler(const std::string &handler);
    void halt_at_empty_slot(int exception);

    Mcu &mcu_;
    Cycles stop_at_ = 0;  // the board's deadline for this run: run_until's `t`

private:
    struct ActiveException {
        int number;
        Cycles entered;
        Cycles nested = 0;  // time spent in handlers that preempted this one
    };

    static constexpr uint32_t kMaxTurnsAtOneInstant = 100000;
    bool halt_on_stall();
    // begin_sleep with SLEEPDEEP set.
    Sleep begin_deep_sleep(Sleep kind, std::string_view where);

    bool powered_ = false;
    bool shut_down_ = false;
    bool halted_ = false;
    Cycles halt_time_ = 0;
    bool event_register_ = false;
    Cycles still_at_ = kNever;
    uint32_t still_turns_ = 0;
    std::string halt_reason_;
    std::string fault_cause_;  // what raised the first HardFault since power-up
    // Innermost last; as deep as the NVIC's stack, which bounds it (Nvic::activate).
    std::array<ActiveException, Nvic::kExceptionCount> active_{};
    size_t depth_ = 0;
    std::array<ExceptionStats, Nvic::kExceptionCount> stats_{};  // by exception number: no look-up per return
    uint64_t exceptions_taken_ = 0;
    std::function<void(int, Cycles)> entry_listener_;
};

}  // namespace vboard
