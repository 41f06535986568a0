// Host backend of the hardware seam: every access goes to the virtual MCU.
#pragma once
#include <cstdint>

uint32_t hw_read32(uint32_t address);
void hw_write32(uint32_t address, uint32_t value);
uint32_t hw_bus_address(const volatile void *object);
void hw_wfi();
void hw_nop();
void hw_irq_disable();
void hw_irq_enable();
uint32_t hw_primask();
void hw_delay_cycles(uint32_t cycles);
