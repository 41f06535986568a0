// A handler that, as TI's gpio_input_capture example does, reads interrupt
// group 1's IIDX only and never clears the port's interrupt status: PA14
// (pull-up, both edges) is the switch, PA0 the LED that follows it. It relies
// on every edge of an unmasked pin raising the group's flag again.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_interrupt.h"

extern "C" {

volatile uint32_t group_entries;
volatile uint32_t started;

void GROUP1_IRQHandler(void) {
    group_entries = group_entries + 1u;
    if (DL_Interrupt_getPendingGroup(DL_INTERRUPT_GROUP_1) == DL_INTERRUPT_GROUP1_IIDX_GPIOA) {
        if (DL_GPIO_readPins(GPIOA, DL_GPIO_PIN_14) != 0) {
            DL_GPIO_setPins(GPIOA, DL_GPIO_PIN_0);
        } else {
            DL_GPIO_clearPins(GPIOA, DL_GPIO_PIN_0);
        }
    }
}

}  // extern "C"

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);     // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);  // PINCM1: PA0
    DL_GPIO_initDigitalInputFeatures(14, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    DL_GPIO_setPins(GPIOA, DL_GPIO_PIN_0);
    DL_GPIO_enableOutput(GPIOA, DL_GPIO_PIN_0);
    DL_GPIO_setLowerPinsPolarity(GPIOA, DL_GPIO_PIN_14_EDGE_RISE_FALL);
    // The pull-up's rise as the input buffer comes on is no switch edge.
    while (DL_GPIO_readPins(GPIOA, DL_GPIO_PIN_14) == 0) {
    }
    DL_GPIO_clearInterruptStatus(GPIOA, DL_GPIO_PIN_14);
    DL_GPIO_enableInterrupt(GPIOA, DL_GPIO_PIN_14);
    NVIC_EnableIRQ(GPIOA_INT_IRQn);
    started = 1;
    for (;;) {
        __WFI();
    }
}
