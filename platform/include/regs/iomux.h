// IOMUX pin control (PINCM) registers. PAn is controlled by PINCM(n+1), which
// sits at offset 0x04 + 4 * n from the IOMUX base (PINCM1 = 0x40428004, as
// the device header has it; some data-sheet pin tables print 0x40428000).
#pragma once
#include <cstdint>

namespace mspm0::iomux {

inline constexpr uint32_t PINCM_OFFSET = 0x04u;
inline constexpr uint32_t pincm_offset(uint32_t pin_index) { return PINCM_OFFSET + 4u * pin_index; }

// --- PINCM fields.
inline constexpr uint32_t PINCM_PF_MASK = 0x3Fu;  // function select; 1 = GPIO
inline constexpr uint32_t PINCM_PF_GPIO = 0x01u;
inline constexpr uint32_t PINCM_PC = 1u << 7;      // peripheral/GPIO path connected
inline constexpr uint32_t PINCM_PIPD = 1u << 16;   // pull-down
inline constexpr uint32_t PINCM_PIPU = 1u << 17;   // pull-up
inline constexpr uint32_t PINCM_INENA = 1u << 18;  // input buffer on
// Inverted sense: 0 = hysteresis enabled, 1 = disabled (device header and
// DriverLib). The KEY set-up asks for "disabled" and so writes 1 here.
inline constexpr uint32_t PINCM_HYSTEN = 1u << 19;
inline constexpr uint32_t PINCM_DRV = 1u << 20;   // drive strength: no effect on a level
inline constexpr uint32_t PINCM_HIZ1 = 1u << 25;  // a high output is not driven (open drain)
inline constexpr uint32_t PINCM_INV = 1u << 26;   // inverts the pin's output and its input
inline constexpr uint32_t PINCM_WUEN = 1u << 27;
inline constexpr uint32_t PINCM_WCOMP = 1u << 28;

inline constexpr uint32_t PIN_COUNT = 28u;  // PINCM1..PINCM28 on this device

}  // namespace mspm0::iomux
