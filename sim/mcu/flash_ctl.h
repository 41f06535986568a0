// Flash controller and the main flash array it serves: every 1 KiB sector of
// the 0xFFF8 bytes from 0x0000_0000 (the last sector is 8 bytes short).
//
// Commands: erase a sector (CMDTYPE.SIZE SECTOR), program one 64-bit flash
// word (ONEWORD; CMDBYTEN picks its bytes and the ECC byte), read verify
// (compare the enabled bytes of a word with CMDDATA) and blank verify (is a
// word erased?), and clear-status. Erase and program need the sector's
// protection bit cleared first; the controller protects everything again at
// the end of each command, and on a clear-status command. Erase sets every
// byte of the sector to 0xFF; a program can only clear bits. A command to an
// address outside main flash fails with FAILILLADDR. Each command keeps
// STATCMD "in progress" for as long as the data sheet gives it (typical,
// maximum, or a sector near its rated cycles: FlashTiming), then reports done
// (CMDDONE) with or without CMDPASS. Clear-status takes time too, in progress
// from its CMDEXEC store on, and the controller ignores its registers while
// any command runs. While an erase, program or verify runs the array answers
// no read: array_free_at() tells the front ends until when their fetches and
// reads of it wait.
//
// A command the model does not follow (other sizes, a bank address override,
// a word not 8-byte aligned, the non-main region, a mode change) is reported
// at its CMDEXEC store through report_unimplemented and ends at once, done
// and failed (FAILMISC).
//
// Whether this part's main flash keeps an ECC byte per word TI's material
// leaves open. The model keeps one, programmed when CMDBYTEN bit 8 is set
// (from the word's data by a Hamming code of the model's own, or from
// CMDDATAECC0 with CMDCTL.ECCGENOVR), erased with the sector and compared by
// a read verify with bit 8 set; nothing else looks at it.
//
// As the stricter reading of the vendor material has it, a command on the
// array is refused unless a clear-status command has cleared STATCMD since
// the previous one: it reports done without pass at once and leaves the array
// alone. The array lives in a MainFlash that outlives power cycles; the
// controller also answers reads of it through the bus, at 0 and in the
// aliased view at 0x0040_0000. A front end that maps the array as memory
// learns of every change through the change listener.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mcu/event_source.h"
#include "regs/memory_map.h"

namespace vboard {

struct MainFlash {
    static constexpr uint32_t kSize = mspm0::FLASH_SIZE;  // what the controller programs and erases
    static constexpr uint32_t kSectorSize = mspm0::FLASH_SECTOR_SIZE;
    // The 64 KiB the memory map sets aside; the bytes past kSize stay erased.
    static constexpr uint32_t kMapped = 0x10000u;
    static constexpr uint32_t kWordBytes = 8u;  // a flash word, the unit of program and verify
    std::array<uint8_t, kMapped> bytes;
    std::array<uint8_t, kMapped / kWordBytes> ecc;  // each word's ECC byte, 0xFF erased
    MainFlash() {
        bytes.fill(0xFF);
        ecc.fill(0xFF);
    }
    // The sector that holds `address` (which must lie in main flash).
    std::span<uint8_t> sector(uint32_t address) {
        return std::span<uint8_t>(bytes).subspan(sector_start(address), sector_length(address));
    }
    std::span<const uint8_t> sector(uint32_t address) const {
        return std::span<const uint8_t>(bytes).subspan(sector_start(address), sector_length(address));
    }
    static constexpr uint32_t sector_start(uint32_t address) { return address & ~(kSectorSize - 1u); }
    static constexpr uint32_t sector_length(uint32_t address) {
        return std::min(kSectorSize, kSize - sector_start(address));
    }
};

// The commands that change the array, as observers see them (verify and
// clear-status commands change nothing and are not announced).
enum class FlashCommand : uint8_t { kErase, kProgram };

// How long erase and program take, from the data sheet's flash table: typical,
// maximum for sectors of up to 2k cycles, and the maximum near the rated 10k
// cycles (where the sector erase takes up to 200 ms).
enum class FlashTiming : uint8_t { kTypical, kMaximum, kAged };
struct FlashTimes {
    Cycles erase;
    Cycles program;
};
// The timing named `typical`, `maximum` or `aged`; nullopt for any other name.
std::optional<FlashTiming> flash_timing_named(std::string_view name);
constexpr FlashTimes flash_times(FlashTiming timing) {
    switch (timing) {
        case FlashTiming::kMaximum:
            return {ms(20), us(275)};
        case FlashTiming::kAged:
            return {ms(200), us(275)};
        case FlashTiming::kTypical:
            break;
    }
    return {ms(4), us(50)};
}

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
    static constexpr Cycles kEraseCycles = flash_times(FlashTiming::kTypical).erase;
    static constexpr Cycles kProgramCycles = flash_times(FlashTiming::kTypical).program;
    // The vendor material gives no time for clear-status; DriverLib polls
    // INPROGRESS after it, so it is taken to run this long, in progress at once.
    static constexpr Cycles kClearStatusCycles = us(1);
    // Nor for a read or blank verify of one word: taken as a few microseconds,
    // longer than the status latency so that a poll sees it in progress.
    static constexpr Cycles kVerifyCycles = us(5);
    // After the CMDEXEC store STATCMD keeps its old value this long before it
    // shows the command in progress (the vendor material does not say when
    // it does; a poll that ends on INPROGRESS clear must not pass for done).
    static constexpr Cycles kStatusLatency = us(1);

