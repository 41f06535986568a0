// DriverLib flash controller operations for main-flash erase and program.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

enum DL_FLASHCTL_REGION_SELECT : uint32_t {
    DL_FLASHCTL_REGION_SELECT_MAIN = mspm0::flashctl::CMDCTL_REGIONSEL_MAIN,
};
enum DL_FLASHCTL_COMMAND_SIZE : uint32_t {
    DL_FLASHCTL_COMMAND_SIZE_ONE_WORD = mspm0::flashctl::SIZE_ONEWORD,
    DL_FLASHCTL_COMMAND_SIZE_SECTOR = mspm0::flashctl::SIZE_SECTOR,
};
// Bytes a program command writes (CMDBYTEN): the eight data bytes, with or
// without the ECC byte.
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_64_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_64_WITH_ECC = mspm0::flashctl::CMDBYTEN_64_WITH_ECC;
// STATCMD's DONE, PASS and INPROGRESS bits as a command leaves them.
enum DL_FLASHCTL_COMMAND_STATUS : uint32_t {
    DL_FLASHCTL_COMMAND_STATUS_PASSED = mspm0::flashctl::STATCMD_CMDDONE | mspm0::flashctl::STATCMD_CMDPASS,
    DL_FLASHCTL_COMMAND_STATUS_FAILED = mspm0::flashctl::STATCMD_CMDDONE,
    DL_FLASHCTL_COMMAND_STATUS_IN_PROGRESS = mspm0::flashctl::STATCMD_CMDINPROGRESS,
};

// Starts the prepared command and waits until the controller reports it done:
// PASSED with CMDPASS, FAILED without. Lives in RAM (the reset entry copies it
// there), because the flash cannot be read while it is being erased or
// programmed.
DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_executeCommandFromRAM(const FLASHCTL_Regs *flashctl);

// Clears STATCMD, and with it the status of the previous command, and puts
// every sector under protection again. TI's flash examples for this part
// issue it before each unprotect + command.
// UNCONFIRMED on silicon: whether the controller refuses an erase or program
// after one whose status was not cleared (the models refuse it).
inline void DL_FlashCTL_executeClearStatus(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, COMMAND_CLEARSTATUS);
    hw_write32(flashctl->base + CMDEXEC, CMDEXEC_EXECUTE);
    while ((hw_read32(flashctl->base + STATCMD) & STATCMD_CMDINPROGRESS) != 0u) {
    }
}

// Lifts the write/erase protection of the main-flash sector holding `address`
// for the next command. The controller protects everything again at its end.
inline void DL_FlashCTL_unprotectSector(const FLASHCTL_Regs *flashctl, uint32_t address,
                                        DL_FLASHCTL_REGION_SELECT regionSelect) {
    using namespace mspm0::flashctl;
    (void)regionSelect;  // main flash only
    const uint32_t sector = address / mspm0::FLASH_SECTOR_SIZE;
    if (sector < 32u) {
        hw_clear_bits32(flashctl->base + CMDWEPROTA, 1u << sector);
    } else {
        hw_clear_bits32(flashctl->base + CMDWEPROTB, 1u << ((sector - 32u) / 8u));
    }
}

inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_eraseMemoryFromRAM(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                 DL_FLASHCTL_COMMAND_SIZE memorySize) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, COMMAND_ERASE | memorySize);
    hw_write32(flashctl->base + CMDADDR, address);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

// Programs one 64-bit flash word, without ECC, from two 32-bit source words,
// lower address first.
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM64(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                     const uint32_t *data) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, COMMAND_PROGRAM | SIZE_ONEWORD);
    hw_write32(flashctl->base + CMDBYTEN, DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC);
    hw_write32(flashctl->base + CMDADDR, address);
    uint32_t low = 0u;
    uint32_t high = 0u;
    __builtin_memcpy(&low, &data[0], sizeof low);  // the source may be an array of half-words
    __builtin_memcpy(&high, &data[1], sizeof high);
    hw_write32(flashctl->base + CMDDATA0, low);
    hw_write32(flashctl->base + CMDDATA1, high);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

// Blocks until the controller reports the last command done; true when it passed.
inline bool DL_FlashCTL_waitForCmdDone(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    uint32_t status = 0u;
    do {
        status = hw_read32(flashctl->base + STATCMD);
    } while ((status & STATCMD_CMDDONE) == 0u);
    return (status & STATCMD_CMDPASS) != 0u;
}
