// TI's sector protection as the accesses it makes, for the conformance tests
// of the platform's DL_FlashCTL_unprotectSector / DL_FlashCTL_protectSector.
//
// As TI's sources describe them for a part with CMDWEPROTA (DLFLCC
// dl_flashctl.c; DLFAC dl_factoryregion.h DL_FactoryRegion_getNumBanks and
// DL_FactoryRegion_getMAINFlashSize; DLCORE dl_core.h; SYS
// DL_SYSCTL_isExecuteFromUpperFlashBank, false without a register read on
// this part), both functions first read the factory constants four times:
// the sector within its bank (bank count, then main flash size), then the bank
// count and the main flash size once more. Each read saves CPUSS.CTL, writes
// it with the instruction cache off (prefetch and literal cache on), reads
// SRAMFLASH and writes the saved value back. A main sector from 32 on reads
// the bank count a fifth time (single bank or not) before it picks its
// CMDWEPROTB bit. The bit itself is a read-modify-write of its register.
// The values are transcribed here: the tests read nothing outside the project.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "mcu/mcu.h"
#include "regs/cpuss.h"
#include "regs/factoryregion.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

namespace protection {

struct RegisterAccess {
    uint32_t address;
    bool is_write;
    uint32_t value;
    bool operator==(const RegisterAccess &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const RegisterAccess &a) {
    return os << (a.is_write ? "write 0x" : "read 0x") << std::hex << a.address << " = 0x" << a.value << std::dec;
}

// One step of TI's function: a factory constant read (four accesses), a bit
// cleared or set (a read and a write), or a plain store.
struct Step {
    enum class Kind : uint8_t { kFactoryRead, kClearBits, kSetBits, kStore };
    Kind kind;
    uint32_t address;
    uint32_t bits;
};

inline constexpr uint32_t kCtl = mspm0::CPUSS_BASE + mspm0::cpuss::CTL;
inline constexpr uint32_t kSramflash = mspm0::FACTORYREGION_BASE + mspm0::factoryregion::SRAMFLASH;
inline constexpr uint32_t flashctl(uint32_t offset) { return mspm0::FLASHCTL_BASE + offset; }

inline void append_factory_reads(std::vector<Step> &steps, int count) {
    for (int i = 0; i < count; ++i) {
        steps.push_back({Step::Kind::kFactoryRead, kSramflash, 0u});
    }
}

// DL_FlashCTL_unprotectSector / DL_FlashCTL_protectSector of the main sector
// holding `address` on this single-bank part.
inline std::vector<Step> main_sector_steps(uint32_t address, bool protect) {
    using namespace mspm0::flashctl;
    const uint32_t sector = address >> 10;
    std::vector<Step> steps;
    append_factory_reads(steps, sector < 32u ? 4 : 5);
    const Step::Kind kind = protect ? Step::Kind::kSetBits : Step::Kind::kClearBits;
    if (sector < 32u) {
        steps.push_back({kind, flashctl(CMDWEPROTA), 1u << sector});
    } else {
        steps.push_back({kind, flashctl(CMDWEPROTB), 1u << ((sector - 32u) / 8u)});
    }
    return steps;
}

// The same for the non-main region: its bit is the sector number modulo 32.
inline std::vector<Step> nonmain_sector_steps(uint32_t address, bool protect) {
    std::vector<Step> steps;
    append_factory_reads(steps, 4);
    steps.push_back({protect ? Step::Kind::kSetBits : Step::Kind::kClearBits, flashctl(mspm0::flashctl::CMDWEPROTNM),
                     1u << ((address >> 10) % 32u)});
    return steps;
}

// DL_FlashCTL_unprotectMainMemory: CMDWEPROTA, B and C stored 0, in that order.
inline std::vector<Step> unprotect_main_memory_steps() {
    using namespace mspm0::flashctl;
    return {{Step::Kind::kStore, flashctl(CMDWEPROTA), 0u},
            {Step::Kind::kStore, flashctl(CMDWEPROTB), 0u},
            {Step::Kind::kStore, flashctl(CMDWEPROTC), 0u}};
}

// The accesses the steps make. A read's value is the model's: it is taken
// from `recorded` where the recording holds a read of that register at the
// same place, and the writes that follow are worked out from it.
inline std::vector<RegisterAccess> expected_accesses(const std::vector<Step> &steps,
                                                     const std::vector<RegisterAccess> &recorded) {
    using namespace mspm0::cpuss;
    std::vector<RegisterAccess> out;
    auto read = [&](uint32_t address) {
        const size_t i = out.size();
        const bool same = i < recorded.size() && !recorded[i].is_write && recorded[i].address == address;
        const uint32_t value = same ? recorded[i].value : 0u;
        out.push_back({address, false, value});
        return value;
    };
    for (const Step &s : steps) {
        switch (s.kind) {
            case Step::Kind::kFactoryRead: {
                const uint32_t ctl = read(kCtl);
                out.push_back({kCtl, true, CTL_PREFETCH | CTL_LITEN});
                read(s.address);
                out.push_back({kCtl, true, ctl & (CTL_ICACHE | CTL_PREFETCH | CTL_LITEN)});
                break;
            }
            case Step::Kind::kClearBits:
                out.push_back({s.address, true, read(s.address) & ~s.bits});
                break;
            case Step::Kind::kSetBits:
                out.push_back({s.address, true, read(s.address) | s.bits});
                break;
            case Step::Kind::kStore:
                out.push_back({s.address, true, s.bits});
                break;
        }
    }
    return out;
}

// Records the accesses TI's functions make: CPUSS.CTL, the factory
// constants and the flash protection registers; `keep` picks the ones of
// interest (e.g. those made with interrupts masked).
class ProtectionRecorder {
public:
    template <typename Keep>
    ProtectionRecorder(vboard::Mcu &mcu, Keep keep) : mcu_(mcu) {
        using namespace mspm0::flashctl;
        auto note = [this, keep](const vboard::Mcu::Access &a) {
            if (keep(a)) accesses.push_back({a.address, a.is_write, a.value});
        };
        keys_.push_back(mcu.subscribe(kCtl, kCtl + 4u, note));
        keys_.push_back(
            mcu.subscribe(mspm0::FACTORYREGION_BASE, mspm0::FACTORYREGION_BASE + mspm0::factoryregion::SIZE, note));
        keys_.push_back(mcu.subscribe(flashctl(CMDWEPROTA), flashctl(CMDWEPROTC) + 4u, note));
        keys_.push_back(mcu.subscribe(flashctl(CMDWEPROTNM), flashctl(CMDWEPROTEN) + 4u, note));
    }
    ~ProtectionRecorder() {
        for (int key : keys_) mcu_.unsubscribe(key);
    }
    ProtectionRecorder(const ProtectionRecorder &) = delete;
    ProtectionRecorder &operator=(const ProtectionRecorder &) = delete;

    std::vector<RegisterAccess> accesses;

private:
    vboard::Mcu &mcu_;
    std::vector<int> keys_;
};

}  // namespace protection
