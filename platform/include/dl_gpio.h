// DriverLib GPIO operations (port registers and IOMUX pin control).
#pragma once
#include <cstdint>

#include "device.h"
#include "dl_gprcm.h"
#include "hw_access.h"
#include "regs/gpio.h"
#include "regs/iomux.h"

// Turns pin masks and option enums into register accesses on a GPIO port and its pins' IOMUX
// control words. The init functions name a pin by its PINCM index, while the port functions take a
// bit mask, so the two kinds of argument cannot be exchanged. The option enums already hold their
// register bits, which lets an init function OR them into one PINCM word. An input interrupt is
// set up in order: PINCM, edge polarity, clear of old status, then enable. No state is kept in
// software; every setting lives in the registers.
enum DL_GPIO_INVERSION : uint32_t {
    DL_GPIO_INVERSION_DISABLE = 0u,
    DL_GPIO_INVERSION_ENABLE = mspm0::iomux::PINCM_INV,
};
// NONE adds no bits, so after an init function's whole-word write both pulls are off.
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
// ENABLE and ON_0 are the same value: with WCOMP clear the pin wakes on low, so only ON_1 needs
// the extra bit.
enum DL_GPIO_WAKEUP : uint32_t {
    DL_GPIO_WAKEUP_DISABLE = 0u,
    DL_GPIO_WAKEUP_ENABLE = mspm0::iomux::PINCM_WUEN,
    // A wake-up from SHUTDOWN when the pin is low, or high (WCOMP).
    DL_GPIO_WAKEUP_ON_0 = mspm0::iomux::PINCM_WUEN,
    DL_GPIO_WAKEUP_ON_1 = mspm0::iomux::PINCM_WUEN | mspm0::iomux::PINCM_WCOMP,
};

// Pin masks (bit n = PAn) and edge selections for DL_GPIO_setLowerPinsPolarity
// (PA0..PA15) and DL_GPIO_setUpperPinsPolarity (PA16..PA31), two bits a pin.
#define MSPM0_GPIO_PIN(n)                                                                                     \
    inline constexpr uint32_t DL_GPIO_PIN_##n = 1u << (n);                                                    \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_RISE = mspm0::gpio::POLARITY_RISE << (2u * ((n) % 16u)); \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_FALL = mspm0::gpio::POLARITY_FALL << (2u * ((n) % 16u)); \
    inline constexpr uint32_t DL_GPIO_PIN_##n##_EDGE_RISE_FALL =                                              \
        DL_GPIO_PIN_##n##_EDGE_RISE | DL_GPIO_PIN_##n##_EDGE_FALL;
// For pin 18 the mask is 1 << 18 = 0x00040000, while its edge fields are shifted by 2 x (18 % 16)
// = 4, the same shift as pin 2. An edge constant therefore does not say which half it belongs to:
// giving pin 18's to DL_GPIO_setLowerPinsPolarity would configure PA2.
MSPM0_GPIO_PIN(0)
MSPM0_GPIO_PIN(1)
MSPM0_GPIO_PIN(2)
MSPM0_GPIO_PIN(3)
MSPM0_GPIO_PIN(4)
MSPM0_GPIO_PIN(5)
MSPM0_GPIO_PIN(6)
MSPM0_GPIO_PIN(7)
MSPM0_GPIO_PIN(8)
MSPM0_GPIO_PIN(9)
MSPM0_GPIO_PIN(10)
MSPM0_GPIO_PIN(11)
MSPM0_GPIO_PIN(12)
MSPM0_GPIO_PIN(13)
MSPM0_GPIO_PIN(14)
MSPM0_GPIO_PIN(15)
MSPM0_GPIO_PIN(16)
MSPM0_GPIO_PIN(17)
MSPM0_GPIO_PIN(18)
MSPM0_GPIO_PIN(19)
MSPM0_GPIO_PIN(20)
MSPM0_GPIO_PIN(21)
MSPM0_GPIO_PIN(22)
MSPM0_GPIO_PIN(23)
MSPM0_GPIO_PIN(24)
MSPM0_GPIO_PIN(25)
MSPM0_GPIO_PIN(26)
MSPM0_GPIO_PIN(27)
MSPM0_GPIO_PIN(28)
MSPM0_GPIO_PIN(29)
MSPM0_GPIO_PIN(30)
MSPM0_GPIO_PIN(31)
#undef MSPM0_GPIO_PIN

