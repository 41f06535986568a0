// Two uses of ADC0 from TI's examples, one after the other.
//  1. A sequence over the four conversion memories (input channels 2, 0, 7
//     and 3), started by software eight times; the MEM3 result interrupt
//     ends each run, and the results of every run are stored per memory.
//  2. Repeated single conversions of channel 2 into the FIFO, moved by DMA
//     channel 0 a word (two results) at a time on the MEM1 and MEM3 result
//     triggers, 32 words in all, ended by the ADC's DMADONE interrupt.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_adc12.h"
#include "dl_common.h"
#include "dl_dma.h"

extern "C" {

uint32_t sequence_results[8][4];  // [run][memory]
uint32_t enc_after_sequence[8];   // CTL0.ENC after each run: 0 on the chip
uint32_t fifo_samples[32];        // two results per word, the older in bits 15:0
volatile uint32_t sequence_done;
volatile uint32_t dma_done;
volatile uint32_t unexpected_interrupts;
volatile uint32_t finished;  // 1 when both parts are done

void ADC0_IRQHandler(void) {
    switch (DL_ADC12_getPendingInterrupt(ADC0)) {
        case DL_ADC12_IIDX_MEM3_RESULT_LOADED:
            sequence_done = 1;
            break;
        case DL_ADC12_IIDX_DMA_DONE:
            dma_done = 1;
            break;
        default:
            unexpected_interrupts = unexpected_interrupts + 1u;
            break;
    }
}

}  // extern "C"

namespace {

constexpr uint32_t kChannels[4] = {2, 0, 7, 3};

void sequence_runs() {
    DL_ADC12_initSeqSample(ADC0, DL_ADC12_REPEAT_MODE_DISABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                           DL_ADC12_TRIG_SRC_SOFTWARE, DL_ADC12_SEQ_START_ADDR_00, DL_ADC12_SEQ_END_ADDR_03,
                           DL_ADC12_SAMP_CONV_RES_12_BIT, DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    for (uint32_t m = 0; m < 4; ++m) {
        DL_ADC12_configConversionMem(ADC0, static_cast<DL_ADC12_MEM_IDX>(m), kChannels[m], 0, 0, 0, 0, 0, 0);
    }
    DL_ADC12_setSampleTime0(ADC0, 160);
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_MEM3_RESULT_LOADED);
    DL_ADC12_enableInterrupt(ADC0, DL_ADC12_INTERRUPT_MEM3_RESULT_LOADED);
    DL_ADC12_enableConversions(ADC0);
    for (uint32_t run = 0; run < 8; ++run) {
        sequence_done = 0;
        DL_ADC12_startConversion(ADC0);
        while (sequence_done == 0) {
            __WFI();
        }
        for (uint32_t m = 0; m < 4; ++m) {
            sequence_results[run][m] = DL_ADC12_getMemResult(ADC0, static_cast<DL_ADC12_MEM_IDX>(m));
        }
        enc_after_sequence[run] = DL_ADC12_isConversionsEnabled(ADC0) ? 1u : 0u;
        DL_ADC12_enableConversions(ADC0);
    }
    DL_ADC12_disableConversions(ADC0);
    DL_ADC12_disableInterrupt(ADC0, DL_ADC12_INTERRUPT_MEM3_RESULT_LOADED);
}

void fifo_by_dma() {
    const DL_DMA_Config words = {mspm0::dma::TRIGGER_ADC0,    DL_DMA_TRIGGER_TYPE_EXTERNAL,
                                 DL_DMA_SINGLE_TRANSFER_MODE, DL_DMA_NORMAL_MODE,
                                 DL_DMA_WIDTH_WORD,           DL_DMA_WIDTH_WORD,
                                 DL_DMA_ADDR_UNCHANGED,       DL_DMA_ADDR_INCREMENT};
    DL_DMA_initChannel(DMA, 0, &words);
    DL_DMA_setSrcAddr(DMA, 0, DL_ADC12_getFIFOAddress(ADC0));
    DL_DMA_setDestAddr(DMA, 0, reinterpret_cast<uint32_t>(fifo_samples));
    DL_DMA_setTransferSize(DMA, 0, 32);
    DL_DMA_enableChannel(DMA, 0);

    DL_ADC12_initSingleSample(ADC0, DL_ADC12_REPEAT_MODE_ENABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                              DL_ADC12_TRIG_SRC_SOFTWARE, DL_ADC12_SAMP_CONV_RES_12_BIT,
                              DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    DL_ADC12_enableFIFO(ADC0);
    DL_ADC12_setSampleTime0(ADC0, 8);
    DL_ADC12_enableDMA(ADC0);
    DL_ADC12_setDMASamplesCnt(ADC0, 1);
    DL_ADC12_enableDMATrigger(ADC0, DL_ADC12_DMA_MEM1_RESULT_LOADED | DL_ADC12_DMA_MEM3_RESULT_LOADED);
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_DMA_DONE | DL_ADC12_INTERRUPT_MEM3_RESULT_LOADED);
    dma_done = 0;
    DL_ADC12_enableInterrupt(ADC0, DL_ADC12_INTERRUPT_DMA_DONE);
    DL_ADC12_enableConversions(ADC0);
    DL_ADC12_startConversion(ADC0);
    while (dma_done == 0) {
        __WFI();
    }
}

}  // namespace

int main(void) {
    // Power first, then the delay TI's start-up waits before touching the ADC.
    DL_ADC12_reset(ADC0);
    DL_ADC12_enablePower(ADC0);
    DL_Common_delayCycles(16);

    const DL_ADC12_ClockConfig clock = {DL_ADC12_CLOCK_SYSOSC, DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32,
                                        DL_ADC12_CLOCK_DIVIDE_8};
    DL_ADC12_setClockConfig(ADC0, &clock);
    DL_ADC12_setPowerDownMode(ADC0, DL_ADC12_POWER_DOWN_MODE_MANUAL);
    NVIC_EnableIRQ(ADC0_INT_IRQn);
    unexpected_interrupts = 0;
    sequence_runs();
    fifo_by_dma();
    finished = 1;
    for (;;) {
        __WFI();
    }
}
