// Host backend of the hardware seam: a thin forwarder to the virtual MCU.
#include "host_port.h"
#include "hw_access.h"

namespace {
// Null until vboard_attach runs, and the forwarders use it unchecked, so the simulator must attach
// a port before firmware code executes. The module never deletes it.
vboard::HostPort *g_port = nullptr;
}

extern "C" __attribute__((visibility("default"))) void vboard_attach(vboard::HostPort *port) { g_port = port; }

uint32_t hw_read32(uint32_t address) { return g_port->read32(address); }
void hw_write32(uint32_t address, uint32_t value) { g_port->write32(address, value); }
uint32_t hw_bus_address(const volatile void *object) { return g_port->bus_address(object); }
void hw_wfi() { g_port->wfi(); }
void hw_nop() { g_port->nop(); }
// Disabling interrupts means setting PRIMASK, hence true here and false in hw_irq_enable.
void hw_irq_disable() { g_port->set_primask(true); }
void hw_irq_enable() { g_port->set_primask(false); }
uint32_t hw_primask() { return g_port->primask() ? 1u : 0u; }
void hw_delay_cycles(uint32_t cycles) { g_port->delay_cycles(cycles); }