// Pending-interrupt index of the port: pin n reads as n + 1, 0 = none.
enum DL_GPIO_IIDX : uint32_t {
    DL_GPIO_IIDX_NO_INT = 0u,
    // Only some pins have a name here, but DL_GPIO_getPendingInterrupt can return the index of
    // another pin, so a switch over this type needs a default.
    DL_GPIO_IIDX_DIO3 = 4u,
    DL_GPIO_IIDX_DIO4 = 5u,
    DL_GPIO_IIDX_DIO11 = 12u,
    DL_GPIO_IIDX_DIO22 = 23u,
    DL_GPIO_IIDX_DIO26 = 27u,
};

// The pin control registers sit under IOMUX_BASE, outside the port's block, which is why the init
// functions take no GPIO_Regs.
inline uint32_t DL_GPIO_pincmAddress(uint32_t pincmIndex) {
    return mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(pincmIndex);
}

// Addresses the port's own block alone; the PINCM words of its pins are not written by this.
inline void DL_GPIO_reset(const GPIO_Regs *gpio) { dl_gprcm_reset(gpio->base); }
// Comes before any use of the port's other registers. It returns right after the store, so any
// start-up time is left to the caller.
inline void DL_GPIO_enablePower(const GPIO_Regs *gpio) { dl_gprcm_enable_power(gpio->base); }

// General-purpose output use: GPIO function, output path connected, input buffer off.
inline void DL_GPIO_initDigitalOutput(uint32_t pincmIndex) {
    using namespace mspm0::iomux;
    // The whole word is replaced, so inversion, pull, drive strength, open drain and wake-up
    // chosen earlier for this pin go back to zero.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), PINCM_PC | PINCM_PF_GPIO);
}
// The pin's peripheral function `function` (a PINCM.PF value), connected.
inline void DL_GPIO_initPeripheralOutputFunction(uint32_t pincmIndex, uint32_t function) {
    // `function` is ORed in without a mask, so it must hold PF bits only; a stray bit would switch
    // on some other PINCM feature.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), mspm0::iomux::PINCM_PC | function);
}
// The pin's peripheral function `function` as an input: connected, input buffer on.
inline void DL_GPIO_initPeripheralInputFunction(uint32_t pincmIndex, uint32_t function) {
    using namespace mspm0::iomux;
    // INENA is the one difference from the output variant; without it the peripheral would not see
    // the pin's level.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), PINCM_PC | PINCM_INENA | function);
}
// General-purpose output with the vendor's optional features: inversion (of
// the output and the input), a pull resistor, drive strength, open drain.
inline void DL_GPIO_initDigitalOutputFeatures(uint32_t pincmIndex, DL_GPIO_INVERSION inversion,
                                              DL_GPIO_RESISTOR internalResistor, DL_GPIO_DRIVE_STRENGTH driveStrength,
                                              DL_GPIO_HIZ hiZ) {
    using namespace mspm0::iomux;
    // With all four options at their zero values this is the same word that
    // DL_GPIO_initDigitalOutput writes.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex),
               PINCM_PC | PINCM_PF_GPIO | inversion | internalResistor | driveStrength | hiZ);
}
// General-purpose input without pull resistor.
inline void DL_GPIO_initDigitalInput(uint32_t pincmIndex) {
    using namespace mspm0::iomux;
    // Equal to the Features variant with every option zero, which leaves hysteresis enabled, since
    // HYSTEN is inverted, and wake-up off.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex), PINCM_PC | PINCM_INENA | PINCM_PF_GPIO);
}
inline void DL_GPIO_initDigitalInputFeatures(uint32_t pincmIndex, DL_GPIO_INVERSION inversion,
                                             DL_GPIO_RESISTOR internalResistor, DL_GPIO_HYSTERESIS hysteresis,
                                             DL_GPIO_WAKEUP wakeup) {
    using namespace mspm0::iomux;
    // Like the other init functions this replaces the whole word, so every option has to be given
    // again when just one of them changes.
    hw_write32(DL_GPIO_pincmAddress(pincmIndex),
               PINCM_PC | PINCM_INENA | PINCM_PF_GPIO | inversion | internalResistor | hysteresis | wakeup);
}
inline void DL_GPIO_disableWakeUp(uint32_t pincmIndex) {
    // Only WUEN is cleared; WCOMP, the pull and the pin's function stay as the init function left
    // them.
    hw_clear_bits32(DL_GPIO_pincmAddress(pincmIndex), mspm0::iomux::PINCM_WUEN);
}

