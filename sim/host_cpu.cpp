/*
 * Runs the firmware natively in a coroutine against simulated time. run_until sets stop_at_ and
 * resumes the firmware, which keeps control until one of its platform calls finds that time
 * reached and yields. Time moves only by mcu_.advance_to; most platform calls lie between
 * begin_call, which charges their cost, and end_call, which turns a bus fault into a HardFault.
 * Both also take pending interrupts by calling the handlers directly on the coroutine. RAM
 * accesses from the bus are mapped onto the firmware's own host objects through a window that
 * bus_address sets.
 */
#include "host_cpu.h"

#include <cstdio>
#include <cstring>

#include "regs/memory_map.h"

namespace vboard {

namespace {

// Indexed by exception number: 16 system slots, then IRQ n at 16 + n, so 31 is IRQ 15 (UART0).
constexpr const char *kSlotNames[Nvic::kExceptionCount] = {
    "initial SP",     "Reset",          "NMI",
    "HardFault",      "reserved 4",     "reserved 5",
    "reserved 6",     "reserved 7",     "reserved 8",
    "reserved 9",     "reserved 10",    "SVCall",
    "reserved 12",    "reserved 13",    "PendSV",
    "SysTick",        "IRQ 0 (GROUP0)", "IRQ 1 (GROUP1: GPIOA)",
    "IRQ 2 (TIMG1)",  "IRQ 3",          "IRQ 4 (ADC0)",
    "IRQ 5",          "IRQ 6",          "IRQ 7",
    "IRQ 8",          "IRQ 9 (SPI0)",   "IRQ 10",
    "IRQ 11",         "IRQ 12",         "IRQ 13 (UART1)",
    "IRQ 14",         "IRQ 15 (UART0)", "IRQ 16 (TIMG0)",
    "IRQ 17",         "IRQ 18 (TIMG2)", "IRQ 19",
    "IRQ 20 (TIMG4)", "IRQ 21",         "IRQ 22",
    "IRQ 23",         "IRQ 24 (I2C0)",  "IRQ 25 (I2C1)",
    "IRQ 26",         "IRQ 27",         "IRQ 28",
    "IRQ 29",         "IRQ 30",         "IRQ 31 (DMA)",
};

std::string spin_in_handler_reason(Nvic &nvic, FirmwareImage &image) {
    const int exception = nvic.active_exception();
    const std::string handler = image.symbol_name(reinterpret_cast<const void *>(image.vector(exception)));
    return "halted in " + handler + " (" + vector_slot_name(exception) + ")";
}

}  // namespace

const char *vector_slot_name(int exception) {
    return exception >= 0 && exception < Nvic::kExceptionCount ? kSlotNames[exception] : "?";
}

HostCpu::HostCpu(Mcu &mcu, FirmwareImage &image, const CostModel &costs) : mcu_(mcu), image_(image), costs_(costs) {}

void HostCpu::power_on() { power_on_running(nullptr); }

// A non-empty body runs in place of the firmware's reset handler. Halt state, interrupt mask and
// RAM window are cleared first, so nothing of the previous power cycle reaches the new coroutine.
void HostCpu::power_on_running(std::function<void()> body) {
    body_ = std::move(body);
    image_.attach(this);
    mcu_.set_ram(this);
    powered_ = true;
    halted_ = false;
    halt_reason_.clear();
    primask_ = false;
    ram_window_ = 0;
    ram_window_end_ = 0;
    coroutine_.start(&HostCpu::firmware_entry, this);
}

// Only marks the state, since it may be called from inside the firmware's own call chain; the
// coroutine stops at its next abandon_if_unpowered.
void HostCpu::power_off() {
    powered_ = false;
    mcu_.set_ram(nullptr);
}

void HostCpu::firmware_entry(void *self) {
    auto *cpu = static_cast<HostCpu *>(self);
    // A body that returns just finishes the coroutine, without a halt reason; a reset handler that
    // returns counts as a halt.
    if (cpu->body_) {
        cpu->body_();
        return;
    }
    FirmwareImage::Handler reset = cpu->image_.vector(1);
    reset();
    cpu->halted_ = true;
    cpu->halt_reason_ = "returned from the reset handler";
}

// The firmware can overshoot t, because it yields only at the end of a call. The max below then
// keeps time from being set back.
void HostCpu::run_until(Cycles t) {
    stop_at_ = t;
    if (powered_ && !halted_ && !coroutine_.finished() && mcu_.now() < t) {
        coroutine_.resume();
    }
    // A halted or unpowered CPU leaves only the peripherals and the board running.
    mcu_.advance_to(std::max(t, mcu_.now()));
}

void HostCpu::stop_if_due() {
    abandon_if_unpowered();
    if (mcu_.now() >= stop_at_) {
        coroutine_.yield();
        abandon_if_unpowered();
    }
}

// Power went away (a board stimulus ran inside this call): the firmware's
// thread ends here and is never resumed; power-up starts a fresh one.
void HostCpu::abandon_if_unpowered() {
    while (!powered_) {
        coroutine_.yield();
    }
}

// The cost is charged before the access, so events due by then have happened and their interrupts
// are taken before the firmware touches the register.
void HostCpu::begin_call() {
    ++platform_calls_;
    mcu_.advance_to(mcu_.now() + costs_.platform_call);
    abandon_if_unpowered();
    take_interrupts();
}

void HostCpu::end_call() {
    if (mcu_.take_bus_fault()) {
        // Pended before take_interrupts, so that the fault can be taken before the failing call
        // returns to the firmware.
        mcu_.nvic().pend(Nvic::kHardFault);
    }
    take_interrupts();
    stop_if_due();
}

// Loops until the Nvic offers nothing more. A handler's own platform calls come back here, so a
// nested exception is simply a deeper call. The result tells wfi whether anything ran.
bool HostCpu::take_interrupts() {
    bool took = false;
    for (int exception = mcu_.nvic().next_to_take(primask_); exception != 0;
         exception = mcu_.nvic().next_to_take(primask_)) {
        enter_exception(exception);
        took = true;
    }
    return took;
}

void HostCpu::enter_exception(int exception) {
    Nvic &nvic = mcu_.nvic();
    nvic.activate(exception);
    ++exceptions_taken_;
    mcu_.advance_to(mcu_.now() + costs_.exception_entry);
    abandon_if_unpowered();
    FirmwareImage::Handler handler = image_.vector(exception);
    if (handler == nullptr) {
        // The firmware's stack is never unwound after a halt: build the
        // reason in the member, so no temporary is left on it.
        halt_reason_ = std::string("halted: empty vector slot ") + vector_slot_name(exception);
        halt(halt_reason_);
    }
    handler();
    // The exception stays active while its return cost elapses and is deactivated only then.
    mcu_.advance_to(mcu_.now() + costs_.exception_return);
    nvic.deactivate(exception);
}

// Never returns to the firmware. With halted_ set, run_until no longer resumes the coroutine but
// still advances the peripherals.
void HostCpu::halt(const std::string &reason) {
    halted_ = true;
    // Callers may pass halt_reason_ itself, which the self-assignment leaves unchanged.
    halt_reason_ = reason;
    for (;;) {
        coroutine_.yield();  // never resumed: only a power-up starts the firmware again
    }
}

uint32_t HostCpu::read32(uint32_t address) {
    begin_call();
    // Kept across end_call: a handler that runs there may change the register, but the caller
    // still gets the value read here.
    const uint32_t value = mcu_.read32(address);
    end_call();
    return value;
}

void HostCpu::write32(uint32_t address, uint32_t value) {
    begin_call();
    mcu_.write32(address, value);
    end_call();
}

void HostCpu::wfi() {
    begin_call();
    for (;;) {
        // With interrupts masked, an enabled pending one ends the wait without being taken;
        // otherwise the wait ends once a handler has run.
        if (primask_ ? mcu_.nvic().any_pending_enabled() : take_interrupts()) {
            break;
        }
        const Cycles next = mcu_.next_event();
        // With a stop at 1000 and the next event at 1500, time goes to 1000 and the firmware
        // yields; a later run_until(2000) continues the same wait up to 1500.
        if (next > stop_at_) {
            mcu_.advance_to(stop_at_);
            coroutine_.yield();
            continue;
        }
        mcu_.advance_to(next);
        abandon_if_unpowered();
    }
    stop_if_due();
}

void HostCpu::nop() {
    // A nop inside a handler is taken as the endless loop of a fault or default handler, so the
    // CPU halts and names it.
    if (mcu_.nvic().in_handler()) {
        halt_reason_ = spin_in_handler_reason(mcu_.nvic(), image_);  // no temporary outlives this line
        halt(halt_reason_);
    }
    ++platform_calls_;
    // A busy-wait: nothing it looks at changes before the next event.
    const Cycles next = std::min(mcu_.next_event(), stop_at_);
    // Moves on by at least one call cost, so a loop of nops always makes progress. With now 500,
    // cost 10 and the next event at 505, time becomes 510; with events and stop far off, it jumps
    // to the nearer of the two.
    mcu_.advance_to(std::max(next, mcu_.now() + costs_.platform_call));
    take_interrupts();
    stop_if_due();
}

void HostCpu::set_primask(bool masked) {
    begin_call();
    // begin_call still works with the old mask and end_call with the new one, so unmasking lets
    // waiting interrupts run before this call returns.
    primask_ = masked;
    end_call();
}

void HostCpu::delay_cycles(uint32_t cycles) {
    begin_call();
    // The delay passes in one step: an interrupt that falls due within it is taken in end_call,
    // after the full delay.
    mcu_.advance_to(mcu_.now() + cycles);
    end_call();
}

// The firmware's RAM objects appear to the bus in a 4 KiB window starting at
// the first object the firmware hands to a DMA channel.
uint32_t HostCpu::bus_address(const volatile void *object) {
    begin_call();
    const auto p = reinterpret_cast<uintptr_t>(object);
    // An object outside the current window starts a new one at its own address. One 0x20 bytes
    // into the window gets SRAM_BASE + 0x20.
    if (ram_window_ == 0 || p < ram_window_ || p - ram_window_ >= mspm0::SRAM_SIZE) {
        ram_window_ = p;
        const uint8_t *end = image_.writable_end(const_cast<const void *>(object));
        // The window ends with the writable memory around the object, or after SRAM_SIZE if that
        // is nearer. Without a known end it is empty, and ram_pointer refuses every access to it.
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

// Builds the value from the low byte up: 0x34, 0x12 gives 0x1234. An address outside the window
// reads as 0.
uint32_t HostCpu::ram_read(uint32_t address, unsigned bytes) {
    const uint8_t *p = ram_pointer(address, bytes);
    uint32_t value = 0;
    for (unsigned b = 0; p != nullptr && b < bytes; ++b) {
        value |= static_cast<uint32_t>(p[b]) << (8u * b);
    }
    return value;
}

// A write outside the window is dropped. Any size other than 2 or 4 stores just the low byte.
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
