// A program that reaches what the virtual MCU has no model of, after showing
// it runs (PA0 high): with PA14 low at reset it powers UART0, a peripheral
// without a model; with PA14 high and PA15 low it writes SYSCTL's GENCLKCFG
// with a CLK_OUT source (EXCLKSRC 7) the SYSCTL model does not implement;
// with both high it reads GPIOA's DESC, a register of a modelled block that no model
// implements. `boardsim --bare` must end the run at each naming what was
// reached and its address, not go on as if the access had done what it does
// on the chip.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "hw_access.h"
#include "regs/memory_map.h"

namespace {
constexpr uint32_t kUart0Base = 0x40108000u;  // the device header's UART0_BASE
constexpr uint32_t kGenClkCfg = 0x400B0138u;  // SYSCTL SOCLOCK GENCLKCFG (clock output, FCC)
constexpr uint32_t kGpioDesc = 0x400A10FCu;   // GPIOA DESC, the module description
constexpr uint32_t kLed = 1u << 0;            // PA0
constexpr uint32_t kChoice = 1u << 14;        // PA14
constexpr uint32_t kSecondChoice = 1u << 15;  // PA15
}  // namespace

extern "C" {
volatile uint32_t spins;
}

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);  // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);
    DL_GPIO_initDigitalInput(14);
    DL_GPIO_initDigitalInput(15);
    DL_GPIO_enableOutput(GPIOA, kLed);
    DL_GPIO_setPins(GPIOA, kLed);
    while (spins < 1000u) {
        spins = spins + 1u;
    }
    if (DL_GPIO_readPins(GPIOA, kChoice) == 0u) {
        hw_write32(kUart0Base + mspm0::gprcm::PWREN, mspm0::gprcm::PWREN_KEY | mspm0::gprcm::PWREN_ENABLE);
    } else if (DL_GPIO_readPins(GPIOA, kSecondChoice) == 0u) {
        hw_write32(kGenClkCfg, 0x00000007u);
    } else {
        spins = hw_read32(kGpioDesc);
    }
    for (;;) {
        __WFI();
    }
}