// Pin levels: one write each to the set, clear or toggle register.
inline void DL_GPIO_setPins(const GPIO_Regs *gpio, uint32_t pins) {
    // Zero bits in `pins` leave their pins alone and no output value is read back first, so main
    // code and an interrupt handler can change different pins without undoing each other's write.
    hw_write32(gpio->base + mspm0::gpio::DOUTSET31_0, pins);
}
inline void DL_GPIO_clearPins(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOUTCLR31_0, pins);
}
inline void DL_GPIO_togglePins(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOUTTGL31_0, pins);
}
// The result keeps the pins' bit positions: PA4 high reads as 0x10, not 1. To test that several
// pins are all high, compare the result with `pins`. A pin set up without INENA has its input
// buffer off and does not report its level here.
inline uint32_t DL_GPIO_readPins(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::DIN31_0) & pins;
}

// Set the level with DL_GPIO_setPins or DL_GPIO_clearPins first, so that the pin starts out
// driving the wanted value.
inline void DL_GPIO_enableOutput(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOESET31_0, pins);
}
// Stops driving the pins but does not write their output level, which applies again once the
// output is re-enabled.
inline void DL_GPIO_disableOutput(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::DOECLR31_0, pins);
}

// Edge selections are added to those already set.
inline void DL_GPIO_setLowerPinsPolarity(const GPIO_Regs *gpio, uint32_t polarity) {
    // Because selections add up, EDGE_FALL followed later by EDGE_RISE leaves the pin triggering
    // on both edges; no function here removes a single selection.
    hw_set_bits32(gpio->base + mspm0::gpio::POLARITY15_0, polarity);
}
// Takes the constants of PA16..PA31 only. PA22, for example, uses bits 12 and 13, from 2 x (22 %
// 16).
inline void DL_GPIO_setUpperPinsPolarity(const GPIO_Regs *gpio, uint32_t polarity) {
    hw_set_bits32(gpio->base + mspm0::gpio::POLARITY31_16, polarity);
}

// Reports latched edges even for pins whose interrupt is masked, which suits polling; the next
// function leaves the masked ones out.
inline uint32_t DL_GPIO_getRawInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::RIS) & pins;
}
inline uint32_t DL_GPIO_getEnabledInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    return hw_read32(gpio->base + mspm0::gpio::MIS) & pins;
}
// Call this after setting the polarity and before DL_GPIO_enableInterrupt, or an edge latched
// earlier raises an interrupt at once.
inline void DL_GPIO_clearInterruptStatus(const GPIO_Regs *gpio, uint32_t pins) {
    hw_write32(gpio->base + mspm0::gpio::ICLR, pins);
}
inline void DL_GPIO_enableInterrupt(const GPIO_Regs *gpio, uint32_t pins) {
    hw_set_bits32(gpio->base + mspm0::gpio::IMASK, pins);
}
// Masking does not stop edges from being latched in RIS, so clear the status before enabling again
// if old edges should not count.
inline void DL_GPIO_disableInterrupt(const GPIO_Regs *gpio, uint32_t pins) {
    hw_clear_bits32(gpio->base + mspm0::gpio::IMASK, pins);
}
// Index of the highest-priority pending pin interrupt; reading it acknowledges that one.
inline DL_GPIO_IIDX DL_GPIO_getPendingInterrupt(const GPIO_Regs *gpio) {
    // Each read consumes one pending pin, so store the result instead of calling twice, and repeat
    // until NO_INT to serve all pins. PA22 pending, for example, returns 23.
    return static_cast<DL_GPIO_IIDX>(hw_read32(gpio->base + mspm0::gpio::IIDX));
}

