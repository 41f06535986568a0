#include "cpu/emulated_cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cpu/thumb_timing.h"

// unicorn 2.0.1 loses one small allocation of its translation-block
// invalidation (tb_invalidate_phys_page_fast) per engine; the leak checker of
// sanitizer builds would fail every run of the image on it. Only leaks whose
// allocation lies in the engine's library are suppressed.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() { return "leak:libunicorn.so\n"; }

namespace vboard {

namespace {

// Ignored: the engine runs with an empty list of exit addresses, so a slice
// ends only by uc_emu_stop or a WFI. With the classic end address instead,
// unicorn 2.0 drops the translation at that address after every run, a page
// table walk and a TLB refill per slice.
constexpr uint32_t kNoStopAddress = 0;
// Engine RAM mapped and unmapped again before SRAM is mapped, so that SRAM's
// engine-internal (ram_addr) offset lies past the first chunk of page
// descriptors (1024 pages of 1 KiB), the chunk that the translated flash code
// allocates. unicorn 2.0 takes every store to RAM through a slow path that
// looks the page up there: with no descriptors for SRAM's pages it returns
// early, where it otherwise allocates, inserts, looks up and frees two more
// tree entries per store. Never seen by the image: nothing runs before it is
// gone.
constexpr uint32_t kSpacerBase = 0x60000000u;  // external RAM space, unused on this chip
constexpr uint32_t kSpacerSize = 0x00100000u;
constexpr int kExceptionExit = 8;  // the engine's exception number for a branch to EXC_RETURN
constexpr uint32_t kExcReturnThread = 0xFFFFFFF9u;
constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1u;
constexpr uint32_t kFrameRealigned = 1u << 9;
constexpr uint32_t kThumbState = 1u << 24;
constexpr uint16_t kWfi = 0xBF30u;
constexpr uint16_t kWfe = 0xBF20u;
constexpr uint16_t kYield = 0xBF10u;
constexpr uint16_t kSev = 0xBF40u;
constexpr uint16_t kBkpt = 0xBE00u;  // BKPT #imm8: the immediate in the low byte
constexpr int kExceptionBkpt = 7;    // the engine's exception number for a BKPT

std::string hex(uint32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void check(uc_err err, const char *what) {
    if (err != UC_ERR_OK) {
        throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
    }
}

constexpr uint16_t kNop = 0xBF00u;
constexpr uint16_t kMovR8R8 = 0x46C0u;  // the NOP of older assemblers
constexpr unsigned kSpinScan = 8;       // NOPs a spin loop may hold

bool is_nop(uint16_t halfword) { return halfword == kNop || halfword == kMovR8R8; }

}  // namespace

EmulatedCpu::EmulatedCpu(Mcu &mcu, const std::string &image_path, const EmulatedCostModel &costs)
    : CpuCore(mcu),
      elf_(image_path),
      costs_(costs),
      fetch_{costs.flash_wait, mspm0::cpuss::CTL_RESET},
      flash_(mcu.flash().array().bytes.data()),
      sram_(kSramSize, 0),
      flash_blocks_(kFlashSize / 2) {
    for (const ElfSegment &segment : elf_.segments()) {
        const uint64_t end = static_cast<uint64_t>(segment.load_address) + segment.bytes.size();
        if (end > MainFlash::kSize) {
            throw std::runtime_error(elf_.path() + ": a loadable segment lies outside main flash");
        }
        std::copy(segment.bytes.begin(), segment.bytes.end(), flash_ + segment.load_address);
    }
    mcu_.flash().set_change_listener([this](uint32_t begin, uint32_t end) { flash_changed(begin, end); });
    find_stack();
    if (const auto entry = elf_.find("main")) {
        main_address_ = entry->address & ~1u;
    }
    paint_sram();
    regions_ = {MmioRegion{this, 0x00400000u, 0x00010000u},            // flash read view (aliased main flash)
                MmioRegion{this, 0x40000000u, 0x00600000u},            // peripherals, ADC result alias included
                MmioRegion{this, mspm0::FACTORYREGION_BASE, 0x1000u},  // factory constants
                MmioRegion{this, 0xE0000000u, 0x00100000u}};           // private peripheral bus: SysTick, NVIC, SCB
}

// The stack's extent, for the measure of its use: our linker script names
// both ends (__StackLimit, __StackTop), TI's names the top __StackTop and the
// limit _stack; without a top the vector table's initial SP is the top, and
// without a limit nothing is measured (an empty extent).
void EmulatedCpu::find_stack() {
    auto limit = elf_.find("__StackLimit");
    if (!limit) {
        limit = elf_.find("_stack");
    }
    const auto top = elf_.find("__StackTop");
    if (top) {
        stack_top_ = top->address;
    } else {
        std::memcpy(&stack_top_, &flash_[0], 4);
    }
    const bool in_sram = stack_top_ > kSramBase && stack_top_ <= kSramBase + kSramSize;
    if (!in_sram) {
        throw std::runtime_error(elf_.path() + ": the initial stack pointer " + hex(stack_top_) + " lies outside SRAM");
    }
    const bool measurable = limit && limit->address >= kSramBase && limit->address < stack_top_;
    stack_limit_ = measurable ? limit->address : stack_top_;
}

EmulatedCpu::~EmulatedCpu() {
    mcu_.flash().set_change_listener(nullptr);
    if (debug_ != nullptr) {
        debug_->cpu_destroyed();
    }
    destroy_engine();
}

std::string EmulatedCpu::default_image_path() {
    if (const char *env = std::getenv("VBOARD_IMAGE")) {
        return env;
    }
    return VBOARD_DEFAULT_IMAGE;
}

void EmulatedCpu::create_engine() {
    check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "open");
    // Must come first; UC_MODE_MCLASS would select a Cortex-M33 instead.
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0), "select Cortex-M0");
    check(uc_ctl_exits_enable(uc_), "no exit addresses");
    check(uc_mem_map_ptr(uc_, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_), "map flash");
    check(uc_mem_map(uc_, kSpacerBase, kSpacerSize, UC_PROT_NONE), "map spacer");
    check(uc_mem_map_ptr(uc_, kSramBase, kSramSize, UC_PROT_ALL, sram_.data()), "map SRAM");
    check(uc_mem_unmap(uc_, kSpacerBase, kSpacerSize), "unmap spacer");
    for (MmioRegion &region : regions_) {
        check(uc_mmio_map(uc_, region.base, region.size, &EmulatedCpu::mmio_read, &region, &EmulatedCpu::mmio_write,
                          &region),
              "map peripherals");
    }
    uc_hook hook;
    auto *on_block_start = debug_ != nullptr ? &EmulatedCpu::debug_block_hook : &EmulatedCpu::block_hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void *>(on_block_start), this, 1, 0), "block hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(&EmulatedCpu::unmapped_hook), this, 1,
                      0),
          "unmapped access hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&EmulatedCpu::interrupt_hook), this, 1, 0),
          "interrupt hook");
    if (debug_ != nullptr) {
        debug_->engine_created();
    }
}

