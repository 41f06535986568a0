#include "BSP/adc.h"

#include "BSP/delay.h"
#include "driverlib.h"

extern "C" {

volatile uint16_t ADC_VALUE[ADC_VALUE_COUNT];

unsigned int adc_getValue(unsigned int number) {
    for (unsigned i = 0; i < ADC_VALUE_COUNT; ++i) {
        ADC_VALUE[i] = 0u;
    }
    __WFI();
    // A 0 in the last entry means "not written since the clear", unless the
    // channel really reads 0; the time limit covers that case.
    const uint32_t start = Tick;
    while (ADC_VALUE[number - 1u] == 0u && Tick - start < ADC_FILL_WAIT_LIMIT_MS) {
        __WFI();
    }
    // One more sleep lets the DMA rewrite the entries before its position at the clear.
    __WFI();

    uint32_t sum = 0u;
    for (unsigned i = 0; i < number; ++i) {
        sum += ADC_VALUE[i];
    }
    return sum / number;
}

}  // extern "C"
