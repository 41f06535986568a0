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
// The pass detector (pass_detector.h) decides; every platform call is a
// boundary, and the state there is read off the firmware's stack below
// its registers, which a spill puts there (host_cpu.cpp).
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
#include "cpu/pass_detector.h"
#include "cpu/thumb_timing.h"
#include "host_port.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"

namespace vboard {

// A handler of the firmware as the image spends it (handler_cost_table.def).
struct HandlerCost {
    const char *symbol;
    Cycles cycles;
};
inline constexpr HandlerCost kImageHandlerCosts[] = {
#define HANDLER_COST(symbol, cycles) {#symbol, cycles},
#include "cpu/handler_cost_table.def"
#undef HANDLER_COST
};

struct CostModel {
    Cycles platform_call = 8;  // one DriverLib/CMSIS operation and the code around it
    Cycles exception_entry =
        thumb_fetch::EXCEPTION_ENTRY;  // stacking and vector fetch, to the handler's first instruction
    Cycles exception_return = thumb_fetch::EXCEPTION_RETURN;  // unstacking
    // No invocation of a handler the table lists takes fewer cycles than the
    // image spends on it, entry and return included (off: the calls alone).
    bool image_handler_costs = true;
};

// HostPort comes first: the firmware's every platform call then reaches this
// object without a this-adjusting thunk.
class HostCpu final : public HostPort, public CpuCore, public RamPort, private PassState {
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
    uint64_t platform_calls() const { return calls_run_ + calls_skipped_; }
    uint64_t calls_run() const { return calls_run_; }
    const CostModel &costs() const { return costs_; }
    void set_fast_forward(bool on) override;
    bool fast_forward() const override { return fast_forward_; }
    // False where the firmware's state cannot be read off its stack (under
    // AddressSanitizer with its stack moved to fake frames): every pass then runs.
    static bool fast_forward_available();
    uint64_t passes_skipped() const override { return passes_skipped_; }
    // The calls of the pass skipped last.
    uint32_t pass_calls() const { return passes_.pass_records(); }

    // HostPort: what the firmware's platform layer calls.
    uint32_t read32(uint32_t address) override;
    void write32(uint32_t address, uint32_t value) override;
    uint32_t bus_address(const volatile void *object) override;
    void wfi() override;
    void nop() override;
    void set_primask(bool masked) override;
    bool primask() override { return primask_; }
    bool primask() const override { return primask_; }
    // Every power-up restores the statics before the firmware's first instruction.
    bool started_up() const override { return powered(); }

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
    // A platform call as the firmware made it, for the pass detector: its
    // kind, address, and the value written or read (its key leaves a read's
    // value out, being the call before it is made).
    enum CallKind : uint32_t { kRead = 1, kWrite, kPrimask, kDelay };
    static constexpr uint32_t kMaxPassCalls = 128;

    // Reached through the register spill (host_cpu.cpp) with `sp` below the
    // saved registers; never inlined into it, whose frame must hold nothing else.
    [[gnu::noinline]] static uint64_t read32_entry(void *self, uint64_t address, uint64_t, const char *sp);
    [[gnu::noinline]] static uint64_t write32_entry(void *self, uint64_t address, uint64_t value, const char *sp);
    [[gnu::noinline]] static uint64_t set_primask_entry(void *self, uint64_t masked, uint64_t, const char *sp);
    [[gnu::noinline]] static uint64_t delay_cycles_entry(void *self, uint64_t cycles, uint64_t, const char *sp);
    // What a repeating pass must not contain: events, exceptions, yields and
    // unimplemented accesses.
    PassDetector::Marks marks() const {
        return mcu_.events_run() + exceptions_taken() + yields_ + unimplemented_reports();
    }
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
    // True when the call is to be recorded once made.
    bool note_call(CallKind kind, uint32_t address, uint32_t value) {
        if (!fast_forward_) {
            return false;
        }
        if (passes_.idle(marks()) && recordable(kind, address) && !mcu_.nvic().in_handler() &&
            !mcu_.has_access_listener()) {
            return false;
        }
        return pass_boundary(kind, address, value);
    }
    bool recordable(CallKind kind, uint32_t address) const {
        return (kind != kRead && kind != kWrite) || mcu_.repeatable(address);
    }
    bool pass_boundary(CallKind kind, uint32_t address, uint32_t value);
    void note_made(CallKind kind, uint32_t address, uint32_t value) {
        passes_.record({kind, address, value, 0}, marks());
    }
    PassDetector::Now pass_now() const { return {marks(), mcu_.gpio().changes(), mcu_.now(), platform_calls()}; }
    // PassState: the firmware's statics, PRIMASK, and its stack with the
    // callee-saved registers pushed, at the call being made.
    void keep_state() override;
    bool state_is_kept() const override;
    Cycles skip_bound() const override { return std::min(mcu_.next_event(), stop_at_); }
    void skip_passes(const PassDetector::Repeat &pass);

