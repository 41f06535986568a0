// Board configuration: clocks, pins, timer, ADC with its DMA channel, SysTick
// and interrupt priorities of the sensor interface board.
#pragma once
#include <cstdint>

#include "driverlib.h"

// --- Port A pin masks.
inline constexpr uint32_t PIN_CLK_IN = 1u << 3;
inline constexpr uint32_t PIN_DATA_OUT = 1u << 4;
inline constexpr uint32_t PIN_LED_ERR = 1u << 11;
inline constexpr uint32_t PIN_LED_KEY = 1u << 12;
inline constexpr uint32_t PIN_ADDR2 = 1u << 13;
inline constexpr uint32_t PIN_ADDR1 = 1u << 14;
inline constexpr uint32_t PIN_ADDR0 = 1u << 15;
inline constexpr uint32_t PIN_KEY = 1u << 22;
inline constexpr uint32_t PIN_ERR_IN = 1u << 26;

// --- Pin-control indices (PAn is index n, cell IOMUX_PINCM(n+1)).
inline constexpr uint32_t IOMUX_PINCM4 = 3u;    // PA3  CLK_IN
inline constexpr uint32_t IOMUX_PINCM5 = 4u;    // PA4  DATA_OUT
inline constexpr uint32_t IOMUX_PINCM7 = 6u;    // PA6  LED_7
inline constexpr uint32_t IOMUX_PINCM8 = 7u;    // PA7  LED_6
inline constexpr uint32_t IOMUX_PINCM9 = 8u;    // PA8  LED_5
inline constexpr uint32_t IOMUX_PINCM10 = 9u;   // PA9  LED_4
inline constexpr uint32_t IOMUX_PINCM11 = 10u;  // PA10 LED_3
inline constexpr uint32_t IOMUX_PINCM12 = 11u;  // PA11 LED_ERR
inline constexpr uint32_t IOMUX_PINCM13 = 12u;  // PA12 LED_KEY
inline constexpr uint32_t IOMUX_PINCM14 = 13u;  // PA13 ADDR2
inline constexpr uint32_t IOMUX_PINCM15 = 14u;  // PA14 ADDR1
inline constexpr uint32_t IOMUX_PINCM16 = 15u;  // PA15 ADDR0
inline constexpr uint32_t IOMUX_PINCM17 = 16u;  // PA16 LED_2
inline constexpr uint32_t IOMUX_PINCM18 = 17u;  // PA17 LED_1
inline constexpr uint32_t IOMUX_PINCM19 = 18u;  // PA18 LED_0
inline constexpr uint32_t IOMUX_PINCM23 = 22u;  // PA22 KEY
inline constexpr uint32_t IOMUX_PINCM27 = 26u;  // PA26 ERR_IN

// The fourteen outputs (PA4, PA6..PA18) and the two edge interrupts (PA3, PA22).
inline constexpr uint32_t GPIO_OUTPUT_PINS = 0x7FFD0u;
inline constexpr uint32_t GPIO_INTERRUPT_PINS = 0x400008u;
inline constexpr uint32_t GPIO_POLARITY_PA3_RISE = 0x40u;     // in POLARITY15_0
inline constexpr uint32_t GPIO_POLARITY_PA22_FALL = 0x2000u;  // in POLARITY31_16

inline constexpr uint8_t DMA_CH0_CHAN_ID = 0u;
inline constexpr uint32_t ADC_DMA_SAMPLES = 40u;
inline constexpr uint32_t TIMER_0_LOAD_INTERRUPT = 2u;     // bit 1 of the timer's mask
inline constexpr uint32_t SYSTICK_PERIOD_CYCLES = 32000u;  // 1 ms at 32 MHz
inline constexpr uint32_t POWER_STARTUP_DELAY = 16u;       // cycles after enabling the peripherals' power
// ADC sample window, in sample-clock periods: 8 x 8 ADCCLK periods, 2 us at 32 MHz.
inline constexpr uint32_t ADC_SAMPLE_WINDOW_CLOCKS = 8u;

extern "C" {
extern const DL_TimerG_ClockConfig gTIMER_0ClockConfig;
extern const DL_TimerG_TimerConfig gTIMER_0TimerConfig;
extern const DL_ADC12_ClockConfig gADC_VOLTAGEClockConfig;
extern const DL_DMA_Config gDMA_CH0Config;

void SYSCFG_DL_init(void);
void SYSCFG_DL_initPower(void);
void SYSCFG_DL_GPIO_init(void);
void SYSCFG_DL_SYSCTL_init(void);
void SYSCFG_DL_TIMER_0_init(void);
void SYSCFG_DL_ADC_VOLTAGE_init(void);
void SYSCFG_DL_DMA_init(void);
void SYSCFG_DL_DMA_CH0_init(void);
void SYSCFG_DL_SYSTICK_init(void);
}
