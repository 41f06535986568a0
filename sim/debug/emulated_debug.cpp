#include "debug/emulated_debug.h"

#include <unicorn/unicorn.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "cpu/emulated_cpu.h"
#include "mcu/refusal_text.h"
#include "mcu/unimplemented.h"

namespace vboard {

namespace {

constexpr uint32_t kSramBase = EmulatedCpu::kSramBase;
constexpr uint32_t kSramEnd = EmulatedCpu::kSramBase + EmulatedCpu::kSramSize;
// How many slices pass between two looks for the client's Ctrl-C.
constexpr uint32_t kPollEvery = 256;

// Address windows the models answer: the flash read view, the peripherals
// and the core's private peripheral bus (as EmulatedCpu maps them).
bool is_mmio(uint32_t address) {
    return (address >= 0x00400000u && address < 0x00410000u) || (address >= 0x40000000u && address < 0x40600000u) ||
           (address >= 0xE0000000u && address < 0xE0100000u);
}

bool is_sram(uint32_t address, size_t size) {
    return address >= kSramBase && address < kSramEnd && size <= kSramEnd - address;
}

int engine_register(int number) {
    if (number >= 0 && number <= 12) return UC_ARM_REG_R0 + number;
    switch (number) {
        case gdb::kSp:
            return UC_ARM_REG_SP;
        case gdb::kLr:
            return UC_ARM_REG_LR;
        case gdb::kPc:
            return UC_ARM_REG_PC;
        case gdb::kXpsr:
            return UC_ARM_REG_XPSR;
        case gdb::kMsp:
            return UC_ARM_REG_MSP;
        case gdb::kPsp:
            return UC_ARM_REG_PSP;
        case gdb::kPrimask:
            return UC_ARM_REG_PRIMASK;
        case gdb::kControl:
            return UC_ARM_REG_CONTROL;
        default:
            return -1;
    }
}

// A debugger access that a model refuses is refused like one nobody
// answers: the process's reaction (a warning, an abort) is for the
// firmware's accesses. GDB only says it cannot access the address; why is
// kept in `refusal` for `monitor refused`.
class RefuseUnimplemented {
public:
    explicit RefuseUnimplemented(std::string &refusal)
        : previous_(set_unimplemented_handler([this, &refusal](const UnimplementedAccess &access) {
              if (!hit_) refusal = refusal_text(access);
              hit_ = true;
          })) {}
    ~RefuseUnimplemented() { set_unimplemented_handler(previous_); }
    RefuseUnimplemented(const RefuseUnimplemented &) = delete;
    RefuseUnimplemented &operator=(const RefuseUnimplemented &) = delete;
    bool hit() const { return hit_; }

private:
    bool hit_ = false;
    UnimplementedHandler previous_;
};

std::string seconds_text(Cycles t) {
    const uint64_t ns = to_ns(t);
    char text[64];
    (void)std::snprintf(text, sizeof text, "%" PRIu64 ".%09" PRIu64 " s", ns / 1'000'000'000u, ns % 1'000'000'000u);
    return text;
}

// "1.5s", "250ms", "40us", "100ns", or cycles without a unit; "+" before it:
// from now.
std::optional<Cycles> parse_time(std::string text, Cycles now) {
    bool relative = false;
    if (!text.empty() && text[0] == '+') {
        relative = true;
        text.erase(0, 1);
    }
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(value >= 0) || value > 1e12) return std::nullopt;
    const std::string unit = end;
    double cycles;
    if (unit.empty()) {
        cycles = value;
    } else if (unit == "s") {
        cycles = value * static_cast<double>(kCpuHz);
    } else if (unit == "ms") {
        cycles = value * static_cast<double>(kCyclesPerMs);
    } else if (unit == "us") {
        cycles = value * static_cast<double>(kCyclesPerUs);
    } else if (unit == "ns") {
        cycles = value * static_cast<double>(kCyclesPerUs) / 1000.0;
    } else {
        return std::nullopt;
    }
    const auto t = static_cast<Cycles>(std::llround(cycles));
    return relative ? now + t : t;
}

const char *const kHelp =
    "monitor commands of the virtual board:\n"
    "  time                  the simulated time (the board's clock; it stands still while stopped)\n"
    "  run-until TIME        the next continue stops when the simulated time reaches TIME\n"
    "                        (1.5s, 250ms, 40us, 100ns or cycles; +TIME: from now)\n"
    "  pins                  the level and direction of every used pin\n"
    "  calibration           the calibration state and the record in flash\n"
    "  refused               why the debugger's last refused register access was refused\n"
    "  help                  this text\n";

}  // namespace

