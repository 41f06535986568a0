#include "BSP/delay.h"

#include "driverlib.h"
#include "empty.h"

extern "C" {

volatile uint32_t Tick;
volatile uint32_t Reg_tick;

void SysTick_Handler(void) { Tick_SysTickCallback(); }

void Tick_SysTickCallback(void) { Tick = Tick + 1u; }

void Tick_delay(uint32_t t) {
    const uint32_t start = Tick;
    while (Tick - start < t) {
        __NOP();
    }
}

// Frame time-out: 1 ms after the last clock edge, and every 1 ms while the
// clock is idle, the next edge starts again at bit 0. Taking the pending index
// acknowledges the load event; without it the handler would be entered again
// at once.
void TIMG0_IRQHandler(void) {
    switch (DL_Timer_getPendingInterrupt(TIMG0)) {
        case DL_TIMER_IIDX_LOAD:
            index = 0;
            Reg_tick = Reg_tick + 1u;
            break;
        default:
            break;
    }
}

}  // extern "C"
