// Port A as TI's GPIO examples use it: inputs with a pull-up and edge
// interrupts of one or both polarities served through interrupt group 1
// (gpio_input_capture), a pin read by software, the toggle register, and an
// open-drain output (gpio_toggle_output_hiz: a high level is not driven).
// - PA12 rising edges, PA13 falling edges, PA14 both: each counted.
// - PA0 follows PA14 as the handler reads it (the LED of TI's example).
// - Each edge of PA15 toggles PA6 (open drain) and PA7 (push-pull) together.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_interrupt.h"

extern "C" {

volatile uint32_t edges[16];  // served edges per pin, PA0..PA15
volatile uint32_t group_entries;
volatile uint32_t started;

void GROUP1_IRQHandler(void) {
    group_entries = group_entries + 1u;
    if (DL_Interrupt_getPendingGroup(DL_INTERRUPT_GROUP_1) != DL_INTERRUPT_GROUP1_IIDX_GPIOA) {
        return;
    }
    // Every pending pin before returning: a latched group flag raises the
    // line once for edges that come together.
    for (uint32_t index = DL_GPIO_getPendingInterrupt(GPIOA); index != DL_GPIO_IIDX_NO_INT;
         index = DL_GPIO_getPendingInterrupt(GPIOA)) {
        const uint32_t pin = index - 1u;
        if (pin < 16u) {
            edges[pin] = edges[pin] + 1u;
        }
        if (pin == 14u) {
            if (DL_GPIO_readPins(GPIOA, DL_GPIO_PIN_14) != 0) {
                DL_GPIO_setPins(GPIOA, DL_GPIO_PIN_0);
            } else {
                DL_GPIO_clearPins(GPIOA, DL_GPIO_PIN_0);
            }
        } else if (pin == 15u) {
            DL_GPIO_togglePins(GPIOA, DL_GPIO_PIN_6 | DL_GPIO_PIN_7);
        }
    }
}

}  // extern "C"

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);     // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);  // PINCM1: PA0
    DL_GPIO_initDigitalOutputFeatures(6, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_NONE, DL_GPIO_DRIVE_STRENGTH_LOW,
                                      DL_GPIO_HIZ_ENABLE);  // PA6
    DL_GPIO_initDigitalOutput(7);                           // PA7
    for (uint32_t pin = 12; pin <= 15; ++pin) {
        DL_GPIO_initDigitalInputFeatures(pin, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                         DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    }
    DL_GPIO_clearPins(GPIOA, DL_GPIO_PIN_0 | DL_GPIO_PIN_6 | DL_GPIO_PIN_7);
    DL_GPIO_enableOutput(GPIOA, DL_GPIO_PIN_0 | DL_GPIO_PIN_6 | DL_GPIO_PIN_7);
    DL_GPIO_setLowerPinsPolarity(GPIOA, DL_GPIO_PIN_12_EDGE_RISE | DL_GPIO_PIN_13_EDGE_FALL |
                                            DL_GPIO_PIN_14_EDGE_RISE_FALL | DL_GPIO_PIN_15_EDGE_RISE_FALL);
    const uint32_t inputs = DL_GPIO_PIN_12 | DL_GPIO_PIN_13 | DL_GPIO_PIN_14 | DL_GPIO_PIN_15;
    // The pull-ups raise the inputs as their buffers come on; DIN shows it
    // after the input synchroniser, and an edge that passes the detector
    // then is no switch's: cleared once the inputs read high.
    while (DL_GPIO_readPins(GPIOA, inputs) != inputs) {
    }
    DL_GPIO_clearInterruptStatus(GPIOA, inputs);
    DL_GPIO_enableInterrupt(GPIOA, inputs);
    NVIC_EnableIRQ(GPIOA_INT_IRQn);
    started = 1;
    for (;;) {
        __WFI();
    }
}
