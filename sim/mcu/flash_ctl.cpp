#include "mcu/flash_ctl.h"

#include <algorithm>
#include <bit>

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
    cmdtype_ = cmdctl_ = cmdaddr_ = cmdbyten_ = data0_ = data1_ = data_ecc0_ = statcmd_ = statcmd_before_ = 0;
    status_cleared_ = true;
    kind_ = Kind::kErase;
    protect_all();
    busy_until_ = kNever;
    outcome_ = {};
}

void FlashCtl::protect_all() {
    weprota_ = CMDWEPROTA_ALL;
    weprotb_ = CMDWEPROTB_ALL;
    weprot_nm_ = weprot_tr_ = weprot_en_ = CMDWEPROT_REGION_ALL;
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
        case CMDDATAECC0:
            return data_ecc0_;
        case CMDWEPROTA:
            return weprota_;
        case CMDWEPROTB:
            return weprotb_;
        case CMDWEPROTC:
            return 0;  // no sectors from 256 on: no bits
        case CMDWEPROTNM:
            return weprot_nm_;
        case CMDWEPROTTR:
            return weprot_tr_;
        case CMDWEPROTEN:
            return weprot_en_;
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
        case CMDDATAECC0:
            data_ecc0_ = value & 0xFFFFu;  // VAL0 and VAL1, one ECC byte per word
            break;
        case CMDWEPROTA:
            weprota_ = value;
            break;
        case CMDWEPROTB:
            weprotb_ = value & CMDWEPROTB_ALL;
            break;
        case CMDWEPROTC:
            break;  // DriverLib's protectMainMemory writes it; it has no bits here
        case CMDWEPROTNM:
            weprot_nm_ = value;
            break;
        case CMDWEPROTTR:
            weprot_tr_ = value;
            break;
        case CMDWEPROTEN:
            weprot_en_ = value;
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
    if (command == COMMAND_NOOP) {
        statcmd_ = STATCMD_CMDDONE | STATCMD_CMDPASS;
        return;
    }
    if (command == COMMAND_CLEARSTATUS) {
        start_clear_status(now);
        return;
    }
    if (!follows_command(command)) {
        refuse();
        return;
    }
    kind_ = command == COMMAND_ERASE        ? Kind::kErase
            : command == COMMAND_PROGRAM    ? Kind::kProgram
            : command == COMMAND_READVERIFY ? Kind::kReadVerify
                                            : Kind::kBlankVerify;
    const bool changes_array = kind_ == Kind::kErase || kind_ == Kind::kProgram;
    if (changes_array) {
        ++commands_;
        running_ = kind_ == Kind::kErase ? FlashCommand::kErase : FlashCommand::kProgram;
    }
    if (!status_cleared_) {
        // The status of the previous command was never cleared: refused.
        ++refused_;
        statcmd_ = STATCMD_CMDDONE | STATCMD_FAILMISC;
        protect_all();
        if (changes_array) {
            notify(FlashEvent{
                .phase = FlashEvent::Phase::kStarted, .command = running_, .address = cmdaddr_, .time = now});
            notify(FlashEvent{
                .phase = FlashEvent::Phase::kFinished, .command = running_, .address = cmdaddr_, .time = now});
        }
        return;
    }
    status_cleared_ = false;
    failure_ = failure_at_start();
    outcome_ = changes_array && fault_hook_ ? fault_hook_(running_, cmdaddr_) : FlashOutcome{};
    statcmd_before_ = statcmd_;
    statcmd_ = STATCMD_CMDINPROGRESS;
    started_at_ = now;
    busy_until_ = now + (kind_ == Kind::kErase     ? times_.erase
                         : kind_ == Kind::kProgram ? times_.program
                                                   : kVerifyCycles);
    if (changes_array) {
        notify(FlashEvent{.phase = FlashEvent::Phase::kStarted,
                          .command = running_,
                          .address = cmdaddr_,
                          .time = now,
                          .takes = busy_until_ - now});
    }
}

