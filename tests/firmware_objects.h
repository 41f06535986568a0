// The firmware objects the tests look into, each named once and typed by the
// firmware's own declaration. Board::fw checks the type's size against the
// symbol's, so a renamed object fails here by name and a changed type fails
// at its first use, on the host build and on the image alike.
#pragma once
#include "BSP/adc.h"
#include "BSP/delay.h"
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"
#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/calibration_record.h"

namespace vboard::firmware {

inline auto &state(Board &b) { return b.fw<decltype(::state)>("state"); }
inline auto &long_err_flag(Board &b) { return b.fw<decltype(::long_err_flag)>("long_err_flag"); }
inline auto &key_pressed(Board &b) { return b.fw<decltype(::key_pressed)>("key_pressed"); }
inline auto &last_key_time(Board &b) { return b.fw<decltype(::last_key_time)>("last_key_time"); }
inline auto &long_pressed_key_time(Board &b) {
    return b.fw<decltype(::long_pressed_key_time)>("long_pressed_key_time");
}
inline auto &tick(Board &b) { return b.fw<decltype(::Tick)>("Tick"); }
inline auto &reg_tick(Board &b) { return b.fw<decltype(::Reg_tick)>("Reg_tick"); }
inline auto &adc_value(Board &b) { return b.fw<decltype(::ADC_VALUE)>("ADC_VALUE"); }
// Declared in empty.h, which no test can include beside the C library: its
// `index` collides with index(3).
inline No_MCU_Sensor &sensor(Board &b) { return b.fw<No_MCU_Sensor>("sensor"); }
inline unsigned char &digital(Board &b) { return b.fw<unsigned char>("Digtal"); }
inline unsigned char &reg(Board &b) { return b.fw<unsigned char>("reg"); }  // DigitalRegister::Digital
inline volatile int8_t &index(Board &b) { return b.fw<volatile int8_t>("index"); }

// The channel arrays, as Channels (the same sixteen bytes as the firmware's
// unsigned short[8]) so that tests can compare and assign them whole.
inline Channels &white(Board &b) { return b.fw<Channels>("white"); }
inline Channels &black(Board &b) { return b.fw<Channels>("black"); }
inline Channels &analog(Board &b) { return b.fw<Channels>("Anolog"); }

// The calibration state as it is now, on either front end.
inline Key_State_Value state_value(Board &b) {
    return static_cast<Key_State_Value>(b.fw_value<decltype(::state)>("state").value);
}

}  // namespace vboard::firmware
