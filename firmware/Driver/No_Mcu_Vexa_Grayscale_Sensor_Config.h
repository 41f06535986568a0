// The sensor record of the eight-channel grayscale sensor.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr unsigned SENSOR_CHANNELS = 8u;

extern "C" {

// Channel arrays are indexed by channel k, the channel multiplexer address k selects.
struct No_MCU_Sensor {
    unsigned short Analog_value[SENSOR_CHANNELS];      // latest raw readings, 0..4095
    unsigned short Normal_value[SENSOR_CHANNELS];      // normalized readings, 0..4096
    unsigned short Calibrated_white[SENSOR_CHANNELS];  // white >= black per channel
    unsigned short Calibrated_black[SENSOR_CHANNELS];  // zero point of normalization
    unsigned short Gray_white[SENSOR_CHANNELS];        // upper threshold: above sets the bit
    unsigned short Gray_black[SENSOR_CHANNELS];        // lower threshold: below clears the bit
    double Normal_factor[SENSOR_CHANNELS];             // normalized units per count above black
    double bits;                                       // full scale, 4096.0
    uint8_t Digtal;                                    // bit k = state of channel k
    uint8_t Time_out;
    uint8_t Tick;
    uint8_t ok;  // 1 once initialised from a calibration pair
};

}  // extern "C"

static_assert(offsetof(No_MCU_Sensor, Normal_value) == 16, "record layout");
static_assert(offsetof(No_MCU_Sensor, Gray_black) == 80, "record layout");
static_assert(offsetof(No_MCU_Sensor, Normal_factor) == 96, "record layout");
static_assert(offsetof(No_MCU_Sensor, bits) == 160, "record layout");
static_assert(offsetof(No_MCU_Sensor, Digtal) == 168, "record layout");
static_assert(offsetof(No_MCU_Sensor, ok) == 171, "record layout");
static_assert(sizeof(No_MCU_Sensor) == 176, "record layout");
