// Conversions started by a timer's event, the way TI's timer-triggered ADC
// example connects them: TIMG1 counts down periodically on BUSCLK prescaled
// to 125 kHz with LOAD 124, so its zero event comes every millisecond, and
// publishes it on event channel 1; ADC0 converts MEM0 once per trigger from
// that channel (no software start anywhere), the MEM0 result interrupt ends
// each conversion, and the program sets ENC again for the next event (a
// single conversion clears it).
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_adc12.h"
#include "dl_common.h"
#include "dl_timer.h"

extern "C" {

volatile uint32_t started;      // 1 once the timer runs
volatile uint32_t conversions;  // results read so far
volatile uint32_t last_result;
volatile uint32_t count_at_result;  // TIMG1's count when the handler ran
volatile uint32_t unexpected_interrupts;

void ADC0_IRQHandler(void) {
    switch (DL_ADC12_getPendingInterrupt(ADC0)) {
        case DL_ADC12_IIDX_MEM0_RESULT_LOADED:
            count_at_result = DL_TimerG_getTimerCount(TIMG1);
            last_result = DL_ADC12_getMemResult(ADC0, DL_ADC12_MEM_IDX_0);
            conversions = conversions + 1u;
            DL_ADC12_enableConversions(ADC0);
            break;
        default:
            unexpected_interrupts = unexpected_interrupts + 1u;
            break;
    }
}

}  // extern "C"

namespace {
constexpr uint32_t kInputChannel = 4;
constexpr uint8_t kEventChannel = 1;
}  // namespace

int main(void) {
    // Power first, then the delay TI's start-up waits before touching the blocks.
    DL_TimerG_reset(TIMG1);
    DL_ADC12_reset(ADC0);
    DL_TimerG_enablePower(TIMG1);
    DL_ADC12_enablePower(ADC0);
    DL_Common_delayCycles(16);

    const DL_TimerG_ClockConfig clock = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_1, 255};
    const DL_TimerG_TimerConfig periodic = {DL_TIMER_TIMER_MODE_PERIODIC, 124, DL_TIMER_STOP,
                                            DL_TIMER_INTERM_INT_DISABLED, 0};
    DL_TimerG_setClockConfig(TIMG1, &clock);
    DL_TimerG_initTimerMode(TIMG1, &periodic);
    DL_TimerG_enableClock(TIMG1);
    DL_TimerG_enableEvent(TIMG1, DL_TIMER_EVENT_ROUTE_1, DL_TIMER_EVENT_ZERO_EVENT);
    DL_TimerG_setPublisherChanID(TIMG1, DL_TIMER_PUBLISHER_INDEX_0, kEventChannel);

    const DL_ADC12_ClockConfig adc_clock = {DL_ADC12_CLOCK_ULPCLK, DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32,
                                            DL_ADC12_CLOCK_DIVIDE_8};
    DL_ADC12_setClockConfig(ADC0, &adc_clock);
    DL_ADC12_initSingleSample(ADC0, DL_ADC12_REPEAT_MODE_DISABLED, DL_ADC12_SAMPLING_SOURCE_AUTO,
                              DL_ADC12_TRIG_SRC_EVENT, DL_ADC12_SAMP_CONV_RES_12_BIT,
                              DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED);
    DL_ADC12_configConversionMem(ADC0, DL_ADC12_MEM_IDX_0, kInputChannel, 0, 0, 0, 0, 0, 0);
    DL_ADC12_setPowerDownMode(ADC0, DL_ADC12_POWER_DOWN_MODE_MANUAL);
    DL_ADC12_setSampleTime0(ADC0, 100);
    DL_ADC12_setSubscriberChanID(ADC0, kEventChannel);
    DL_ADC12_clearInterruptStatus(ADC0, DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED);
    DL_ADC12_enableInterrupt(ADC0, DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED);
    DL_ADC12_enableConversions(ADC0);
    NVIC_EnableIRQ(ADC0_INT_IRQn);

    conversions = 0;
    unexpected_interrupts = 0;
    DL_TimerG_startCounter(TIMG1);
    started = 1;
    for (;;) {
        __WFI();
    }
}
