// Millisecond time base and busy-wait delay; the serial frame time-out handler.
#pragma once
#include <cstdint>

extern "C" {
// Milliseconds since SysTick started; written only by SysTick_Handler.
extern volatile uint32_t Tick;
// Frame time-outs served since power-up.
extern volatile uint32_t Reg_tick;

void SysTick_Handler(void);
void Tick_SysTickCallback(void);
// Busy-waits until t increments of Tick have passed. Foreground only.
void Tick_delay(uint32_t t);
void TIMG0_IRQHandler(void);
}