// True for a command the model follows; anything else is reported here, by
// the register that asks for it.
bool FlashCtl::follows_command(uint32_t command) const {
    const uint32_t size = cmdtype_ & CMDTYPE_SIZE_MASK;
    const uint32_t known_cmdctl =
        CMDCTL_MODESEL_MASK | CMDCTL_BANKSEL_MASK | CMDCTL_REGIONSEL_MASK | CMDCTL_ECCGENOVR | CMDCTL_DATAVEREN;
    const uint32_t base = FLASHCTL_BASE;
    if (command == COMMAND_MODECHANGE || command > COMMAND_BLANKVERIFY ||
        (command == COMMAND_ERASE ? size != SIZE_SECTOR : size != SIZE_ONEWORD) ||
        (cmdtype_ & ~(CMDTYPE_COMMAND_MASK | CMDTYPE_SIZE_MASK)) != 0) {
        report_unimplemented(base + CMDTYPE, true, cmdtype_);  // a bank erase, multi-word commands, mode change
        return false;
    }
    if ((cmdctl_ & ~known_cmdctl) != 0) {
        report_unimplemented(base + CMDCTL, true, cmdctl_);  // address override, stair-step erase off
        return false;
    }
    if (command != COMMAND_ERASE && command != COMMAND_BLANKVERIFY && (cmdbyten_ & ~0x1FFu) != 0) {
        report_unimplemented(base + CMDBYTEN, true, cmdbyten_);  // a second word's bytes
        return false;
    }
    const bool in_nonmain = cmdaddr_ - mspm0::NONMAIN_BASE < mspm0::NONMAIN_SIZE;
    const bool unaligned = command != COMMAND_ERASE && cmdaddr_ % MainFlash::kWordBytes != 0;
    if (in_nonmain || (unaligned && cmdaddr_ < MainFlash::kSize)) {
        report_unimplemented(base + CMDADDR, true, cmdaddr_);  // non-main flash, or not a flash word address
        return false;
    }
    return true;
}

// A command the model does not follow ends at once, done and failed, so that
// a program polling for its end goes on.
void FlashCtl::refuse() {
    statcmd_ = STATCMD_CMDDONE | STATCMD_FAILMISC;
    status_cleared_ = false;
    protect_all();
}

// Why the command will fail, or 0: an address outside main flash, a
// protected sector, or (with DATAVEREN) a 0 the program would turn into a 1.
uint32_t FlashCtl::failure_at_start() const {
    if (cmdaddr_ >= MainFlash::kSize) {
        return STATCMD_FAILILLADDR;
    }
    if ((kind_ == Kind::kErase || kind_ == Kind::kProgram) && !sector_unprotected()) {
        return STATCMD_FAILWEPROT;
    }
    if (kind_ == Kind::kProgram && (cmdctl_ & CMDCTL_DATAVEREN) != 0) {
        const uint64_t data = (static_cast<uint64_t>(data1_) << 32) | data0_;
        const uint32_t offset = cmdaddr_ & ~(WORD_BYTES - 1u);
        for (uint32_t b = 0; b < WORD_BYTES; ++b) {
            const auto wanted = static_cast<uint8_t>(data >> (8u * b));
            if (((cmdbyten_ >> b) & 1u) != 0 && (wanted & ~array_.bytes[offset + b]) != 0) {
                return STATCMD_FAILINVDATA;
            }
        }
    }
    return 0;
}

// In progress from the store on, so that a poll of INPROGRESS right after it
// waits; STATCMD clears and every sector is protected again at its end.
void FlashCtl::start_clear_status(Cycles now) {
    kind_ = Kind::kClearStatus;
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
    std::fill_n(array_.ecc.begin() + begin / MainFlash::kWordBytes, count / MainFlash::kWordBytes, uint8_t{0xFF});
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
    if ((cmdbyten_ & CMDBYTEN_ECC) != 0) {
        array_.ecc[offset / WORD_BYTES] &= ecc_to_program();
    }
    if (change_listener_) {
        change_listener_(offset, offset + WORD_BYTES);
    }
}