void EmulatedCpu::destroy_engine() {
    if (uc_ != nullptr) {
        uc_close(uc_);
        uc_ = nullptr;
    }
}

uint32_t EmulatedCpu::reg(int id) const {
    uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return value;
}

void EmulatedCpu::set_reg(int id, uint32_t value) { uc_reg_write(uc_, id, &value); }

uint32_t EmulatedCpu::pc() const { return uc_ != nullptr ? reg(UC_ARM_REG_PC) & ~1u : 0u; }

bool EmulatedCpu::primask() const { return (reg(UC_ARM_REG_PRIMASK) & 1u) != 0u; }

// The engine derives handler mode from IPSR only when its flags are rebuilt,
// which a write of APSR_NZCV does; without it a branch to EXC_RETURN would not
// be recognised as an exception return.
void EmulatedCpu::set_flags_and_pc(uint32_t nzcv, uint32_t pc) {
    // Write back what the engine reports, with new flags: the register also
    // carries the execution state (the Thumb bit), which must stay set.
    const uint32_t apsr = reg(UC_ARM_REG_APSR_NZCV);
    int ids[2] = {UC_ARM_REG_APSR_NZCV, UC_ARM_REG_PC};
    uint32_t values[2] = {(apsr & 0x0FFFFFFFu) | (nzcv & 0xF0000000u), pc};
    write_registers(ids, values, 2);
}

void EmulatedCpu::read_registers(int *ids, uint32_t *values, int count) const {
    void *pointers[16];
    for (int i = 0; i < count; ++i) {
        pointers[i] = &values[i];
    }
    uc_reg_read_batch(uc_, ids, pointers, count);
}

void EmulatedCpu::write_registers(int *ids, const uint32_t *values, int count) {
    void *pointers[16];
    for (int i = 0; i < count; ++i) {
        pointers[i] = const_cast<uint32_t *>(&values[i]);
    }
    uc_reg_write_batch(uc_, ids, pointers, count);
}

void EmulatedCpu::power_on() {
    if (powered()) {
        return;
    }
    destroy_engine();
    create_engine();
    changed_begin_ = kFlashSize;
    changed_end_ = 0;
    paint_sram();
    call_seen_ = false;
    started_up_ = main_address_ == kNoAddress;
    passes_.forget();
    uint32_t sp;
    uint32_t reset;
    std::memcpy(&sp, &flash_[0], 4);
    std::memcpy(&reset, &flash_[4], 4);
    set_reg(UC_ARM_REG_SP, sp);
    set_reg(UC_ARM_REG_PC, reset | 1u);  // every PC write carries the Thumb bit, or the engine leaves Thumb state
    breakpoint_.reset();
    debug_bkpt_.reset();
    mcu_.set_ram(this);
    if (mcu_.cpuss().ctl() != fetch_.ctl) {
        fetch_path_changed();  // reset it
    }
    start_running();
    sleeping_ = Sleep::kAwake;
    masked_pending_ = false;
    taken_extra_ = 0;
    cpu_time_ = mcu_.now();
    flash_free_at_ = 0;  // a power cut ended any command
}

void EmulatedCpu::power_on_running(std::function<void()> body) {
    if (body) {
        throw std::logic_error("the emulated image always starts at its reset vector");
    }
    power_on();
}

void EmulatedCpu::power_off() {
    if (!powered()) {
        return;
    }
    note_stack();
    stop_running();
    mcu_.set_ram(nullptr);
    stop_slice();
}

