// DriverLib flash controller operations: erase, program and verify of main
// flash, its write/erase protection, and the command status.
#pragma once
#include <cstdint>

#include "device.h"
#include "dl_factoryregion.h"
#include "dl_sysctl.h"
#include "hw_access.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

enum DL_FLASHCTL_REGION_SELECT : uint32_t {
    DL_FLASHCTL_REGION_SELECT_MAIN = mspm0::flashctl::CMDCTL_REGIONSEL_MAIN,
    DL_FLASHCTL_REGION_SELECT_NONMAIN = mspm0::flashctl::CMDCTL_REGIONSEL_NONMAIN,
};
enum DL_FLASHCTL_COMMAND_SIZE : uint32_t {
    DL_FLASHCTL_COMMAND_SIZE_ONE_WORD = mspm0::flashctl::SIZE_ONEWORD,
    DL_FLASHCTL_COMMAND_SIZE_TWO_WORDS = mspm0::flashctl::SIZE_TWOWORD,
    DL_FLASHCTL_COMMAND_SIZE_FOUR_WORDS = mspm0::flashctl::SIZE_FOURWORD,
    DL_FLASHCTL_COMMAND_SIZE_EIGHT_WORDS = mspm0::flashctl::SIZE_EIGHTWORD,
    DL_FLASHCTL_COMMAND_SIZE_SECTOR = mspm0::flashctl::SIZE_SECTOR,
    DL_FLASHCTL_COMMAND_SIZE_BANK = mspm0::flashctl::SIZE_BANK,
};
// Bytes a program or read verify command takes (CMDBYTEN): the low 8, 16, 32
// or all 64 bits of the flash word, with or without its ECC byte.
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_8_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_8_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_16_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_16_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_32_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_32_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_64_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_8_WITH_ECC = mspm0::flashctl::CMDBYTEN_8_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_16_WITH_ECC = mspm0::flashctl::CMDBYTEN_16_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_32_WITH_ECC = mspm0::flashctl::CMDBYTEN_32_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_PROGRAM_64_WITH_ECC = mspm0::flashctl::CMDBYTEN_64_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_8_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_8_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_16_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_16_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_32_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_32_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_64_WITHOUT_ECC = mspm0::flashctl::CMDBYTEN_64_WITHOUT_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_8_WITH_ECC = mspm0::flashctl::CMDBYTEN_8_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_16_WITH_ECC = mspm0::flashctl::CMDBYTEN_16_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_32_WITH_ECC = mspm0::flashctl::CMDBYTEN_32_WITH_ECC;
inline constexpr uint32_t DL_FLASHCTL_READ_VERIFY_64_WITH_ECC = mspm0::flashctl::CMDBYTEN_64_WITH_ECC;
// STATCMD's failure bits, as DL_FlashCTL_getFailureStatus reads them.
enum DL_FLASHCTL_FAIL_TYPE : uint32_t {
    DL_FLASHCTL_FAIL_TYPE_NO_FAILURE = 0u,
    DL_FLASHCTL_FAIL_TYPE_WRITE_ERASE_PROTECT = mspm0::flashctl::STATCMD_FAILWEPROT,
    DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR = mspm0::flashctl::STATCMD_FAILVERIFY,
    DL_FLASHCTL_FAIL_TYPE_ILLEGAL_ADDRESS = mspm0::flashctl::STATCMD_FAILILLADDR,
    DL_FLASHCTL_FAIL_TYPE_WRONG_BANK_MODE = mspm0::flashctl::STATCMD_FAILMODE,
    DL_FLASHCTL_FAIL_TYPE_MISCELLANEOUS = mspm0::flashctl::STATCMD_FAILMISC,
};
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

inline uint32_t DL_FlashCTL_getFlashSectorNumber(const FLASHCTL_Regs *flashctl, uint32_t addr) {
    (void)flashctl;
    return addr / mspm0::FLASH_SECTOR_SIZE;
}

