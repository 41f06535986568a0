// Factory constants (mspm0::FACTORYREGION_BASE): words TI writes at
// manufacture, read-only. DriverLib reads SRAMFLASH for the main flash size
// and its bank count before it picks the protection register of a sector.
#pragma once
#include <cstdint>

namespace mspm0::factoryregion {

inline constexpr uint32_t TRACEID = 0x00u;  // per wafer and die
inline constexpr uint32_t DEVICEID = 0x04u;
inline constexpr uint32_t USERID = 0x08u;
inline constexpr uint32_t BSLPIN_UART = 0x0Cu;
inline constexpr uint32_t BSLPIN_I2C = 0x10u;
inline constexpr uint32_t BSLPIN_INVOKE = 0x14u;
inline constexpr uint32_t SRAMFLASH = 0x18u;
inline constexpr uint32_t TEMP_SENSE0 = 0x3Cu;  // per die: the temperature sensor's room-temperature code
inline constexpr uint32_t BOOTCRC = 0x7Cu;      // CRC of the words before it
inline constexpr uint32_t SIZE = 0x80u;         // the customer-visible words, BOOTCRC the last

// SRAMFLASH: sizes in KiB, and the main flash's banks less one.
inline constexpr uint32_t SRAMFLASH_MAINFLASH_SZ_MASK = 0x00000FFFu;
inline constexpr uint32_t SRAMFLASH_MAINNUMBANKS_SHIFT = 12u;
inline constexpr uint32_t SRAMFLASH_MAINNUMBANKS_MASK = 0x00003000u;
inline constexpr uint32_t SRAMFLASH_MAINNUMBANKS_ONEBANK = 0x00000000u;
inline constexpr uint32_t SRAMFLASH_SRAM_SZ_SHIFT = 16u;
inline constexpr uint32_t SRAMFLASH_SRAM_SZ_MASK = 0x03FF0000u;
inline constexpr uint32_t SRAMFLASH_DATAFLASH_SZ_SHIFT = 26u;
inline constexpr uint32_t SRAMFLASH_DATAFLASH_SZ_MASK = 0xFC000000u;

// This part: 64 KiB of main flash in one bank (MAINNUMBANKS ONEBANK, 0),
// 4 KiB of SRAM, no data flash (DATAFLASH_SZ 0).
inline constexpr uint32_t MSPM0L1306_SRAMFLASH = 64u | (4u << SRAMFLASH_SRAM_SZ_SHIFT);

}  // namespace mspm0::factoryregion
