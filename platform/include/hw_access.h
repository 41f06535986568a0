// The one seam between the platform layer and the hardware.
//
// Every DriverLib and CMSIS-Core operation of the platform layer is written once,
// as register accesses through these functions. A backend supplies them through
// "hw_access_backend.h", picked by the build:
//   - target: inline volatile loads and stores and the core's instructions;
//   - host:   calls into the virtual MCU, which decodes the same addresses.
//
// Backend contract (all callable from thread and handler context):
//   uint32_t hw_read32(uint32_t address);            32-bit load
//   void     hw_write32(uint32_t address, uint32_t);  32-bit store
//   uint32_t hw_bus_address(const volatile void *p);  bus address of RAM object p
//   void     hw_wfi();  hw_nop();                     WFI / NOP instructions
//   void     hw_irq_disable(); hw_irq_enable();       CPSID i / CPSIE i
//   uint32_t hw_primask();                            PRIMASK (1 = masked)
//   void     hw_delay_cycles(uint32_t cycles);        spin at least `cycles` cycles
#pragma once
#include <cstdint>

#include "hw_access_backend.h"

// Read-modify-write helpers for configuration registers. Never use them on the
// port's output latch: pin levels change only through set/clear/toggle writes.
inline void hw_set_bits32(uint32_t address, uint32_t bits) { hw_write32(address, hw_read32(address) | bits); }
inline void hw_clear_bits32(uint32_t address, uint32_t bits) { hw_write32(address, hw_read32(address) & ~bits); }
inline void hw_update_field32(uint32_t address, uint32_t mask, uint32_t value) {
    hw_write32(address, (hw_read32(address) & ~mask) | (value & mask));
}