    static void firmware_entry(void *self);
    // Around every platform call: its cycles, the events due by then and the
    // interrupts they make takeable; after it, a bus fault it caused, the
    // interrupts it made takeable, and the board's turn when it is due.
    // The host build's code stands for code in flash, all of it but the flash
    // command routine, which runs from SRAM and touches the flash controller
    // only: while a command works on the array, any other access waits for
    // its end, as the fetch of the code that makes it would.
    void wait_for_flash_fetch(uint32_t address) {
        if (address - mspm0::FLASHCTL_BASE >= 0x2000u) [[likely]] {
            const Cycles free = mcu_.flash().array_free_at();
            if (free > mcu_.now()) [[unlikely]] {
                mcu_.advance_to(free);
            }
        }
    }
    void begin_call() {
        ++calls_run_;
        mcu_.advance_to(mcu_.now() + costs_.platform_call);
        if (!powered()) {
            abandon_if_unpowered();
        }
        take_interrupts();
    }
    void end_call() {
        if (mcu_.take_bus_fault()) [[unlikely]] {
            raise_call_bus_fault();
        }
        take_interrupts();
        if (!powered() || mcu_.now() >= stop_at_) {
            stop_if_due();
        }
    }
    // A call the pass detection looks at: `sp` is the firmware's stack with
    // its registers pushed, taken after begin_call (a handler it ran left its
    // own stack pointer there).
    bool begin_noted_call(const char *sp, CallKind kind, uint32_t address, uint32_t value) {
        begin_call();
        firmware_sp_ = sp;
        return note_call(kind, address, value);
    }
    // Out of line: the fault's text would otherwise cost every call a frame.
    [[gnu::noinline]] void raise_call_bus_fault();
    bool take_interrupts() {
        const int exception = mcu_.nvic().next_to_take(primask_);
        return exception != 0 && take_pending_interrupts(exception);
    }
    // Takes `first`, the exception the NVIC would take now, and every one
    // takeable after it.
    bool take_pending_interrupts(int first);
    void enter_exception(int exception);
    void sleep_until_woken(bool take);
    [[noreturn]] void stay_halted();
    void stop_if_due();
    void abandon_if_unpowered();
    uint8_t *ram_pointer(uint32_t address, unsigned bytes);

    FirmwareImage &image_;
    CostModel costs_;
    std::array<Cycles, Nvic::kExceptionCount> handler_cycles_{};  // by exception: the least an invocation takes
    Coroutine coroutine_;
    std::function<void()> body_;
    bool primask_ = false;
    uintptr_t ram_window_ = 0;
    uintptr_t ram_window_end_ = 0;  // the window never reaches past the firmware's statics
    uint64_t calls_run_ = 0;
    uint64_t calls_skipped_ = 0;  // in the passes skipped; counted once a pass, not at every call

    // Repeating-pass detection.
    bool fast_forward_ = true;
    bool state_readable_ = fast_forward_available();
    const char *firmware_sp_ = nullptr;  // the firmware's stack, registers pushed, at this call
    PassDetector passes_{*this, kMaxPassCalls, true};
    size_t statics_bytes_ = 0;
    std::vector<uint8_t> anchor_state_;
    uint64_t yields_ = 0;
    uint64_t passes_skipped_ = 0;
    uint32_t calls_awake_ = 0;  // platform calls since the last sleep, up to kCallsBeforeWatching
};

}  // namespace vboard
