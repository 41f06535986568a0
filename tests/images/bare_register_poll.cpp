// A program whose loop reads a register in every block, never sleeps and has
// no conditional branch: after setting PA0 high it polls the port's DIN for
// good, counting in `polls`. SysTick interrupts every millisecond (counted in
// `ticks`). Each read hands the models the processor's time; a run asked to
// end between two interrupts must end there, not at the next interrupt (nor,
// without one, never).
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"

extern "C" {
volatile uint32_t polls;
volatile uint32_t ticks;
volatile uint32_t last_din;

void SysTick_Handler(void) { ticks = ticks + 1u; }
}

int main(void) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);  // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(0);
    DL_GPIO_enableOutput(GPIOA, 1u << 0);
    DL_GPIO_setPins(GPIOA, 1u << 0);
    polls = 0;
    ticks = 0;
    (void)SysTick_Config(32000u);  // 1 ms at the 32 MHz MCLK
    for (;;) {
        last_din = DL_GPIO_readPins(GPIOA, 0xFFFFFFFFu);
        polls = polls + 1u;
    }
}