void EmulatedCpu::run_until(Cycles t) {
    stop_at_ = t;
    passes_.forget();  // the board may have changed anything since it last let the CPU run
    const Nvic &nvic = mcu_.nvic();
    while (powered() && !halted() && cpu_time_ < t) {
        if (shut_down()) [[unlikely]] {
            if (!wait_for_wake(t)) {
                break;
            }
            power_off();
            power_on();  // the wake-up's BOR: the program starts from its reset vector
            continue;
        }
        if (time_stands_still(cpu_time_)) [[unlikely]] {
            note_stack();
            break;
        }
        if (debug_ != nullptr) {
            debug_->between_slices();
        }
        if (cpu_time_ > mcu_.now()) {
            mcu_.advance_to(cpu_time_);
        }
        cpu_time_ = std::max(cpu_time_, mcu_.now());
        if (!powered()) {
            break;  // a board stimulus cut the power
        }
        if (mcu_.take_bus_fault()) {
            bus_error();
            if (halted()) {
                break;
            }
        }
        const int exception = nvic.next_to_take(primask());
        if (exception != 0) {
            sleeping_ = Sleep::kAwake;
            enter_exception(exception);
            continue;
        }
        if (sleeping_ != Sleep::kAwake) {
            if (sleep_ends(sleeping_, primask())) {
                sleeping_ = Sleep::kAwake;  // with PRIMASK set the core wakes without taking it
                woke();
                continue;
            }
            // To the next event, and through it: an event due at this very
            // instant (a timer started just before the WFI) must run too.
            mcu_.advance_to(std::max(std::min(mcu_.next_event(), t), cpu_time_));
            cpu_time_ = mcu_.now();
            continue;
        }
        run_slice();
        if (powered() && !halted()) {
            check_spin();
        }
    }
    if (debug_ != nullptr && halted()) {
        debug_->cpu_halted();
    }
    mcu_.advance_to(std::max(t, mcu_.now()));
    if (!powered() || halted() || shut_down()) {
        cpu_time_ = mcu_.now();
    }
}

void EmulatedCpu::run_slice() {
    deadline_ = std::max(std::min(mcu_.next_event(), stop_at_), cpu_time_ + 1);
    masked_pending_ = mcu_.nvic().any_pending_enabled() && primask() && mcu_.nvic().next_to_take(false) != 0;
    stop_requested_ = false;
    running_ = true;
    drop_changed_code();
    const uint32_t pc = reg(UC_ARM_REG_PC);
    uc_err err = uc_emu_start(uc_, pc | 1u, kNoStopAddress, 0, 0);
    // A debug stop is answered here and the engine goes on where it stopped,
    // as if it never had.
    while (debug_ != nullptr && err == UC_ERR_OK && debug_->engine_stopped()) {
        running_ = false;
        debug_->serve();
        stop_requested_ = false;
        running_ = true;
        drop_changed_code();
        err = uc_emu_start(uc_, reg(UC_ARM_REG_PC) | 1u, kNoStopAddress, 0, 0);
    }
    running_ = false;
    if (debug_bkpt_ && debug_ != nullptr) {
        debug_->breakpoint_instruction(*debug_bkpt_);
        debug_bkpt_.reset();
        if (debug_->engine_stopped()) {
            debug_->serve();
        }
        return;
    }
    if (!powered()) {
        return;
    }
    if (err == UC_ERR_INSN_INVALID && ended_at_hint()) {
        return;
    }
    if (unmodelled_stop_) {
        unmodelled_stop_ = false;
        return;  // halted, naming the block (unmapped_hook)
    }
    if (err != UC_ERR_OK) {
        // An access the bus refuses, an undefined instruction: a HardFault;
        // inside the HardFault handler itself, a lockup.
        if (active_exception() == Nvic::kHardFault) {
            halt(std::string("halted: lockup in HardFault (") + uc_strerror(err) + ")");
            return;
        }
        taken_extra_ = 0;
        raise_fault(std::string(uc_strerror(err)) + " at " + hex(reg(UC_ARM_REG_PC)));
        return;
    }
    if (!stop_requested_) {
        // The engine ends a run by itself after a WFI, with PC after it.
        const uint32_t after = reg(UC_ARM_REG_PC);
        uint16_t previous = 0;
        read_memory(after - 2u, &previous, 2);
        if (previous == kWfi) {
            sleep(Sleep::kWfi, after - 2u);
        } else {
            halt("halted: the engine stopped at an unexpected address");
        }
    }
}

// unicorn 2.0.1 refuses WFE and YIELD as invalid instructions, with PC after
// them: both are valid ARMv6-M hints, run here. The hint ended the block just
// run, so PC is that block's end; an instruction the engine really cannot run
// leaves PC at itself.
bool EmulatedCpu::ended_at_hint() {
    const uint32_t after = reg(UC_ARM_REG_PC) & ~1u;
    uint16_t previous = 0;
    if (after != fallthrough_ || host_pointer(after - 2u, 2) == nullptr) {
        return false;
    }
    read_memory(after - 2u, &previous, 2);
    if (previous == kWfe) {
        sleep(Sleep::kWfe, after - 2u);
        return true;
    }
    return previous == kYield;  // one thread on one core: nothing to yield to
}

void EmulatedCpu::sleep(Sleep kind, uint32_t pc) {
    sleeping_ = begin_sleep(kind, " at " + hex(pc));
    if (halted() || shut_down()) {
        note_stack();
        stop_slice();
    }
    if (sleeping_ != Sleep::kAwake) {
        passes_.forget();  // a sleep lasts until an event, not a fixed time
    }
}