// The event fabric: the port's two publishers (GEN_EVENT0 for PA0..15 on
// FPUB_0's channel, GEN_EVENT1 for PA16..31 on FPUB_1's) and its two
// subscribers (SUB0CFG acting on one of PA0..15, SUB1CFG on one of PA16..31).
enum DL_GPIO_EVENT_ROUTE : uint32_t {
    // These values are just compared in DL_GPIO_enableEvents and DL_GPIO_disableEvents; the
    // register address is not computed from them.
    DL_GPIO_EVENT_ROUTE_1 = 0u,
    DL_GPIO_EVENT_ROUTE_2 = 12u,
};
enum DL_GPIO_PUBLISHER_INDEX : uint32_t {
    DL_GPIO_PUBLISHER_INDEX_0 = 0u,
    DL_GPIO_PUBLISHER_INDEX_1 = 1u,
};
// Also used as a number: DL_GPIO_setSubscriberChanID multiplies it by 4 to find the register, so
// the values must stay 0 and 1.
enum DL_GPIO_SUBSCRIBER_INDEX : uint32_t {
    DL_GPIO_SUBSCRIBER_INDEX_0 = 0u,
    DL_GPIO_SUBSCRIBER_INDEX_1 = 1u,
};
enum DL_GPIO_SUBSCRIBER_OUT_POLICY : uint32_t {
    DL_GPIO_SUBSCRIBER_OUT_POLICY_SET = mspm0::gpio::SUBCFG_OUTPOLICY_SET,
    DL_GPIO_SUBSCRIBER_OUT_POLICY_CLEAR = mspm0::gpio::SUBCFG_OUTPOLICY_CLR,
    DL_GPIO_SUBSCRIBER_OUT_POLICY_TOGGLE = mspm0::gpio::SUBCFG_OUTPOLICY_TOGGLE,
};
// The pin a subscriber acts on: its INDEX field, counted from PA0 (SUB0CFG)
// or PA16 (SUB1CFG).
enum DL_GPIO_SUBSCRIBERx_PIN : uint32_t {
    DL_GPIO_SUBSCRIBER0_PIN_0 = 0u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_1 = 1u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_2 = 2u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_3 = 3u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_4 = 4u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_5 = 5u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_6 = 6u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_7 = 7u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_8 = 8u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_9 = 9u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_10 = 10u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_11 = 11u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_12 = 12u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_13 = 13u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_14 = 14u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER0_PIN_15 = 15u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    // Counting restarts here, so SUBSCRIBER1_PIN_22 has the same value as SUBSCRIBER0_PIN_6. The
    // compiler cannot catch a mix-up: SUBSCRIBER0_PIN_6 given to subscriber 1 acts on PA22.
    DL_GPIO_SUBSCRIBER1_PIN_16 = 0u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_17 = 1u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_18 = 2u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_19 = 3u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_20 = 4u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_21 = 5u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_22 = 6u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_23 = 7u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_24 = 8u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_25 = 9u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_26 = 10u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_27 = 11u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_28 = 12u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_29 = 13u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_30 = 14u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
    DL_GPIO_SUBSCRIBER1_PIN_31 = 15u << mspm0::gpio::SUBCFG_INDEX_SHIFT,
};

