/*
 * Takes the chip from reset to a configured state, with SYSCFG_DL_init running the steps in order
 * and the constant tables supplying their settings. Each ADC result triggers DMA channel 0, which
 * moves it as a half-word. Conversions are armed but not started, the timer is left stopped and no
 * DMA addresses are set, so the caller must do all three. SysTick alone is already running on
 * return.
 */
#include "ti_msp_dl_config.h"

extern "C" {

const DL_TimerG_ClockConfig gTIMER_0ClockConfig = {
    DL_TIMER_CLOCK_BUSCLK,
    DL_TIMER_CLOCK_DIVIDE_1,
    0u,
};

const DL_TimerG_TimerConfig gTIMER_0TimerConfig = {
    DL_TIMER_TIMER_MODE_PERIODIC_UP,
    31999u,  // 32000 counts: 1 ms at 32 MHz
    DL_TIMER_STOP,
    DL_TIMER_INTERM_INT_ENABLED,
    0u,
};

// 32 MHz / 8 gives a 4 MHz sample clock, so a period lasts 0.25 us and the window of 8 periods
// lasts 2 us.
const DL_ADC12_ClockConfig gADC_VOLTAGEClockConfig = {
    DL_ADC12_CLOCK_ULPCLK, DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32,
    DL_ADC12_CLOCK_DIVIDE_8,  // the sample window counts in ADCCLK (ULPCLK, 32 MHz) periods divided by 8
};

// Each trigger moves one result from a fixed source to the next half-word, so a block of 40
// samples fills 80 bytes.
const DL_DMA_Config gDMA_CH0Config = {
    mspm0::dma::TRIGGER_ADC0, DL_DMA_TRIGGER_TYPE_EXTERNAL, DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE,
    DL_DMA_NORMAL_MODE,       DL_DMA_WIDTH_HALF_WORD,       DL_DMA_WIDTH_HALF_WORD,
    DL_DMA_ADDR_UNCHANGED,    DL_DMA_ADDR_INCREMENT,
};

// Power must come first, because the later steps write to peripherals that need it. SysTick comes
// last because its interrupt is live as soon as it is configured.
void SYSCFG_DL_init(void) {
    SYSCFG_DL_initPower();
    SYSCFG_DL_GPIO_init();
    SYSCFG_DL_SYSCTL_init();
    SYSCFG_DL_TIMER_0_init();
    SYSCFG_DL_ADC_VOLTAGE_init();
    SYSCFG_DL_DMA_init();
    SYSCFG_DL_SYSTICK_init();
}

void SYSCFG_DL_initPower(void) {
    DL_GPIO_reset(GPIOA);
    DL_Timer_reset(TIMG0);
    DL_ADC12_reset(ADC0);
    DL_GPIO_enablePower(GPIOA);
    DL_Timer_enablePower(TIMG0);
    DL_ADC12_enablePower(ADC0);
    // Gives the peripherals time to power up before their registers are accessed.
    DL_Common_delayCycles(POWER_STARTUP_DELAY);
}

void SYSCFG_DL_GPIO_init(void) {
    DL_GPIO_initDigitalOutput(IOMUX_PINCM19);  // LED_0
    DL_GPIO_initDigitalOutput(IOMUX_PINCM18);  // LED_1
    DL_GPIO_initDigitalOutput(IOMUX_PINCM17);  // LED_2
    DL_GPIO_initDigitalOutput(IOMUX_PINCM11);  // LED_3
    DL_GPIO_initDigitalOutput(IOMUX_PINCM10);  // LED_4
    DL_GPIO_initDigitalOutput(IOMUX_PINCM9);   // LED_5
    DL_GPIO_initDigitalOutput(IOMUX_PINCM8);   // LED_6
    DL_GPIO_initDigitalOutput(IOMUX_PINCM7);   // LED_7
    DL_GPIO_initDigitalOutput(IOMUX_PINCM12);  // LED_ERR
    DL_GPIO_initDigitalOutput(IOMUX_PINCM13);  // LED_KEY
    // The pull-up holds the pin high while nothing drives it, which is why the falling edge is the
    // one selected below.
    DL_GPIO_initDigitalInputFeatures(IOMUX_PINCM23, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);  // KEY
    DL_GPIO_initDigitalInput(IOMUX_PINCM27);                                               // ERR_IN
    DL_GPIO_initDigitalOutput(IOMUX_PINCM16);                                              // ADDR0
    DL_GPIO_initDigitalOutput(IOMUX_PINCM15);                                              // ADDR1
    DL_GPIO_initDigitalOutput(IOMUX_PINCM14);                                              // ADDR2
    DL_GPIO_initDigitalInput(IOMUX_PINCM4);                                                // CLK_IN
    DL_GPIO_initDigitalOutput(IOMUX_PINCM5);                                               // DATA_OUT

    // Drive every output low before switching its driver on.
    DL_GPIO_clearPins(GPIOA, GPIO_OUTPUT_PINS);
    DL_GPIO_enableOutput(GPIOA, GPIO_OUTPUT_PINS);
    // Each pin has a two-bit field: PA3 uses bits 7:6 of the lower register, PA22 bits 13:12 of
    // the upper one.
    DL_GPIO_setLowerPinsPolarity(GPIOA, GPIO_POLARITY_PA3_RISE);
    DL_GPIO_setUpperPinsPolarity(GPIOA, GPIO_POLARITY_PA22_FALL);
    // Drops edges latched during setup, so that enabling the interrupts does not report a stale
    // one.
    DL_GPIO_clearInterruptStatus(GPIOA, GPIO_INTERRUPT_PINS);
    DL_GPIO_enableInterrupt(GPIOA, GPIO_INTERRUPT_PINS);
}

void SYSCFG_DL_SYSCTL_init(void) {
    DL_SYSCTL_setBORThreshold(DL_SYSCTL_BOR_THRESHOLD_LEVEL_0);
    DL_SYSCTL_setSYSOSCFreq(DL_SYSCTL_SYSOSC_FREQ_BASE);
    DL_SYSCTL_enableMFPCLK();
    // 0 is the most urgent level and SysTick_Config gives SysTick the least urgent, so a pin edge
    // can preempt the tick handler.
    NVIC_SetPriority(GPIOA_INT_IRQn, 0);
}

void SYSCFG_DL_TIMER_0_init(void) {
    DL_Timer_setClockConfig(TIMG0, &gTIMER_0ClockConfig);
    DL_Timer_initTimerMode(TIMG0, &gTIMER_0TimerConfig);
    DL_Timer_enableInterrupt(TIMG0, TIMER_0_LOAD_INTERRUPT);
    DL_Timer_enableClock(TIMG0);
}

void SYSCFG_DL_ADC_VOLTAGE_init(void) {
    DL_ADC12_setClockConfig(ADC0, &gADC_VOLTAGEClockConfig);
    DL_ADC12_initSingleSample(ADC0, DL_ADC12_REPEAT_MODE_ENABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                              DL_ADC12_TRIG_SRC_SOFTWARE, DL_ADC12_SAMP_CONV_RES_12_BIT,
                              DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    DL_ADC12_configConversionMem(ADC0, DL_ADC12_MEM_IDX_0, 0, 0, 0, 0, 0, 0, 0);
    // Powered for good while it converts, as TI's repeat-mode DMA examples
    // set it: the automatic mode may power it down between conversions.
    DL_ADC12_setPowerDownMode(ADC0, DL_ADC12_POWER_DOWN_MODE_MANUAL);
    DL_ADC12_setSampleTime0(ADC0, ADC_SAMPLE_WINDOW_CLOCKS);
    DL_ADC12_enableDMA(ADC0);
    DL_ADC12_setDMASamplesCnt(ADC0, 1);
    DL_ADC12_enableDMATrigger(ADC0, DL_ADC12_DMA_MEM0_RESULT_LOADED);
    // Set last, once the configuration is complete. With the software trigger, sampling still
    // waits for DL_ADC12_startConversion.
    DL_ADC12_enableConversions(ADC0);
}

void SYSCFG_DL_DMA_init(void) { SYSCFG_DL_DMA_CH0_init(); }

void SYSCFG_DL_DMA_CH0_init(void) {
    DL_DMA_setTransferSize(DMA, DMA_CH0_CHAN_ID, ADC_DMA_SAMPLES);
    DL_DMA_initChannel(DMA, DMA_CH0_CHAN_ID, &gDMA_CH0Config);
}

// The result can be ignored: 32000 - 1 fits the 24-bit reload value.
void SYSCFG_DL_SYSTICK_init(void) { SysTick_Config(SYSTICK_PERIOD_CYCLES); }

}  // extern "C"
