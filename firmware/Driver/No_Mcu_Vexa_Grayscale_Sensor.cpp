/*
 * Turns eight multiplexed analog channels into raw readings, one digital byte and normalized
 * values, all kept in a caller-owned sensor record. Initialisation derives each channel's
 * thresholds and scale factor from a white/black pair. The periodic task then acquires once and
 * feeds the same readings to the hysteresis and the normalization. Initialisation must come first,
 * because both conversions rely on the thresholds, factors and full scale it stores.
 */
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor.h"

#include "BSP/adc.h"
#include "driverlib.h"
#include "ti_msp_dl_config.h"

namespace {

constexpr double FULL_SCALE = 4096.0;
constexpr unsigned SAMPLES_PER_READING = 40u;

// Address bit 0, 1, 2 go to ADDR0, ADDR1, ADDR2, set in that order.
constexpr uint32_t ADDRESS_LINES[3] = {PIN_ADDR0, PIN_ADDR1, PIN_ADDR2};

// The lines change one at a time, so the multiplexer passes through other addresses: from 4 to 3
// it goes 4, 5, 7, 3.
void selectChannel(unsigned channel) {
    for (unsigned bit = 0; bit < 3u; ++bit) {
        if ((channel >> bit) & 1u) {
            DL_GPIO_setPins(GPIOA, ADDRESS_LINES[bit]);
        } else {
            DL_GPIO_clearPins(GPIOA, ADDRESS_LINES[bit]);
        }
    }
}

}  // namespace

extern "C" {

void Get_Analog_value(unsigned short *result) {
    // The counter is signed so that the loop can end below 0.
    for (int channel = SENSOR_CHANNELS - 1; channel >= 0; --channel) {
        selectChannel(static_cast<unsigned>(channel));
        // The address is set before this call empties the ring, so samples of the previous channel
        // do not enter the mean.
        result[channel] = static_cast<unsigned short>(adc_getValue(SAMPLES_PER_READING));
    }
}

void No_MCU_Vexa_Sensor_Init_Frist(No_MCU_Sensor *sensor) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        sensor->Calibrated_black[i] = 0u;
        sensor->Calibrated_white[i] = 0u;
        sensor->Normal_value[i] = 0u;
        sensor->Analog_value[i] = 0u;
    }
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        sensor->Normal_factor[i] = 0.0;
    }
    // Hysteresis restarts from 0: after a new calibration, a channel resting between its
    // thresholds reads 0 until it rises above the upper one.
    sensor->Digtal = 0u;
    sensor->Time_out = 0u;
    sensor->Tick = 0u;
    sensor->ok = 0u;
}

void No_MCU_Vexa_Sensor_Init(No_MCU_Sensor *sensor, unsigned short *Calibrated_white,
                             unsigned short *Calibrated_black) {
    No_MCU_Vexa_Sensor_Init_Frist(sensor);
    sensor->bits = FULL_SCALE;
    sensor->Time_out = 1u;
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        // Captures of 1000 for white and 3000 for black are swapped, giving thresholds 2333 and
        // 1666. An erased pair of 65535 puts both thresholds at 65535, so every 12-bit reading
        // clears its bit and normalizes to 0.
        if (Calibrated_black[i] >= Calibrated_white[i]) {
            const unsigned short swap = Calibrated_black[i];
            Calibrated_black[i] = Calibrated_white[i];
            Calibrated_white[i] = swap;
        }
        const uint32_t w = Calibrated_white[i];
        const uint32_t b = Calibrated_black[i];
        // The band between the thresholds is the middle third of black..white.
        sensor->Gray_white[i] = static_cast<unsigned short>((2u * w + b) / 3u);
        sensor->Gray_black[i] = static_cast<unsigned short>((w + 2u * b) / 3u);
        sensor->Calibrated_black[i] = static_cast<unsigned short>(b);
        sensor->Calibrated_white[i] = static_cast<unsigned short>(w);
        // w - b is exact in double, so converting the integer difference is
        // the same as subtracting the two converted values.
        sensor->Normal_factor[i] = (w == b) ? 0.0 : sensor->bits / static_cast<double>(w - b);
    }
    sensor->ok = 1u;
}

// Refreshes only the raw readings; the digital byte and normalized values still belong to the last
// task run. The result is filled even when 0 is returned.
unsigned char Get_Anolog_Value(No_MCU_Sensor *sensor, unsigned short *result) {
    Get_Analog_value(sensor->Analog_value);
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        result[i] = sensor->Analog_value[i];
    }
    return sensor->ok != 0u ? 1u : 0u;
}

unsigned char Get_Digtal_For_User(No_MCU_Sensor *sensor) { return sensor->Digtal; }

void No_Mcu_Vexa_Sensor_Task_Without_tick(No_MCU_Sensor *sensor) {
    Get_Analog_value(sensor->Analog_value);
    convertAnalogToDigital(sensor->Analog_value, sensor->Gray_white, sensor->Gray_black, &sensor->Digtal);
    normalizeAnalogValues(sensor->Analog_value, sensor->Normal_factor, sensor->Calibrated_black, sensor->Normal_value,
                          sensor->bits);
}

// Hysteresis: above the upper threshold sets the bit, below the lower clears
// it, anything in between (or equal to either) keeps it.
void convertAnalogToDigital(unsigned short *adc_value, unsigned short *Gray_white, unsigned short *Gray_black,
                            unsigned char *Digital) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        if (adc_value[i] > Gray_white[i]) {
            *Digital = static_cast<unsigned char>(*Digital | (1u << i));
        } else if (adc_value[i] < Gray_black[i]) {
            *Digital = static_cast<unsigned char>(*Digital & ~(1u << i));
        }
    }
}

void normalizeAnalogValues(unsigned short *adc_value, double *Normal_factor, unsigned short *Calibrated_black,
                           unsigned short *result, double bits) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        // Without this test the difference below would wrap to a huge unsigned value.
        if (adc_value[i] < Calibrated_black[i]) {
            result[i] = 0u;
            continue;
        }
        const uint32_t above_black = static_cast<uint32_t>(adc_value[i] - Calibrated_black[i]);
        // Truncated, never rounded: a reading at white may give 4095.
        uint32_t t = static_cast<uint32_t>(static_cast<double>(above_black) * Normal_factor[i]);
        // Readings beyond white are capped: with black 1000 and white 3048 the factor is 2.0, so
        // 2000 gives 2000, while 3500 gives 5000 and is cut to 4096.
        if (static_cast<double>(t) > bits) {
            t = static_cast<uint32_t>(bits);
        }
        result[i] = static_cast<unsigned short>(t);
    }
}

}  // extern "C"
