// The factory constants at 0x41C4_0000: read-only words TI writes at
// manufacture. The model holds SRAMFLASH, the memory sizes and bank count
// DriverLib's flash functions read, with this part's values. The other words
// are per die (trace ID, temperature code, CRC) or part data TI's headers do
// not give (device and user ID, BSL pins): a read of one is reported, as is
// any store.
#pragma once
#include <cstdint>

namespace vboard {

class FactoryRegion {
public:
    static uint32_t read(uint32_t address);
    static void write(uint32_t address, uint32_t value);
};

}  // namespace vboard
