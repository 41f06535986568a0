// A GDB client's view of the Cortex-M0+ image on the instruction emulator.
//
// The debugger stops the emulated core between instructions; while it is
// stopped nothing moves, so the board's time and the scenario's inputs wait
// with it. Resuming carries on exactly where the engine was: an instruction
// block is charged its cycles once, when it starts, even if a stop cut it in
// two, and no interrupt is taken inside a block that a debug stop split. A
// session that only looks therefore gives the same trace as a run without it.
//
// Breakpoints, steps and watchpoints use the engine's instruction hooks,
// installed only while a debugger is attached: an EmulatedCpu without one
// runs the hook-free code path.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cpu/debug_hooks.h"
#include "debug/gdb_server.h"
#include "mcu/sim_time.h"

struct uc_struct;

namespace vboard {

class EmulatedCpu;

// Thrown out of the CPU's run when the client kills the target, or goes away
// over a transport that cannot take another client.
class DebugSessionEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EmulatedDebug final : public gdb::Target, public EmulatedDebugHooks {
public:
    // Board-level monitor commands: the text to show, nullopt if unknown.
    using MonitorHandler = std::function<std::optional<std::string>(const std::string &)>;

    explicit EmulatedDebug(gdb::Transport &transport);
    ~EmulatedDebug() override;
    EmulatedDebug(const EmulatedDebug &) = delete;
    EmulatedDebug &operator=(const EmulatedDebug &) = delete;

    // Before the CPU's first power-up: it then stops before its first instruction.
    void attach(EmulatedCpu &cpu);
    void set_monitor(MonitorHandler handler) { monitor_ = std::move(handler); }
    // Called when the client went away without detaching, before the core,
    // still stopped, waits for the next one.
    void set_on_client_gone(std::function<void()> handler) { on_client_gone_ = std::move(handler); }
    // The run ended with `status`: a client waiting for the target hears it
    // exited. The CPU is not touched again.
    void finish(int status);
    bool detached() const { return detached_; }
    uint64_t stops() const { return stops_; }
    const gdb::Server &server() const { return server_; }

    // --- gdb::Target
    bool read_register(int number, uint32_t &value) override;
    bool write_register(int number, uint32_t value) override;
    size_t read_memory(uint32_t address, uint8_t *out, size_t size) override;
    bool write_memory(uint32_t address, const uint8_t *data, size_t size) override;
    bool set_breakpoint(uint32_t address, bool insert) override;
    bool set_watchpoint(uint32_t address, uint32_t length, gdb::WatchKind kind, bool insert) override;
    std::string monitor(const std::string &command) override;

    // --- EmulatedDebugHooks: called by EmulatedCpu.
    void engine_created() override;
    bool block_starts(uint32_t address) override;
    void stopped_at(uint32_t address) override { stopped_at_ = address; }
    bool engine_stopped() override;
    void serve() override;
    void between_slices() override;
    void exception_entered() override { step_entered_exception_ = true; }
    void cpu_halted() override;
    void breakpoint_instruction(uint32_t address) override;
    void cpu_destroyed() override {
        cpu_ = nullptr;
        hooks_.clear();
    }

private:
    struct Watchpoint {
        uint32_t address;
        uint32_t length;
        gdb::WatchKind kind;
        auto key() const { return std::tie(address, length, kind); }
        bool operator<(const Watchpoint &other) const { return key() < other.key(); }
        bool operator==(const Watchpoint &other) const { return key() == other.key(); }
    };
    struct HookPlan {
        bool every_instruction = false;
        std::set<uint32_t> breakpoints;
        bool reads = false;
        bool writes = false;
        bool operator==(const HookPlan &) const = default;
    };

    static void code_hook(uc_struct *uc, uint64_t address, uint32_t size, void *self);
    static void memory_hook(uc_struct *uc, int type, uint64_t address, int size, int64_t value, void *self);
    void on_instruction(uint32_t address);
    void on_access(uint32_t address, unsigned size, bool write, uint64_t value);
    bool changes(uint32_t address, unsigned size, uint64_t value, const Watchpoint &w) const;
    void stop_engine(const gdb::StopReason &why, uint32_t address);
    void update_hooks(bool force);
    void serve_now(const gdb::StopReason &why);
    gdb::Server::Resume serve_until_resumed(const gdb::StopReason &why);
    void forget_session();
    std::string run_until_command(const std::string &argument);

    gdb::Transport &transport_;
    gdb::Server server_;
    EmulatedCpu *cpu_ = nullptr;
    MonitorHandler monitor_;
    std::function<void()> on_client_gone_;
    std::set<uint32_t> breakpoints_;
    std::multiset<Watchpoint> watchpoints_;
    std::vector<size_t> hooks_;  // the engine's handles of the hooks installed now
    HookPlan installed_;

    std::optional<gdb::StopReason> stop_;
    std::optional<gdb::StopReason> watch_hit_;  // an access hit a watchpoint; stop before the next instruction
    std::optional<uint32_t> charged_block_at_;
    std::optional<uint32_t> stopped_at_;  // the resumed block there was charged before the stop
    std::optional<Cycles> time_stop_;
    std::string refusal_;  // the last register access a model refused the debugger, in words
    bool attach_stop_ = true;
    bool stepping_ = false;
    bool step_executed_ = false;
    bool step_entered_exception_ = false;
    std::optional<uint32_t> resumed_at_;  // a breakpoint there does not stop the first instruction
    bool halt_reported_ = false;
    bool detached_ = false;
    bool finished_ = false;
    uint32_t polls_ = 0;
    uint64_t stops_ = 0;
};

}  // namespace vboard
