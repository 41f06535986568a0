#include "cpu/host_cpu.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cpu/asan.h"
#include "regs/memory_map.h"

namespace vboard {

namespace {

// Calls `fn(self, a, b, sp)` with the caller's callee-saved registers pushed
// just above `sp`: from `sp` to the top of the firmware's stack lies then all
// of the firmware's state at this call but its statics, registers included.
using SpilledEntry = uint64_t (*)(void *self, uint64_t a, uint64_t b, const char *sp);

// AddressSanitizer keeps fake frames off the stack, so the stack no longer holds
// the firmware's whole state: no fast-forward there.
#if defined(__x86_64__) && !defined(VBOARD_ASAN)
constexpr bool kCanFastForward = true;

extern "C" uint64_t vboard_call_with_registers_pushed(void *self, uint64_t a, uint64_t b, SpilledEntry fn);
asm(R"(
    .text
    .p2align 4
    .globl vboard_call_with_registers_pushed
    .hidden vboard_call_with_registers_pushed
    .type vboard_call_with_registers_pushed, @function
vboard_call_with_registers_pushed:
    .cfi_startproc
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbx, 0
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbp, 0
    pushq %r12
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r12, 0
    pushq %r13
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r13, 0
    pushq %r14
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r14, 0
    pushq %r15
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r15, 0
    movq %rcx, %rax
    movq %rsp, %rcx
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    call *%rax
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    popq %r15
    .cfi_adjust_cfa_offset -8
    popq %r14
    .cfi_adjust_cfa_offset -8
    popq %r13
    .cfi_adjust_cfa_offset -8
    popq %r12
    .cfi_adjust_cfa_offset -8
    popq %rbp
    .cfi_adjust_cfa_offset -8
    popq %rbx
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size vboard_call_with_registers_pushed, .-vboard_call_with_registers_pushed
)");
#else
// Elsewhere (and under AddressSanitizer, whose fake frames live off the
// stack) the firmware's registers are out of reach: every pass runs.
constexpr bool kCanFastForward = false;

uint64_t vboard_call_with_registers_pushed(void *self, uint64_t a, uint64_t b, SpilledEntry fn) {
    return fn(self, a, b, nullptr);
}
#endif

}  // namespace

namespace {
// The firmware module's statics are one set: one HostCpu runs them at a time.
bool g_host_cpu_alive = false;
}  // namespace

HostCpu::HostCpu(Mcu &mcu, FirmwareImage &image, const CostModel &costs) : CpuCore(mcu), image_(image), costs_(costs) {
    if (g_host_cpu_alive) {
        throw std::logic_error("only one virtual board at a time: the firmware's statics are one set");
    }
    g_host_cpu_alive = true;
}

HostCpu::~HostCpu() { g_host_cpu_alive = false; }

void HostCpu::power_on() { power_on_running(nullptr); }

void HostCpu::power_on_running(std::function<void()> body) {
    image_.restore_statics();
    body_ = std::move(body);
    image_.attach(this);
    mcu_.set_ram(this);
    start_running();
    primask_ = false;
    ram_window_ = 0;
    ram_window_end_ = 0;
    forget_passes();
    known_period_ = 0;
    known_pass_cycles_ = 0;
    statics_bytes_ = 0;
    for (size_t i = 0; i < image_.writable_count(); ++i) {
        statics_bytes_ += image_.writable_size(i);
    }
    coroutine_.start(&HostCpu::firmware_entry, this);
}

void HostCpu::read_object(const char *name, void *out, size_t bytes) { std::memcpy(out, image_.lookup(name), bytes); }

bool HostCpu::fast_forward_available() { return kCanFastForward; }

void HostCpu::start_watching() {
    if (!kCanFastForward || !fast_forward_) {
        calls_awake_ = 0;  // nothing to watch for: the plain path stays
        return;
    }
    forget_passes();
}

void HostCpu::set_fast_forward(bool on) {
    fast_forward_ = on;
    forget_passes();
}

void HostCpu::power_off() {
    stop_running();
    mcu_.set_ram(nullptr);
}

void HostCpu::firmware_entry(void *self) {
    auto *cpu = static_cast<HostCpu *>(self);
    if (cpu->body_) {
        cpu->body_();
        return;
    }
    FirmwareImage::Handler reset = cpu->image_.vector(1);
    reset();
    cpu->halt("returned from the reset handler");
}

void HostCpu::run_until(Cycles t) {
    stop_at_ = t;
    if (powered() && !halted() && !coroutine_.finished() && mcu_.now() < t) {
        coroutine_.resume();
    }
    // A halted or unpowered CPU leaves only the peripherals and the board running.
    mcu_.advance_to(std::max(t, mcu_.now()));
}

void HostCpu::stop_if_due() {
    abandon_if_unpowered();
    if (time_stands_still(mcu_.now())) [[unlikely]] {
        stay_halted();
    }
    if (mcu_.now() >= stop_at_) {
        ++yields_;
        coroutine_.yield();
        abandon_if_unpowered();
    }
}

// Power went away (a board stimulus ran inside this call): the firmware's
// thread ends here and is never resumed; power-up starts a fresh one.
void HostCpu::abandon_if_unpowered() {
    while (!powered()) {
        ++yields_;
        coroutine_.yield();
    }
}

bool HostCpu::take_pending_interrupts() {
    bool took = false;
    for (int exception = mcu_.nvic().next_to_take(primask_); exception != 0;
         exception = mcu_.nvic().next_to_take(primask_)) {
        enter_exception(exception);
        took = true;
        if (sleeps_on_exit() && mcu_.nvic().next_to_take(primask_) == 0) {
            // Back to thread mode with SLEEPONEXIT: the core sleeps instead,
            // and the interrupt that wakes it is taken in this loop.
            if (begin_sleep(Sleep::kWfi, " on exit") == Sleep::kAwake) {
                stay_halted();
            }
            sleep_until_woken(false);
        }
    }
    return took;
}

void HostCpu::enter_exception(int exception) {
    exception_entered(exception, mcu_.now());
    mcu_.advance_to(mcu_.now() + costs_.exception_entry);
    abandon_if_unpowered();
    FirmwareImage::Handler handler = image_.vector(exception);
    if (handler == nullptr) {
        halt_at_empty_slot(exception);
        stay_halted();
    }
    handler();
    mcu_.advance_to(mcu_.now() + costs_.exception_return);
    exception_returned(mcu_.now());
}

// The firmware's stack is never unwound after a halt: the core builds the
// reason in its member, so no temporary is left on it.
void HostCpu::stay_halted() {
    for (;;) {
        coroutine_.yield();  // never resumed: only a power-up starts the firmware again
    }
}

uint32_t HostCpu::read32(uint32_t address) {
    if (watching_passes()) {
        return static_cast<uint32_t>(vboard_call_with_registers_pushed(this, address, 0, &HostCpu::read32_entry));
    }
    count_call_awake();
    begin_call();
    const uint32_t value = mcu_.read32(address);
    end_call();
    return value;
}

void HostCpu::write32(uint32_t address, uint32_t value) {
    if (watching_passes()) {
        vboard_call_with_registers_pushed(this, address, value, &HostCpu::write32_entry);
        return;
    }
    count_call_awake();
    begin_call();
    mcu_.write32(address, value);
    end_call();
}

uint64_t HostCpu::read32_entry(void *self, uint64_t address, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    cpu->begin_noted_call(sp, kRead, static_cast<uint32_t>(address), 0);
    const uint32_t value = cpu->mcu_.read32(static_cast<uint32_t>(address));
    cpu->note_result(value);
    cpu->end_call();
    return value;
}

uint64_t HostCpu::write32_entry(void *self, uint64_t address, uint64_t value, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    cpu->begin_noted_call(sp, kWrite, static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    cpu->mcu_.write32(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    cpu->end_call();
    return 0;
}

void HostCpu::wfi() {
    forget_passes();
    calls_awake_ = 0;
    begin_call();
    if (begin_sleep(Sleep::kWfi, "") == Sleep::kAwake) {
        stay_halted();  // SLEEPDEEP
    }
    sleep_until_woken(true);
    stop_if_due();
}

// Until an interrupt can be taken (and is, with `take`), or with PRIMASK set
// is pending.
void HostCpu::sleep_until_woken(bool take) {
    for (;;) {
        if (time_stands_still(mcu_.now())) [[unlikely]] {
            stay_halted();
        }
        if (primask_ ? sleep_ends(Sleep::kWfi, true)
                     : (take ? take_interrupts() : mcu_.nvic().next_to_take(primask_) != 0)) {
            break;
        }
        // Sleeping to the scheduler's bound runs nothing early: at worst the
        // core wakes there to nothing and sleeps on to the event itself.
        const Cycles next = mcu_.next_event_bound();
        if (next > stop_at_) {
            mcu_.advance_to(stop_at_);
            coroutine_.yield();
            continue;
        }
        mcu_.advance_to(next);
        abandon_if_unpowered();
    }
}

void HostCpu::nop() {
    if (mcu_.nvic().in_handler()) {
        halt_in_handler(image_.symbol_name(reinterpret_cast<const void *>(image_.vector(active_exception()))));
        stay_halted();
    }
    forget_passes();
    ++platform_calls_;
    ++calls_run_;
    // A busy-wait: nothing it looks at changes before the next event.
    const Cycles next = std::min(mcu_.next_event(), stop_at_);
    mcu_.advance_to(std::max(next, mcu_.now() + costs_.platform_call));
    take_interrupts();
    stop_if_due();
}

void HostCpu::set_primask(bool masked) {
    if (watching_passes()) {
        vboard_call_with_registers_pushed(this, masked ? 1u : 0u, 0, &HostCpu::set_primask_entry);
        return;
    }
    count_call_awake();
    begin_call();
    primask_ = masked;
    end_call();
}

uint64_t HostCpu::set_primask_entry(void *self, uint64_t masked, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    cpu->begin_noted_call(sp, kPrimask, 0, static_cast<uint32_t>(masked));
    cpu->primask_ = masked != 0;
    cpu->end_call();
    return 0;
}

void HostCpu::delay_cycles(uint32_t cycles) {
    if (watching_passes()) {
        vboard_call_with_registers_pushed(this, cycles, 0, &HostCpu::delay_cycles_entry);
        return;
    }
    count_call_awake();
    begin_call();
    mcu_.advance_to(mcu_.now() + cycles);
    end_call();
}

uint64_t HostCpu::delay_cycles_entry(void *self, uint64_t cycles, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    cpu->begin_noted_call(sp, kDelay, 0, static_cast<uint32_t>(cycles));
    cpu->mcu_.advance_to(cpu->mcu_.now() + cycles);
    cpu->end_call();
    return 0;
}

// --- Repeating passes.
//
// The calls since the last disturbance (an event, an interrupt, a yield to
// the board, a sleep, an access the skip cannot account for) are recorded.
// When a call repeats the first one recorded, the calls in between are a
// candidate pass: the state there becomes the anchor, and the next calls must
// repeat the candidate's one by one. Arriving at the anchor call again with
// the firmware's state, the port and primask as at the anchor, the pass
// leads from that state back to itself with the same calls and results: it
// will repeat until an event changes something, so the repetitions that end
// before the next event (and before the board's next look) are skipped.

void HostCpu::record_call(CallKind kind, uint32_t address, uint32_t value) {
    if (!kCanFastForward) {
        return;
    }
    if (!recordable(kind, address) || mcu_.nvic().in_handler() || mcu_.has_access_listener()) {
        forget_passes();
        return;
    }
    const Marks now_marks = marks();
    if (recorded_ == 0 || now_marks != base_ || recorded_ == calls_.size()) {
        forget_passes();
        base_ = now_marks;
    }
    const Call call{kind, address, value};
    const auto same_entry = [&call](const Call &other) {
        return call.kind == other.kind && call.address == other.address &&
               (call.kind == kRead || call.value == other.value);
    };
    if (period_ != 0 && recorded_ == anchor_at_ + period_) {
        if (!same_entry(calls_[anchor_at_])) {
            drop_candidate();
        } else if (mcu_.gpio().changes() == anchor_port_changes_ && state_is_anchor()) {
            known_period_ = period_;
            known_pass_cycles_ = mcu_.now() - anchor_time_;
            skip_passes(known_pass_cycles_);
            forget_passes();
            base_ = marks();
            idle_until_disturbance_ = true;  // the next event is less than a pass away
            return;
        } else {
            // Not back at the same state (yet): the pass just run becomes the candidate.
            std::copy(calls_.begin() + anchor_at_, calls_.begin() + recorded_, calls_.begin());
            recorded_ = period_;
            anchor_at_ = period_;
            anchor_here();
        }
    } else if (period_ != 0 && recorded_ >= period_ && !same_entry(calls_[recorded_ - period_])) {
        drop_candidate();
    }
    if (period_ == 0) {
        if (known_period_ != 0 && recorded_ == 0) {
            // The first call since a disturbance, in a loop that repeated with
            // this period before it: take the state here at once, so one pass
            // from here proves the repetition again; unless the next event is
            // too close for a pass to be skipped after that one (a host's
            // clock edges).
            if (std::min(mcu_.next_event(), stop_at_) < mcu_.now() + 2 * known_pass_cycles_) {
                idle_until_disturbance_ = true;
                return;
            }
            period_ = known_period_;
            anchor_at_ = 0;
            anchor_here();
        } else if (recorded_ != 0 && same_entry(calls_[0]) && recorded_ <= kMaxPassCalls) {
            period_ = recorded_;
            anchor_at_ = recorded_;
            anchor_here();
        }
    }
    calls_[recorded_++] = call;
}

void HostCpu::note_result(uint32_t value) {
    if (recorded_ == 0) {
        return;
    }
    Call &call = calls_[recorded_ - 1];
    call.value = value;
    if (period_ != 0 && recorded_ > period_ && !(call == calls_[recorded_ - 1 - period_])) {
        drop_candidate();
    }
}

void HostCpu::anchor_here() {
    anchor_time_ = mcu_.now();
    anchor_port_changes_ = mcu_.gpio().changes();
    const auto stack = static_cast<size_t>(coroutine_.stack_top() - firmware_sp_);
    anchor_state_.resize(statics_bytes_ + 1 + stack);
    uint8_t *to = anchor_state_.data();
    for (size_t i = 0; i < image_.writable_count(); ++i) {
        std::memcpy(to, image_.writable_start(i), image_.writable_size(i));
        to += image_.writable_size(i);
    }
    *to++ = primask_ ? 1u : 0u;
    std::memcpy(to, firmware_sp_, stack);
}

bool HostCpu::state_is_anchor() const {
    const auto stack = static_cast<size_t>(coroutine_.stack_top() - firmware_sp_);
    if (anchor_state_.size() != statics_bytes_ + 1 + stack) {
        return false;
    }
    const uint8_t *stored = anchor_state_.data();
    for (size_t i = 0; i < image_.writable_count(); ++i) {
        const size_t size = image_.writable_size(i);
        if (std::memcmp(stored, image_.writable_start(i), size) != 0) {
            return false;
        }
        stored += size;
    }
    if (*stored++ != (primask_ ? 1u : 0u)) {
        return false;
    }
    return std::memcmp(stored, firmware_sp_, stack) == 0;
}

// At the anchor call, `pass` cycles after the anchor: every further pass
// takes as long and ends where it began. Skip those that end before the next
// event and no later than the board wants control back.
void HostCpu::skip_passes(Cycles pass) {
    const Cycles now = mcu_.now();
    const Cycles next = mcu_.next_event();
    if (pass == 0 || next <= now || stop_at_ < now) {
        return;
    }
    const Cycles passes = std::min((next - 1 - now) / pass, (stop_at_ - now) / pass);
    if (passes == 0 || !mcu_.conversions_change_no_memory()) {
        return;
    }
    mcu_.advance_to(now + passes * pass);
    passes_skipped_ += passes;
    platform_calls_ += passes * period_;
}

// The firmware's RAM objects appear to the bus in a 4 KiB window starting at
// the first object the firmware hands to a DMA channel.
uint32_t HostCpu::bus_address(const volatile void *object) {
    forget_passes();
    begin_call();
    const auto p = reinterpret_cast<uintptr_t>(object);
    if (ram_window_ == 0 || p < ram_window_ || p - ram_window_ >= mspm0::SRAM_SIZE) {
        ram_window_ = p;
        const uint8_t *end = image_.writable_end(const_cast<const void *>(object));
        ram_window_end_ = end == nullptr ? p : std::min(reinterpret_cast<uintptr_t>(end), p + mspm0::SRAM_SIZE);
    }
    end_call();
    return mspm0::SRAM_BASE + static_cast<uint32_t>(p - ram_window_);
}

uint8_t *HostCpu::ram_pointer(uint32_t address, unsigned bytes) {
    const uintptr_t p = ram_window_ + (address - mspm0::SRAM_BASE);
    // Never let a misconfigured DMA write outside the firmware's own statics.
    if (ram_window_ == 0 || p < ram_window_ || p + bytes > ram_window_end_) {
        return nullptr;
    }
    return reinterpret_cast<uint8_t *>(p);
}

uint32_t HostCpu::ram_read(uint32_t address, unsigned bytes) {
    const uint8_t *p = ram_pointer(address, bytes);
    uint32_t value = 0;
    for (unsigned b = 0; p != nullptr && b < bytes; ++b) {
        value |= static_cast<uint32_t>(p[b]) << (8u * b);
    }
    return value;
}

void HostCpu::ram_write(uint32_t address, uint32_t value, unsigned bytes) {
    uint8_t *p = ram_pointer(address, bytes);
    if (p == nullptr) {
        return;
    }
    // Little-endian host, as the target; fixed sizes keep the copies inline.
    if (bytes == 2) {
        const auto half = static_cast<uint16_t>(value);
        std::memcpy(p, &half, 2);
    } else if (bytes == 4) {
        std::memcpy(p, &value, 4);
    } else {
        *p = static_cast<uint8_t>(value);
    }
}

}  // namespace vboard
