// Host front end: runs the host build of the firmware on the virtual MCU.
//
// The firmware runs on its own stack (a Coroutine) and is infinitely fast
// between platform calls. Every platform call costs a fixed number of cycles,
// runs the MCU's events due by then and takes the interrupts the NVIC would
// take, calling the handler found in the firmware's own vector table. `__WFI`
// sleeps to the next event that makes an interrupt takeable; `__NOP` (the
// busy-wait of the delay loops) jumps to the next event.
//
// A stretch of platform calls that brings the firmware back to exactly where
// it started (the same statics, stack and registers, the same calls with the
// same results, no interrupt, no event, no port change: a main loop polling
// for something only an event can change) repeats until the next event. The
// CPU then skips the repetitions up to that event in one step, charging their
// cycles, instead of running each (`set_fast_forward(false)` runs them all).
//
// A NOP executed inside a handler is a spin no event can end (the start-up's
// endless loops): the CPU halts by the rule of cpu_core.h, as it does at an
// empty vector slot.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cpu/coroutine.h"
#include "cpu/cpu_core.h"
#include "cpu/firmware_image.h"
#include "host_port.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"

namespace vboard {

struct CostModel {
    Cycles platform_call = 8;      // one DriverLib/CMSIS operation and the code around it
    Cycles exception_entry = 15;   // stacking and vector fetch, to the handler's first instruction
    Cycles exception_return = 10;  // unstacking
};

// HostPort comes first: the firmware's every platform call then reaches this
// object without a this-adjusting thunk.
class HostCpu final : public HostPort, public CpuCore, public RamPort {
public:
    // One at a time: the firmware module's statics are one set.
    HostCpu(Mcu &mcu, FirmwareImage &image, const CostModel &costs = {});
    ~HostCpu() override;
    HostCpu(const HostCpu &) = delete;
    HostCpu &operator=(const HostCpu &) = delete;

    // Starts the firmware at its reset vector, its statics reset.
    void power_on() override;
    // Starts `body` on the firmware's stack instead, as if the reset handler
    // called it: tests use it to drive single firmware functions.
    void power_on_running(std::function<void()> body) override;
    bool runs_bodies() const override { return true; }
    bool body_finished() const override { return coroutine_.finished(); }
    void power_off() override;

    // Lets the firmware run until simulated time `t` (or until it halts).
    void run_until(Cycles t) override;

    // Platform calls made, the skipped passes' included, and those run.
    uint64_t platform_calls() const { return platform_calls_; }
    uint64_t calls_run() const { return calls_run_; }
    const CostModel &costs() const { return costs_; }
    void set_fast_forward(bool on);
    bool fast_forward() const { return fast_forward_; }
    // False where the firmware's state cannot be read off its stack (x86-64
    // only; not under AddressSanitizer): every pass then runs.
    static bool fast_forward_available();
    // Repetitions of a pass skipped so far, and the calls of the pass skipped last.
    uint64_t passes_skipped() const { return passes_skipped_; }
    uint32_t pass_calls() const { return known_period_; }

    // HostPort: what the firmware's platform layer calls.
    uint32_t read32(uint32_t address) override;
    void write32(uint32_t address, uint32_t value) override;
    uint32_t bus_address(const volatile void *object) override;
    void wfi() override;
    void nop() override;
    void set_primask(bool masked) override;
    bool primask() override { return primask_; }
    bool primask() const override { return primask_; }

    // The firmware's objects and functions, in the firmware module.
    void *object_address(const char *name) override { return image_.lookup(name); }
    size_t object_size(const char *name) override { return image_.object_size(name); }
    void read_object(const char *name, void *out, size_t bytes) override;
    void *function_address(const char *name) override { return image_.lookup(name); }
    void delay_cycles(uint32_t cycles) override;

    // RamPort: DMA writes into firmware RAM.
    uint32_t ram_read(uint32_t address, unsigned bytes) override;
    void ram_write(uint32_t address, uint32_t value, unsigned bytes) override;
    uint8_t *ram_span(uint32_t address, uint32_t bytes) override { return ram_pointer(address, bytes); }

private:
    // A platform call as the firmware made it: its kind, address and the
    // value written or read.
    enum CallKind : uint32_t { kRead = 1, kWrite, kPrimask, kDelay };
    struct Call {
        uint32_t kind;
        uint32_t address;
        uint32_t value;
        bool operator==(const Call &) const = default;
    };
    // What must stay the same for a stretch of calls to be one pass: the
    // events, exceptions, yields and unimplemented accesses so far. Each count
    // only grows, so an equal sum means none of them moved.
    using Marks = uint64_t;
    static constexpr uint32_t kMaxPassCalls = 128;

