// The ten indicator LEDs, the key and error LED blinkers, and the pin set-up
// of the power-up quality check.
#pragma once
#include <cstdint>

extern "C" {

enum LED_Number : uint8_t {
    LED_0 = 0,  // channel LEDs: LED k shows bit k of the digital byte
    LED_1,
    LED_2,
    LED_3,
    LED_4,
    LED_5,
    LED_6,
    LED_7,
    LED_KEY,
    LED_ERR,
    LED_COUNT,
};

// Port A pin mask of every LED, indexed by LED_Number.
extern const uint32_t LED_PINS[LED_COUNT];

struct LED_KEY_Blink_Control {
    uint32_t lastToggleTime;  // Tick at the last start or toggle
    uint32_t interval;        // ms between toggles
    uint8_t isActive;
};
struct ERR_Blink_Ctrl_t {
    uint32_t lastToggleTime;
    uint32_t interval;
    uint8_t isActive;
};
extern LED_KEY_Blink_Control keyBlinkCtrl;
extern ERR_Blink_Ctrl_t errBlinkCtrl;

void LED_on(LED_Number num);
void LED_off(LED_Number num);
void LED_toggle(LED_Number num);
// Bit i of state = level of LED i (0..9); one clear write, then one set write.
void LED_setAll(uint16_t state);
void LED_init(void);
// Bit k of digital = level of channel LED k; LED_KEY and LED_ERR untouched.
void LED_setByDigital(unsigned char digital);

void LED_KEY_Blink_SetInterval(uint32_t newInterval);
void LED_KEY_Blink_Start(void);
void LED_KEY_Blink_Stop(void);
void LED_KEY_Blink_Update(void);
void LED_ERR_Blink_SetInterval(uint32_t newInterval);
void LED_ERR_Blink_Start(void);
void LED_ERR_Blink_Update(void);

// PA22 and PA11 as fixture-sensing inputs with pull-downs, and back.
void configure_QualityCheck_GPIO(void);
void restore_QualityCheck_GPIO(void);

}  // extern "C"
