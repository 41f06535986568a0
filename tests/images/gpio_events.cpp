// Port A publishing its own input edges on the event fabric and acting on
// its outputs from the fabric, with no CPU after the set-up, as TI's
// event_input_triggers_output example does:
// - each edge of PA14 (pull-up, both polarities) goes out on channel 1
//   (GEN_EVENT0, FPUB_0), and subscriber 0 toggles PA0 on channel 1;
// - each falling edge of PA17 (pull-up) goes out on channel 2 (GEN_EVENT1,
//   FPUB_1), and subscriber 1 clears PA16 on channel 2.
// Both outputs start high. No interrupt is enabled: the CPU sleeps.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"

extern "C" {

volatile uint32_t started;

}  // extern "C"

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);
    DL_GPIO_initDigitalOutput(0);   // PINCM1: PA0
    DL_GPIO_initDigitalOutput(16);  // PA16
    DL_GPIO_initDigitalInputFeatures(14, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    DL_GPIO_initDigitalInputFeatures(17, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    DL_GPIO_configSubscriber(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_0, DL_GPIO_SUBSCRIBER_OUT_POLICY_TOGGLE,
                             DL_GPIO_SUBSCRIBER0_PIN_0);
    DL_GPIO_setSubscriberChanID(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_0, 1);
    DL_GPIO_enableSubscriber(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_0);
    DL_GPIO_configSubscriber(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_1, DL_GPIO_SUBSCRIBER_OUT_POLICY_CLEAR,
                             DL_GPIO_SUBSCRIBER1_PIN_16);
    DL_GPIO_setSubscriberChanID(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_1, 2);
    DL_GPIO_enableSubscriber(GPIOA, DL_GPIO_SUBSCRIBER_INDEX_1);
    DL_GPIO_setPins(GPIOA, DL_GPIO_PIN_0 | DL_GPIO_PIN_16);
    DL_GPIO_enableOutput(GPIOA, DL_GPIO_PIN_0 | DL_GPIO_PIN_16);
    DL_GPIO_setLowerPinsPolarity(GPIOA, DL_GPIO_PIN_14_EDGE_RISE_FALL);
    DL_GPIO_setUpperPinsPolarity(GPIOA, DL_GPIO_PIN_17_EDGE_FALL);
    DL_GPIO_setPublisherChanID(GPIOA, DL_GPIO_PUBLISHER_INDEX_0, 1);
    DL_GPIO_setPublisherChanID(GPIOA, DL_GPIO_PUBLISHER_INDEX_1, 2);
    DL_GPIO_enableEvents(GPIOA, DL_GPIO_EVENT_ROUTE_1, DL_GPIO_PIN_14);
    DL_GPIO_enableEvents(GPIOA, DL_GPIO_EVENT_ROUTE_2, DL_GPIO_PIN_17);
    started = 1;
    for (;;) {
        __WFI();
    }
}