// The controller erased or programmed flash, perhaps code the engine has
// translated and costed: the costs go now, the translations before the engine
// runs again (the slice ends at the next block; a translation must not be
// dropped while the engine may be inside it).
void EmulatedCpu::flash_changed(uint32_t begin, uint32_t end) {
    for (uint32_t address = 0; address < end; address += 2u) {
        BlockInfo &cached = flash_blocks_[address / 2u];
        if (cached.size != 0 && address + cached.size > begin) {
            cached = BlockInfo{};
        }
    }
    changed_begin_ = std::min(changed_begin_, begin);
    changed_end_ = std::max(changed_end_, end);
    stop_slice();
}

// CPUSS.CTL changed the fetch costs: every block is costed again when it
// next runs, from the next block on.
void EmulatedCpu::fetch_path_changed() {
    fetch_.ctl = mcu_.cpuss().ctl();
    std::fill(flash_blocks_.begin(), flash_blocks_.end(), BlockInfo{});
    stop_slice();
}

void EmulatedCpu::drop_changed_code() {
    if (changed_begin_ < changed_end_) [[unlikely]] {
        uc_ctl_remove_cache(uc_, changed_begin_, changed_end_);
        changed_begin_ = kFlashSize;
        changed_end_ = 0;
    }
}

// An address no model answers: a program reaching one of the chip's blocks
// the models lack ends the run naming it; elsewhere the bus refuses the
// access, as the chip's does, with a HardFault.
void EmulatedCpu::bus_error() {
    if (halt_on_unmodelled(mcu_.bus_fault_address())) {
        note_stack();
        stop_slice();
        return;
    }
    raise_bus_fault(bus_fault_place());
}

// The engine maps only flash, SRAM and the peripheral windows; an access
// outside them that lands in a block of the chip's memory map halts naming
// it. Any other stays unhandled, for run_slice to take as a HardFault.
bool EmulatedCpu::unmapped_hook(uc_struct *, int, uint64_t address, int, int64_t, void *self) {
    auto *cpu = static_cast<EmulatedCpu *>(self);
    if (cpu->halt_on_unmodelled(static_cast<uint32_t>(address))) {
        cpu->note_stack();
        cpu->stop_slice();
        cpu->unmodelled_stop_ = true;
    }
    return false;
}

std::string EmulatedCpu::bus_fault_place() const { return " (instruction block at " + hex(reg(UC_ARM_REG_PC)) + ")"; }

// Stops are made only in the block hook, where the engine ends the run before
// the block executes and leaves PC at its start. A stop asked for inside an
// MMIO callback would abandon the block midway and restart it from its first
// instruction, repeating the access; one asked for in the interrupt hook is
// lost when the engine finishes its exception handling. Everywhere else the
// deadline is pulled in, and the next block boundary stops.
void EmulatedCpu::stop_slice() { deadline_ = 0; }

// A handler spins for good in a loop of NOPs that branches back to itself:
// nothing in it reads anything an event could change.
void EmulatedCpu::check_spin() {
    if (active_exception() == 0) {
        return;
    }
    const uint32_t pc = reg(UC_ARM_REG_PC) & ~1u;
    uint32_t at = pc;
    uint16_t halfword = 0;
    for (unsigned n = 0; n <= kSpinScan; ++n, at += 2u) {
        if (host_pointer(at, 2) == nullptr) {
            return;
        }
        read_memory(at, &halfword, 2);
        if (!is_nop(halfword)) {
            break;
        }
    }
    if ((halfword & 0xF800u) != 0xE000u) {
        return;  // not an unconditional branch
    }
    // B: an 11-bit signed offset in halfwords, from the instruction's address + 4.
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(halfword & 0x7FFu) << 21) >> 20;
    const uint32_t target = at + 4u + static_cast<uint32_t>(offset);
    if (target > pc || pc - target > 2u * kSpinScan) {
        return;
    }
    for (uint32_t body = target; body < pc; body += 2u) {
        read_memory(body, &halfword, 2);
        if (!is_nop(halfword)) {
            return;
        }
    }
    halt_in_handler(handler_name(active_exception()));
    note_stack();
    stop_slice();
}

std::string EmulatedCpu::handler_name(int exception) const {
    uint32_t vector = 0;
    read_memory(static_cast<uint32_t>(exception) * 4u, &vector, 4);
    const ElfSymbol *symbol = elf_.function_at(vector & ~1u);
    return symbol != nullptr ? symbol->name : "?";
}

void EmulatedCpu::halt(const std::string &reason) {
    CpuCore::halt(reason);
    note_stack();
    stop_slice();
}

