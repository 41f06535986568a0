// Two PWM outputs on timer CCP pins, set up with DriverLib's names the way
// TI's PWM examples do (period LOAD + 1 for edge-aligned, 2 * LOAD for
// center-aligned, on BUSCLK at 32 MHz):
// - TIMG0 CCP0 on PA5 (PINCM6, function 2): edge-aligned counting down,
//   LOAD 999, CC 750: high from each reload until CC, 249 of 1000 cycles.
// - TIMG2 CCP0 on PA3 (PINCM4, function 2): center-aligned counting up and
//   down, LOAD 500, CC 100: high above CC, 800 of 1000 cycles.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_timer.h"

extern "C" {
volatile uint32_t started;
}

namespace {

constexpr uint32_t kCcp0Function = 2;  // TIMGx_CCP0 on PA3 and on PA5

void set_up_pwm(const GPTIMER_Regs *timer, DL_TIMER_TIMER_MODE mode, uint32_t load, uint32_t cc, uint32_t actions) {
    DL_TimerG_reset(timer);
    DL_TimerG_enablePower(timer);
    DL_Common_delayCycles(16);  // the power-up delay before the timer answers
    const DL_TimerG_ClockConfig bus = {DL_TIMER_CLOCK_BUSCLK, DL_TIMER_CLOCK_DIVIDE_1, 0};
    DL_TimerG_setClockConfig(timer, &bus);
    const DL_TimerG_TimerConfig counting = {mode, load, DL_TIMER_STOP, DL_TIMER_INTERM_INT_DISABLED, 0};
    DL_TimerG_initTimerMode(timer, &counting);
    DL_TimerG_setCaptureCompareValue(timer, cc, DL_TIMER_CC_0_INDEX);
    DL_TimerG_setCaptureCompareCtl(timer, DL_TIMER_CC_MODE_COMPARE, 0, DL_TIMER_CC_0_INDEX);
    DL_TimerG_setCaptureCompareAction(timer, actions, DL_TIMER_CC_0_INDEX);
    DL_TimerG_setCaptureCompareOutCtl(timer, DL_TIMER_CC_OCTL_INIT_VAL_LOW, DL_TIMER_CC_OCTL_INV_OUT_DISABLED,
                                      DL_TIMER_CC_OCTL_SRC_FUNCVAL, DL_TIMER_CC_0_INDEX);
    DL_TimerG_setCCPDirection(timer, DL_TIMER_CC0_OUTPUT);
    DL_TimerG_enableClock(timer);
}

}  // namespace

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);  // the power-up delay before the port answers
    // PINCM6 (PA5) and PINCM4 (PA3) to their TIMGx_CCP0 function.
    DL_GPIO_initPeripheralOutputFunction(5, kCcp0Function);
    DL_GPIO_initPeripheralOutputFunction(3, kCcp0Function);

    set_up_pwm(TIMG0, DL_TIMER_TIMER_MODE_PERIODIC, 999, 750, DL_TIMER_CC_LACT_CCP_HIGH | DL_TIMER_CC_CDACT_CCP_LOW);
    set_up_pwm(TIMG2, DL_TIMER_TIMER_MODE_PERIODIC_UP_DOWN, 500, 100,
               DL_TIMER_CC_CUACT_CCP_HIGH | DL_TIMER_CC_CDACT_CCP_LOW);
    DL_TimerG_startCounter(TIMG0);
    DL_TimerG_startCounter(TIMG2);
    started = 1;
    for (;;) {
        __WFI();
    }
}