EmulatedDebug::EmulatedDebug(gdb::Transport &transport) : transport_(transport), server_(*this, transport) {}

EmulatedDebug::~EmulatedDebug() = default;

void EmulatedDebug::attach(EmulatedCpu &cpu) {
    if (cpu.powered()) throw std::logic_error("a debugger attaches before the first power-up");
    cpu_ = &cpu;
    cpu.debug_ = this;
}

void EmulatedDebug::finish(int status) {
    finished_ = true;
    if (cpu_ != nullptr) {
        cpu_->debug_ = nullptr;
        cpu_ = nullptr;
    }
    if (!detached_) server_.exited(status);
}

// --- Hooks in the engine.

void EmulatedDebug::engine_created() {
    hooks_.clear();  // the handles belonged to the engine just replaced
    installed_ = HookPlan{};
    charged_block_at_.reset();
    update_hooks(true);
}

void EmulatedDebug::update_hooks(bool force) {
    if (cpu_ == nullptr || cpu_->uc_ == nullptr) return;
    HookPlan plan;
    if (!detached_) {
        plan.every_instruction = stepping_ || !watchpoints_.empty();
        if (!plan.every_instruction) plan.breakpoints = breakpoints_;
        for (const Watchpoint &w : watchpoints_) {
            plan.reads = plan.reads || w.kind != gdb::WatchKind::kWrite;
            plan.writes = plan.writes || w.kind != gdb::WatchKind::kRead;
        }
    }
    if (!force && plan == installed_) return;
    uc_struct *uc = cpu_->uc_;
    for (size_t hook : hooks_) uc_hook_del(uc, hook);
    hooks_.clear();
    auto add = [&](int type, void *callback, uint64_t begin, uint64_t end) {
        uc_hook hook;
        if (uc_hook_add(uc, &hook, type, callback, this, begin, end) != UC_ERR_OK) {
            throw std::runtime_error("unicorn: cannot add a debug hook");
        }
        hooks_.push_back(hook);
    };
    auto *code = reinterpret_cast<void *>(&EmulatedDebug::code_hook);
    auto *memory = reinterpret_cast<void *>(&EmulatedDebug::memory_hook);
    if (plan.every_instruction) {
        add(UC_HOOK_CODE, code, 1, 0);
    } else {
        for (uint32_t address : plan.breakpoints) add(UC_HOOK_CODE, code, address, address);
    }
    if (plan.reads) add(UC_HOOK_MEM_READ, memory, kSramBase, kSramEnd - 1u);
    if (plan.writes) add(UC_HOOK_MEM_WRITE, memory, kSramBase, kSramEnd - 1u);
    // Code already translated carries the hooks it was translated with: the
    // blocks whose hooks changed are translated again. (Flushing the whole
    // translation cache would clear the engine's entire code buffer, seconds
    // of work.)
    if (!force) {
        auto retranslate = [uc](uint64_t begin, uint64_t end) { uc_ctl_remove_cache(uc, begin, end); };
        if (plan.every_instruction != installed_.every_instruction || plan.reads != installed_.reads ||
            plan.writes != installed_.writes) {
            retranslate(0, EmulatedCpu::kFlashSize);
            retranslate(kSramBase, kSramEnd);
        } else {
            for (uint32_t address : plan.breakpoints) {
                if (installed_.breakpoints.count(address) == 0) retranslate(address, address + 4u);
            }
            for (uint32_t address : installed_.breakpoints) {
                if (plan.breakpoints.count(address) == 0) retranslate(address, address + 4u);
            }
        }
    }
    installed_ = plan;
}

void EmulatedDebug::code_hook(uc_struct *, uint64_t address, uint32_t, void *self) {
    static_cast<EmulatedDebug *>(self)->on_instruction(static_cast<uint32_t>(address));
}

void EmulatedDebug::memory_hook(uc_struct *, int type, uint64_t address, int size, int64_t value, void *self) {
    static_cast<EmulatedDebug *>(self)->on_access(static_cast<uint32_t>(address), static_cast<unsigned>(size),
                                                  type == UC_MEM_WRITE, static_cast<uint64_t>(value));
}

