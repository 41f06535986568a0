#include "mcu/flash_ctl.h"

#include <algorithm>

#include "mcu/unimplemented.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::flashctl;
using mspm0::FLASHCTL_BASE;

std::optional<FlashTiming> flash_timing_named(std::string_view name) {
    if (name == "typical") {
        return FlashTiming::kTypical;
    }
    if (name == "maximum") {
        return FlashTiming::kMaximum;
    }
    if (name == "aged") {
        return FlashTiming::kAged;
    }
    return std::nullopt;
}

void FlashCtl::reset() {
    cmdtype_ = cmdctl_ = cmdaddr_ = cmdbyten_ = data0_ = data1_ = statcmd_ = statcmd_before_ = 0;
    status_cleared_ = true;
    clearing_ = false;
    protect_all();
    busy_until_ = kNever;
    outcome_ = {};
}

void FlashCtl::protect_all() {
    weprota_ = CMDWEPROTA_ALL;
    weprotb_ = CMDWEPROTB_ALL;
}

bool FlashCtl::owns(uint32_t address) const {
    return (address >= FLASHCTL_BASE && address < FLASHCTL_BASE + 0x2000u) || in_array_view(address);
}

// Main flash at its own addresses and in the aliased view.
bool FlashCtl::in_array_view(uint32_t address) {
    return address - mspm0::FLASH_BASE < MainFlash::kSize || address - mspm0::FLASH_ALIAS_BASE < MainFlash::kSize;
}

