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
    // block of 40 samples of the channel now selected. The conversions went on
    // meanwhile, and the last result's DMA trigger flag is still up: a chip
    // that lets a held flag request a transfer when DMAEN is set again would
    // put that result, converted before the multiplexer switched, first in
    // the block. Taking the flag off makes the block start with a result
    // converted from here on, whichever way the chip treats it.
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_DMA_DONE);
    DL_ADC12_clearDMATriggerStatus(ADC0, DL_ADC12_DMA_MEM0_RESULT_LOADED);
    DL_ADC12_enableDMA(ADC0);
    // SysTick and frame time-outs served from here on: the time the sleeps took.
    const uint32_t timed_wake_ups = Tick + Reg_tick;
    __WFI();
    // The block's end is the DMA's done, whatever the samples read (a channel
    // at 0 V included); the time limit covers a converter that stopped.
    const uint32_t start = Tick;
    while (!blockDone() && Tick - start < ADC_FILL_WAIT_LIMIT_MS) {
        __WFI();
    }
    // A second sleep keeps the pace of the loop at two wake-ups per reading.
    // While the host is idle its frame time-out recurs every 1 ms, between two
    // SysTicks, and the two sleeps take 1 ms together. A host that stopped
    // clocking within microseconds of a SysTick phase leaves the two due
    // together: served in one wake-up, or the second just after it, before the
    // next sleep. Two sleeps would then take 2 ms and the byte follow the
    // sensor at half pace until the host clocks again; so two timed interrupts
    // served count as the two sleeps.
    if (Tick + Reg_tick - timed_wake_ups < 2u) {
        __WFI();
    }

    uint32_t sum = 0u;
    for (unsigned i = 0; i < number; ++i) {
        sum += ADC_VALUE[i];
    }
    return sum / number;
}

}  // extern "C"
