// DriverLib GPIO operations (port registers and IOMUX pin control).
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/gpio.h"
#include "regs/iomux.h"

enum DL_GPIO_INVERSION : uint32_t {
    DL_GPIO_INVERSION_DISABLE = 0u,
    DL_GPIO_INVERSION_ENABLE = mspm0::iomux::PINCM_INV,
};
enum DL_GPIO_RESISTOR : uint32_t {
    DL_GPIO_RESISTOR_NONE = 0u,
    DL_GPIO_RESISTOR_PULL_UP = mspm0::iomux::PINCM_PIPU,
    DL_GPIO_RESISTOR_PULL_DOWN = mspm0::iomux::PINCM_PIPD,
};
// HYSTEN has an inverted sense: 0 = enabled. The firmware only asks for "disabled".
enum DL_GPIO_HYSTERESIS : uint32_t {
    DL_GPIO_HYSTERESIS_ENABLE = 0u,
    DL_GPIO_HYSTERESIS_DISABLE = mspm0::iomux::PINCM_HYSTEN,
};
enum DL_GPIO_DRIVE_STRENGTH : uint32_t {
    DL_GPIO_DRIVE_STRENGTH_LOW = 0u,
    DL_GPIO_DRIVE_STRENGTH_HIGH = mspm0::iomux::PINCM_DRV,
};
// HIZ1: a high output is not driven (open drain), a low one is.
enum DL_GPIO_HIZ : uint32_t {
    DL_GPIO_HIZ_DISABLE = 0u,
    DL_GPIO_HIZ_ENABLE = mspm0::iomux::PINCM_HIZ1,
};
enum DL_GPIO_WAKEUP : uint32_t {
    DL_GPIO_WAKEUP_DISABLE = 0u,
    DL_GPIO_WAKEUP_ENABLE = mspm0::iomux::PINCM_WUEN,
};

// Pin masks, bit n = PAn.
#define MSPM0_GPIO_PINS(X)                                                                                          \
    X(0)                                                                                                            \
    X(1)                                                                                                            \
    X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) \
        X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)
#define MSPM0_GPIO_PIN_MASK(n) inline constexpr uint32_t DL_GPIO_PIN_##n = 1u << (n);
MSPM0_GPIO_PINS(MSPM0_GPIO_PIN_MASK)
#undef MSPM0_GPIO_PIN_MASK
// Edge selections for DL_GPIO_setLowerPinsPolarity (PA0..PA15) and
// DL_GPIO_setUpperPinsPolarity (PA16..PA31): two bits a pin in its register.
#define MSPM0_GPIO_PIN_EDGES(n)                                                                               \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_RISE = mspm0::gpio::POLARITY_RISE << (2u * ((n) % 16u)); \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_FALL = mspm0::gpio::POLARITY_FALL << (2u * ((n) % 16u)); \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_RISE_FALL =                                              \
        (mspm0::gpio::POLARITY_RISE | mspm0::gpio::POLARITY_FALL) << (2u * ((n) % 16u));
MSPM0_GPIO_PINS(MSPM0_GPIO_PIN_EDGES)
#undef MSPM0_GPIO_PIN_EDGES
#undef MSPM0_GPIO_PINS

// Pending-interrupt index of the port: pin n reads as n + 1, 0 = none.
enum DL_GPIO_IIDX : uint32_t {
    DL_GPIO_IIDX_NO_INT = 0u,
    DL_GPIO_IIDX_DIO3 = 4u,
    DL_GPIO_IIDX_DIO4 = 5u,
    DL_GPIO_IIDX_DIO11 = 12u,
    DL_GPIO_IIDX_DIO22 = 23u,
    DL_GPIO_IIDX_DIO26 = 27u,
};

inline uint32_t DL_GPIO_pincmAddress(uint32_t pincmIndex) {
    return mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(pincmIndex);
}

