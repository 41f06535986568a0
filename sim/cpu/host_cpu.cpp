#include "cpu/host_cpu.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cpu/asan.h"
#include "regs/memory_map.h"

#if defined(VBOARD_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace vboard {

namespace {

using SpilledEntry = uint64_t (*)(void *self, uint64_t a, uint64_t b, const char *sp);

// Calls `fn(self, a, b, sp)` with the caller's callee-saved registers saved
// in this frame, above `sp`: from `sp` to the top of the firmware's stack lies
// then all of the firmware's state at this call but its statics, registers
// included. `sp` is the frame's only local, below the saved registers and
// sized to fill the frame to its alignment; it is zeroed, so the whole span
// compares equal from pass to pass. Its address reaches `fn`, so the call
// cannot be a tail call (which would restore the registers first).
[[gnu::noinline]] uint64_t call_with_registers_pushed(void *self, uint64_t a, uint64_t b, SpilledEntry fn) {
    __builtin_unwind_init();
    volatile uint64_t below_saved[3] = {0, 0, 0};
    return fn(self, a, b, reinterpret_cast<const char *>(const_cast<const uint64_t *>(below_saved)));
}

// Copies and compares of the firmware's stack: under AddressSanitizer its
// live frames hold poisoned red zones, which the sanitizer's own memcpy and
// memcmp would report.
#if defined(VBOARD_ASAN)
__attribute__((no_sanitize("address"))) void copy_bytes(uint8_t *to, const void *from, size_t n) {
    const auto *bytes = static_cast<const uint8_t *>(from);
    for (size_t i = 0; i < n; ++i) {
        to[i] = bytes[i];
    }
}
__attribute__((no_sanitize("address"))) bool same_bytes(const uint8_t *kept, const void *now, size_t n) {
    const auto *bytes = static_cast<const uint8_t *>(now);
    for (size_t i = 0; i < n; ++i) {
        if (kept[i] != bytes[i]) {
            return false;
        }
    }
    return true;
}
// A firmware built with AddressSanitizer may keep its locals in fake frames
// off the stack (detect_stack_use_after_return): the stack then does not
// hold its whole state, and every pass runs.
bool state_on_stack() { return __asan_get_current_fake_stack() == nullptr; }
#else
void copy_bytes(uint8_t *to, const void *from, size_t n) { std::memcpy(to, from, n); }
bool same_bytes(const uint8_t *kept, const void *now, size_t n) { return std::memcmp(kept, now, n) == 0; }
bool state_on_stack() { return true; }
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
    // The table names handlers; the vector table says which slot runs each.
    for (int exception = 2; costs_.image_handler_costs && exception < Nvic::kExceptionCount; ++exception) {
        const FirmwareImage::Handler handler = image_.vector(exception);
        if (handler == nullptr) continue;
        const std::string name = image_.symbol_name(reinterpret_cast<const void *>(handler));
        for (const HandlerCost &row : kImageHandlerCosts) {
            if (name == row.symbol) handler_cycles_[static_cast<size_t>(exception)] = row.cycles;
        }
    }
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
    passes_.reset();
    statics_bytes_ = 0;
    for (size_t i = 0; i < image_.writable_count(); ++i) {
        statics_bytes_ += image_.writable_size(i);
    }
    coroutine_.start(&HostCpu::firmware_entry, this);
}

void HostCpu::read_object(const char *name, void *out, size_t bytes) { std::memcpy(out, image_.lookup(name), bytes); }

bool HostCpu::fast_forward_available() { return state_on_stack(); }

void HostCpu::start_watching() {
    if (!fast_forward_ || !state_readable_) {
        calls_awake_ = 0;  // nothing to watch for: the plain path stays
        return;
    }
    passes_.forget();
}

