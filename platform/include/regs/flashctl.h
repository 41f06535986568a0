// Flash controller register block (mspm0::FLASHCTL_BASE).
#pragma once
#include <cstdint>

namespace mspm0::flashctl {

inline constexpr uint32_t CMDEXEC = 0x1100u;
inline constexpr uint32_t CMDEXEC_EXECUTE = 1u;  // starts the command
inline constexpr uint32_t CMDTYPE = 0x1104u;
inline constexpr uint32_t CMDTYPE_COMMAND_MASK = 7u;  // 2:0
inline constexpr uint32_t COMMAND_NOOP = 0u;
inline constexpr uint32_t COMMAND_PROGRAM = 1u;
inline constexpr uint32_t COMMAND_ERASE = 2u;
inline constexpr uint32_t COMMAND_CLEARSTATUS = 5u;
inline constexpr uint32_t CMDTYPE_SIZE_SHIFT = 4u;  // 6:4
inline constexpr uint32_t CMDTYPE_SIZE_MASK = 7u << 4;
inline constexpr uint32_t SIZE_ONEWORD = 0u << 4;
inline constexpr uint32_t SIZE_SECTOR = 4u << 4;
inline constexpr uint32_t CMDCTL = 0x1108u;
inline constexpr uint32_t CMDCTL_REGIONSEL_MAIN = 0x200u;
inline constexpr uint32_t CMDADDR = 0x1120u;
// One bit per byte of the flash word, bit 8 the ECC byte. 0xFF programs the
// eight data bytes without ECC: DriverLib's value for a 64-bit program
// without ECC, which its programMemoryFromRAM64 and TI's flash examples for
// this part use; programming with ECC takes 0x1FF.
// UNCONFIRMED on silicon: whether this part's main flash carries ECC. If it
// does, the record's ECC byte stays erased; the firmware reads the record back
// through the view at 0x0040_0000 (the one without correction on G-series
// parts), so the read-back would not notice.
inline constexpr uint32_t CMDBYTEN = 0x1124u;
inline constexpr uint32_t CMDBYTEN_64_WITHOUT_ECC = 0xFFu;
inline constexpr uint32_t CMDBYTEN_64_WITH_ECC = 0x1FFu;
inline constexpr uint32_t CMDDATA0 = 0x1130u;
inline constexpr uint32_t CMDDATA1 = 0x1134u;
// Write/erase protection of main flash: CMDWEPROTA bit n = sector n (0..31),
// CMDWEPROTB bit m = sectors 32 + 8m .. 39 + 8m. Both return to all-protected
// at the end of every program or erase command (and by a clear-status
// command), so a sector is unprotected right before each command. Unprotecting the record
// sector (60, 0xF000) clears CMDWEPROTB bit 3 and so opens 0xE000..0xFFFF for
// that one command; the image ends far below 0xE000.
inline constexpr uint32_t CMDWEPROTA = 0x11D0u;
inline constexpr uint32_t CMDWEPROTB = 0x11D4u;
inline constexpr uint32_t CMDWEPROTA_ALL = 0xFFFFFFFFu;
inline constexpr uint32_t CMDWEPROTB_ALL = 0x0000000Fu;
inline constexpr uint32_t STATCMD = 0x13D0u;
inline constexpr uint32_t STATCMD_CMDDONE = 1u << 0;
inline constexpr uint32_t STATCMD_CMDPASS = 1u << 1;
inline constexpr uint32_t STATCMD_CMDINPROGRESS = 1u << 2;
inline constexpr uint32_t STATCMD_FAILWEPROT = 1u << 4;
inline constexpr uint32_t STATCMD_FAILVERIFY = 1u << 5;
inline constexpr uint32_t STATCMD_FAILILLADDR = 1u << 6;
inline constexpr uint32_t STATCMD_FAILMISC = 1u << 12;

inline constexpr uint32_t WORD_BYTES = 8u;  // 64-bit flash word

}  // namespace mspm0::flashctl
