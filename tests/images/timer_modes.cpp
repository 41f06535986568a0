// The four general-purpose timers at once, each in another of the modes TI's
// timer examples set up with DriverLib, each period from TI's SysConfig
// formula (LOAD = period * timer clock - 1):
// - TIMG0: periodic down-count on BUSCLK prescaled to 125 kHz (TI's
//   periodic-sleep set-up), LOAD 249: a zero event every 2 ms toggles PA0.
// - TIMG1: one-shot down-count on LFCLK prescaled to 1024 Hz, LOAD 19: one
//   zero event about 20 ms after the start sets PA1, and the count stops.
// - TIMG2: periodic up/down count on BUSCLK divided to 4 MHz, LOAD 1000,
//   compare unit 0 at 250: zero, compare-up, load, compare-down, 500 us a round.
// - TIMG4: periodic up-count on MFCLK (4 MHz) with LOAD 3999: a load event
//   every millisecond.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_sysctl.h"
#include "dl_timer.h"

extern "C" {

volatile uint32_t zero_events;      // TIMG0
volatile uint32_t one_shot_events;  // TIMG1
volatile uint32_t updown_count;     // TIMG2 events taken
volatile uint32_t updown_order[8];  // the first eight TIMG2 IIDX values
volatile uint32_t mfclk_loads;      // TIMG4
volatile uint32_t unexpected;       // any other IIDX value
volatile uint32_t started;

void TIMG0_IRQHandler(void) {
    if (DL_TimerG_getPendingInterrupt(TIMG0) == DL_TIMER_IIDX_ZERO) {
        DL_GPIO_togglePins(GPIOA, 1u << 0);
        zero_events = zero_events + 1u;
    } else {
        unexpected = unexpected + 1u;
    }
}

void TIMG1_IRQHandler(void) {
    if (DL_TimerG_getPendingInterrupt(TIMG1) == DL_TIMER_IIDX_ZERO) {
        DL_GPIO_setPins(GPIOA, 1u << 1);
        one_shot_events = one_shot_events + 1u;
    } else {
        unexpected = unexpected + 1u;
    }
}

void TIMG2_IRQHandler(void) {
    const uint32_t index = DL_TimerG_getPendingInterrupt(TIMG2);
    if (updown_count < 8u) {
        updown_order[updown_count] = index;
    }
    updown_count = updown_count + 1u;
}

void TIMG4_IRQHandler(void) {
    if (DL_TimerG_getPendingInterrupt(TIMG4) == DL_TIMER_IIDX_LOAD) {
        mfclk_loads = mfclk_loads + 1u;
    } else {
        unexpected = unexpected + 1u;
    }
}

}  // extern "C"

namespace {

void set_up(const GPTIMER_Regs *timer, const DL_TimerG_ClockConfig &clock, const DL_TimerG_TimerConfig &mode,
            uint32_t interrupts) {
    DL_TimerG_reset(timer);
    DL_TimerG_enablePower(timer);
    DL_Common_delayCycles(16);  // the power-up delay before the timer answers
    DL_TimerG_setClockConfig(timer, &clock);
    DL_TimerG_initTimerMode(timer, &mode);
    DL_TimerG_clearInterruptStatus(timer, interrupts);
    DL_TimerG_enableInterrupt(timer, interrupts);
    DL_TimerG_enableClock(timer);
}

}  // namespace

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);     // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);  // PINCM1: PA0
    DL_GPIO_initDigitalOutput(1);  // PINCM2: PA1
    DL_GPIO_clearPins(GPIOA, (1u << 0) | (1u << 1));
    DL_GPIO_enableOutput(GPIOA, (1u << 0) | (1u << 1));
    DL_SYSCTL_enableMFCLK();

    const DL_TimerG_ClockConfig bus_125k = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_1, 255};
    const DL_TimerG_TimerConfig periodic = {DL_TIMER_TIMER_MODE_PERIODIC, 249, DL_TIMER_STOP,
                                            DL_TIMER_INTERM_INT_DISABLED, 0};
    set_up(TIMG0, bus_125k, periodic, DL_TIMER_INTERRUPT_ZERO_EVENT);

    const DL_TimerG_ClockConfig lf_1024 = {DL_TIMER_CLOCK_LFCLK, DL_TIMER_CLOCK_DIVIDE_1, 31};
    const DL_TimerG_TimerConfig one_shot = {DL_TIMER_TIMER_MODE_ONE_SHOT, 19, DL_TIMER_STOP,
                                            DL_TIMER_INTERM_INT_DISABLED, 0};
    set_up(TIMG1, lf_1024, one_shot, DL_TIMER_INTERRUPT_ZERO_EVENT);

    const DL_TimerG_ClockConfig bus_4m = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_8, 0};
    const DL_TimerG_TimerConfig up_down = {DL_TIMER_TIMER_MODE_PERIODIC_UP_DOWN, 1000, DL_TIMER_STOP,
                                           DL_TIMER_INTERM_INT_ENABLED, 250};
    set_up(TIMG2, bus_4m, up_down,
           DL_TIMER_INTERRUPT_ZERO_EVENT | DL_TIMER_INTERRUPT_LOAD_EVENT | DL_TIMER_INTERRUPT_CC0_UP_EVENT |
               DL_TIMER_INTERRUPT_CC0_DN_EVENT);

    const DL_TimerG_ClockConfig mf_4m = {DL_TIMER_CLOCK_MFCLK, DL_TIMER_CLOCK_DIVIDE_1, 0};
    const DL_TimerG_TimerConfig up = {DL_TIMER_TIMER_MODE_PERIODIC_UP, 3999, DL_TIMER_STOP,
                                      DL_TIMER_INTERM_INT_DISABLED, 0};
    set_up(TIMG4, mf_4m, up, DL_TIMER_INTERRUPT_LOAD_EVENT);

    NVIC_EnableIRQ(TIMG0_INT_IRQn);
    NVIC_EnableIRQ(TIMG1_INT_IRQn);
    NVIC_EnableIRQ(TIMG2_INT_IRQn);
    NVIC_EnableIRQ(TIMG4_INT_IRQn);
    // TIMG0 first: its handler is the one whose timing the pin shows.
    NVIC_SetPriority(TIMG2_INT_IRQn, 1);
    NVIC_SetPriority(TIMG4_INT_IRQn, 1);
    DL_TimerG_startCounter(TIMG0);
    DL_TimerG_startCounter(TIMG1);
    DL_TimerG_startCounter(TIMG2);
    DL_TimerG_startCounter(TIMG4);
    started = 1;
    for (;;) {
        __WFI();
    }
}
