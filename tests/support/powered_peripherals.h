// A test that drives the MCU's models without the firmware's start-up must
// power the peripherals first, as that start-up does: PWREN with its key for
// each of them, then the power-up delay before any other register access.
#pragma once
#include "mcu/gprcm_block.h"
#include "mcu/mcu.h"
#include "regs/memory_map.h"

namespace vboard::testing {

inline constexpr uint32_t kPoweredPeripherals[] = {mspm0::GPIOA_BASE, mspm0::TIMG0_BASE, mspm0::TIMG1_BASE,
                                                   mspm0::TIMG2_BASE, mspm0::TIMG4_BASE, mspm0::ADC0_BASE};

inline void power_up_peripherals(Mcu &mcu) {
    for (const uint32_t base : kPoweredPeripherals) {
        mcu.write32(base + mspm0::gprcm::PWREN, mspm0::gprcm::PWREN_KEY | mspm0::gprcm::PWREN_ENABLE);
    }
    mcu.advance_to(mcu.now() + GprcmBlock::kPowerUpDelay);
}

}  // namespace vboard::testing
