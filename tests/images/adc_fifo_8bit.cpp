// ADC0's FIFO at 8-bit resolution, set up as TI's adc12_max_freq_dma_8bit
// example sets it up, then left to fill and read past its end.
//  1. Repeated single conversions of channel 2 at the shortest sample window
//     into the FIFO; each MEM2 result is a DMA trigger asking for two words
//     (CTL2.SAMPCNT = 2), and DMA channel 0 moves 16 words (32 results, two a
//     word) into `samples`, ended by the ADC's DMADONE interrupt. The
//     underflow interrupt is enabled too, as in TI's example: no DMA read
//     may find the FIFO short.
//  2. The conversions go on with no one reading the FIFO (the overflow flag
//     rises); then conversions stop and the CPU reads FIFODATA three times:
//     two words of the four results left, then an underflow.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_adc12.h"
#include "dl_common.h"
#include "dl_dma.h"

extern "C" {

uint16_t samples[32];        // two results per word, as TI's example keeps them
uint32_t overflow_raised;    // RIS.OVIFG once the FIFO was left to fill
uint32_t cpu_reads[3];       // FIFODATA read by the CPU after the conversions stopped
volatile uint32_t dma_done;  // DMADONE interrupts
volatile uint32_t underflows;
volatile uint32_t underflows_by_dma;  // underflow interrupts before DMADONE
volatile uint32_t unexpected_interrupts;
volatile uint32_t finished;

void ADC0_IRQHandler(void) {
    switch (DL_ADC12_getPendingInterrupt(ADC0)) {
        case DL_ADC12_IIDX_DMA_DONE:
            dma_done = dma_done + 1u;
            break;
        case DL_ADC12_IIDX_UNDERFLOW:
            underflows = underflows + 1u;
            break;
        default:
            unexpected_interrupts = unexpected_interrupts + 1u;
            break;
    }
}

}  // extern "C"

namespace {

void set_up_dma() {
    const DL_DMA_Config words = {mspm0::dma::TRIGGER_ADC0,    DL_DMA_TRIGGER_TYPE_EXTERNAL,
                                 DL_DMA_SINGLE_TRANSFER_MODE, DL_DMA_NORMAL_MODE,
                                 DL_DMA_WIDTH_WORD,           DL_DMA_WIDTH_WORD,
                                 DL_DMA_ADDR_UNCHANGED,       DL_DMA_ADDR_INCREMENT};
    DL_DMA_initChannel(DMA, 0, &words);
    DL_DMA_setSrcAddr(DMA, 0, DL_ADC12_getFIFOAddress(ADC0));
    DL_DMA_setDestAddr(DMA, 0, reinterpret_cast<uint32_t>(samples));
    DL_DMA_setTransferSize(DMA, 0, sizeof(samples) / 4u);
    DL_DMA_enableChannel(DMA, 0);
}

void set_up_adc() {
    const DL_ADC12_ClockConfig clock = {DL_ADC12_CLOCK_SYSOSC, DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32,
                                        DL_ADC12_CLOCK_DIVIDE_1};
    DL_ADC12_setClockConfig(ADC0, &clock);
    DL_ADC12_initSingleSample(ADC0, DL_ADC12_REPEAT_MODE_ENABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                              DL_ADC12_TRIG_SRC_SOFTWARE, DL_ADC12_SAMP_CONV_RES_8_BIT,
                              DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    DL_ADC12_configConversionMem(ADC0, DL_ADC12_MEM_IDX_0, 2, 0, 0, 0, 0, 0, 0);
    DL_ADC12_enableFIFO(ADC0);
    DL_ADC12_setPowerDownMode(ADC0, DL_ADC12_POWER_DOWN_MODE_MANUAL);
    DL_ADC12_setSampleTime0(ADC0, 2);
    DL_ADC12_enableDMA(ADC0);
    DL_ADC12_setDMASamplesCnt(ADC0, 2);
    DL_ADC12_enableDMATrigger(ADC0, DL_ADC12_DMA_MEM2_RESULT_LOADED);
    DL_ADC12_clearInterruptStatus(
        ADC0, DL_ADC12_INTERRUPT_DMA_DONE | DL_ADC12_INTERRUPT_UNDERFLOW | DL_ADC12_INTERRUPT_OVERFLOW);
    DL_ADC12_enableInterrupt(ADC0, DL_ADC12_INTERRUPT_DMA_DONE | DL_ADC12_INTERRUPT_UNDERFLOW);
    DL_ADC12_enableConversions(ADC0);
}

}  // namespace

int main(void) {
    DL_ADC12_reset(ADC0);
    DL_ADC12_enablePower(ADC0);
    DL_Common_delayCycles(16);
    dma_done = 0;
    underflows = 0;
    unexpected_interrupts = 0;
    set_up_adc();
    set_up_dma();
    NVIC_EnableIRQ(ADC0_INT_IRQn);

    DL_ADC12_startConversion(ADC0);
    while (dma_done == 0 && underflows == 0) {
        __WFI();
    }
    underflows_by_dma = underflows;
    // About twenty more conversions (16 cycles each) with no one reading.
    DL_Common_delayCycles(320);
    overflow_raised = DL_ADC12_getRawInterruptStatus(ADC0, DL_ADC12_INTERRUPT_OVERFLOW);
    DL_ADC12_disableConversions(ADC0);
    for (uint32_t &read : cpu_reads) {
        read = DL_ADC12_getFIFOData(ADC0);
    }
    finished = 1;
    for (;;) {
        __WFI();
    }
}