    using FaultHook = std::function<FlashOutcome(FlashCommand, uint32_t address)>;
    using Observer = std::function<void(const FlashEvent &)>;
    // The bytes from `begin` to `end` of the array have changed.
    using ChangeListener = std::function<void(uint32_t begin, uint32_t end)>;

    explicit FlashCtl(MainFlash &array) : array_(array) {}
    void reset();
    // Kept over resets: a property of the part, not of its registers.
    void set_timing(FlashTiming timing) { times_ = flash_times(timing); }
    const FlashTimes &times() const { return times_; }

    uint32_t read(uint32_t address, Cycles now) const;
    void write(uint32_t address, uint32_t value, Cycles now);

    Cycles next_event() const override { return busy_until_; }
    void on_event(Cycles now) override;

    // Power goes away mid-command: the array keeps whatever the command had
    // done by then (an erase clears words in address order as it goes).
    void power_cut(Cycles now);
    bool busy() const { return busy_until_ != kNever; }
    // The flash is one bank: while an erase, program or verify works on it, an
    // instruction fetch or data read of main flash waits until this time.
    // 0 when no such command runs (clear-status leaves the array readable).
    Cycles array_free_at() const { return busy() && kind_ != Kind::kClearStatus ? busy_until_ : 0; }

    void set_fault_hook(FaultHook hook) { fault_hook_ = std::move(hook); }
    // Any number of observers see every start, completion and power cut, in
    // the order they subscribed; none displaces another. A refused command
    // starts and finishes at the same instant. Returns the key for remove_observer().
    int add_observer(Observer observer) {
        observers_.push_back({next_key_, std::move(observer)});
        return next_key_++;
    }
    void remove_observer(int key) {
        std::erase_if(observers_, [key](const Subscribed &s) { return s.key == key; });
    }
    void set_change_listener(ChangeListener listener) { change_listener_ = std::move(listener); }
    MainFlash &array() { return array_; }
    uint32_t commands_started() const { return commands_; }
    // Erase or program commands refused for want of a clear-status before them.
    uint32_t commands_refused() const { return refused_; }

private:
    enum class Kind : uint8_t { kErase, kProgram, kReadVerify, kBlankVerify, kClearStatus };

    static bool in_array_view(uint32_t address);
    void start(Cycles now);
    void start_clear_status(Cycles now);
    void refuse();
    bool follows_command(uint32_t command) const;
    uint32_t failure_at_start() const;
    void protect_all();
    void apply_erase(uint32_t bytes);
    void apply_program();
    uint64_t programmed_word() const;
    uint8_t ecc_to_program() const;
    bool verify_passes() const;
    void finish_array_command(Cycles now);
    void notify(const FlashEvent &event) const;
    bool sector_unprotected() const;

    MainFlash &array_;
    FlashTimes times_ = flash_times(FlashTiming::kTypical);
    FaultHook fault_hook_;
    ChangeListener change_listener_;
    struct Subscribed {
        int key;
        Observer observer;
    };
    std::vector<Subscribed> observers_;
    int next_key_ = 0;
    uint32_t cmdtype_ = 0;
    uint32_t cmdctl_ = 0;
    uint32_t cmdaddr_ = 0;
    uint32_t cmdbyten_ = 0;
    uint32_t data0_ = 0;
    uint32_t data1_ = 0;
    uint32_t data_ecc0_ = 0;
    uint32_t weprota_ = 0;
    uint32_t weprotb_ = 0;
    uint32_t weprot_nm_ = 0;
    uint32_t weprot_tr_ = 0;
    uint32_t weprot_en_ = 0;
    uint32_t statcmd_ = 0;
    uint32_t statcmd_before_ = 0;  // shown until kStatusLatency after a start
    bool status_cleared_ = true;   // no erase or program since the last clear-status (or reset)
    Kind kind_ = Kind::kErase;     // the command running, or the last one
    FlashCommand running_ = FlashCommand::kErase;
    FlashOutcome outcome_{};
    uint32_t failure_ = 0;  // the STATCMD failure bit the running command ends with, or 0
    Cycles started_at_ = 0;
    Cycles busy_until_ = kNever;
    uint32_t commands_ = 0;
    uint32_t refused_ = 0;
};

}  // namespace vboard
