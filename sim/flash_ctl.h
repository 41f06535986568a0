// Flash controller with the calibration sector 0xF000..0xF3FF of main flash.
//
// Commands (erase a sector, program one 64-bit word) need the sector's
// protection bit cleared first; the controller protects everything again at
// the end of each command, and on a clear-status command. Erase sets every
// byte to 0xFF; a program can only clear bits. Each command keeps STATCMD "in
// progress" for a realistic time (typical values of the data sheet), then
// reports done (CMDDONE) with or without CMDPASS.
//
// As the stricter reading of the vendor material has it, an erase or program
// is refused unless a clear-status command has cleared STATCMD since the
// previous one: it reports done without pass at once and leaves the array
// alone. The sector contents live in a FlashSector that outlives power cycles.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "event_source.h"

namespace vboard {

struct FlashSector {
    static constexpr uint32_t kAddress = 0xF000u;
    static constexpr uint32_t kReadView = 0x0040F000u;
    static constexpr uint32_t kSize = 0x400u;
    std::array<uint8_t, kSize> bytes;
    FlashSector() { bytes.fill(0xFF); }
};

enum class FlashCommand : uint8_t { kErase, kProgram };

// What a command did, as everyone following the controller sees it.
struct FlashEvent {
    enum class Phase : uint8_t { kStarted, kFinished, kCut };
    Phase phase = Phase::kStarted;
    FlashCommand command = FlashCommand::kErase;
    uint32_t address = 0;
    Cycles time = 0;
    bool passed = false;      // kFinished: STATCMD reports the command passed
    Cycles ran = 0;           // kCut: how long it had run when power went
    Cycles takes = 0;         // its full duration
    uint32_t bytes_done = 0;  // kCut: bytes it had changed (an erase goes in address order from the sector start)
};

// What an injected fault makes of one command.
struct FlashOutcome {
    bool report_failed = false;  // STATCMD says FAILED
    uint64_t keep_bits_set = 0;  // program: these bits stay 1 (not programmed)
    bool skip_effect = false;    // the array is left untouched
};

class FlashCtl final : public EventSource {
public:
    static constexpr Cycles kEraseCycles = ms(4);
    static constexpr Cycles kProgramCycles = us(50);
    // After the CMDEXEC store STATCMD keeps its old value this long before it
    // shows the command in progress (the vendor material does not say when
    // it does; a poll that ends on INPROGRESS clear must not pass for done).
    static constexpr Cycles kStatusLatency = us(1);
    static constexpr uint32_t kSector = FlashSector::kAddress / 0x400u;

    using FaultHook = std::function<FlashOutcome(FlashCommand, uint32_t address)>;
    using CommandListener = std::function<void(FlashCommand, uint32_t address, bool finished, Cycles now)>;
    using Observer = std::function<void(const FlashEvent &)>;

    explicit FlashCtl(FlashSector &sector) : sector_(sector) {}
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address, Cycles now) const;
    void write(uint32_t address, uint32_t value, Cycles now);

    Cycles next_event() const override { return busy_until_; }
    void on_event(Cycles now) override;

    // Power goes away mid-command: the array keeps whatever the command had
    // done by then (an erase clears words in address order as it goes).
    void power_cut(Cycles now);
    bool busy() const { return busy_until_ != kNever; }

    void set_fault_hook(FaultHook hook) { fault_hook_ = std::move(hook); }
    void set_command_listener(CommandListener listener) { listener_ = std::move(listener); }
    // Any number of observers see every start, completion and power cut, in
    // the order they subscribed; none displaces another.
    void add_observer(Observer observer) { observers_.push_back(std::move(observer)); }
    uint32_t commands_started() const { return commands_; }
    // Erase or program commands refused for want of a clear-status before them.
    uint32_t commands_refused() const { return refused_; }

private:
    static bool in_read_view(uint32_t address);
    void start(Cycles now);
    void protect_all();
    void apply_erase(uint32_t words);
    void apply_program();
    void notify(const FlashEvent &event) const;
    bool sector_unprotected() const;

    FlashSector &sector_;
    FaultHook fault_hook_;
    CommandListener listener_;
    std::vector<Observer> observers_;
    uint32_t cmdtype_ = 0;
    uint32_t cmdctl_ = 0;
    uint32_t cmdaddr_ = 0;
    uint32_t cmdbyten_ = 0;
    uint32_t data0_ = 0;
    uint32_t data1_ = 0;
    uint32_t weprota_ = 0;
    uint32_t weprotb_ = 0;
    uint32_t statcmd_ = 0;
    uint32_t statcmd_before_ = 0;  // shown until kStatusLatency after a start
    bool status_cleared_ = true;   // no erase or program since the last clear-status (or reset)
    FlashCommand running_ = FlashCommand::kErase;
    FlashOutcome outcome_{};
    bool command_ok_ = false;
    Cycles started_at_ = 0;
    Cycles busy_until_ = kNever;
    uint32_t commands_ = 0;
    uint32_t refused_ = 0;
};

}  // namespace vboard
