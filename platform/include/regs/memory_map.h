// MSPM0L1306 memory map: peripheral base addresses and memory regions.
// Names follow the device reference manual; values from the device data sheet
// and device header facts (see the project's register fact sheet).
#pragma once
#include <cstdint>

namespace mspm0 {

inline constexpr uint32_t FLASH_BASE = 0x00000000u;  // main flash, executable view
inline constexpr uint32_t FLASH_SIZE = 0xFFF8u;      // 64 KiB less the last 8 bytes
// Memory-mapped read view of main flash ("aliased MAIN" in the data sheet,
// 0x0040_0000..0x0040_FFF8). The calibration record is read through it.
// UNCONFIRMED on silicon: what distinguishes it from the view at 0; on the
// G-series it is the view without ECC correction.
inline constexpr uint32_t FLASH_ALIAS_BASE = 0x00400000u;
inline constexpr uint32_t FLASH_SECTOR_SIZE = 0x400u;  // 1 KiB
// The non-main flash (boot and BSL configuration) lies at 0x41C0_0000, one
// sector; the factory constants TI writes at manufacture at 0x41C4_0000
// (regs/factoryregion.h), read-only.
inline constexpr uint32_t NONMAIN_BASE = 0x41C00000u;
inline constexpr uint32_t NONMAIN_SIZE = 0x400u;
inline constexpr uint32_t FACTORYREGION_BASE = 0x41C40000u;
inline constexpr uint32_t SRAM_BASE = 0x20000000u;
inline constexpr uint32_t SRAM_SIZE = 0x1000u;  // 4 KiB

inline constexpr uint32_t ADC0_BASE = 0x40004000u;
inline constexpr uint32_t ADC0_SVT_BASE =
    0x4055A000u;  // read-only view of FIFODATA/MEMRES, where DriverLib reads results
inline constexpr uint32_t TIMG0_BASE = 0x40084000u;
inline constexpr uint32_t TIMG1_BASE = 0x40086000u;
inline constexpr uint32_t TIMG2_BASE = 0x40088000u;
inline constexpr uint32_t TIMG4_BASE = 0x4008C000u;
inline constexpr uint32_t GPIOA_BASE = 0x400A0000u;
inline constexpr uint32_t SYSCTL_BASE = 0x400AF000u;
inline constexpr uint32_t FLASHCTL_BASE = 0x400CD000u;
inline constexpr uint32_t CPUSS_BASE = 0x40400000u;
inline constexpr uint32_t IOMUX_BASE = 0x40428000u;
inline constexpr uint32_t DMA_BASE = 0x4042A000u;
inline constexpr uint32_t SCS_BASE = 0xE000E000u;  // Cortex-M0+ system control space

// Every register block of GPIO, TIMG and ADC has the same power/reset block
// (GPRCM) and CPU interrupt block (CPU_INT) at these offsets; the DMA has
// the CPU interrupt block only. The peripherals' own headers name no copy.
namespace gprcm {
inline constexpr uint32_t PWREN = 0x800u;
inline constexpr uint32_t RSTCTL = 0x804u;
inline constexpr uint32_t STAT = 0x814u;
inline constexpr uint32_t PWREN_ENABLE = 1u << 0;
inline constexpr uint32_t PWREN_KEY = 0x26000000u;
inline constexpr uint32_t RSTCTL_RESETASSERT = 1u << 0;
inline constexpr uint32_t RSTCTL_RESETSTKYCLR = 1u << 1;
inline constexpr uint32_t RSTCTL_KEY = 0xB1000000u;
inline constexpr uint32_t STAT_RESETSTKY = 1u << 16;  // reset since RESETSTKYCLR
inline constexpr uint32_t KEY_MASK = 0xFF000000u;
}  // namespace gprcm

namespace cpu_int {
inline constexpr uint32_t IIDX = 0x1020u;
inline constexpr uint32_t IMASK = 0x1028u;
inline constexpr uint32_t RIS = 0x1030u;
inline constexpr uint32_t MIS = 0x1038u;
inline constexpr uint32_t ISET = 0x1040u;
inline constexpr uint32_t ICLR = 0x1048u;
}  // namespace cpu_int

}  // namespace mspm0