inline void DL_GPIO_reset(const GPIO_Regs *gpio) {
    using namespace mspm0::gprcm;
    hw_write32(gpio->base + RSTCTL, RSTCTL_KEY | RSTCTL_RESETSTKYCLR | RSTCTL_RESETASSERT);
}
inline void DL_GPIO_enablePower(const GPIO_Regs *gpio) {
    using namespace mspm0::gprcm;
    hw_write32(gpio->base + PWREN, PWREN_KEY | PWREN_ENABLE);
}

// General-purpose output use: GPIO function, output path connected, input buffer off.
inline void DL_GPIO_initDigitalOutput(uint32_t pincmIndex) {
    using namespace mspm0::iomux;
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), PINCM_PC | PINCM_PF_GPIO);
}
// General-purpose output with the vendor's optional features: inversion (of
// the output and the input), a pull resistor, drive strength, open drain.
inline void DL_GPIO_initDigitalOutputFeatures(uint32_t pincmIndex, DL_GPIO_INVERSION inversion,
                                              DL_GPIO_RESISTOR internalResistor, DL_GPIO_DRIVE_STRENGTH driveStrength,
                                              DL_GPIO_HIZ hiZ) {
    using namespace mspm0::iomux;
    hw_write32(DL_GPIO_pincmAddress(pincmIndex),
               PINCM_PC | PINCM_PF_GPIO | inversion | internalResistor | driveStrength | hiZ);
}
// General-purpose input without pull resistor.
inline void DL_GPIO_initDigitalInput(uint32_t pincmIndex) {
    using namespace mspm0::iomux;
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), PINCM_PC | PINCM_INENA | PINCM_PF_GPIO);
}
inline void DL_GPIO_initDigitalInputFeatures(uint32_t pincmIndex, DL_GPIO_INVERSION inversion,
                                             DL_GPIO_RESISTOR internalResistor, DL_GPIO_HYSTERESIS hysteresis,
                                             DL_GPIO_WAKEUP wakeup) {
    using namespace mspm0::iomux;
    hw_write32(DL_GPIO_pincmAddress(pincmIndex),
               PINCM_PC | PINCM_INENA | PINCM_PF_GPIO | inversion | internalResistor | hysteresis | wakeup);
}

// Pin levels: one write each to the set, clear or toggle register.
inline void DL_GPIO_setPins(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOUTSET31_0, pins);
}
inline void DL_GPIO_clearPins(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOUTCLR31_0, pins);
}
inline void DL_GPIO_togglePins(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOUTTGL31_0, pins);
}
inline uint32_t DL_GPIO_readPins(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::DIN31_0) & pins;
}

inline void DL_GPIO_enableOutput(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOESET31_0, pins);
}
inline void DL_GPIO_disableOutput(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOECLR31_0, pins);
}

// Edge selections are added to those already set.
inline void DL_GPIO_setLowerPinsPolarity(const GPIO_Regs *gpio, uint32_t polarity) {
    hw_set_bits32(gpio->base + mspm0::gpio::POLARITY15_0, polarity);
}
inline void DL_GPIO_setUpperPinsPolarity(const GPIO_Regs *gpio, uint32_t polarity) {
    hw_set_bits32(gpio->base + mspm0::gpio::POLARITY31_16, polarity);
}

inline uint32_t DL_GPIO_getRawInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::RIS) & pins;
}
inline uint32_t DL_GPIO_getEnabledInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::MIS) & pins;
}
inline void DL_GPIO_clearInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::ICLR, pins);
}
inline void DL_GPIO_enableInterrupt(const GPIO_Regs *gpio, uint32_t pins) {
    hw_set_bits32(gpio->base + mspm0::gpio::IMASK, pins);
}
inline void DL_GPIO_disableInterrupt(const GPIO_Regs *gpio, uint32_t pins) {
    hw_clear_bits32(gpio->base + mspm0::gpio::IMASK, pins);
}
// Index of the highest-priority pending pin interrupt; reading it acknowledges that one.
inline DL_GPIO_IIDX DL_GPIO_getPendingInterrupt(const GPIO_Regs *gpio) {
    return static_cast<DL_GPIO_IIDX>(hw_read32(gpio->base + mspm0::gpio::IIDX));
}