// Called before the instruction at `address` runs.
void EmulatedDebug::on_instruction(uint32_t address) {
    if (stop_ || detached_) return;
    const bool first = resumed_at_.has_value();
    const bool at_resume = first && *resumed_at_ == address;
    resumed_at_.reset();
    if (watch_hit_) {
        const gdb::StopReason why = *watch_hit_;
        watch_hit_.reset();
        stop_engine(why, address);
        return;
    }
    if (stepping_) {
        if (step_executed_ || step_entered_exception_) {
            stop_engine(gdb::StopReason{}, address);
            return;
        }
        step_executed_ = true;
    }
    // The instruction a resume starts from runs even with a breakpoint on it.
    if (!at_resume && breakpoints_.count(address) != 0) stop_engine(gdb::StopReason{}, address);
}

// Called before the access is made. A write watchpoint ignores a store that
// leaves the watched bytes as they are: GDB's `watch` would resume at once
// after it, and a variable the main loop rewrites every pass would cost a
// round trip per pass.
bool EmulatedDebug::changes(uint32_t address, unsigned size, uint64_t value, const Watchpoint &w) const {
    for (unsigned i = 0; i < size && i < 8; ++i) {
        const uint32_t at = address + i;
        if (at < w.address || at >= w.address + w.length) continue;
        uint8_t now = 0;
        cpu_->read_memory(at, &now, 1);
        if (now != static_cast<uint8_t>(value >> (8 * i))) return true;
    }
    return false;
}

void EmulatedDebug::on_access(uint32_t address, unsigned size, bool write, uint64_t value) {
    if (watch_hit_ || detached_) return;
    for (const Watchpoint &w : watchpoints_) {
        const bool kind_matches = w.kind == gdb::WatchKind::kAccess || (w.kind == gdb::WatchKind::kWrite) == write;
        if (kind_matches && address < w.address + w.length && w.address < address + size) {
            if (w.kind == gdb::WatchKind::kWrite && !changes(address, size, value, w)) continue;
            gdb::StopReason why;
            why.watch_address = std::max(address, w.address);
            why.watch_kind = w.kind;
            watch_hit_ = why;  // reported once the access is done: before the next instruction
            return;
        }
    }
}

// Only from a code hook: the block of this instruction was charged already.
void EmulatedDebug::stop_engine(const gdb::StopReason &why, uint32_t address) {
    stop_ = why;
    charged_block_at_ = address;
    stopped_at_ = address;
    cpu_->stop_requested_ = true;
    uc_emu_stop(cpu_->uc_);
}

bool EmulatedDebug::block_starts(uint32_t address) {
    if (charged_block_at_) {
        const bool rest = *charged_block_at_ == address;
        charged_block_at_.reset();
        if (rest) return false;
    }
    if (time_stop_ && !detached_ && cpu_->cpu_time_ >= *time_stop_) {
        time_stop_.reset();
        stop_ = gdb::StopReason{};
        stopped_at_ = address;
        cpu_->stop_requested_ = true;
        uc_emu_stop(cpu_->uc_);
        return false;
    }
    return true;
}

// --- Stopping and resuming.

// With instruction hooks in the engine, a stop asked for in a hook can leave
// PC at the start of the block before; the hook knows where it stopped.
bool EmulatedDebug::engine_stopped() {
    if (stopped_at_) {
        cpu_->set_reg(UC_ARM_REG_PC, *stopped_at_ | 1u);
        stopped_at_.reset();
    }
    return stop_.has_value();
}

void EmulatedDebug::serve() {
    const gdb::StopReason why = *stop_;
    stop_.reset();
    serve_now(why);
}

// Breakpoints, watchpoints and a pending run-until belong to the client that
// set them.
void EmulatedDebug::forget_session() {
    breakpoints_.clear();
    watchpoints_.clear();
    time_stop_.reset();
}

// A client that goes away without detaching leaves the core stopped where it
// is, as GDB's `disconnect` promises ("the target stays in its current
// state"), and the next client attaches to it there: it finds the state the
// first one left, live. Only a transport that cannot take another ends the run.
gdb::Server::Resume EmulatedDebug::serve_until_resumed(const gdb::StopReason &why) {
    gdb::Server::Resume next = server_.serve_stopped(why);
    while (next == gdb::Server::Resume::kGone) {
        forget_session();
        if (on_client_gone_) on_client_gone_();
        if (!transport_.next_client(true)) break;
        server_.new_client();
        // Told as an attach is: a stop, with no watchpoint the client never set.
        gdb::StopReason attach;
        attach.signal = why.signal == gdb::kSigSegv ? gdb::kSigSegv : gdb::kSigTrap;
        next = server_.serve_stopped(attach);
    }
    return next;
}

