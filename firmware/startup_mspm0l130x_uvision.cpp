// Device start-up: the vector table and the handlers of unused exceptions.
#include <cstdint>

#include "cmsis_core.h"
#include "runtime.h"

extern "C" {

void Reset_Handler(void);
void Default_Handler(void);
void NMI_Handler(void);
void HardFault_Handler(void);
void SVC_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));
void GROUP0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void GROUP1_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void TIMG1_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void ADC0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void SPI0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void UART1_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void UART0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void TIMG0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void TIMG2_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void TIMG4_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void I2C0_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void I2C1_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
void DMA_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));

// One word of the table: the initial stack pointer, a handler, or reserved (0).
union VectorEntry {
    uint32_t *stack_top;
    void (*handler)(void);
};
static_assert(sizeof(VectorEntry) == sizeof(void (*)(void)), "a vector is one pointer wide");

inline constexpr unsigned VECTOR_COUNT = 48u;

#define VECTOR(fn) \
    { .handler = (fn) }
#define RESERVED \
    { .handler = nullptr }

extern const VectorEntry __Vectors[VECTOR_COUNT];
__attribute__((section(".isr_vector"), used)) const VectorEntry __Vectors[VECTOR_COUNT] = {
    {.stack_top = __StackTop},  // initial stack pointer
    VECTOR(Reset_Handler),      // 1
    VECTOR(NMI_Handler),        // 2
    VECTOR(HardFault_Handler),  // 3
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,             // 4..10
    VECTOR(SVC_Handler),  // 11
    RESERVED,
    RESERVED,                   // 12, 13
    VECTOR(PendSV_Handler),     // 14
    VECTOR(SysTick_Handler),    // 15
    VECTOR(GROUP0_IRQHandler),  // IRQ 0
    VECTOR(GROUP1_IRQHandler),  // IRQ 1: GPIOA
    VECTOR(TIMG1_IRQHandler),   // IRQ 2
    RESERVED,                   // IRQ 3
    VECTOR(ADC0_IRQHandler),    // IRQ 4
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,                 // IRQ 5..8
    VECTOR(SPI0_IRQHandler),  // IRQ 9
    RESERVED,
    RESERVED,
    RESERVED,                  // IRQ 10..12
    VECTOR(UART1_IRQHandler),  // IRQ 13
    RESERVED,                  // IRQ 14
    VECTOR(UART0_IRQHandler),  // IRQ 15
    VECTOR(TIMG0_IRQHandler),  // IRQ 16
    RESERVED,                  // IRQ 17
    VECTOR(TIMG2_IRQHandler),  // IRQ 18
    RESERVED,                  // IRQ 19
    VECTOR(TIMG4_IRQHandler),  // IRQ 20
    RESERVED,
    RESERVED,
    RESERVED,                 // IRQ 21..23
    VECTOR(I2C0_IRQHandler),  // IRQ 24
    VECTOR(I2C1_IRQHandler),  // IRQ 25
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,
    RESERVED,                // IRQ 26..30
    VECTOR(DMA_IRQHandler),  // IRQ 31
};

#undef VECTOR
#undef RESERVED

void Reset_Handler(void) { _c_int00(); }

// A fault or an interrupt nobody serves stops the firmware in one of these
// loops until reset. The NOP keeps each loop a real loop for the compiler.
static void loop_forever(void) {
    for (;;) {
        __NOP();
    }
}

void Default_Handler(void) { loop_forever(); }
void NMI_Handler(void) { loop_forever(); }
void HardFault_Handler(void) { loop_forever(); }
void SVC_Handler(void) { loop_forever(); }
void PendSV_Handler(void) { loop_forever(); }

}  // extern "C"