uint32_t FlashCtl::read(uint32_t address, Cycles now) const {
    if (in_array_view(address)) {
        const uint32_t view = address >= mspm0::FLASH_ALIAS_BASE ? mspm0::FLASH_ALIAS_BASE : mspm0::FLASH_BASE;
        const uint32_t offset = (address - view) & ~3u;
        uint32_t value = 0;
        for (uint32_t b = 0; b < 4u; ++b) {
            value |= static_cast<uint32_t>(array_.bytes[offset + b]) << (8u * b);
        }
        return value;
    }
    switch (address - FLASHCTL_BASE) {
        case CMDTYPE:
            return cmdtype_;
        case CMDCTL:
            return cmdctl_;
        case CMDADDR:
            return cmdaddr_;
        case CMDBYTEN:
            return cmdbyten_;
        case CMDDATA0:
            return data0_;
        case CMDDATA1:
            return data1_;
        case CMDWEPROTA:
            return weprota_;
        case CMDWEPROTB:
            return weprotb_;
        case STATCMD:
            return busy() && now < started_at_ + kStatusLatency ? statcmd_before_ : statcmd_;
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

void FlashCtl::write(uint32_t address, uint32_t value, Cycles now) {
    if (in_array_view(address)) {
        report_unimplemented(address, true, value);  // the array takes no stores
        return;
    }
    if (busy()) {
        return;  // the controller ignores its registers while a command runs
    }
    switch (address - FLASHCTL_BASE) {
        case CMDEXEC:
            if ((value & 1u) != 0) {
                start(now);
            }
            break;
        case CMDTYPE:
            cmdtype_ = value;
            break;
        case CMDCTL:
            cmdctl_ = value;
            break;
        case CMDADDR:
            cmdaddr_ = value;
            break;
        case CMDBYTEN:
            cmdbyten_ = value;
            break;
        case CMDDATA0:
            data0_ = value;
            break;
        case CMDDATA1:
            data1_ = value;
            break;
        case CMDWEPROTA:
            weprota_ = value;
            break;
        case CMDWEPROTB:
            weprotb_ = value & CMDWEPROTB_ALL;
            break;
        default:
            report_unimplemented(address, true, value);
            break;
    }
}

bool FlashCtl::sector_unprotected() const {
    const uint32_t sector = cmdaddr_ / mspm0::FLASH_SECTOR_SIZE;
    return sector < 32u ? ((weprota_ >> sector) & 1u) == 0 : ((weprotb_ >> ((sector - 32u) / 8u)) & 1u) == 0;
}

void FlashCtl::start(Cycles now) {
    const uint32_t command = cmdtype_ & CMDTYPE_COMMAND_MASK;
    if (command == COMMAND_CLEARSTATUS) {
        start_clear_status(now);
        return;
    }
    if (command != COMMAND_ERASE && command != COMMAND_PROGRAM) {
        statcmd_ = STATCMD_CMDDONE | STATCMD_CMDPASS;
        return;
    }
    ++commands_;
    running_ = command == COMMAND_ERASE ? FlashCommand::kErase : FlashCommand::kProgram;
    if (!status_cleared_) {
        // The status of the previous command was never cleared: refused.
        ++refused_;
        statcmd_ = STATCMD_CMDDONE | STATCMD_FAILMISC;
        protect_all();
        notify(FlashEvent{.phase = FlashEvent::Phase::kStarted, .command = running_, .address = cmdaddr_, .time = now});
        notify(
            FlashEvent{.phase = FlashEvent::Phase::kFinished, .command = running_, .address = cmdaddr_, .time = now});
        return;
    }
    status_cleared_ = false;
    failure_ = cmdaddr_ >= MainFlash::kSize ? STATCMD_FAILILLADDR : sector_unprotected() ? 0u : STATCMD_FAILWEPROT;
    outcome_ = fault_hook_ ? fault_hook_(running_, cmdaddr_) : FlashOutcome{};
    statcmd_before_ = statcmd_;
    statcmd_ = STATCMD_CMDINPROGRESS;
    started_at_ = now;
    busy_until_ = now + (running_ == FlashCommand::kErase ? times_.erase : times_.program);
    notify(FlashEvent{.phase = FlashEvent::Phase::kStarted,
                      .command = running_,
                      .address = cmdaddr_,
                      .time = now,
                      .takes = busy_until_ - now});
}

// In progress from the store on, so that a poll of INPROGRESS right after it
// waits; STATCMD clears and every sector is protected again at its end.
void FlashCtl::start_clear_status(Cycles now) {
    clearing_ = true;
    statcmd_before_ = statcmd_ = STATCMD_CMDINPROGRESS;
    started_at_ = now;
    busy_until_ = now + kClearStatusCycles;
}

void FlashCtl::notify(const FlashEvent &event) const {
    // By index: an observer may subscribe another.
    for (size_t i = 0; i < observers_.size(); ++i) {
        observers_[i].observer(event);
    }
}

// The first `bytes` of the command's sector, in address order.
void FlashCtl::apply_erase(uint32_t bytes) {
    const std::span<uint8_t> sector = array_.sector(cmdaddr_);
    const uint32_t begin = MainFlash::sector_start(cmdaddr_);
    const uint32_t count = std::min<uint32_t>(bytes, static_cast<uint32_t>(sector.size()));
    std::fill_n(sector.begin(), count, uint8_t{0xFF});
    if (change_listener_ && count != 0) {
        change_listener_(begin, begin + count);
    }
}

void FlashCtl::apply_program() {
    const uint64_t data = (static_cast<uint64_t>(data1_) << 32) | data0_ | outcome_.keep_bits_set;
    const uint32_t offset = cmdaddr_ & ~(WORD_BYTES - 1u);
    for (uint32_t b = 0; b < WORD_BYTES; ++b) {
        if ((cmdbyten_ >> b) & 1u) {
            array_.bytes[offset + b] &= static_cast<uint8_t>(data >> (8u * b));
        }
    }
    if (change_listener_) {
        change_listener_(offset, offset + WORD_BYTES);
    }
}

void FlashCtl::on_event(Cycles now) {
    busy_until_ = kNever;
    protect_all();
    if (clearing_) {
        clearing_ = false;
        statcmd_ = 0;
        status_cleared_ = true;
        return;
    }
    if (failure_ != 0) {
        statcmd_ = STATCMD_CMDDONE | failure_;
    } else {
        if (!outcome_.skip_effect) {
            if (running_ == FlashCommand::kErase) {
                apply_erase(MainFlash::kSectorSize);
            } else {
                apply_program();
            }
        }
        statcmd_ = outcome_.report_failed ? (STATCMD_CMDDONE | STATCMD_FAILMISC) : (STATCMD_CMDDONE | STATCMD_CMDPASS);
    }
    notify(FlashEvent{.phase = FlashEvent::Phase::kFinished,
                      .command = running_,
                      .address = cmdaddr_,
                      .time = now,
                      .passed = (statcmd_ & STATCMD_CMDPASS) != 0u,
                      .takes = now - started_at_});
}

void FlashCtl::power_cut(Cycles now) {
    if (!busy()) {
        return;
    }
    if (clearing_) {
        clearing_ = false;
        busy_until_ = kNever;
        return;  // the array is untouched; the next power-up resets the controller
    }
    const Cycles total = busy_until_ - started_at_;
    const Cycles elapsed = now - started_at_;
    uint32_t done = 0;
    if (failure_ == 0 && !outcome_.skip_effect) {
        if (running_ == FlashCommand::kErase) {
            done = static_cast<uint32_t>((MainFlash::kSectorSize / WORD_BYTES) * elapsed / total) * WORD_BYTES;
            done = std::min(done, MainFlash::sector_length(cmdaddr_));
            apply_erase(done);
        } else if (elapsed * 2u >= total) {
            apply_program();  // a word past half its programming time counts as written
            done = WORD_BYTES;
        }
    }
    busy_until_ = kNever;
    notify(FlashEvent{.phase = FlashEvent::Phase::kCut,
                      .command = running_,
                      .address = cmdaddr_,
                      .time = now,
                      .ran = elapsed,
                      .takes = total,
                      .bytes_done = done});
}

}  // namespace vboard