void HostCpu::set_fast_forward(bool on) {
    fast_forward_ = on;
    passes_.forget();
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
    for (;;) {
        // A firmware thread that entered SHUTDOWN is never resumed: the
        // wake-up's BOR starts a fresh one from the reset vector.
        if (shut_down()) {
            if (!wait_for_wake(t)) {
                break;
            }
            power_on_running(std::function<void()>(body_));
        }
        if (!powered() || halted() || coroutine_.finished() || mcu_.now() >= t) {
            break;
        }
        coroutine_.resume();
        if (!shut_down()) {
            break;
        }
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

void HostCpu::raise_call_bus_fault() { raise_bus_fault(""); }

bool HostCpu::take_pending_interrupts(int first) {
    for (int exception = first; exception != 0; exception = mcu_.nvic().next_to_take(primask_)) {
        enter_exception(exception);
        if (sleeps_on_exit() && mcu_.nvic().next_to_take(primask_) == 0) {
            // Back to thread mode with SLEEPONEXIT: the core sleeps instead,
            // and the interrupt that wakes it is taken in this loop.
            if (begin_sleep(Sleep::kWfi, " on exit") == Sleep::kAwake) {
                stay_halted();
            }
            sleep_until_woken(false);
        }
    }
    return first != 0;
}

void HostCpu::enter_exception(int exception) {
    const Cycles flash_free = mcu_.flash().array_free_at();
    if (flash_free > mcu_.now()) {
        mcu_.advance_to(flash_free);  // the vector fetch waits for a flash command's end
    }
    const Cycles entered = mcu_.now();
    exception_entered(exception, entered);
    mcu_.advance_to(entered + costs_.exception_entry);
    abandon_if_unpowered();
    FirmwareImage::Handler handler = image_.vector(exception);
    if (handler == nullptr) {
        halt_at_empty_slot(exception);
        stay_halted();
    }
    handler();
    // The code between the platform calls takes the image's time: the body
    // ends no sooner than the image's would.
    const Cycles body_end = entered + handler_cycles_[static_cast<size_t>(exception)];
    if (mcu_.now() + costs_.exception_return < body_end) {
        mcu_.advance_to(body_end - costs_.exception_return);
        abandon_if_unpowered();
    }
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
        return static_cast<uint32_t>(call_with_registers_pushed(this, address, 0, &HostCpu::read32_entry));
    }
    count_call_awake();
    begin_call();
    wait_for_flash_fetch(address);
    const uint32_t value = mcu_.read32(address);
    end_call();
    return value;
}

void HostCpu::write32(uint32_t address, uint32_t value) {
    if (watching_passes()) {
        call_with_registers_pushed(this, address, value, &HostCpu::write32_entry);
        return;
    }
    count_call_awake();
    begin_call();
    wait_for_flash_fetch(address);
    mcu_.write32(address, value);
    end_call();
}

uint64_t HostCpu::read32_entry(void *self, uint64_t address, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    const bool noted = cpu->begin_noted_call(sp, kRead, static_cast<uint32_t>(address), 0);
    cpu->wait_for_flash_fetch(static_cast<uint32_t>(address));
    const uint32_t value = cpu->mcu_.read32(static_cast<uint32_t>(address));
    if (noted) {
        cpu->note_made(kRead, static_cast<uint32_t>(address), value);
    }
    cpu->end_call();
    return value;
}

uint64_t HostCpu::write32_entry(void *self, uint64_t address, uint64_t value, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    const bool noted = cpu->begin_noted_call(sp, kWrite, static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    cpu->wait_for_flash_fetch(static_cast<uint32_t>(address));
    cpu->mcu_.write32(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    if (noted) {
        cpu->note_made(kWrite, static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    }
    cpu->end_call();
    return 0;
}

void HostCpu::wfi() {
    passes_.forget();
    calls_awake_ = 0;
    begin_call();
    if (begin_sleep(Sleep::kWfi, "") == Sleep::kAwake) {
        stay_halted();  // SLEEPDEEP: halted, or in SHUTDOWN until a wake-up starts the firmware afresh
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
            woke();  // with PRIMASK set, or on the way to take the interrupt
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
    passes_.forget();
    ++calls_run_;
    // A busy-wait: nothing it looks at changes before the next event.
    const Cycles next = std::min(mcu_.next_event(), stop_at_);
    mcu_.advance_to(std::max(next, mcu_.now() + costs_.platform_call));
    take_interrupts();
    stop_if_due();
}

void HostCpu::set_primask(bool masked) {
    if (watching_passes()) {
        call_with_registers_pushed(this, masked ? 1u : 0u, 0, &HostCpu::set_primask_entry);
        return;
    }
    count_call_awake();
    begin_call();
    primask_ = masked;
    end_call();
}

uint64_t HostCpu::set_primask_entry(void *self, uint64_t masked, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    const bool noted = cpu->begin_noted_call(sp, kPrimask, 0, static_cast<uint32_t>(masked));
    cpu->primask_ = masked != 0;
    if (noted) {
        cpu->note_made(kPrimask, 0, static_cast<uint32_t>(masked));
    }
    cpu->end_call();
    return 0;
}

void HostCpu::delay_cycles(uint32_t cycles) {
    if (watching_passes()) {
        call_with_registers_pushed(this, cycles, 0, &HostCpu::delay_cycles_entry);
        return;
    }
    count_call_awake();
    begin_call();
    mcu_.advance_to(mcu_.now() + cycles);
    end_call();
}

uint64_t HostCpu::delay_cycles_entry(void *self, uint64_t cycles, uint64_t, const char *sp) {
    auto *cpu = static_cast<HostCpu *>(self);
    const bool noted = cpu->begin_noted_call(sp, kDelay, 0, static_cast<uint32_t>(cycles));
    cpu->mcu_.advance_to(cpu->mcu_.now() + cycles);
    if (noted) {
        cpu->note_made(kDelay, 0, static_cast<uint32_t>(cycles));
    }
    cpu->end_call();
    return 0;
}

// --- Repeating passes (pass_detector.h): every platform call is a place a
// pass may begin, named by the call as made; the state there is the
// firmware's statics, PRIMASK and stack.

bool HostCpu::pass_boundary(CallKind kind, uint32_t address, uint32_t value) {
    if (!recordable(kind, address) || mcu_.nvic().in_handler() || mcu_.has_access_listener()) {
        passes_.forget();
        return false;
    }
    const PassDetector::Repeat repeat = passes_.at_boundary({kind, address, value, 0}, pass_now(), true);
    if (repeat) {
        skip_passes(repeat);
        return false;
    }
    return true;
}

void HostCpu::keep_state() {
    const auto stack = static_cast<size_t>(coroutine_.stack_top() - firmware_sp_);
    anchor_state_.resize(statics_bytes_ + 1 + stack);
    uint8_t *to = anchor_state_.data();
    for (size_t i = 0; i < image_.writable_count(); ++i) {
        std::memcpy(to, image_.writable_start(i), image_.writable_size(i));
        to += image_.writable_size(i);
    }
    *to++ = primask_ ? 1u : 0u;
    copy_bytes(to, firmware_sp_, stack);
}

bool HostCpu::state_is_kept() const {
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
    return same_bytes(stored, firmware_sp_, stack);
}

// At the anchor call, one pass after the anchor: every further pass takes as
// long and ends where it began. Skip those that end before the next event and
// before the board wants control back.
void HostCpu::skip_passes(const PassDetector::Repeat &pass) {
    const Cycles now = mcu_.now();
    const uint64_t passes = PassDetector::passes_before(now, pass.cycles, skip_bound());
    if (passes == 0 || !mcu_.conversions_change_no_memory()) {
        return;
    }
    mcu_.advance_to(now + passes * pass.cycles);
    passes_skipped_ += passes;
    calls_skipped_ += passes * pass.work;
}

// The firmware's RAM objects appear to the bus in a 4 KiB window starting at
// the first object the firmware hands to a DMA channel.
uint32_t HostCpu::bus_address(const volatile void *object) {
    passes_.forget();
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