void EmulatedCpu::enter_exception(int exception) {
    uint32_t vector = 0;
    read_memory(static_cast<uint32_t>(exception) * 4u, &vector, 4);
    if ((vector & 1u) == 0u) {
        halt_at_empty_slot(exception);
        note_stack();
        stop_slice();
        return;
    }
    // The frame's registers, then SP and xPSR, in one call to the engine.
    int ids[10] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,  UC_ARM_REG_R12,
                   UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_SP, UC_ARM_REG_XPSR};
    uint32_t words[10] = {};
    read_registers(ids, words, 9);
    const uint32_t sp = words[7];
    const bool realign = (sp & 4u) != 0u;
    const uint32_t frame = (sp - 32u) & ~7u;
    if (frame < kSramBase || frame + 32u > kSramBase + kSramSize) {
        halt("halted: lockup, the exception frame lies outside SRAM (stack overflow)");
        return;
    }
    const uint32_t xpsr = words[8];
    const uint32_t ipsr = static_cast<uint32_t>(active_exception());
    words[6] &= ~1u;
    words[7] = (xpsr & 0xF0000000u) | kThumbState | ipsr | (realign ? kFrameRealigned : 0u);
    std::memcpy(&sram_[frame - kSramBase], words, 32);
    if (debug_ != nullptr) {
        debug_->exception_entered();
    }
    exception_entered(exception, cpu_time_);
    int entry_ids[3] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_IPSR};
    const uint32_t entry[3] = {frame, ipsr == 0u ? kExcReturnThread : kExcReturnHandler,
                               static_cast<uint32_t>(exception)};
    write_registers(entry_ids, entry, 3);
    set_flags_and_pc(xpsr, vector | 1u);
    taken_extra_ = 0;
    cpu_time_ = std::max(cpu_time_, flash_free_at_);          // as a flash command's end, when one runs
    cpu_time_ += costs_.exception_entry + costs_.flash_wait;  // the vector fetch waits for flash
}

void EmulatedCpu::on_exception_return() {
    const uint32_t exc_return = reg(UC_ARM_REG_PC) | 1u;
    const uint32_t sp = reg(UC_ARM_REG_SP);
    if (active_exception() == 0 || (exc_return != kExcReturnThread && exc_return != kExcReturnHandler) ||
        sp < kSramBase || sp + 32u > kSramBase + kSramSize) {
        halt("halted: lockup, an exception return the core cannot perform");
        return;
    }
    uint32_t words[8];
    std::memcpy(words, &sram_[sp - kSramBase], sizeof words);
    const uint32_t xpsr = words[7];
    const uint32_t pc = words[6] | 1u;
    // R0-R3, R12, LR, SP and IPSR in one call to the engine.
    int ids[8] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                  UC_ARM_REG_R12, UC_ARM_REG_LR, UC_ARM_REG_SP, UC_ARM_REG_IPSR};
    words[6] = sp + 32u + ((xpsr & kFrameRealigned) != 0u ? 4u : 0u);
    words[7] = xpsr & 0x3Fu;
    write_registers(ids, words, 8);
    cpu_time_ += costs_.exception_return + costs_.flash_wait;
    exception_returned(cpu_time_);
    set_flags_and_pc(xpsr, pc);
    taken_extra_ = 0;
    set_event();
    if (sleeps_on_exit()) {
        sleep(Sleep::kWfi, pc & ~1u);
        stop_slice();
        return;
    }
    // Back in thread mode the slice goes on unless an interrupt can be taken
    // now (a tail-chain); in a handler or under a debugger it ends here, as
    // everything that looks between slices (a handler's spin, a debugger)
    // must see the return.
    if (exc_return != kExcReturnThread || debug_ != nullptr) {
        stop_slice();
        return;
    }
    after_exception_return();
}

// After a return to thread mode: the slice ends if the return let an
// interrupt be taken, else it goes on (see after_access).
void EmulatedCpu::after_exception_return() {
    const Nvic &nvic = mcu_.nvic();
    if (!nvic.any_pending_enabled()) {
        masked_pending_ = false;
        return;
    }
    const bool masked = primask();
    if (nvic.next_to_take(masked) != 0) {
        stop_slice();
    } else {
        masked_pending_ = masked && nvic.next_to_take(false) != 0;
    }
}

EmulatedCpu::BlockInfo EmulatedCpu::decode_block(uint32_t address, uint32_t size) const {
    BlockInfo decoded;
    decoded.size = static_cast<uint16_t>(size);
    for (uint32_t offset = 0; offset < size;) {
        uint16_t halfwords[2] = {0, 0};
        read_memory(address + offset, &halfwords[0], 2);
        if (thumb_is_32bit(halfwords[0])) {
            read_memory(address + offset + 2u, &halfwords[1], 2);
        }
        const InstructionCost cost = thumb_cost(halfwords[0], halfwords[1], address + offset, fetch_);
        decoded.cycles = static_cast<uint16_t>(decoded.cycles + cost.cycles);
        ++decoded.instructions;
        decoded.sends_event = decoded.sends_event || halfwords[0] == kSev;
        offset += cost.length;
        if (offset >= size && cost.conditional_branch) {
            decoded.taken_extra = cost.taken_extra;
        }
    }
    return decoded;
}

void EmulatedCpu::on_block(uint32_t address, uint32_t size) {
    charge_taken_branch(address);
    on_block_after_branch(address, size);
}

