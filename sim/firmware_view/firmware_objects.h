// The firmware objects that tests, benches and the board simulator look
// into, each named once and typed by the firmware's own declaration.
// Board::fw checks the type's size against the symbol's, so a renamed object
// fails by name and a changed type fails at its first use, on the host build
// and on the image alike.
#pragma once
#include <cstddef>

#include "BSP/adc.h"
#include "BSP/delay.h"
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"
#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/calibration_record.h"

namespace vboard::firmware {

// One row per object: the accessor's name, the firmware's symbol, its type.
// The objects declared in empty.h are typed here by hand: no user of this
// header can include empty.h beside the C library, whose index(3) collides
// with the firmware's `index`. The channel arrays read as Channels, the same
// sixteen bytes as the firmware's unsigned short[8], so that callers compare
// and assign them whole; `reg` is DigitalRegister::Digital.
#define VBOARD_FIRMWARE_OBJECTS(X)                                                       \
    X(state, "state", decltype(::state))                                                 \
    X(long_err_flag, "long_err_flag", decltype(::long_err_flag))                         \
    X(record_damaged, "record_damaged", decltype(::record_damaged))                      \
    X(key_pressed, "key_pressed", decltype(::key_pressed))                               \
    X(last_key_time, "last_key_time", decltype(::last_key_time))                         \
    X(long_pressed_key_time, "long_pressed_key_time", decltype(::long_pressed_key_time)) \
    X(tick, "Tick", decltype(::Tick))                                                    \
    X(reg_tick, "Reg_tick", decltype(::Reg_tick))                                        \
    X(adc_value, "ADC_VALUE", decltype(::ADC_VALUE))                                     \
    X(sensor, "sensor", No_MCU_Sensor)                                                   \
    X(digital, "Digtal", unsigned char)                                                  \
    X(reg, "reg", unsigned char)                                                         \
    X(index, "index", volatile int8_t)                                                   \
    X(white, "white", Channels)                                                          \
    X(black, "black", Channels)                                                          \
    X(analog, "Anolog", Channels)

// A reference to the object, live on either front end.
#define VBOARD_FIRMWARE_ACCESSOR(accessor, symbol, type) \
    inline type &accessor(Board &b) { return b.fw<type>(symbol); }
VBOARD_FIRMWARE_OBJECTS(VBOARD_FIRMWARE_ACCESSOR)
#undef VBOARD_FIRMWARE_ACCESSOR

// The table itself, for checking every accessor against the symbol table.
struct FirmwareObject {
    const char *symbol;
    size_t size;
    const volatile void *(*address)(Board &);  // through the accessor
};
template <auto accessor>
const volatile void *address_through(Board &b) {
    return &accessor(b);
}
#define VBOARD_FIRMWARE_ROW(accessor, symbol, type) FirmwareObject{symbol, sizeof(type), address_through<accessor>},
inline const FirmwareObject kFirmwareObjects[] = {VBOARD_FIRMWARE_OBJECTS(VBOARD_FIRMWARE_ROW)};
#undef VBOARD_FIRMWARE_ROW

// The calibration state as it is now, on either front end.
inline Key_State_Value state_value(Board &b) { return static_cast<Key_State_Value>(state(b).value); }

}  // namespace vboard::firmware
