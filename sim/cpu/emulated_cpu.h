// Instruction emulator front end: runs the Cortex-M0+ image (firmware.elf)
// on the virtual MCU with the unicorn engine.
//
// SRAM is plain engine memory backed by a buffer of this class, flash the
// flash controller's own array (the image is programmed into it once, when
// this front end is made); the peripheral ranges, the flash read view and the
// core's system control space are MMIO that goes to Mcu::read32/write32, so
// both front ends share one set of models. Code the controller erases or
// programs is translated again before it next runs. The engine has no NVIC: this class takes exceptions from the
// Mcu's interrupt controller on block boundaries, stacks the 8-word frame,
// and unstacks it when the handler branches to EXC_RETURN. PRIMASK lives in
// the engine (CPSID/CPSIE execute there).
//
// Time: every translated block is charged its static Cortex-M0+ cost (see
// thumb_timing.h) when it starts; a slice of emulation ends at the block
// boundary where the next MCU event is due, after a WFI, or when an access
// made an interrupt takeable. A peripheral access happens at the time reached
// by the end of its block, so latencies measured here are upper bounds by at
// most the instructions that follow the access in its block.
//
// A handler that spins in an endless loop of NOPs (the start-up's handlers
// of faults and unserved interrupts) halts the CPU, as does a lockup: the
// halt rule of cpu_core.h.
//
// A thread-mode pass that comes back to where it started with the same
// registers, the same SRAM and the port unchanged, having touched only the
// port, will repeat until the next event: the repetitions that end before it
// are skipped by charging their cycles (`set_fast_forward(false)` runs them).
// The pass detector (pass_detector.h) decides, fed the port accesses; a
// block start is where the registers are exact, so passes begin there.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpu/cpu_core.h"
#include "cpu/debug_hooks.h"
#include "cpu/elf_file.h"
#include "cpu/pass_detector.h"
#include "cpu/thumb_timing.h"
#include "mcu/mcu.h"

struct uc_struct;

namespace vboard {

class EmulatedDebug;

struct EmulatedCostModel {
    unsigned flash_wait = thumb_fetch::FLASH_WAIT_STATES;     // wait states of a flash access at 32 MHz
    Cycles exception_entry = thumb_fetch::EXCEPTION_ENTRY;    // stacking and vector fetch, zero wait states
    Cycles exception_return = thumb_fetch::EXCEPTION_RETURN;  // unstacking after the branch to EXC_RETURN
};

class EmulatedCpu final : public CpuCore, public RamPort, private PassState {
public:
    static constexpr uint32_t kSramBase = 0x20000000u;
    static constexpr uint32_t kSramSize = 0x1000u;
    static constexpr uint32_t kFlashSize = MainFlash::kMapped;
    static constexpr uint32_t kStackPaint = 0xDEADBEEFu;

    EmulatedCpu(Mcu &mcu, const std::string &image_path, const EmulatedCostModel &costs = {});

    // The image of the target build: $VBOARD_IMAGE, else build/target/firmware.elf
    // of this source tree.
    static std::string default_image_path();
    ~EmulatedCpu() override;
    EmulatedCpu(const EmulatedCpu &) = delete;
    EmulatedCpu &operator=(const EmulatedCpu &) = delete;

    void power_on() override;
    // Only with an empty body: the image always starts at its reset vector.
    void power_on_running(std::function<void()> body) override;
    bool runs_bodies() const override { return false; }
    bool body_finished() const override { return false; }
    void power_off() override;
    void run_until(Cycles t) override;
    bool primask() const override;
    // Once a block at `main` has started since the power-up (at once for an
    // image without one: nothing hands over then); until then every block
    // takes the hook's slow path, which looks for it.
    bool started_up() const override { return powered() && started_up_; }

    // The firmware's objects in the emulated SRAM and flash; its functions
    // run only on the engine, so function_address() throws.
    void *object_address(const char *name) override { return host_address(symbol_address(name)); }
    size_t object_size(const char *name) override;
    void read_object(const char *name, void *out, size_t bytes) override {
        read_memory(symbol_address(name), out, bytes);
    }
    void *function_address(const char *name) override;

    const ElfFile &elf() const { return elf_; }
    // Bytes of flash or SRAM as the image sees them now.
    void read_memory(uint32_t address, void *out, size_t bytes) const;
    void write_memory(uint32_t address, const void *data, size_t bytes);
    // A firmware object by its symbol name: its address, or throws.
    uint32_t symbol_address(const char *name) const;
    // Where the emulated byte at `address` lives in this process (flash or
    // SRAM); stable for the life of this object. Throws for other addresses.
    void *host_address(uint32_t address);

