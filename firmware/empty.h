// main, the firmware's globals, the clocked serial output and the power-up
// quality check.
#pragma once
#include <cstdint>

#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"

extern "C" {

// The byte the serial output shifts out, bit 0 first.
struct DigitalRegister {
    unsigned char Digital;
};

// Calibration in force, per channel white >= black. The flash controller
// programs them as 64-bit words straight from RAM, so their definitions are
// aligned to 8 bytes.
extern unsigned short white[SENSOR_CHANNELS];
extern unsigned short black[SENSOR_CHANNELS];
extern unsigned short Anolog[SENSOR_CHANNELS];  // raw readings of the last Get_Anolog_Value
extern No_MCU_Sensor sensor;
extern unsigned char Digtal;  // the digital byte of the current pass
extern DigitalRegister reg;
extern volatile int8_t index;  // bit of the serial frame sent at the next clock edge; -1 until the first

// Stores new_value only when it differs from the byte held.
void UpdateRegister(DigitalRegister *reg, unsigned char new_value);
void GROUP1_IRQHandler(void);
void QualityCheck(void);

}  // extern "C"
