// Target runtime entry: what the reset handler jumps to.
//
// At reset the core has already loaded SP from the first vector-table word,
// but a debugger may start us at Reset_Handler with any SP, so the entry sets
// SP to the stack top again before touching memory. Then, in this order:
//   1. the flash command routine (.ramfunc) is copied to the start of RAM;
//      it must execute from RAM because the single flash bank stalls every
//      fetch while it programs or erases;
//   2. .data is copied from its load image in flash (so `index` starts at -1);
//   3. .bss and the alignment gap below the stack are zeroed, so every other
//      variable starts at zero;
//   4. main() runs; it never returns, the loop below only catches a bug.
// No static constructors exist (the linker script asserts it), so none run.
//
// Interrupt acknowledgement is the same as on the virtual MCU, because both
// run the same DriverLib code: the TIMG0 load event stays pending until
// software reads IIDX (DL_Timer_getPendingInterrupt, which TIMG0_IRQHandler
// does) or writes ICLR; a GPIO pin's event is acknowledged by the IIDX read in
// GROUP1_IRQHandler. A handler that did neither would be re-entered at once.
#include <cstdint>

#include "hw_access.h"
#include "runtime.h"

extern "C" {

int main(void);

// Symbols of the linker script (platform/target/mspm0l1306.ld).
extern uint32_t __ramfunc_start__[];
extern uint32_t __ramfunc_end__[];
extern const uint32_t __ramfunc_load__[];
extern uint32_t __data_start__[];
extern uint32_t __data_end__[];
extern const uint32_t __data_load__[];
extern uint32_t __bss_start__[];
extern uint32_t __StackLimit[];

}  // extern "C"

namespace {

// Plain word loops: every section boundary is word aligned by the linker script.
void copyWords(uint32_t *destination, uint32_t *end, const uint32_t *source) {
    while (destination < end) {
        *destination++ = *source++;
    }
}

void zeroWords(uint32_t *destination, uint32_t *end) {
    while (destination < end) {
        *destination++ = 0u;
    }
}

}  // namespace

extern "C" [[noreturn]] void runtime_init_and_main(void) {
    copyWords(__ramfunc_start__, __ramfunc_end__, __ramfunc_load__);
    copyWords(__data_start__, __data_end__, __data_load__);
    zeroWords(__bss_start__, __StackLimit);
    main();
    for (;;) {
        hw_nop();
    }
}

// Naked: no frame may be pushed before SP holds the stack top.
extern "C" __attribute__((naked, noreturn)) void _c_int00(void) {
    __asm volatile(
        "ldr r0, =__StackTop\n"
        "mov sp, r0\n"
        "bl runtime_init_and_main\n");
}