    // RamPort: DMA writes into the emulated SRAM.
    uint32_t ram_read(uint32_t address, unsigned bytes) override;
    void ram_write(uint32_t address, uint32_t value, unsigned bytes) override;
    uint8_t *ram_span(uint32_t address, uint32_t bytes) override;

    // --- Measurements since construction (not reset by power cycles).
    uint64_t instructions() const { return instructions_; }
    // Deepest stack use seen at any power-off or on request, from the paint
    // left below the lowest word the stack ever reached.
    uint32_t stack_used() const;
    uint32_t stack_size() const { return stack_top_ - stack_limit_; }
    // Calls of the function `name` measure the time from one call to the next
    // (a main-loop pass when it is called once per pass); starts afresh.
    void watch_calls(const char *name);
    Cycles longest_call_interval() const { return longest_interval_; }
    uint64_t watched_calls() const { return watched_calls_; }
    // CPU time charged so far; the MCU's time trails it by less than one block.
    Cycles cpu_time() const { return cpu_time_; }
    // The address of the next instruction to run.
    uint32_t pc() const;

    // A BKPT with no debugger attached escalates to HardFault, as on the
    // chip. With this set the program stops at it instead (the CPU halts,
    // breakpoint() is its address): TI's examples end at a BKPT for the
    // debugger they are run under, and a scenario stands in for it. With a
    // debugger attached, a BKPT stops the core for it (SIGTRAP) either way.
    void set_bkpt_stops(bool on) { bkpt_stops_ = on; }
    // Halts the CPU from outside, with `reason`, at the end of the block
    // running now: for a caller whose rules end a run the core would go on
    // with (a register no model implements, in a bare run).
    void halt_with(const std::string &reason) { halt(reason); }
    std::optional<uint32_t> breakpoint() const { return breakpoint_; }

    void set_fast_forward(bool on) override;
    bool fast_forward() const override { return fast_forward_; }
    uint64_t passes_skipped() const override { return passes_skipped_; }

private:
    // A GDB session (emulated_debug.h) reaches into the engine; without one
    // attached the only cost is a null test per slice.
    friend class EmulatedDebug;
    static void debug_block_hook(uc_struct *uc, uint64_t address, uint32_t size, void *self);

    struct BlockInfo {
        uint16_t size = 0;  // 0: not decoded yet
        uint16_t cycles = 0;
        uint8_t instructions = 0;
        uint8_t taken_extra = 0;   // when it ends in a conditional branch taken
        bool sends_event = false;  // holds a SEV (set when the block starts: no WFE can precede it in a block)
    };
    struct MmioRegion {
        EmulatedCpu *cpu;
        uint32_t base;
        uint32_t size;
    };
    // Port accesses a pass may make: a record's kind is the access's size,
    // plus kWriteAccess for a store.
    static constexpr uint32_t kMaxPassAccesses = 128;
    static constexpr uint32_t kWriteAccess = 0x100u;
    static constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
    static constexpr size_t kAnchorRegisters = 18;

    static void block_hook(uc_struct *uc, uint64_t address, uint32_t size, void *self);
    static void interrupt_hook(uc_struct *uc, uint32_t number, void *self);
    static bool unmapped_hook(uc_struct *uc, int type, uint64_t address, int size, int64_t value, void *self);
    static uint64_t mmio_read(uc_struct *uc, uint64_t offset, unsigned size, void *region);
    static void mmio_write(uc_struct *uc, uint64_t offset, unsigned size, uint64_t value, void *region);

