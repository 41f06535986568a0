#include "Driver/led.h"

#include "BSP/delay.h"
#include "driverlib.h"
#include "ti_msp_dl_config.h"

// Every pin change goes through the port's set, clear and toggle registers:
// the GPIO interrupt drives DATA_OUT on the same port at any moment, and a
// read-modify-write of the output latch could undo its change.

extern "C" {

const uint32_t LED_PINS[LED_COUNT] = {
    1u << 18,  // LED_0  PA18
    1u << 17,  // LED_1  PA17
    1u << 16,  // LED_2  PA16
    1u << 10,  // LED_3  PA10
    1u << 9,   // LED_4  PA9
    1u << 8,   // LED_5  PA8
    1u << 7,   // LED_6  PA7
    1u << 6,   // LED_7  PA6
    1u << 12,  // LED_KEY PA12
    1u << 11,  // LED_ERR PA11
};

LED_KEY_Blink_Control keyBlinkCtrl;
ERR_Blink_Ctrl_t errBlinkCtrl;

void LED_on(LED_Number num) {
    if (num < LED_COUNT) {
        DL_GPIO_setPins(GPIOA, LED_PINS[num]);
    }
}

void LED_off(LED_Number num) {
    if (num < LED_COUNT) {
        DL_GPIO_clearPins(GPIOA, LED_PINS[num]);
    }
}

void LED_toggle(LED_Number num) {
    if (num < LED_COUNT) {
        DL_GPIO_togglePins(GPIOA, LED_PINS[num]);
    }
}

void LED_setAll(uint16_t state) {
    uint32_t pinsToSet = 0u;
    uint32_t pinsToClear = 0u;
    for (unsigned i = LED_0; i <= LED_ERR; ++i) {
        if ((state >> i) & 1u) {
            pinsToSet |= LED_PINS[i];
        } else {
            pinsToClear |= LED_PINS[i];
        }
    }
    DL_GPIO_clearPins(GPIOA, pinsToClear);
    DL_GPIO_setPins(GPIOA, pinsToSet);
}

void LED_init(void) { LED_setAll(0u); }

void LED_setByDigital(unsigned char digital) {
    for (unsigned k = LED_0; k <= LED_7; ++k) {
        if ((digital >> k) & 1u) {
            LED_on(static_cast<LED_Number>(k));
        } else {
            LED_off(static_cast<LED_Number>(k));
        }
    }
}

}  // extern "C"

namespace {

// One blink step: toggle when active and `interval` ms have passed since the
// last toggle; lateness is not made up.
template <typename Control>
void blinkStep(Control &control, LED_Number led) {
    if (control.isActive == 0u) {
        return;
    }
    if (Tick - control.lastToggleTime < control.interval) {
        return;
    }
    LED_toggle(led);
    control.lastToggleTime = Tick;
}

template <typename Control>
void blinkStart(Control &control) {
    control.isActive = 1u;
    control.lastToggleTime = Tick;
}

}  // namespace

extern "C" {

void LED_KEY_Blink_SetInterval(uint32_t newInterval) { keyBlinkCtrl.interval = newInterval; }
void LED_KEY_Blink_Start(void) { blinkStart(keyBlinkCtrl); }
void LED_KEY_Blink_Stop(void) {
    keyBlinkCtrl.isActive = 0u;
    LED_off(LED_KEY);
}
void LED_KEY_Blink_Update(void) { blinkStep(keyBlinkCtrl, LED_KEY); }

void LED_ERR_Blink_SetInterval(uint32_t newInterval) { errBlinkCtrl.interval = newInterval; }
void LED_ERR_Blink_Start(void) { blinkStart(errBlinkCtrl); }
void LED_ERR_Blink_Update(void) { blinkStep(errBlinkCtrl, LED_ERR); }

void configure_QualityCheck_GPIO(void) {
    DL_GPIO_disableInterrupt(GPIOA, PIN_KEY);
    DL_GPIO_clearPins(GPIOA, PIN_KEY);
    DL_GPIO_initDigitalInputFeatures(IOMUX_PINCM23, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_DOWN,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    DL_GPIO_disableOutput(GPIOA, PIN_LED_ERR);
    DL_GPIO_clearPins(GPIOA, PIN_LED_ERR);
    DL_GPIO_initDigitalInputFeatures(IOMUX_PINCM12, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_DOWN,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
}

void restore_QualityCheck_GPIO(void) {
    DL_GPIO_initDigitalInputFeatures(IOMUX_PINCM23, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);
    DL_GPIO_initDigitalOutput(IOMUX_PINCM12);
    DL_GPIO_clearPins(GPIOA, PIN_LED_ERR);  // cleared before the driver is on: starts low
    DL_GPIO_enableOutput(GPIOA, PIN_LED_ERR);
    DL_GPIO_setUpperPinsPolarity(GPIOA, GPIO_POLARITY_PA22_FALL);
    DL_GPIO_clearInterruptStatus(GPIOA, PIN_KEY);  // nothing seen during the check counts as a press
    DL_GPIO_enableInterrupt(GPIOA, PIN_KEY);
}

}  // extern "C"
