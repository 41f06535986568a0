// The interface through which the host build of the firmware reaches the
// virtual MCU. The firmware module (a shared object) holds one pointer to it,
// set by `vboard_attach` at every power-up; the simulator implements it.
#pragma once
#include <cstdint>

namespace vboard {

class HostPort {
public:
    // Register and memory-mapped accesses, by bus address.
    virtual uint32_t read32(uint32_t address) = 0;
    virtual void write32(uint32_t address, uint32_t value) = 0;
    // Maps a firmware RAM object to the bus address a DMA transfer can target.
    virtual uint32_t bus_address(const volatile void *object) = 0;
    // Core instructions.
    virtual void wfi() = 0;
    virtual void nop() = 0;
    virtual void set_primask(bool masked) = 0;
    virtual bool primask() = 0;
    virtual void delay_cycles(uint32_t cycles) = 0;

protected:
    ~HostPort() = default;
};

}  // namespace vboard

// Entry points the firmware module exports for the simulator.
extern "C" void vboard_attach(vboard::HostPort *port);
