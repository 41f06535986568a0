// Grayscale sensor driver: acquisition through the multiplexer, calibration
// thresholds, the digital byte with hysteresis and the normalized readings.
#pragma once
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"

extern "C" {

// Clears readings, calibration copies, factors and flags (not the thresholds or bits).
void No_MCU_Vexa_Sensor_Init_Frist(No_MCU_Sensor *sensor);
// Orders each channel's pair in the caller's arrays and derives thresholds and factors.
void No_MCU_Vexa_Sensor_Init(No_MCU_Sensor *sensor, unsigned short *Calibrated_white, unsigned short *Calibrated_black);
// A fresh acquisition into the record, copied to result; 1 if the record is initialised.
unsigned char Get_Anolog_Value(No_MCU_Sensor *sensor, unsigned short *result);
unsigned char Get_Digtal_For_User(No_MCU_Sensor *sensor);
// One acquisition, conversion and normalization on the record.
void No_Mcu_Vexa_Sensor_Task_Without_tick(No_MCU_Sensor *sensor);
void convertAnalogToDigital(unsigned short *adc_value, unsigned short *Gray_white, unsigned short *Gray_black,
                            unsigned char *Digital);
void normalizeAnalogValues(unsigned short *adc_value, double *Normal_factor, unsigned short *Calibrated_black,
                           unsigned short *result, double bits);
// Steps the multiplexer through addresses 7..0 and reads each channel.
void Get_Analog_value(unsigned short *result);

}  // extern "C"
