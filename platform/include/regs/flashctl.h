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
inline constexpr uint32_t COMMAND_READVERIFY = 3u;  // compare a flash word with CMDDATA
inline constexpr uint32_t COMMAND_MODECHANGE = 4u;
inline constexpr uint32_t COMMAND_CLEARSTATUS = 5u;
inline constexpr uint32_t COMMAND_BLANKVERIFY = 6u;  // is a flash word erased? ONEWORD only
inline constexpr uint32_t CMDTYPE_SIZE_SHIFT = 4u;   // 6:4
inline constexpr uint32_t CMDTYPE_SIZE_MASK = 7u << 4;
inline constexpr uint32_t SIZE_ONEWORD = 0u << 4;
inline constexpr uint32_t SIZE_TWOWORD = 1u << 4;
inline constexpr uint32_t SIZE_FOURWORD = 2u << 4;
inline constexpr uint32_t SIZE_EIGHTWORD = 3u << 4;
inline constexpr uint32_t SIZE_SECTOR = 4u << 4;
inline constexpr uint32_t SIZE_BANK = 5u << 4;
// Without ADDRXLATEOVR the controller takes bank and region from CMDADDR, a
// system address, and MODESEL serves the mode-change command only: a plain
// command ignores MODESEL, BANKSEL and REGIONSEL.
inline constexpr uint32_t CMDCTL = 0x1108u;
inline constexpr uint32_t CMDCTL_MODESEL_MASK = 0xFu;
inline constexpr uint32_t CMDCTL_BANKSEL_MASK = 0x1F0u;
inline constexpr uint32_t CMDCTL_REGIONSEL_MASK = 0x1E00u;
inline constexpr uint32_t CMDCTL_REGIONSEL_MAIN = 0x200u;
inline constexpr uint32_t CMDCTL_REGIONSEL_NONMAIN = 0x400u;
inline constexpr uint32_t CMDCTL_ADDRXLATEOVR = 1u << 16;  // CMDADDR a bank address, bank and region from CMDCTL
inline constexpr uint32_t CMDCTL_ECCGENOVR = 1u << 17;     // program the ECC byte from CMDDATAECC0
inline constexpr uint32_t CMDCTL_SSERASEDIS = 1u << 20;    // no stair-step erase voltage
inline constexpr uint32_t CMDCTL_DATAVEREN = 1u << 21;     // a program that would turn a 0 into a 1 fails
inline constexpr uint32_t CMDADDR = 0x1120u;
// One bit per byte of the flash word, bit 8 the ECC byte (bits 9..17 the
// second word of a two-word command). DriverLib's values: 0x01, 0x03, 0x0F
// and 0xFF program (or verify) the low 8, 16, 32 or all 64 bits without ECC;
// the same with bit 8 set, with ECC. TI's flash examples for this part use
// the values without ECC.
// UNCONFIRMED on silicon: whether this part's main flash carries ECC. If it
// does, the record's ECC byte stays erased; the firmware reads the record back
// through the view at 0x0040_0000 (the one without correction on G-series
// parts), so the read-back would not notice.
inline constexpr uint32_t CMDBYTEN = 0x1124u;
inline constexpr uint32_t CMDBYTEN_8_WITHOUT_ECC = 0x01u;
inline constexpr uint32_t CMDBYTEN_16_WITHOUT_ECC = 0x03u;
inline constexpr uint32_t CMDBYTEN_32_WITHOUT_ECC = 0x0Fu;
inline constexpr uint32_t CMDBYTEN_64_WITHOUT_ECC = 0xFFu;
inline constexpr uint32_t CMDBYTEN_ECC = 0x100u;
inline constexpr uint32_t CMDBYTEN_8_WITH_ECC = 0x101u;
inline constexpr uint32_t CMDBYTEN_16_WITH_ECC = 0x103u;
inline constexpr uint32_t CMDBYTEN_32_WITH_ECC = 0x10Fu;
inline constexpr uint32_t CMDBYTEN_64_WITH_ECC = 0x1FFu;
inline constexpr uint32_t CMDBYTEN_MASK = 0x3FFFFu;
inline constexpr uint32_t CMDDATA0 = 0x1130u;
inline constexpr uint32_t CMDDATA1 = 0x1134u;
inline constexpr uint32_t CMDDATAECC0 = 0x11B0u;  // VAL0 (7:0): the ECC byte of the first word, with ECCGENOVR
inline constexpr uint32_t CMDDATAECC0_VAL0_MASK = 0xFFu;
// Write/erase protection of main flash: CMDWEPROTA bit n = sector n (0..31),
// CMDWEPROTB bit m = sectors 32 + 8m .. 39 + 8m. Both return to all-protected
// at the end of every program or erase command (and by a clear-status
// command), so a sector is unprotected right before each command. Unprotecting the record
// sector (60, 0xF000) clears CMDWEPROTB bit 3 and so opens 0xE000..0xFFFF for
// that one command; the image ends far below 0xE000.
// CMDWEPROTC (sectors from 256 on) has no bits on this part (its width is
// 0): it reads 0. CMDWEPROTNM, CMDWEPROTTR and CMDWEPROTEN protect the
// non-main, trim and engineering regions, one bit per sector.
inline constexpr uint32_t CMDWEPROTA = 0x11D0u;
inline constexpr uint32_t CMDWEPROTB = 0x11D4u;
inline constexpr uint32_t CMDWEPROTC = 0x11D8u;
inline constexpr uint32_t CMDWEPROTNM = 0x1210u;
inline constexpr uint32_t CMDWEPROTTR = 0x1214u;
inline constexpr uint32_t CMDWEPROTEN = 0x1218u;
inline constexpr uint32_t CMDWEPROTA_ALL = 0xFFFFFFFFu;
inline constexpr uint32_t CMDWEPROTB_ALL = 0x0000000Fu;
inline constexpr uint32_t CMDWEPROT_REGION_ALL = 0xFFFFFFFFu;  // NM, TR, EN: VAL_MAXIMUM
inline constexpr uint32_t STATCMD = 0x13D0u;
inline constexpr uint32_t STATCMD_CMDDONE = 1u << 0;
inline constexpr uint32_t STATCMD_CMDPASS = 1u << 1;
inline constexpr uint32_t STATCMD_CMDINPROGRESS = 1u << 2;
inline constexpr uint32_t STATCMD_FAILWEPROT = 1u << 4;
inline constexpr uint32_t STATCMD_FAILVERIFY = 1u << 5;
inline constexpr uint32_t STATCMD_FAILILLADDR = 1u << 6;
inline constexpr uint32_t STATCMD_FAILMODE = 1u << 7;
inline constexpr uint32_t STATCMD_FAILINVDATA = 1u << 8;  // DATAVEREN found a 0 the program would turn into a 1
inline constexpr uint32_t STATCMD_FAILMISC = 1u << 12;

inline constexpr uint32_t WORD_BYTES = 8u;  // 64-bit flash word

}  // namespace mspm0::flashctl