void EmulatedCpu::on_block_after_branch(uint32_t address, uint32_t size) {
    if (cpu_time_ < flash_free_at_ && address < kFlashSize) [[unlikely]] {
        // The flash is busy with a command: the block's fetch waits for its
        // end, and the block runs in the next slice, after what fell due.
        cpu_time_ = flash_free_at_;
        stop_requested_ = true;
        uc_emu_stop(uc_);
        return;
    }
    if (cpu_time_ >= deadline_ || !powered() || halted() || (masked_pending_ && !primask())) {
        stop_requested_ = true;
        uc_emu_stop(uc_);
        return;
    }
    if (address == passes_.watched_place()) [[unlikely]] {
        at_anchor(address);
    }
    if (!started_up_ && address == main_address_) {
        started_up_ = true;  // the start-up code hands over: RAM holds the firmware's objects from here
    }
    // A flash block's cost is worked out the first time it runs, and again
    // after the flash controller changed it. Code in SRAM, the flash command
    // routine, could be rewritten behind the engine's translation at the same
    // address and size, so its blocks are costed at every run: they run only
    // while a flash command does.
    BlockInfo info;
    if (address < kFlashSize) [[likely]] {
        BlockInfo &cached = flash_blocks_[address / 2u];
        if (cached.size != size) [[unlikely]] {
            cached = decode_block(address, size);
        }
        info = cached;
    } else {
        info = decode_block(address, size);
    }
    if (address == watch_address_) [[unlikely]] {
        if (call_seen_) {
            longest_interval_ = std::max(longest_interval_, cpu_time_ - last_call_);
        }
        call_seen_ = true;
        last_call_ = cpu_time_;
        ++watched_calls_;
    }
    charge_block(address, size, info);
}

// Runs at every executed block: what it does in the common case (a costed
// flash block, no stop due, nothing watched there) is kept inline here, and
// everything else goes to on_block_after_branch.
void EmulatedCpu::block_hook(uc_struct *, uint64_t address, uint32_t size, void *self) {
    auto *cpu = static_cast<EmulatedCpu *>(self);
    const auto at = static_cast<uint32_t>(address);
    cpu->charge_taken_branch(at);
    if (at < kFlashSize) [[likely]] {
        const BlockInfo &info = cpu->flash_blocks_[at / 2u];
        if (info.size == size && cpu->cpu_time_ < cpu->deadline_ && cpu->cpu_time_ >= cpu->flash_free_at_ &&
            !cpu->masked_pending_ && cpu->powered() && !cpu->halted() && cpu->started_up_ &&
            at != cpu->passes_.watched_place() && at != cpu->watch_address_) [[likely]] {
            cpu->charge_block(at, size, info);
            return;
        }
    }
    cpu->on_block_after_branch(at, size);
}

void EmulatedCpu::debug_block_hook(uc_struct *, uint64_t address, uint32_t size, void *self) {
    auto *cpu = static_cast<EmulatedCpu *>(self);
    if (cpu->debug_ == nullptr || cpu->debug_->block_starts(static_cast<uint32_t>(address))) {
        cpu->on_block(static_cast<uint32_t>(address), size);
        if (cpu->debug_ != nullptr && cpu->stop_requested_) {
            cpu->debug_->stopped_at(static_cast<uint32_t>(address));
        }
    }
}

void EmulatedCpu::interrupt_hook(uc_struct *, uint32_t number, void *self) {
    auto *cpu = static_cast<EmulatedCpu *>(self);
    if (static_cast<int>(number) == kExceptionExit) {
        cpu->on_exception_return();
    } else if (static_cast<int>(number) == kExceptionBkpt && cpu->stop_at_bkpt()) {
        return;
    } else if (static_cast<int>(number) == kExceptionBkpt && cpu->debug_ != nullptr) {
        // With a debugger attached the core halts at a BKPT for it (halting
        // debug): the debugger is told once the engine has stopped.
        cpu->debug_bkpt_ = cpu->reg(UC_ARM_REG_PC) & ~1u;
        cpu->stop_slice();
    } else {
        // Undefined instructions, SVC, BKPT and the like: the core escalates
        // them to HardFault, taken at the end of this slice.
        cpu->raise_fault("exception " + std::to_string(number) + " raised by the instruction at " +
                         hex(cpu->reg(UC_ARM_REG_PC)));
        cpu->stop_slice();
    }
}

// A BKPT run with no debugger attached, where the breakpoint stops the
// program: the CPU halts at it, naming its place. False when the core is to
// escalate it to HardFault, as the chip does without a debugger.
bool EmulatedCpu::stop_at_bkpt() {
    const uint32_t pc = reg(UC_ARM_REG_PC) & ~1u;
    uint16_t instruction = 0;
    if (!bkpt_stops_ || debug_ != nullptr || host_pointer(pc, 2) == nullptr) {
        return false;
    }
    read_memory(pc, &instruction, 2);
    if ((instruction & 0xFF00u) != kBkpt) {
        return false;
    }
    const ElfSymbol *function = elf_.function_at(pc);
    halt("stopped at BKPT #" + std::to_string(instruction & 0xFFu) + " at " + hex(pc) + " in " +
         (function != nullptr ? function->name : std::string("?")));
    breakpoint_ = pc;
    return true;
}

uint64_t EmulatedCpu::mmio_read(uc_struct *, uint64_t offset, unsigned size, void *region) {
    auto *r = static_cast<MmioRegion *>(region);
    return r->cpu->peripheral_read(r->base + static_cast<uint32_t>(offset), size);
}