// The sector within its bank. DriverLib asks the factory constants for the
// bank count and the main flash size first (two reads, each with the
// instruction cache off), whatever the part: on one bank it is the sector.
inline uint32_t DL_FlashCTL_getFlashSectorNumberInBank(const FLASHCTL_Regs *flashctl, uint32_t addr) {
    const uint8_t banks = DL_FactoryRegion_getNumBanks();
    const uint32_t main_size = DL_FactoryRegion_getMAINFlashSize();
    const uint32_t sector = DL_FlashCTL_getFlashSectorNumber(flashctl, addr);
    return banks > 1u ? sector % (main_size / banks) : sector;
}

// Lifts the write/erase protection of the sector holding `addr` for the next
// command; the controller protects everything again at its end. Before it
// picks the register, DriverLib reads the factory constants four times (the
// sector in its bank, then the bank count and main flash size), and once more
// for a main sector past 31 (single bank or not): every read turns the
// instruction cache off and back on. The bit itself is a read-modify-write of
// the register.
void DL_FlashCTL_unprotectSector(const FLASHCTL_Regs *flashctl, uint32_t addr, DL_FLASHCTL_REGION_SELECT regionSelect);
// The same reads, then the bit set again. Past sector 31 the choice between
// CMDWEPROTB and CMDWEPROTC goes by the sector over the whole map here, by
// the sector in its bank in the unprotect (the same on a single bank).
void DL_FlashCTL_protectSector(const FLASHCTL_Regs *flashctl, uint32_t addr, DL_FLASHCTL_REGION_SELECT regionSelect);

inline void DL_FlashCTL_protectMainMemory(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDWEPROTA, 0xFFFFFFFFu);
    hw_write32(flashctl->base + CMDWEPROTB, 0xFFFFFFFFu);
    hw_write32(flashctl->base + CMDWEPROTC, 0xFFFFFFFFu);
}

inline void DL_FlashCTL_unprotectMainMemory(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDWEPROTA, 0u);
    hw_write32(flashctl->base + CMDWEPROTB, 0u);
    hw_write32(flashctl->base + CMDWEPROTC, 0u);
}

inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_getCommandStatus(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    return static_cast<DL_FLASHCTL_COMMAND_STATUS>(hw_read32(flashctl->base + STATCMD) &
                                                   (STATCMD_CMDDONE | STATCMD_CMDPASS | STATCMD_CMDINPROGRESS));
}

inline DL_FLASHCTL_FAIL_TYPE DL_FlashCTL_getFailureStatus(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    return static_cast<DL_FLASHCTL_FAIL_TYPE>(
        hw_read32(flashctl->base + STATCMD) &
        (STATCMD_FAILWEPROT | STATCMD_FAILVERIFY | STATCMD_FAILILLADDR | STATCMD_FAILMODE | STATCMD_FAILMISC));
}

inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_eraseMemoryFromRAM(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                 DL_FLASHCTL_COMMAND_SIZE memorySize) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, COMMAND_ERASE | memorySize);
    hw_write32(flashctl->base + CMDADDR, address);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

namespace dl_detail {
// A one-word command's set-up as DriverLib writes it: CMDTYPE, CMDBYTEN,
// CMDADDR, then the data registers; the 64-bit forms take two source words,
// lower address first (the source may be an array of half-words).
inline void word_command_setup(const FLASHCTL_Regs *flashctl, uint32_t command, uint32_t address, uint32_t byten) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, command | SIZE_ONEWORD);
    hw_write32(flashctl->base + CMDBYTEN, byten);
    hw_write32(flashctl->base + CMDADDR, address);
}
inline void word_command(const FLASHCTL_Regs *flashctl, uint32_t command, uint32_t address, uint32_t byten,
                         uint32_t low) {
    word_command_setup(flashctl, command, address, byten);
    hw_write32(flashctl->base + mspm0::flashctl::CMDDATA0, low);
}
inline void word_command64(const FLASHCTL_Regs *flashctl, uint32_t command, uint32_t address, uint32_t byten,
                           const uint32_t *data) {
    word_command_setup(flashctl, command, address, byten);
    uint32_t low = 0u;
    uint32_t high = 0u;
    __builtin_memcpy(&low, &data[0], sizeof low);
    __builtin_memcpy(&high, &data[1], sizeof high);
    hw_write32(flashctl->base + mspm0::flashctl::CMDDATA0, low);
    hw_write32(flashctl->base + mspm0::flashctl::CMDDATA1, high);
}
}  // namespace dl_detail