    static uint64_t read32_entry(void *self, uint64_t address, uint64_t, const char *sp);
    static uint64_t write32_entry(void *self, uint64_t address, uint64_t value, const char *sp);
    static uint64_t set_primask_entry(void *self, uint64_t masked, uint64_t, const char *sp);
    static uint64_t delay_cycles_entry(void *self, uint64_t cycles, uint64_t, const char *sp);
    Marks marks() const { return mcu_.events_run() + exceptions_taken() + yields_ + unimplemented_reports(); }
    // A pass ends at every sleep, so a loop that sleeps never repeats one:
    // the calls since the last sleep decide whether recording them can pay.
    // Below the threshold a call skips the recording and the register spill
    // it needs (the idle board sleeps every few calls).
    static constexpr uint32_t kCallsBeforeWatching = 2 * kMaxPassCalls;
    bool watching_passes() const { return calls_awake_ >= kCallsBeforeWatching; }
    void count_call_awake() {
        if (++calls_awake_ == kCallsBeforeWatching) {
            start_watching();
        }
    }
    void start_watching();
    // Most calls while a loop waits for an event change nothing the pass
    // detection looks at: that answer stays inline, the rest is out of line.
    void note_call(CallKind kind, uint32_t address, uint32_t value) {
        if (!fast_forward_) {
            return;
        }
        if (idle_until_disturbance_ && marks() == base_ && recordable(kind, address) && !mcu_.nvic().in_handler() &&
            !mcu_.has_access_listener()) {
            return;
        }
        record_call(kind, address, value);
    }
    bool recordable(CallKind kind, uint32_t address) const {
        return (kind != kRead && kind != kWrite) || mcu_.repeatable(address);
    }
    void record_call(CallKind kind, uint32_t address, uint32_t value);
    void note_result(uint32_t value);
    void forget_passes() {
        recorded_ = 0;
        period_ = 0;
        idle_until_disturbance_ = false;
    }
    // Not that period after all: keep looking, and forget the period of the
    // pass skipped last (the firmware has moved on to another).
    void drop_candidate() {
        period_ = 0;
        known_period_ = 0;
    }
    void anchor_here();
    bool state_is_anchor() const;
    void skip_passes(Cycles pass);

    static void firmware_entry(void *self);
    // Around every platform call: its cycles, the events due by then and the
    // interrupts they make takeable; after it, a bus fault it caused, the
    // interrupts it made takeable, and the board's turn when it is due.
    void begin_call() {
        ++platform_calls_;
        ++calls_run_;
        mcu_.advance_to(mcu_.now() + costs_.platform_call);
        if (!powered()) {
            abandon_if_unpowered();
        }
        take_interrupts();
    }
    void end_call() {
        if (mcu_.take_bus_fault()) {
            raise_bus_fault("");
        }
        take_interrupts();
        if (!powered() || mcu_.now() >= stop_at_) {
            stop_if_due();
        }
    }
    // A call the pass detection looks at: `sp` is the firmware's stack with
    // its registers pushed, taken after begin_call (a handler it ran left its
    // own stack pointer there).
    void begin_noted_call(const char *sp, CallKind kind, uint32_t address, uint32_t value) {
        begin_call();
        firmware_sp_ = sp;
        note_call(kind, address, value);
    }
    bool take_interrupts() { return mcu_.nvic().next_to_take(primask_) != 0 && take_pending_interrupts(); }
    bool take_pending_interrupts();
    void enter_exception(int exception);
    void sleep_until_woken(bool take);
    [[noreturn]] void stay_halted();
    void stop_if_due();
    void abandon_if_unpowered();
    uint8_t *ram_pointer(uint32_t address, unsigned bytes);

    FirmwareImage &image_;
    CostModel costs_;
    Coroutine coroutine_;
    std::function<void()> body_;
    bool primask_ = false;
    uintptr_t ram_window_ = 0;
    uintptr_t ram_window_end_ = 0;  // the window never reaches past the firmware's statics
    uint64_t platform_calls_ = 0;
    uint64_t calls_run_ = 0;

    // Repeating-pass detection: the calls since the last disturbance; a
    // candidate period; the state and time at the start of the pass under test.
    bool fast_forward_ = true;
    const char *firmware_sp_ = nullptr;  // the firmware's stack, registers pushed, at this call
    std::array<Call, 2 * kMaxPassCalls> calls_{};
    uint32_t recorded_ = 0;
    uint32_t period_ = 0;
    uint32_t anchor_at_ = 0;     // index of the anchor call in `calls_`
    uint32_t known_period_ = 0;  // calls of the pass skipped last
    Cycles known_pass_cycles_ = 0;
    bool idle_until_disturbance_ = false;  // nothing can be skipped before the next one
    size_t statics_bytes_ = 0;
    Marks base_{};
    uint64_t anchor_port_changes_ = 0;
    Cycles anchor_time_ = 0;
    std::vector<uint8_t> anchor_state_;
    uint64_t yields_ = 0;
    uint64_t passes_skipped_ = 0;
    uint32_t calls_awake_ = 0;  // platform calls since the last sleep, up to kCallsBeforeWatching
};

}  // namespace vboard
