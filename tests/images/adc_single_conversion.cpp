// Single conversions started by software, each ended by the MEM0 result
// interrupt, the way TI's single-conversion example runs them: start, sleep
// until the handler has seen MEM0 loaded, read the result, drive PA0 low
// for a result above mid-scale and high otherwise, set ENC again (the end
// of a single conversion clears it), start again.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_adc12.h"
#include "dl_common.h"
#include "dl_gpio.h"

extern "C" {

volatile uint32_t result_seen;  // 1 once the handler saw MEM0 loaded
volatile uint32_t conversions;  // results read so far
volatile uint32_t last_result;
volatile uint32_t enc_after_conversion;  // CTL0.ENC at each result: 0 on the chip
volatile uint32_t unexpected_interrupts;

void ADC0_IRQHandler(void) {
    switch (DL_ADC12_getPendingInterrupt(ADC0)) {
        case DL_ADC12_IIDX_MEM0_RESULT_LOADED:
            result_seen = 1;
            break;
        default:
            unexpected_interrupts = unexpected_interrupts + 1u;
            break;
    }
}

}  // extern "C"

namespace {
constexpr uint32_t kLed = 1u << 0;  // PA0
constexpr uint32_t kInputChannel = 2;
}  // namespace

int main(void) {
    // Power first, then the delay TI's start-up waits before touching the blocks.
    DL_GPIO_reset(GPIOA);
    DL_ADC12_reset(ADC0);
    DL_GPIO_enablePower(GPIOA);
    DL_ADC12_enablePower(ADC0);
    DL_Common_delayCycles(16);

    DL_GPIO_initDigitalOutput(0);
    DL_GPIO_enableOutput(GPIOA, kLed);

    const DL_ADC12_ClockConfig clock = {DL_ADC12_CLOCK_SYSOSC, DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32,
                                        DL_ADC12_CLOCK_DIVIDE_8};
    DL_ADC12_setClockConfig(ADC0, &clock);
    DL_ADC12_initSingleSample(ADC0, DL_ADC12_REPEAT_MODE_DISABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                              DL_ADC12_TRIG_SRC_SOFTWARE, DL_ADC12_SAMP_CONV_RES_12_BIT,
                              DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    DL_ADC12_configConversionMem(ADC0, DL_ADC12_MEM_IDX_0, kInputChannel, 0, 0, 0, 0, 0, 0);
    DL_ADC12_setPowerDownMode(ADC0, DL_ADC12_POWER_DOWN_MODE_MANUAL);
    DL_ADC12_setSampleTime0(ADC0, 500);
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED);
    DL_ADC12_enableInterrupt(ADC0, DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED);
    DL_ADC12_enableConversions(ADC0);
    NVIC_EnableIRQ(ADC0_INT_IRQn);

    conversions = 0;
    unexpected_interrupts = 0;
    for (;;) {
        result_seen = 0;
        DL_ADC12_startConversion(ADC0);
        while (result_seen == 0) {
            __WFI();
        }
        enc_after_conversion = DL_ADC12_isConversionsEnabled(ADC0) ? 1u : 0u;
        last_result = DL_ADC12_getMemResult(ADC0, DL_ADC12_MEM_IDX_0);
        if (last_result > 0x7FFu) {
            DL_GPIO_clearPins(GPIOA, kLed);
        } else {
            DL_GPIO_setPins(GPIOA, kLed);
        }
        conversions = conversions + 1u;
        DL_ADC12_enableConversions(ADC0);
    }
}
