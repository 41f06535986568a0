// Target backend of the hardware seam: volatile accesses and core instructions.
// Each access is one 32-bit load or store of the given address, so the
// register side effects the platform layer relies on happen exactly once per
// call: reading GPIO or TIMG IIDX acknowledges the event it returns, writing
// ICLR clears, DOUTSET/DOUTCLR/DOUTTGL change only the pins written as 1.
// The inline assembly uses unified syntax (the toolchain file passes
// -masm-syntax-unified).
#pragma once
#include <cstdint>

inline uint32_t hw_read32(uint32_t address) { return *reinterpret_cast<const volatile uint32_t *>(address); }
inline void hw_write32(uint32_t address, uint32_t value) { *reinterpret_cast<volatile uint32_t *>(address) = value; }
inline uint32_t hw_bus_address(const volatile void *object) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}
inline void hw_wfi() { __asm volatile("wfi" ::: "memory"); }
inline void hw_nop() { __asm volatile("nop"); }
inline void hw_irq_disable() { __asm volatile("cpsid i" ::: "memory"); }
inline void hw_irq_enable() { __asm volatile("cpsie i" ::: "memory"); }
inline uint32_t hw_primask() {
    uint32_t value;
    __asm volatile("mrs %0, primask" : "=r"(value));
    return value;
}
// A turn is subs (1 cycle) plus a taken bne (2 cycles): 3 cycles from
// zero-wait memory, more with the flash wait state at 32 MHz. Counting the
// fastest case keeps the delay at least `cycles` long wherever the loop runs.
inline void hw_delay_cycles(uint32_t cycles) {
    uint32_t turns = (cycles + 2u) / 3u;
    if (turns == 0u) {
        return;
    }
    __asm volatile(
        "1: subs %0, %0, #1\n"
        "   bne 1b\n"
        : "+l"(turns)
        :
        : "cc");
}