// Program the low 8, 16 or 32 bits, or all 64, of the flash word at
// `address` (a flash word address: 8-byte aligned), with or without ECC.
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM8(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                    const uint8_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_8_WITHOUT_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM16(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                     const uint16_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_16_WITHOUT_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM32(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                     const uint32_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_32_WITHOUT_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM64(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                     const uint32_t *data) {
    dl_detail::word_command64(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC,
                              data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM8WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                    uint32_t address,
                                                                                    const uint8_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_8_WITH_ECC, *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM16WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                     uint32_t address,
                                                                                     const uint16_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_16_WITH_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM32WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                     uint32_t address,
                                                                                     const uint32_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_32_WITH_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_programMemoryFromRAM64WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                     uint32_t address,
                                                                                     const uint32_t *data) {
    dl_detail::word_command64(flashctl, mspm0::flashctl::COMMAND_PROGRAM, address, DL_FLASHCTL_PROGRAM_64_WITH_ECC,
                              data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

// Compare the flash word at `address` with `data` (8, 16, 32 or 64 bits, and
// with ECC its ECC byte too): PASSED when they agree, else FAILED with
// DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR.
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM8(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                 const uint8_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address,
                            DL_FLASHCTL_READ_VERIFY_8_WITHOUT_ECC, *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM16(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                  const uint16_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address,
                            DL_FLASHCTL_READ_VERIFY_16_WITHOUT_ECC, *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM32(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                  const uint32_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address,
                            DL_FLASHCTL_READ_VERIFY_32_WITHOUT_ECC, *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM64(const FLASHCTL_Regs *flashctl, uint32_t address,
                                                                  const uint32_t *data) {
    dl_detail::word_command64(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address,
                              DL_FLASHCTL_READ_VERIFY_64_WITHOUT_ECC, data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM8WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                 uint32_t address,
                                                                                 const uint8_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address, DL_FLASHCTL_READ_VERIFY_8_WITH_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM16WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                  uint32_t address,
                                                                                  const uint16_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address, DL_FLASHCTL_READ_VERIFY_16_WITH_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM32WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                  uint32_t address,
                                                                                  const uint32_t *data) {
    dl_detail::word_command(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address, DL_FLASHCTL_READ_VERIFY_32_WITH_ECC,
                            *data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_readVerifyFromRAM64WithECCGenerated(const FLASHCTL_Regs *flashctl,
                                                                                  uint32_t address,
                                                                                  const uint32_t *data) {
    dl_detail::word_command64(flashctl, mspm0::flashctl::COMMAND_READVERIFY, address,
                              DL_FLASHCTL_READ_VERIFY_64_WITH_ECC, data);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

// Is the flash word at `address` erased? PASSED if so, else FAILED with
// DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR.
inline DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_blankVerifyFromRAM(const FLASHCTL_Regs *flashctl, uint32_t address) {
    using namespace mspm0::flashctl;
    hw_write32(flashctl->base + CMDTYPE, COMMAND_BLANKVERIFY | SIZE_ONEWORD);
    hw_write32(flashctl->base + CMDADDR, address);
    return DL_FlashCTL_executeCommandFromRAM(flashctl);
}

// Blocks until the controller reports the last command done; true when it passed.
// DriverLib reads STATCMD once more for CMDPASS after it has seen CMDDONE.
inline bool DL_FlashCTL_waitForCmdDone(const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    while ((hw_read32(flashctl->base + STATCMD) & STATCMD_CMDDONE) == 0u) {
    }
    return (hw_read32(flashctl->base + STATCMD) & STATCMD_CMDPASS) != 0u;
}