void EmulatedDebug::serve_now(const gdb::StopReason &why) {
    ++stops_;
    stepping_ = false;
    watch_hit_.reset();
    const gdb::Server::Resume next = serve_until_resumed(why);
    switch (next) {
        case gdb::Server::Resume::kKill:
            throw DebugSessionEnded("killed by the debugger");
        case gdb::Server::Resume::kGone:
            throw DebugSessionEnded("the debugger went away");
        case gdb::Server::Resume::kDetach:
            detached_ = true;
            forget_session();
            break;
        case gdb::Server::Resume::kStep:
            stepping_ = true;
            step_executed_ = false;
            step_entered_exception_ = false;
            break;
        case gdb::Server::Resume::kContinue:
            break;
    }
    resumed_at_ = cpu_->pc();
    update_hooks(false);
}

// After a detach the run goes on, and a client that connects stops the core
// at once, as attaching to a running target does.
void EmulatedDebug::between_slices() {
    if (detached_) {
        if (++polls_ % kPollEvery == 0 && transport_.next_client(false)) {
            detached_ = false;
            server_.new_client();
            serve_now(gdb::StopReason{});
        }
        return;
    }
    if (attach_stop_) {
        attach_stop_ = false;
        serve_now(gdb::StopReason{});
        return;
    }
    if (watch_hit_) {
        // The access was the last instruction of its block.
        const gdb::StopReason why = *watch_hit_;
        serve_now(why);
        return;
    }
    if (time_stop_ && cpu_->cpu_time_ >= *time_stop_) {
        time_stop_.reset();
        serve_now(gdb::StopReason{});
        return;
    }
    if (++polls_ % kPollEvery == 0 && server_.interrupted()) {
        gdb::StopReason why;
        why.signal = gdb::kSigInt;
        serve_now(why);
    }
}

void EmulatedDebug::breakpoint_instruction(uint32_t address) {
    if (detached_) return;
    gdb::StopReason why;
    why.signal = gdb::kSigTrap;
    stop_ = why;
    stopped_at_ = address;
}

void EmulatedDebug::cpu_halted() {
    if (detached_ || halt_reported_) return;
    halt_reported_ = true;
    gdb::StopReason why;
    why.signal = gdb::kSigSegv;
    serve_now(why);
}

// --- gdb::Target

bool EmulatedDebug::read_register(int number, uint32_t &value) {
    const int id = engine_register(number);
    if (cpu_ == nullptr || cpu_->uc_ == nullptr || id < 0) return false;
    value = cpu_->reg(id);
    if (number == gdb::kPc) value &= ~1u;
    return true;
}

bool EmulatedDebug::write_register(int number, uint32_t value) {
    const int id = engine_register(number);
    if (cpu_ == nullptr || cpu_->uc_ == nullptr || id < 0) return false;
    switch (number) {
        case gdb::kPc:
            cpu_->set_reg(UC_ARM_REG_PC, value | 1u);  // Thumb state is the only state
            break;
        case gdb::kXpsr: {
            // The flags only: the exception number and the Thumb bit are the
            // core's to keep in step with its exception state.
            const uint32_t apsr = cpu_->reg(UC_ARM_REG_APSR_NZCV);
            cpu_->set_reg(UC_ARM_REG_APSR_NZCV, (apsr & 0x0FFFFFFFu) | (value & 0xF0000000u));
            break;
        }
        case gdb::kPrimask:
            cpu_->set_reg(id, value & 1u);
            break;
        default:
            cpu_->set_reg(id, value);
            break;
    }
    return true;
}