    void create_engine();
    void destroy_engine();
    void on_block(uint32_t address, uint32_t size);
    [[gnu::noinline]] void on_block_after_branch(uint32_t address, uint32_t size);
    // The conditional branch that ended the block before was taken when the
    // next block is not the one after it in memory.
    void charge_taken_branch(uint32_t address) {
        if (address != fallthrough_) {
            cpu_time_ += taken_extra_;
        }
        taken_extra_ = 0;
    }
    void charge_block(uint32_t address, uint32_t size, const BlockInfo &info) {
        current_block_ = address;
        block_accesses_ = 0;
        cpu_time_ += info.cycles;
        instructions_ += info.instructions;
        if (info.sends_event) [[unlikely]] {
            set_event();
        }
        fallthrough_ = address + size;
        taken_extra_ = info.taken_extra;
    }
    void on_exception_return();
    void after_exception_return();
    uint32_t peripheral_read(uint32_t address, unsigned size);
    void peripheral_write(uint32_t address, unsigned size, uint32_t value);
    void after_flash_store();
    void after_access();
    BlockInfo decode_block(uint32_t address, uint32_t size) const;
    void note_access(uint32_t address, unsigned size, uint32_t value, bool write);
    void at_anchor(uint32_t block);
    bool passes_may_skip() const;
    PassDetector::Marks marks() const { return mcu_.events_run() + exceptions_taken(); }
    PassDetector::Now pass_now() const { return {marks(), mcu_.gpio().changes(), cpu_time_, instructions_}; }
    void read_anchor_registers(std::array<uint32_t, kAnchorRegisters> &out) const;
    // PassState: the registers and the SRAM, at the start of the anchor's block.
    void keep_state() override;
    bool state_is_kept() const override;
    Cycles skip_bound() const override { return std::min(mcu_.next_event(), stop_at_); }
    void skip_passes(const PassDetector::Repeat &pass);
    void enter_exception(int exception);
    bool ended_at_hint();
    void sleep(Sleep kind, uint32_t pc);
    void stop_slice();
    void run_slice();
    void flash_changed(uint32_t begin, uint32_t end);
    void fetch_path_changed();
    void drop_changed_code();
    void check_spin();
    void halt(const std::string &reason);
    void bus_error();
    std::string bus_fault_place() const;
    uint32_t reg(int id) const;
    void set_reg(int id, uint32_t value);
    // After IPSR was written: APSR's flags from `nzcv`, then PC.
    void set_flags_and_pc(uint32_t nzcv, uint32_t pc);
    void read_registers(int *ids, uint32_t *values, int count) const;
    void write_registers(int *ids, const uint32_t *values, int count);
    uint8_t *host_pointer(uint32_t address, size_t bytes);
    const uint8_t *host_pointer(uint32_t address, size_t bytes) const;
    std::string handler_name(int exception) const;
    bool stop_at_bkpt();
    void find_stack();
    void note_stack();
    void paint_sram();

    ElfFile elf_;
    EmulatedCostModel costs_;
    FetchPath fetch_;  // flash wait states and the CPUSS.CTL the block costs were worked out with
    uc_struct *uc_ = nullptr;
    uint8_t *flash_;  // the flash controller's array
    std::vector<uint8_t> sram_;
    std::vector<BlockInfo> flash_blocks_;  // by address, until the controller changes the flash under them
    // Flash the controller changed since the engine last dropped its translations.
    uint32_t changed_begin_ = kFlashSize;
    uint32_t changed_end_ = 0;
    std::array<MmioRegion, 4> regions_;
    uint32_t stack_limit_ = 0;
    uint32_t stack_top_ = 0;
    uint32_t deepest_stack_ = 0;

    bool running_ = false;  // inside uc_emu_start
    bool stop_requested_ = false;
    bool unmodelled_stop_ = false;    // the engine's run ended at an unmapped access that halted the CPU
    Sleep sleeping_ = Sleep::kAwake;  // after a WFI or WFE, until it wakes (cpu_core.h)
    bool masked_pending_ = false;     // an interrupt waits for PRIMASK to clear
    // After a block that ends in a conditional branch: its extra cycles if
    // taken (0 for any other block, and after anything but a block).
    uint32_t fallthrough_ = 0;
    uint8_t taken_extra_ = 0;
    Cycles cpu_time_ = 0;
    Cycles deadline_ = 0;
    // While a flash command works on the array: the time until which a
    // fetch or read of flash waits (FlashCtl::array_free_at, taken after each
    // store to the controller); else 0.
    Cycles flash_free_at_ = 0;
    uint64_t instructions_ = 0;

    EmulatedDebugHooks *debug_ = nullptr;
    uint32_t main_address_ = kNoAddress;  // the start-up hands over here
    bool started_up_ = false;
    bool bkpt_stops_ = false;
    std::optional<uint32_t> breakpoint_;  // where the program stopped at a BKPT, since power-up
    std::optional<uint32_t> debug_bkpt_;  // a BKPT run under the debugger, not yet reported to it
    uint32_t watch_address_ = kNoAddress;
    Cycles last_call_ = 0;
    bool call_seen_ = false;
    Cycles longest_interval_ = 0;
    uint64_t watched_calls_ = 0;

    // Repeating passes: the block that may start one is where a state is
    // kept and compared; the port accesses are the records.
    bool fast_forward_ = true;
    uint32_t current_block_ = 0;
    uint32_t block_accesses_ = 0;  // port accesses of the current block so far
    PassDetector passes_{*this, kMaxPassAccesses, false};
    std::array<uint32_t, kAnchorRegisters> anchor_registers_{};
    std::vector<uint8_t> anchor_sram_;
    uint64_t passes_skipped_ = 0;
};

}  // namespace vboard
