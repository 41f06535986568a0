#include "BSP/adc.h"

#include "BSP/delay.h"
#include "driverlib.h"

extern "C" {

volatile uint16_t ADC_VALUE[ADC_VALUE_COUNT];

namespace {

bool blockDone() { return DL_ADC12_getRawInterruptStatus(ADC0, DL_ADC12_INTERRUPT_DMA_DONE) != 0u; }

}  // namespace

unsigned int adc_getValue(unsigned int number) {
    for (unsigned i = 0; i < ADC_VALUE_COUNT; ++i) {
        ADC_VALUE[i] = 0u;
    }
    // The ADC cleared its DMA enable when the DMA finished the last block, and
    // the channel went back to ADC_VALUE[0]: enabling it again starts a fresh
    // block of 40 samples of the channel now selected.
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_DMA_DONE);
    DL_ADC12_enableDMA(ADC0);
    __WFI();
    // The block's end is the DMA's done, whatever the samples read (a channel
    // at 0 V included); the time limit covers a converter that stopped.
    const uint32_t start = Tick;
    while (!blockDone() && Tick - start < ADC_FILL_WAIT_LIMIT_MS) {
        __WFI();
    }
    // A second sleep keeps the pace of the loop at two wake-ups per reading.
    __WFI();

    uint32_t sum = 0u;
    for (unsigned i = 0; i < number; ++i) {
        sum += ADC_VALUE[i];
    }
    return sum / number;
}

}  // extern "C"
