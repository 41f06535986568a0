#include "dl_flashctl.h"

// Placed in .ramfunc: the target's reset entry copies it to the start of RAM.
__attribute__((section(".ramfunc"), noinline)) DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_executeCommandFromRAM(
    const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    // The instance record lives in flash: take its base before the command
    // starts, or the compiler re-reads it after the CMDEXEC store and the
    // routine stalls on a flash read until the command has finished.
    const uint32_t base = flashctl->base;
    hw_write32(base + CMDEXEC, CMDEXEC_EXECUTE);
    // Done is CMDDONE with INPROGRESS clear: an INPROGRESS not yet raised at
    // the first read must not pass for the end of the command.
    uint32_t status = 0u;
    do {
        status = hw_read32(base + STATCMD) & (STATCMD_CMDDONE | STATCMD_CMDPASS | STATCMD_CMDINPROGRESS);
    } while ((status & (STATCMD_CMDDONE | STATCMD_CMDINPROGRESS)) != STATCMD_CMDDONE);
    return (status & STATCMD_CMDPASS) != 0u ? DL_FLASHCTL_COMMAND_STATUS_PASSED : DL_FLASHCTL_COMMAND_STATUS_FAILED;
}

namespace {

// The numbers the sector protection works from, read in DriverLib's order.
struct SectorLayout {
    uint32_t sector;    // over the whole memory map
    uint32_t in_bank;   // within its bank
    uint32_t physical;  // where it lies with the banks swapped
    uint8_t banks;
};

SectorLayout sector_layout(const FLASHCTL_Regs *flashctl, uint32_t addr) {
    SectorLayout s{};
    s.sector = DL_FlashCTL_getFlashSectorNumber(flashctl, addr);
    s.in_bank = DL_FlashCTL_getFlashSectorNumberInBank(flashctl, addr);
    s.banks = DL_FactoryRegion_getNumBanks();
    const uint32_t half = DL_FactoryRegion_getMAINFlashSize() / 2u;
    s.physical = s.sector;
    // Swapped banks put a logical sector in the other physical half, and
    // CMDWEPROTA guards the physical first 32 sectors.
    if (DL_SYSCTL_isExecuteFromUpperFlashBank() && s.banks > 1u) {
        s.physical = s.sector >= half ? s.sector - half : s.sector + half;
    }
    return s;
}

struct SectorProtection {
    uint32_t offset;
    uint32_t mask;  // 0: no register holds the sector's bit
};

// CMDWEPROTA bit n for physical sectors 0..31; then CMDWEPROTB a bit per 8
// sectors (counted from sector 32 on a single bank, from 0 on several) while
// `range_sector` is below 256; CMDWEPROTC a bit per 8 from 256 below 511.
// The single-bank test reads the factory constants once more.
SectorProtection main_sector_protection(const SectorLayout &s, uint32_t range_sector) {
    using namespace mspm0::flashctl;
    if (s.physical < 32u) {
        return {CMDWEPROTA, 1u << s.physical};
    }
    if (range_sector < 256u) {
        const uint32_t first = DL_FactoryRegion_getNumBanks() == 1u ? 32u : 0u;
        return {CMDWEPROTB, 1u << ((s.in_bank - first) / 8u)};
    }
    if (range_sector < 511u) {
        return {CMDWEPROTC, 1u << ((s.in_bank - 256u) / 8u)};
    }
    return {CMDWEPROTA, 0u};
}

uint32_t nonmain_sector_mask(const SectorLayout &s) { return 1u << (s.sector % 32u); }

}  // namespace

void DL_FlashCTL_unprotectSector(const FLASHCTL_Regs *flashctl, uint32_t addr, DL_FLASHCTL_REGION_SELECT regionSelect) {
    const SectorLayout s = sector_layout(flashctl, addr);
    if (regionSelect == DL_FLASHCTL_REGION_SELECT_MAIN) {
        const SectorProtection p = main_sector_protection(s, s.in_bank);
        if (p.mask != 0u) {
            hw_clear_bits32(flashctl->base + p.offset, p.mask);
        }
    } else if (regionSelect == DL_FLASHCTL_REGION_SELECT_NONMAIN) {
        hw_clear_bits32(flashctl->base + mspm0::flashctl::CMDWEPROTNM, nonmain_sector_mask(s));
    }
}

void DL_FlashCTL_protectSector(const FLASHCTL_Regs *flashctl, uint32_t addr, DL_FLASHCTL_REGION_SELECT regionSelect) {
    const SectorLayout s = sector_layout(flashctl, addr);
    if (regionSelect == DL_FLASHCTL_REGION_SELECT_MAIN) {
        const SectorProtection p = main_sector_protection(s, s.sector);
        if (p.mask != 0u) {
            hw_set_bits32(flashctl->base + p.offset, p.mask);
        }
    } else if (regionSelect == DL_FLASHCTL_REGION_SELECT_NONMAIN) {
        hw_set_bits32(flashctl->base + mspm0::flashctl::CMDWEPROTNM, nonmain_sector_mask(s));
    }
}
