// Device start-up: the vector table and the handlers of unused exceptions.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "runtime.h"

extern "C" {

void Reset_Handler(void);
void Default_Handler(void);
void NMI_Handler(void);
void HardFault_Handler(void);
void SVC_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));
#define DECLARE_IRQ_HANDLER(number, irqn, handler, source) \
    void handler(void) __attribute__((weak, alias("Default_Handler")));
MSPM0_INTERRUPTS(DECLARE_IRQ_HANDLER)
#undef DECLARE_IRQ_HANDLER

// One word of the table: the initial stack pointer, a handler, or reserved (0).
union VectorEntry {
    uint32_t *stack_top;
    void (*handler)(void);
};
static_assert(sizeof(VectorEntry) == sizeof(void (*)(void)), "a vector is one pointer wide");

inline constexpr unsigned VECTOR_COUNT = 48u;
inline constexpr unsigned FIRST_IRQ_VECTOR = 16u;

struct VectorTable {
    VectorEntry entry[VECTOR_COUNT];
};

// The core's exceptions, then each interrupt line of the device in its slot;
// every other slot stays reserved (0).
static constexpr VectorTable vector_table(void) {
    VectorTable table{};
    table.entry[0].stack_top = __StackTop;
    table.entry[1].handler = Reset_Handler;
    table.entry[2].handler = NMI_Handler;
    table.entry[3].handler = HardFault_Handler;
    table.entry[11].handler = SVC_Handler;
    table.entry[14].handler = PendSV_Handler;
    table.entry[15].handler = SysTick_Handler;
#define IRQ_VECTOR(number, irqn, handler_fn, source) table.entry[FIRST_IRQ_VECTOR + (number)].handler = handler_fn;
    MSPM0_INTERRUPTS(IRQ_VECTOR)
#undef IRQ_VECTOR
    return table;
}

extern const VectorTable __Vectors;
__attribute__((section(".isr_vector"), used)) constinit const VectorTable __Vectors = vector_table();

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