namespace {

// A SECDED Hamming code over the 64 data bits: seven check bits and an overall
// parity bit. The model's own code, consistent with itself: TI's headers do
// not give the controller's check matrix.
uint8_t hamming_code(uint64_t word) {
    uint32_t syndrome = 0;
    uint32_t parity = 0;
    uint32_t position = 2;
    for (uint32_t bit = 0; bit < 64u; ++bit) {
        do {
            ++position;
        } while ((position & (position - 1u)) == 0);  // the check bits' positions
        if (((word >> bit) & 1u) != 0) {
            syndrome ^= position;
            parity ^= 1u;
        }
    }
    parity ^= static_cast<uint32_t>(std::popcount(syndrome)) & 1u;
    return static_cast<uint8_t>(syndrome | (parity << 7));
}

}  // namespace

// The flash word as the command leaves it: the array's bytes with the enabled
// ones replaced by CMDDATA's (for a program, ANDed: bits only clear).
uint64_t FlashCtl::programmed_word() const {
    const uint64_t data = (static_cast<uint64_t>(data1_) << 32) | data0_;
    const uint32_t offset = cmdaddr_ & ~(WORD_BYTES - 1u);
    uint64_t word = 0;
    for (uint32_t b = 0; b < WORD_BYTES; ++b) {
        uint8_t byte = array_.bytes[offset + b];
        if ((cmdbyten_ >> b) & 1u) {
            const auto wanted = static_cast<uint8_t>(data >> (8u * b));
            byte = kind_ == Kind::kProgram ? static_cast<uint8_t>(byte & wanted) : wanted;
        }
        word |= static_cast<uint64_t>(byte) << (8u * b);
    }
    return word;
}

uint8_t FlashCtl::ecc_to_program() const {
    if ((cmdctl_ & CMDCTL_ECCGENOVR) != 0) {
        return static_cast<uint8_t>(data_ecc0_ & CMDDATAECC0_VAL0_MASK);
    }
    return hamming_code(programmed_word());
}

// Read verify: each enabled byte (and with bit 8 the ECC byte) holds what
// CMDDATA (and the code of the word it describes) says. Blank verify: the
// word and its ECC byte are erased.
bool FlashCtl::verify_passes() const {
    const uint32_t offset = cmdaddr_ & ~(WORD_BYTES - 1u);
    const uint8_t ecc = array_.ecc[offset / WORD_BYTES];
    if (kind_ == Kind::kBlankVerify) {
        return ecc == 0xFF && std::all_of(array_.bytes.begin() + offset, array_.bytes.begin() + offset + WORD_BYTES,
                                          [](uint8_t byte) { return byte == 0xFF; });
    }
    const uint64_t data = (static_cast<uint64_t>(data1_) << 32) | data0_;
    for (uint32_t b = 0; b < WORD_BYTES; ++b) {
        if (((cmdbyten_ >> b) & 1u) != 0 && array_.bytes[offset + b] != static_cast<uint8_t>(data >> (8u * b))) {
            return false;
        }
    }
    return (cmdbyten_ & CMDBYTEN_ECC) == 0 || ecc == ecc_to_program();
}

void FlashCtl::on_event(Cycles now) {
    busy_until_ = kNever;
    protect_all();
    switch (kind_) {
        case Kind::kClearStatus:
            statcmd_ = 0;
            status_cleared_ = true;
            return;
        case Kind::kReadVerify:
        case Kind::kBlankVerify:
            statcmd_ = STATCMD_CMDDONE | (failure_ != 0     ? failure_
                                          : verify_passes() ? STATCMD_CMDPASS
                                                            : STATCMD_FAILVERIFY);
            return;
        case Kind::kErase:
        case Kind::kProgram:
            finish_array_command(now);
            return;
    }
}

void FlashCtl::finish_array_command(Cycles now) {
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
    if (kind_ != Kind::kErase && kind_ != Kind::kProgram) {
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
