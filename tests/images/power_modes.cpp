// The power policies TI's sysctl and timer examples set with DriverLib, one
// phase each, with four timers counting through them and CLK_OUT on PA10:
// - TIMG0 on LFCLK prescaled to 1024 Hz, LOAD 9: a zero event every
//   9.77 ms, in every mode (LFCLK runs in all of them). Its handler ends a
//   phase after ten events and sets the next phase's policy, which the main
//   loop's next WFI enters: SLEEP0, STOP0, STOP2, STANDBY0, STANDBY1, SLEEP0.
// - TIMG1 on BUSCLK prescaled by 256, LOAD 124: 1 ms in RUN (125 kHz),
//   8 ms in STOP0 (ULPCLK at 4 MHz), 0.98 s in STOP2 and STANDBY (32 kHz).
// - TIMG2 on LFCLK prescaled to 1024 Hz, LOAD 4: 4.9 ms, but no clock in
//   STANDBY1, which keeps only TIMG0 and TIMG1 clocked.
// - TIMG4 on MFCLK prescaled by 256, LOAD 155: 10 ms where MFCLK runs (RUN,
//   STOP0), none in STOP2 and STANDBY.
// Each timer's zero events are counted per phase; every one of them also
// wakes the core from the mode, which takes its handler in RUN. So does a
// falling edge on PA14 (S2's pin on TI's LaunchPad, with its pull-up),
// through interrupt group 1, counted per phase too.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_interrupt.h"
#include "dl_sysctl.h"
#include "dl_timer.h"

extern "C" {

constexpr uint32_t kPhases = 6;
volatile uint32_t phase;
volatile uint32_t lf_events[kPhases];     // TIMG0
volatile uint32_t bus_events[kPhases];    // TIMG1
volatile uint32_t gated_events[kPhases];  // TIMG2
volatile uint32_t mf_events[kPhases];     // TIMG4
volatile uint32_t pin_events[kPhases];    // PA14 falling
volatile uint32_t unexpected;
volatile uint32_t started;
volatile uint32_t done;

}  // extern "C"

namespace {

void count(const GPTIMER_Regs *timer, volatile uint32_t *events) {
    if (DL_TimerG_getPendingInterrupt(timer) == DL_TIMER_IIDX_ZERO) {
        events[phase] = events[phase] + 1u;
    } else {
        unexpected = unexpected + 1u;
    }
}

// The policy of phase `n`, for the main loop's next WFI.
void set_policy(uint32_t n) {
    switch (n) {
        case 1:
            DL_SYSCTL_setPowerPolicySTOP0();
            break;
        case 2:
            DL_SYSCTL_setPowerPolicySTOP2();
            break;
        case 3:
            DL_SYSCTL_setPowerPolicySTANDBY0();
            break;
        case 4:
            DL_SYSCTL_setPowerPolicySTANDBY1();
            break;
        default:
            DL_SYSCTL_setPowerPolicyRUN0SLEEP0();
            break;
    }
}

}  // namespace

extern "C" {

void TIMG0_IRQHandler(void) {
    count(TIMG0, lf_events);
    if (lf_events[phase] == 10u && phase + 1u < kPhases) {
        phase = phase + 1u;
        set_policy(phase);
        if (phase + 1u == kPhases) {
            done = 1;
        }
    }
}

void TIMG1_IRQHandler(void) { count(TIMG1, bus_events); }

void GROUP1_IRQHandler(void) {
    if (DL_Interrupt_getPendingGroup(DL_INTERRUPT_GROUP_1) != DL_INTERRUPT_GROUP1_IIDX_GPIOA) {
        unexpected = unexpected + 1u;
        return;
    }
    for (uint32_t index = DL_GPIO_getPendingInterrupt(GPIOA); index != DL_GPIO_IIDX_NO_INT;
         index = DL_GPIO_getPendingInterrupt(GPIOA)) {
        pin_events[phase] = pin_events[phase] + 1u;
    }
}
void TIMG2_IRQHandler(void) { count(TIMG2, gated_events); }
void TIMG4_IRQHandler(void) { count(TIMG4, mf_events); }

}  // extern "C"

namespace {

void set_up(const GPTIMER_Regs *timer, DL_TIMER_CLOCK clock, uint32_t prescale, uint32_t load) {
    DL_TimerG_reset(timer);
    DL_TimerG_enablePower(timer);
    DL_Common_delayCycles(16);  // the power-up delay before the timer answers
    const DL_TimerG_ClockConfig config = {clock, DL_TIMER_CLOCK_DIVIDE_1, static_cast<uint8_t>(prescale)};
    DL_TimerG_setClockConfig(timer, &config);
    const DL_TimerG_TimerConfig mode = {DL_TIMER_TIMER_MODE_PERIODIC, load, DL_TIMER_STOP, DL_TIMER_INTERM_INT_DISABLED,
                                        0};
    DL_TimerG_initTimerMode(timer, &mode);
    DL_TimerG_clearInterruptStatus(timer, DL_TIMER_INTERRUPT_ZERO_EVENT);
    DL_TimerG_enableInterrupt(timer, DL_TIMER_INTERRUPT_ZERO_EVENT);
    DL_TimerG_enableClock(timer);
}

constexpr uint32_t kClkOutPincm = 10;  // PINCM11: PA10
constexpr uint32_t kClkOutFunction = 6;

}  // namespace

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);  // the power-up delay before the port answers
    DL_GPIO_initPeripheralOutputFunction(kClkOutPincm, kClkOutFunction);
    DL_GPIO_enableOutput(GPIOA, 1u << 10);
    DL_GPIO_initDigitalInputFeatures(14, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_PULL_UP,
                                     DL_GPIO_HYSTERESIS_DISABLE, DL_GPIO_WAKEUP_DISABLE);  // PINCM15: PA14
    DL_GPIO_setLowerPinsPolarity(GPIOA, DL_GPIO_PIN_14_EDGE_FALL);
    while (DL_GPIO_readPins(GPIOA, DL_GPIO_PIN_14) == 0) {
    }  // the pull-up's rise after the synchroniser: no edge of the switch
    DL_GPIO_clearInterruptStatus(GPIOA, DL_GPIO_PIN_14);
    DL_GPIO_enableInterrupt(GPIOA, DL_GPIO_PIN_14);
    NVIC_EnableIRQ(GPIOA_INT_IRQn);
    DL_SYSCTL_enableMFCLK();
    DL_SYSCTL_enableExternalClock(DL_SYSCTL_CLK_OUT_SOURCE_LFCLK, DL_SYSCTL_CLK_OUT_DIVIDE_16);  // 2048 Hz

    set_up(TIMG0, DL_TIMER_CLOCK_LFCLK, 31, 9);
    set_up(TIMG1, DL_TIMER_CLOCK_BUSCLK, 255, 124);
    set_up(TIMG2, DL_TIMER_CLOCK_LFCLK, 31, 4);
    set_up(TIMG4, DL_TIMER_CLOCK_MFCLK, 255, 155);
    NVIC_EnableIRQ(TIMG0_INT_IRQn);
    NVIC_EnableIRQ(TIMG1_INT_IRQn);
    NVIC_EnableIRQ(TIMG2_INT_IRQn);
    NVIC_EnableIRQ(TIMG4_INT_IRQn);
    set_policy(0);
    DL_TimerG_startCounter(TIMG0);
    DL_TimerG_startCounter(TIMG1);
    DL_TimerG_startCounter(TIMG2);
    DL_TimerG_startCounter(TIMG4);
    started = 1;
    for (;;) {
        __WFI();
    }
}