void EmulatedCpu::mmio_write(uc_struct *, uint64_t offset, unsigned size, uint64_t value, void *region) {
    auto *r = static_cast<MmioRegion *>(region);
    r->cpu->peripheral_write(r->base + static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
}

uint32_t EmulatedCpu::peripheral_read(uint32_t address, unsigned size) {
    if (cpu_time_ < flash_free_at_ && address - mspm0::FLASH_ALIAS_BASE < kFlashSize) [[unlikely]] {
        cpu_time_ = flash_free_at_;  // the flash's read view waits for the command too
    }
    if (cpu_time_ > mcu_.now()) {
        mcu_.advance_to(cpu_time_);
    }
    const unsigned shift = 8u * (address & 3u);
    const uint32_t word = mcu_.read32(address & ~3u);
    const uint32_t value = size >= 4u ? word : (word >> shift) & ((1u << (8u * size)) - 1u);
    note_access(address, size, value, false);
    after_access();
    return value;
}

void EmulatedCpu::peripheral_write(uint32_t address, unsigned size, uint32_t value) {
    if (cpu_time_ > mcu_.now()) {
        mcu_.advance_to(cpu_time_);
    }
    if (!powered()) {
        stop_slice();
        return;
    }
    // Registers take whole words; a narrower store puts its bytes in their lanes.
    mcu_.write32(address & ~3u, size >= 4u ? value : value << (8u * (address & 3u)));
    if (mcu_.cpuss().ctl() != fetch_.ctl) [[unlikely]] {
        fetch_path_changed();
    }
    if (address - mspm0::FLASHCTL_BASE < 0x2000u) [[unlikely]] {
        after_flash_store();
    }
    note_access(address, size, value, true);
    after_access();
}

// A store to the flash controller may have started a command. Code in flash
// that issued it waits for the command's end before its next fetch (the rest
// of the block runs then); code in SRAM runs on.
void EmulatedCpu::after_flash_store() {
    flash_free_at_ = mcu_.flash().array_free_at();
    if (cpu_time_ < flash_free_at_ && current_block_ < kFlashSize) {
        cpu_time_ = flash_free_at_;
        stop_slice();
    }
}

void EmulatedCpu::after_access() {
    if (!powered()) {
        stop_slice();
        return;
    }
    if (mcu_.take_bus_fault()) {
        bus_error();
        stop_slice();
        return;
    }
    if (deadline_ != 0) {
        // An event the access scheduled may fall due at once; the slice still
        // runs on to the next block, but never past the run's end: a loop that
        // touches a register in every block would otherwise keep the slice
        // open for good.
        deadline_ = std::max(std::min(mcu_.next_event(), stop_at_), std::min(cpu_time_ + 1, stop_at_));
    }
    if (!mcu_.nvic().any_pending_enabled()) {
        return;  // the common case, without a register read from the engine
    }
    const bool masked = primask();
    if (mcu_.nvic().next_to_take(masked) != 0) {
        stop_slice();
    } else {
        masked_pending_ = masked && mcu_.nvic().next_to_take(false) != 0;
    }
}

// --- Repeating passes (pass_detector.h). The port accesses since the last
// disturbance (an event, an exception, a sleep, a return to the board, an
// access to anything but the port) are the records, from the first access of
// a block on: that block is where a pass may begin, and its start, before it
// is charged, is the boundary where the registers and the SRAM are kept and
// compared. The emulator's registers are exact only there.

void EmulatedCpu::set_fast_forward(bool on) {
    fast_forward_ = on;
    passes_.forget();
}

// A debugger, a call watch and an access listener each see every pass.
bool EmulatedCpu::passes_may_skip() const {
    return fast_forward_ && debug_ == nullptr && watch_address_ == kNoAddress && !mcu_.has_access_listener();
}

void EmulatedCpu::note_access(uint32_t address, unsigned size, uint32_t value, bool write) {
    const bool first_of_block = block_accesses_++ == 0;
    if (active_exception() != 0 || !mcu_.repeatable(address) || !passes_may_skip()) {
        passes_.forget();
        return;
    }
    if (passes_.idle(marks())) {
        return;
    }
    if (!passes_.started()) {
        if (!first_of_block) {
            return;
        }
        // The pass under test begins at this block's start, already run.
        (void)passes_.at_boundary({0, 0, 0, current_block_}, pass_now(), false);
    }
    passes_.record({size | (write ? kWriteAccess : 0u), address, value, current_block_}, marks());
}

// At the start of the block where the pass under test began, before it is charged.
void EmulatedCpu::at_anchor(uint32_t block) {
    if (active_exception() != 0 || !passes_may_skip()) {
        passes_.forget();
        return;
    }
    const PassDetector::Repeat repeat = passes_.at_boundary({0, 0, 0, block}, pass_now(), true);
    if (repeat) {
        skip_passes(repeat);
    }
}

void EmulatedCpu::read_anchor_registers(std::array<uint32_t, kAnchorRegisters> &out) const {
    int ids[kAnchorRegisters] = {UC_ARM_REG_R0,   UC_ARM_REG_R1,      UC_ARM_REG_R2,     UC_ARM_REG_R3, UC_ARM_REG_R4,
                                 UC_ARM_REG_R5,   UC_ARM_REG_R6,      UC_ARM_REG_R7,     UC_ARM_REG_R8, UC_ARM_REG_R9,
                                 UC_ARM_REG_R10,  UC_ARM_REG_R11,     UC_ARM_REG_R12,    UC_ARM_REG_SP, UC_ARM_REG_LR,
                                 UC_ARM_REG_XPSR, UC_ARM_REG_PRIMASK, UC_ARM_REG_CONTROL};
    out.fill(0);
    void *values[kAnchorRegisters];
    for (size_t i = 0; i < kAnchorRegisters; ++i) {
        values[i] = &out[i];
    }
    uc_reg_read_batch(uc_, ids, values, static_cast<int>(kAnchorRegisters));
}

void EmulatedCpu::keep_state() {
    read_anchor_registers(anchor_registers_);
    anchor_sram_ = sram_;
}

bool EmulatedCpu::state_is_kept() const {
    std::array<uint32_t, kAnchorRegisters> registers;
    read_anchor_registers(registers);
    return registers == anchor_registers_ && anchor_sram_ == sram_;
}

// Back at the anchor with its state, one pass after it: every further pass
// takes as long and ends where it began. Those that end before the next event
// and before the board's next look are charged at once; the first block of a
// pass starts no later than the end of the one before, so no access or block
// boundary of a charged pass reaches that time.
void EmulatedCpu::skip_passes(const PassDetector::Repeat &pass) {
    const uint64_t passes = PassDetector::passes_before(cpu_time_, pass.cycles, skip_bound());
    if (passes == 0 || !mcu_.conversions_change_no_memory()) {
        return;
    }
    cpu_time_ += passes * pass.cycles;
    instructions_ += passes * pass.work;
    passes_skipped_ += passes;
}

uint8_t *EmulatedCpu::host_pointer(uint32_t address, size_t bytes) {
    return const_cast<uint8_t *>(static_cast<const EmulatedCpu *>(this)->host_pointer(address, bytes));
}

const uint8_t *EmulatedCpu::host_pointer(uint32_t address, size_t bytes) const {
    if (address < kFlashSize && bytes <= kFlashSize - address) {
        return &flash_[address];
    }
    if (address >= kSramBase && address - kSramBase < kSramSize && bytes <= kSramSize - (address - kSramBase)) {
        return &sram_[address - kSramBase];
    }
    return nullptr;
}

void EmulatedCpu::read_memory(uint32_t address, void *out, size_t bytes) const {
    const uint8_t *p = host_pointer(address, bytes);
    if (p == nullptr) {
        throw std::out_of_range("no emulated memory at this address");
    }
    std::memcpy(out, p, bytes);
}

void EmulatedCpu::write_memory(uint32_t address, const void *data, size_t bytes) {
    if (address < kSramBase) {
        throw std::out_of_range("flash changes only through its controller");
    }
    uint8_t *p = host_pointer(address, bytes);
    if (p == nullptr) {
        throw std::out_of_range("no emulated memory at this address");
    }
    std::memcpy(p, data, bytes);
}

void *EmulatedCpu::host_address(uint32_t address) {
    uint8_t *p = host_pointer(address, 1);
    if (p == nullptr) {
        throw std::out_of_range("no emulated memory at this address");
    }
    return p;
}

size_t EmulatedCpu::object_size(const char *name) {
    const auto symbol = elf_.find(name);
    if (!symbol) {
        throw std::runtime_error(std::string("image has no symbol ") + name);
    }
    return symbol->size;
}

void *EmulatedCpu::function_address(const char *) {
    throw std::logic_error("firmware functions run natively on the host build only; the image runs on the emulator");
}

uint32_t EmulatedCpu::symbol_address(const char *name) const {
    const auto symbol = elf_.find(name);
    if (!symbol) {
        throw std::runtime_error(std::string("image has no symbol ") + name);
    }
    return symbol->address;
}

uint32_t EmulatedCpu::ram_read(uint32_t address, unsigned bytes) {
    const uint8_t *p = host_pointer(address, bytes);
    uint32_t value = 0;
    if (p != nullptr && address >= kSramBase) {
        std::memcpy(&value, p, bytes);
    }
    return value;
}

void EmulatedCpu::ram_write(uint32_t address, uint32_t value, unsigned bytes) {
    uint8_t *p = host_pointer(address, bytes);
    if (p != nullptr && address >= kSramBase) {
        std::memcpy(p, &value, bytes);
    }
}

uint8_t *EmulatedCpu::ram_span(uint32_t address, uint32_t bytes) {
    return address >= kSramBase ? host_pointer(address, bytes) : nullptr;
}

// The whole SRAM: start-up code overwrites the variables, and the stack's
// deepest point is where the paint ends.
void EmulatedCpu::paint_sram() {
    for (uint32_t offset = 0; offset < kSramSize; offset += 4) {
        std::memcpy(&sram_[offset], &kStackPaint, 4);
    }
}

void EmulatedCpu::note_stack() { deepest_stack_ = std::max(deepest_stack_, stack_used()); }

uint32_t EmulatedCpu::stack_used() const {
    uint32_t address = stack_limit_;
    for (; address < stack_top_; address += 4) {
        uint32_t word;
        std::memcpy(&word, &sram_[address - kSramBase], 4);
        if (word != kStackPaint) {
            break;
        }
    }
    return std::max(deepest_stack_, stack_top_ - address);
}

void EmulatedCpu::watch_calls(const char *name) {
    watch_address_ = symbol_address(name) & ~1u;
    call_seen_ = false;
    longest_interval_ = 0;
    watched_calls_ = 0;
}

}  // namespace vboard
