#include "Driver/key.h"

#include "BSP/delay.h"
#include "BSP/flash.h"
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor.h"
#include "Driver/led.h"
#include "driverlib.h"
#include "empty.h"
#include "ti_msp_dl_config.h"

extern "C" {
Key_State state;
uint8_t long_err_flag;
uint8_t record_damaged;
volatile uint8_t key_pressed;
volatile uint32_t last_key_time;
volatile uint32_t long_pressed_key_time;
}

namespace {

bool keyIsDown() { return DL_GPIO_readPins(GPIOA, PIN_KEY) == 0u; }
bool errorInputHigh() { return DL_GPIO_readPins(GPIOA, PIN_ERR_IN) != 0u; }

void copyChannels(const unsigned short *from, unsigned short *to) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        to[i] = from[i];
    }
}

// A refused capture ends the procedure: nothing is stored, the calibration in
// force stays, and the error LED blinks until reset.
void refuseCapture() {
    state.value = KEY_CAPTURE_ERROR;
    LED_ERR_Blink_SetInterval(KEY_BLINK_FAST_MS);
    LED_ERR_Blink_Start();
}

// Consumes the pending press and, 50 ms later, decides whether it captures:
// the key must still be down and ERR_IN low. ERR_IN high ends the procedure.
bool pressCaptures() {
    key_pressed = 0u;
    Tick_delay(KEY_CAPTURE_RECHECK_MS);
    if (!keyIsDown()) {
        return false;
    }
    if (errorInputHigh()) {
        refuseCapture();
        return false;
    }
    return true;
}

// The same surface twice (or two alike) would save thresholds inside the
// noise: the byte would then flicker or stay 0 for good. One dead channel must
// not spoil a calibration, so the pair only needs half of the channels apart.
bool pairHasContrast(const unsigned short *second, const unsigned short *first) {
    unsigned apart = 0u;
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        const unsigned contrast = second[i] > first[i] ? second[i] - first[i] : first[i] - second[i];
        apart += contrast >= KEY_MIN_CONTRAST ? 1u : 0u;
    }
    return 2u * apart >= SENSOR_CHANNELS;
}

// The key is ignored from here until reset; the sensor keeps running.
void lockOnError() {
    LED_KEY_Blink_Stop();
    long_err_flag = 1u;
    state.value = KEY_LOCKED_ERROR;
}

// Second capture: check the pair, order it, save it, and apply it. A record
// that could not be saved ends the procedure in the error state instead of the
// success blink, so the user is never told a calibration survived when it will
// not.
void captureWhiteAndSave() {
    Get_Anolog_Value(&sensor, Anolog);
    if (!pairHasContrast(Anolog, black)) {
        refuseCapture();
        return;
    }
    copyChannels(Anolog, white);
    adjust_white_black(white, black);
    const bool saved = writeToFlash();
    Tick_delay(100);
    No_MCU_Vexa_Sensor_Init(&sensor, white, black);
    Tick_delay(100);
    if (saved) {
        record_damaged = 0u;
        LED_KEY_Blink_SetInterval(KEY_BLINK_FAST_MS);
        state.value = KEY_WHITE_DONE;
    } else {
        lockOnError();
    }
}

}  // namespace

extern "C" {

void Key_HandleEdge(void) {
    if (Tick - last_key_time < KEY_DEBOUNCE_MS) {
        return;  // bounce within 20 ms of the last accepted press
    }
    if (DL_GPIO_readPins(GPIOA, PIN_KEY) != 0u) {
        return;  // a glitch already gone: keep the window of the last accepted press
    }
    key_pressed = 1u;
    long_pressed_key_time = Tick;
    last_key_time = Tick;
}

void adjust_white_black(unsigned short *white_values, unsigned short *black_values) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        if (white_values[i] < black_values[i]) {
            const unsigned short swap = white_values[i];
            white_values[i] = black_values[i];
            black_values[i] = swap;
        }
    }
}

// A record passes if a save could have written it: every save passed the
// contrast rule first, and the rule compares the two captures whichever way
// round they lie, so a record with white and black exchanged is used as ever.
// Anything else, such as the AND of two records that a program over an
// unerased sector leaves, would run the sensor on thresholds no surface gave;
// it is shown as a save cut short is, while the board runs on it and the key
// can replace it. A record that passes is trusted: the rule is the one the
// firmware holds its own captures to, and nothing more is known of a record.
void Key_CheckLoadedRecord(void) {
    const unsigned erased = recordErasedValues();
    const bool never_calibrated = erased == 2u * SENSOR_CHANNELS;
    const bool damaged = !never_calibrated && (erased != 0u || !pairHasContrast(white, black));
    record_damaged = damaged ? 1u : 0u;
}

void Key_Process(void) {
    // Tick of the last stamped transition: into KEY_LONG_HELD, KEY_BLACK_DONE
    // or KEY_WHITE_DONE. The timed tests of those states measure from it.
    static uint32_t last_blink_time;

    switch (state.value) {
        case KEY_IDLE:
            if (key_pressed != 0u && Tick - long_pressed_key_time >= KEY_LONG_PRESS_MS && keyIsDown()) {
                LED_KEY_Blink_SetInterval(KEY_BLINK_FAST_MS);
                LED_KEY_Blink_Start();
                state.value = KEY_LONG_HELD;
                last_blink_time = Tick;
            }
            break;
        case KEY_LONG_HELD:
            if (!keyIsDown()) {
                LED_KEY_Blink_SetInterval(KEY_BLINK_SLOW_MS);
                state.value = KEY_WAIT_BLACK;
            } else {
                if (Tick - last_blink_time >= KEY_HOLD_LIMIT_MS) {
                    state.value = KEY_HELD_TOO_LONG;
                }
                Tick_delay(1);
            }
            break;
        case KEY_WAIT_BLACK:
            if (key_pressed != 0u && pressCaptures()) {
                Get_Anolog_Value(&sensor, Anolog);
                copyChannels(Anolog, black);
                LED_KEY_Blink_SetInterval(KEY_BLINK_FAST_MS);
                state.value = KEY_BLACK_DONE;
                last_blink_time = Tick;
            }
            break;
        case KEY_BLACK_DONE:
            if (Tick - last_blink_time >= KEY_STEP_PAUSE_MS) {
                LED_KEY_Blink_SetInterval(KEY_BLINK_SLOW_MS);
                state.value = KEY_WAIT_WHITE;
            }
            break;
        case KEY_WAIT_WHITE:
            if (key_pressed != 0u && pressCaptures()) {
                captureWhiteAndSave();
                if (state.value == KEY_WHITE_DONE) {
                    last_blink_time = Tick;
                }
            }
            break;
        case KEY_WHITE_DONE:
            if (Tick - last_blink_time >= KEY_STEP_PAUSE_MS) {
                LED_KEY_Blink_Stop();
                state.value = KEY_IDLE;
            }
            break;
        case KEY_HELD_TOO_LONG:
            lockOnError();
            break;
        case KEY_CAPTURE_ERROR:
            LED_KEY_Blink_Stop();
            break;
        case KEY_LOCKED_ERROR:
        default:
            break;
    }
}

}  // extern "C"
