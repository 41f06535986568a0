/*
 * Keeps the state that both front ends share while firmware runs: the stack of active exceptions,
 * their timings, the first fault's cause and the halt report. An exception entry pushes a record
 * and the matching return pops it into the per-number statistics, so entries and returns must pair
 * up innermost first. Faults are only pended here as HardFault; their stored cause surfaces later,
 * if the CPU halts in a handler. Once set, the halted state lasts until start_running clears it.
 */
#include "cpu/cpu_core.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "device.h"
#include "mcu/refusal_text.h"
#include "mcu/unimplemented.h"
#include "regs/scs.h"

namespace vboard {

namespace {

constexpr const char *kSystemNames[Nvic::kFirstIrq] = {
    "initial SP", "Reset",      "NMI",         "HardFault", "reserved 4",  "reserved 5",  "reserved 6", "reserved 7",
    "reserved 8", "reserved 9", "reserved 10", "SVCall",    "reserved 12", "reserved 13", "PendSV",     "SysTick",
};

// What raises each interrupt line of the device; null for an unused line.
constexpr std::array<const char *, Nvic::kExceptionCount - Nvic::kFirstIrq> interrupt_sources() {
    // Value-initialised, so a line that the interrupt table does not list stays null, which
    // exception_name tests for.
    std::array<const char *, Nvic::kExceptionCount - Nvic::kFirstIrq> sources{};
// The assertion ties each table number to its device IRQ constant and keeps the index inside the
// array, so a mismatch stops the build.
#define VBOARD_SOURCE(number, irqn, handler, source)                                                         \
    static_assert((number) == static_cast<int>(irqn) && (number) < Nvic::kExceptionCount - Nvic::kFirstIrq); \
    sources[number] = source;
    MSPM0_INTERRUPTS(VBOARD_SOURCE)
#undef VBOARD_SOURCE
    return sources;
}

constexpr auto kInterruptSources = interrupt_sources();

std::string hex(uint32_t value) {
    // Ten characters and the terminator need 11 bytes, so the text always fits.
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// Slots below kFirstIrq use the fixed names; above it the IRQ number is the offset, so with 16
// system slots exception 18 becomes IRQ 2. A number out of range gives "?".
std::string exception_name(int exception) {
    if (exception < 0 || exception >= Nvic::kExceptionCount) {
        return "?";
    }
    if (exception < Nvic::kFirstIrq) {
        return kSystemNames[exception];
    }
    const int irq = exception - Nvic::kFirstIrq;
    const char *source = kInterruptSources[static_cast<size_t>(irq)];
    return "IRQ " + std::to_string(irq) + (source != nullptr ? std::string(" (") + source + ")" : "");
}

// Handlers still active at power-off are dropped with depth_ and never reach stats_, which counts
// returns, although exceptions_taken_ has counted their entries.
void CpuCore::start_running() {
    powered_ = true;
    shut_down_ = false;
    halted_ = false;
    halt_reason_.clear();
    // Forgets the last run's time, so a restart at that same instant begins a new count of turns.
    still_at_ = kNever;
    still_turns_ = 0;
    event_register_ = false;
    fault_cause_.clear();
    depth_ = 0;
}

void CpuCore::exception_entered(int exception, Cycles now) {
    woke();
    mcu_.nvic().activate(exception);
    ++exceptions_taken_;
    active_[depth_++] = ActiveException{exception, now, 0};
    if (entry_listener_) {
        entry_listener_(exception, now);
    }
}

std::map<int, ExceptionStats> CpuCore::exception_stats() const {
    std::map<int, ExceptionStats> taken;
    for (size_t number = 0; number < stats_.size(); ++number) {
        // An exception that never returned would show kNever as its shortest time.
        if (stats_[number].count != 0) {
            taken.emplace(static_cast<int>(number), stats_[number]);
        }
    }
    return taken;
}

// Example: a handler enters at 100, is preempted from 150 to 180 and returns at 220. Its duration
// is 120, its own time 90.
void CpuCore::exception_returned(Cycles now) {
    const ActiveException done = active_[--depth_];
    mcu_.nvic().deactivate(done.number);
    ExceptionStats &stats = stats_[static_cast<size_t>(done.number)];
    const Cycles duration = now - done.entered;
    ++stats.count;
    stats.total += duration;
    stats.total_own += duration - done.nested;
    stats.longest = std::max(stats.longest, duration);
    stats.longest_own = std::max(stats.longest_own, duration - done.nested);
    stats.shortest_own = std::min(stats.shortest_own, duration - done.nested);
    if (depth_ != 0) {
        // Only the direct parent is charged: this duration already includes deeper handlers, and
        // reaches outer ones through the parent's own duration.
        active_[depth_ - 1].nested += duration;
    }
}

void CpuCore::raise_fault(const std::string &cause) {
    if (fault_cause_.empty()) {
        fault_cause_ = cause;
    }
    mcu_.nvic().pend(Nvic::kHardFault);
}

void CpuCore::raise_bus_fault(const std::string &where) {
    raise_fault("a bus error at " + hex(mcu_.bus_fault_address()) + where);
}

// False means the address lies in no known block, and the CPU state is untouched.
bool CpuCore::halt_on_unmodelled(uint32_t address) {
    const PeripheralBlock *block = peripheral_block_at(address);
    if (block == nullptr) {
        return false;
    }
    halt("halted: " + unmodelled_block_text(address, *block));
    return true;
}

void CpuCore::halt(const std::string &reason) {
    halted_ = true;
    halt_time_ = mcu_.now();
    halt_reason_ = reason;
}

CpuCore::Sleep CpuCore::begin_deep_sleep(Sleep kind, std::string_view where) {
    if (kind == Sleep::kWfi && mcu_.shutdown_selected() && mcu_.nvic().any_pending_enabled()) {
        return kind;  // the core does not sleep, so the device does not shut down
    }
    // An empty text means the mode was accepted; otherwise it is the reason that ends the halt
    // report.
    if (const std::string refused = mcu_.enter_deep_sleep(); !refused.empty()) {
        halt(std::string("halted: ") + (kind == Sleep::kWfi ? "WFI" : "WFE") + std::string(where) +
             " with SCB SCR SLEEPDEEP set: " + refused);
        return Sleep::kAwake;
    }
    if (mcu_.shut_down()) {
        shut_down_ = true;
        return Sleep::kAwake;
    }
    return kind;
}

bool CpuCore::wait_for_wake(Cycles t) {
    for (;;) {
        // Tested before the deadline, so a wake-up falling exactly at `t` is still reported.
        if (mcu_.wake_from_shutdown()) {
            return true;
        }
        if (mcu_.now() >= t) {
            return false;
        }
        if (!mcu_.stall().empty()) {
            return !halt_on_stall();  // a stimulus without end at one instant: time cannot move
        }
        // With now 100, `t` 200 and the next event at 250, time moves to 200; an event overdue at
        // 90 leaves it at 100, never backwards.
        mcu_.advance_to(std::max(std::min(mcu_.next_event(), t), mcu_.now()));
    }
}

// Always returns true, so time_stands_still can pass the result on; a scheduler stall takes
// precedence over the turn count as the reason.
bool CpuCore::halt_on_stall() {
    if (!mcu_.stall().empty()) {
        halt("halted: " + mcu_.stall());
    } else {
        halt("halted: simulated time stopped at cycle " + std::to_string(still_at_) + ": the CPU turned " +
             std::to_string(kMaxTurnsAtOneInstant) + " times without time passing");
    }
    return true;
}

// Call it only with an exception active: in thread mode the number is 0, which would be reported
// as "initial SP".
void CpuCore::halt_in_handler(const std::string &handler) {
    const int exception = active_exception();
    halted_ = true;
    halt_time_ = mcu_.now();
    halt_reason_ = "halted in " + handler + " (" + exception_name(exception) + ")";
    if (!fault_cause_.empty()) {
        halt_reason_ += " after " + fault_cause_;
    }
}

void CpuCore::halt_at_empty_slot(int exception) {
    halted_ = true;
    halt_time_ = mcu_.now();
    halt_reason_ = "halted: empty vector slot " + exception_name(exception);
}

}  // namespace vboard
