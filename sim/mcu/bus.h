// The system bus as a DMA master sees it: reads and writes by bus address.
#pragma once
#include <cstdint>

namespace vboard {

class Bus {
public:
    virtual uint32_t bus_read(uint32_t address, unsigned bytes) = 0;
    virtual void bus_write(uint32_t address, uint32_t value, unsigned bytes) = 0;
    // The `bytes` bytes of memory from `address` on, when they are plain
    // memory the master may read and write directly; null otherwise.
    virtual uint8_t *bus_span(uint32_t /*address*/, uint32_t /*bytes*/) { return nullptr; }

protected:
    ~Bus() = default;
};

}  // namespace vboard