inline uint32_t dl_gpio_subscriber_config(const GPIO_Regs *gpio, DL_GPIO_SUBSCRIBER_INDEX index) {
    return gpio->base + (index == DL_GPIO_SUBSCRIBER_INDEX_0 ? mspm0::gpio::SUB0CFG : mspm0::gpio::SUB1CFG);
}
inline void DL_GPIO_configSubscriber(const GPIO_Regs *gpio, DL_GPIO_SUBSCRIBER_INDEX index,
                                     DL_GPIO_SUBSCRIBER_OUT_POLICY policy, DL_GPIO_SUBSCRIBERx_PIN pinIndex) {
    using namespace mspm0::gpio;
    // Pin and policy are replaced together in one update. ENABLE is outside the mask, so a
    // subscriber that is already on stays on with the new settings; disable it first if that
    // matters.
    hw_update_field32(dl_gpio_subscriber_config(gpio, index), SUBCFG_INDEX_MASK | SUBCFG_OUTPOLICY_MASK,
                      static_cast<uint32_t>(pinIndex) | policy);
}
inline void DL_GPIO_enableSubscriber(const GPIO_Regs *gpio, DL_GPIO_SUBSCRIBER_INDEX index) {
    hw_set_bits32(dl_gpio_subscriber_config(gpio, index), mspm0::gpio::SUBCFG_ENABLE);
}
inline void DL_GPIO_disableSubscriber(const GPIO_Regs *gpio, DL_GPIO_SUBSCRIBER_INDEX index) {
    hw_clear_bits32(dl_gpio_subscriber_config(gpio, index), mspm0::gpio::SUBCFG_ENABLE);
}
// Channel IDs 1..15; 0 disconnects.
inline void DL_GPIO_setSubscriberChanID(const GPIO_Regs *gpio, DL_GPIO_SUBSCRIBER_INDEX index, uint8_t chanID) {
    using namespace mspm0::gpio;
    // An ID that is too large is masked, not clamped: with a maximum of 15, 16 becomes 0 and
    // disconnects the subscriber.
    hw_write32(gpio->base + FSUB_0 + 4u * index, chanID & CHANID_MAXIMUM);
}
// Publisher 0 carries the edges enabled through route 1 and publisher 1 those of route 2, so the
// index here has to match the route used in DL_GPIO_enableEvents.
inline void DL_GPIO_setPublisherChanID(const GPIO_Regs *gpio, DL_GPIO_PUBLISHER_INDEX index, uint8_t chanID) {
    using namespace mspm0::gpio;
    hw_write32(gpio->base + FPUB_0 + 4u * index, chanID & CHANID_MAXIMUM);
}
// Route 1 takes PA0..15's edges (GEN_EVENT0), route 2 PA16..31's (GEN_EVENT1).
inline void DL_GPIO_enableEvents(const GPIO_Regs *gpio, DL_GPIO_EVENT_ROUTE index, uint32_t pins) {
    using namespace mspm0::gpio;
    if (index == DL_GPIO_EVENT_ROUTE_1) {
        // Pins of the other half are dropped silently: PA4 | PA22 on route 1 enables PA4 alone,
        // and PA22 needs a second call with route 2.
        hw_set_bits32(gpio->base + GEN_EVENT0_IMASK, pins & 0x0000FFFFu);
    } else if (index == DL_GPIO_EVENT_ROUTE_2) {
        hw_set_bits32(gpio->base + GEN_EVENT1_IMASK, pins & 0xFFFF0000u);
    }
}
inline void DL_GPIO_disableEvents(const GPIO_Regs *gpio, DL_GPIO_EVENT_ROUTE index, uint32_t pins) {
    using namespace mspm0::gpio;
    if (index == DL_GPIO_EVENT_ROUTE_1) {
        // Only the events are masked; the publisher keeps its channel, so enabling them again
        // needs no new channel ID.
        hw_clear_bits32(gpio->base + GEN_EVENT0_IMASK, pins & 0x0000FFFFu);
    } else if (index == DL_GPIO_EVENT_ROUTE_2) {
        hw_clear_bits32(gpio->base + GEN_EVENT1_IMASK, pins & 0xFFFF0000u);
    }
}
