// Timer capture inputs, set up with DriverLib's names the way TI's capture
// and edge-count examples do (BUSCLK, 32 MHz, counting down):
// - TIMG4 CCP0 on PA10 (PINCM11, function 5), DriverLib's combined capture:
//   unit 0 captures the pin's falling edges, unit 1 (the pair input) its
//   rising edges, from LOAD 65535. At each rising edge the handler takes the
//   period (the count between this rising edge and the one before) and the
//   high time (between the rising edge before and the falling edge after
//   it), modulo the 16-bit count.
// - TIMG0 CCP0 on PA5 (PINCM6, function 2), DriverLib's edge counting: down
//   from LOAD 4 on the pin's rising edges; every load event (every fifth
//   edge) counts one in `fives`.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_timer.h"

extern "C" {
volatile uint32_t started;
volatile uint32_t rises;      // rising edges captured
volatile uint32_t period;     // counts between the last two rising edges
volatile uint32_t high_time;  // counts from the rising edge before to the falling edge after it
volatile uint32_t fives;      // TIMG0's load events
}

namespace {

constexpr uint32_t kTimg4Ccp0OnPa10 = 5;
constexpr uint32_t kTimg0Ccp0OnPa5 = 2;
uint32_t last_rise;

void power(const GPTIMER_Regs *timer) {
    DL_TimerG_reset(timer);
    DL_TimerG_enablePower(timer);
}

void set_up_capture() {
    const DL_TimerG_ClockConfig bus = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_1, 0};
    DL_TimerG_setClockConfig(TIMG4, &bus);
    const DL_TimerG_CaptureCombinedConfig capture = {DL_TIMER_CAPTURE_COMBINED_MODE_PULSE_WIDTH_AND_PERIOD, 65535,
                                                     DL_TIMER_STOP, DL_TIMER_INPUT_CHAN_0,
                                                     DL_TIMER_CC_INPUT_INV_NOINVERT};
    DL_TimerG_initCaptureCombinedMode(TIMG4, &capture);
    DL_TimerG_enableInterrupt(TIMG4, DL_TIMER_INTERRUPT_CC1_DN_EVENT);
    DL_TimerG_enableClock(TIMG4);
}

void set_up_edge_count() {
    const DL_TimerG_ClockConfig bus = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_1, 0};
    DL_TimerG_setClockConfig(TIMG0, &bus);
    const DL_TimerG_CompareConfig counting = {DL_TIMER_COMPARE_MODE_EDGE_COUNT,
                                              4,
                                              DL_TIMER_COMPARE_EDGE_DETECTION_MODE_RISING,
                                              DL_TIMER_INPUT_CHAN_0,
                                              DL_TIMER_CC_INPUT_INV_NOINVERT,
                                              DL_TIMER_STOP};
    DL_TimerG_initCompareMode(TIMG0, &counting);
    DL_TimerG_enableInterrupt(TIMG0, DL_TIMER_INTERRUPT_LOAD_EVENT);
    DL_TimerG_enableClock(TIMG0);
}

}  // namespace

extern "C" void TIMG4_IRQHandler(void) {
    if (DL_TimerG_getPendingInterrupt(TIMG4) == DL_TIMER_IIDX_CC1_DN) {
        const uint32_t rise = DL_TimerG_getCaptureCompareValue(TIMG4, DL_TIMER_CC_1_INDEX);
        const uint32_t fall = DL_TimerG_getCaptureCompareValue(TIMG4, DL_TIMER_CC_0_INDEX);
        if (rises != 0) {
            period = (last_rise - rise) & 0xFFFFu;
            high_time = (last_rise - fall) & 0xFFFFu;
        }
        last_rise = rise;
        rises = rises + 1;
    }
}

extern "C" void TIMG0_IRQHandler(void) {
    if (DL_TimerG_getPendingInterrupt(TIMG0) == DL_TIMER_IIDX_LOAD) {
        fives = fives + 1;
    }
}

int main(void) {
    rises = 0;
    fives = 0;
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    power(TIMG4);
    power(TIMG0);
    DL_Common_delayCycles(16);  // the power-up delay before the blocks answer
    // PINCM11 (PA10) and PINCM6 (PA5) to their timers' CCP0, as inputs.
    DL_GPIO_initPeripheralInputFunction(10, kTimg4Ccp0OnPa10);
    DL_GPIO_initPeripheralInputFunction(5, kTimg0Ccp0OnPa5);
    set_up_capture();
    set_up_edge_count();
    NVIC_EnableIRQ(TIMG4_INT_IRQn);
    NVIC_EnableIRQ(TIMG0_INT_IRQn);
    DL_TimerG_startCounter(TIMG4);
    DL_TimerG_startCounter(TIMG0);
    started = 1;
    for (;;) {
        __WFI();
    }
}
