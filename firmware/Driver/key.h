// Key press detection and the two-surface calibration procedure.
#pragma once
#include <cstdint>

extern "C" {

// The calibration states, by value: the firmware's enum and every tool that
// names a state are built from this one list.
#define KEY_STATE_LIST(X)                                                          \
    X(KEY_IDLE, 0, "waiting for a long press")                                     \
    X(KEY_LONG_HELD, 1, "long press recognised, key still held")                   \
    X(KEY_WAIT_BLACK, 2, "waiting for the press that captures the first surface")  \
    X(KEY_BLACK_DONE, 3, "1000 ms pause after the first capture")                  \
    X(KEY_WAIT_WHITE, 4, "waiting for the press that captures the second surface") \
    X(KEY_WHITE_DONE, 5, "1000 ms pause after saving")                             \
    X(KEY_HELD_TOO_LONG, 6, "passing state on the way to KEY_LOCKED_ERROR")        \
    X(KEY_CAPTURE_ERROR, 7, "ERR_IN was high at a capture; final until reset")     \
    X(KEY_LOCKED_ERROR, 8, "held too long, or the calibration could not be saved; final until reset")

#define KEY_STATE_ENUMERATOR(name, value, meaning) name = value,  // NOLINT(bugprone-macro-parentheses): an X-macro
enum Key_State_Value : int { KEY_STATE_LIST(KEY_STATE_ENUMERATOR) };
#undef KEY_STATE_ENUMERATOR

struct Key_State {
    int value;
};

extern Key_State state;
extern uint8_t long_err_flag;  // set on the way into KEY_LOCKED_ERROR, never cleared
// Set at power-up when the calibration record was found damaged (see
// Key_CheckLoadedRecord); cleared by the next calibration that is saved.
extern uint8_t record_damaged;

// Press events, written by the key branch of the GPIO interrupt.
extern volatile uint8_t key_pressed;             // 1 while a press is not consumed
extern volatile uint32_t last_key_time;          // Tick of the last accepted press (debounce)
extern volatile uint32_t long_pressed_key_time;  // Tick of the last accepted press (long press)

// The key branch of GROUP1_IRQHandler, for each acknowledged falling edge of KEY.
void Key_HandleEdge(void);
// One step of the calibration procedure; called once per main-loop pass.
void Key_Process(void);
// Per channel, puts the larger value into white.
void adjust_white_black(unsigned short *white, unsigned short *black);
// At power-up, with white and black just loaded from flash: sets
// record_damaged when the record is neither erased (a board never calibrated)
// nor one a save can have left, i.e. when it mixes erased values with written
// ones or its pair lacks the contrast a capture must have.
void Key_CheckLoadedRecord(void);

}  // extern "C"

#define KEY_STATE_COUNT_ONE(name, value, meaning) +1  // NOLINT(bugprone-macro-parentheses): an X-macro
inline constexpr int KEY_STATE_COUNT = 0 KEY_STATE_LIST(KEY_STATE_COUNT_ONE);
#undef KEY_STATE_COUNT_ONE

inline constexpr uint32_t KEY_DEBOUNCE_MS = 20u;
inline constexpr uint32_t KEY_LONG_PRESS_MS = 4000u;
inline constexpr uint32_t KEY_HOLD_LIMIT_MS = 11000u;
inline constexpr uint32_t KEY_CAPTURE_RECHECK_MS = 50u;
inline constexpr uint32_t KEY_STEP_PAUSE_MS = 1000u;
inline constexpr uint32_t KEY_BLINK_FAST_MS = 100u;
inline constexpr uint32_t KEY_BLINK_SLOW_MS = 500u;
// ADC codes (of 4095) by which the two captures of a channel must differ for
// the channel to count as calibrated. The mean of 40 samples wanders by a few
// codes under noise of tens of codes; a line against its background differs
// by a thousand or more. At least half the channels must reach it.
inline constexpr unsigned KEY_MIN_CONTRAST = 200u;
