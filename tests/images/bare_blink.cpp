// A program of the kind users bring to `boardsim --bare`, not the sensor
// firmware: SysTick interrupts every 16 000 000 processor clocks (500 ms at
// the 32 MHz MCLK; SysTick counts the processor clock, LOAD = ticks - 1 as
// CMSIS's SysTick_Config sets it) and each one toggles PA0 through
// DOUTTGL31_0. After the fourth toggle main works out a checksum, stops at
// a BKPT the way TI's examples hand over to their debugger, and only past
// it marks `after_breakpoint`. `signed_value` is there to be read.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"

extern "C" {

volatile uint32_t toggles;
volatile uint32_t checksum;  // the sum of i * i for i = 1..100: 338350
volatile uint32_t after_breakpoint;
volatile int16_t signed_value;  // -300: a signed half-word, read by a scenario as one

void SysTick_Handler(void) {
    DL_GPIO_togglePins(GPIOA, 1u << 0);
    toggles = toggles + 1u;
}

}  // extern "C"

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);     // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);  // PA0
    DL_GPIO_enableOutput(GPIOA, 1u << 0);
    toggles = 0;
    after_breakpoint = 0;
    signed_value = -300;
    (void)SysTick_Config(16000000u);
    while (toggles < 4u) {
        __WFI();
    }
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= 100u; ++i) {
        sum += i * i;
    }
    checksum = sum;
    __asm volatile("bkpt #1");
    after_breakpoint = 1;
    for (;;) {
        __WFI();
    }
}