size_t EmulatedDebug::read_memory(uint32_t address, uint8_t *out, size_t size) {
    if (cpu_ == nullptr) return 0;
    size_t done = 0;
    while (done < size) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        if (at < address) break;  // wrapped around
        if (at < EmulatedCpu::kFlashSize || is_sram(at, 1)) {
            const uint32_t limit = at < EmulatedCpu::kFlashSize ? EmulatedCpu::kFlashSize : kSramEnd;
            const size_t n = std::min<size_t>(size - done, limit - at);
            cpu_->read_memory(at, out + done, n);
            done += n;
        } else if (is_mmio(at)) {
            // Through the models, as the core's bus would read it; a read
            // nobody answers ends the copy without faulting the firmware.
            RefuseUnimplemented refuse(refusal_);
            const uint32_t word = cpu_->mcu_.read32(at & ~3u);
            if (cpu_->mcu_.take_bus_fault() || refuse.hit()) break;
            for (uint32_t lane = at & 3u; lane < 4u && done < size; ++lane) {
                out[done++] = static_cast<uint8_t>(word >> (8u * lane));
            }
        } else {
            break;
        }
    }
    return done;
}

bool EmulatedDebug::write_memory(uint32_t address, const uint8_t *data, size_t size) {
    if (cpu_ == nullptr) return false;
    if (is_sram(address, size)) {
        cpu_->write_memory(address, data, size);
        // Code in SRAM must be translated again.
        uc_ctl_remove_cache(cpu_->uc_, address, address + size);
        return true;
    }
    const uint64_t end = static_cast<uint64_t>(address) + size;
    if (!is_mmio(address) || !is_mmio(static_cast<uint32_t>(end - 1))) {
        return false;  // flash changes only through its controller, as on the chip
    }
    // Stores of the widths the core makes, each in its byte lanes.
    for (size_t done = 0; done < size;) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        const size_t width = (at % 4 == 0 && size - done >= 4) ? 4 : (at % 2 == 0 && size - done >= 2) ? 2 : 1;
        uint32_t value = 0;
        std::memcpy(&value, data + done, width);
        RefuseUnimplemented refuse(refusal_);
        cpu_->mcu_.write32(at & ~3u, width == 4 ? value : value << (8u * (at & 3u)));
        if (cpu_->mcu_.take_bus_fault() || refuse.hit()) return false;
        done += width;
    }
    return true;
}

bool EmulatedDebug::set_breakpoint(uint32_t address, bool insert) {
    address &= ~1u;
    if (!(address < EmulatedCpu::kFlashSize || is_sram(address, 2))) return false;
    if (insert) {
        breakpoints_.insert(address);
    } else {
        breakpoints_.erase(address);
    }
    return true;
}

bool EmulatedDebug::set_watchpoint(uint32_t address, uint32_t length, gdb::WatchKind kind, bool insert) {
    if (!is_sram(address, length)) return false;  // watchpoints on SRAM only
    const Watchpoint w{address, length, kind};
    if (insert) {
        watchpoints_.insert(w);
    } else if (const auto it = watchpoints_.find(w); it != watchpoints_.end()) {
        watchpoints_.erase(it);
    }
    return true;
}

std::string EmulatedDebug::monitor(const std::string &line) {
    std::istringstream in(line);
    std::string command;
    std::string argument;
    in >> command >> argument;
    if (command.empty() || command == "help") return kHelp;
    if (cpu_ == nullptr) return "the board is gone\n";
    const Cycles board = cpu_->mcu_.now();
    if (command == "time") {
        std::string text = "simulated time " + seconds_text(board) + " (cycle " + std::to_string(board) + ")";
        if (cpu_->cpu_time_ > board) {
            // Mid-block: the core's clock is charged to the end of its block.
            text += ", core at cycle " + std::to_string(cpu_->cpu_time_);
        }
        return text + "\n";
    }
    if (command == "run-until") return run_until_command(argument);
    if (command == "refused") {
        return refusal_.empty() ? "no register access of the debugger has been refused\n"
                                : "last refused: " + refusal_ + "\n";
    }
    if (monitor_) {
        if (auto text = monitor_(line)) return *text;
    }
    return "unknown monitor command '" + command + "'; monitor help lists them\n";
}

std::string EmulatedDebug::run_until_command(const std::string &argument) {
    const auto t = parse_time(argument, cpu_->cpu_time_);
    if (!t) return "run-until needs a time: 1.5s, 250ms, 40us, 100ns, cycles, or +TIME from now\n";
    if (*t <= cpu_->cpu_time_) return "the simulated time is past " + seconds_text(*t) + " already\n";
    time_stop_ = *t;
    return "continue runs until the simulated time reaches " + seconds_text(*t) + "\n";
}

}  // namespace vboard
