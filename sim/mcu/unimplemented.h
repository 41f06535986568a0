// What happens when the firmware (or a DMA) touches a register offset inside
// a modelled block that no model implements. On the chip such an access reads
// or writes something the models know nothing about, so a silent 0 would hide
// a wrong address or a missing model: every model reports it here instead.
//
// The default reaction ends the process with the address (tests must not run
// on past it); the test support turns it into a test failure, and the board
// simulator into a warning.
#pragma once
#include <cstdint>
#include <functional>

namespace vboard {

struct UnimplementedAccess {
    uint32_t address;
    bool is_write;
    uint32_t value;  // the value written; 0 for a read
    // The register is implemented, but its peripheral's power is off (or
    // still coming up): it reads 0 and takes no writes all the same.
    bool unpowered = false;
    // A DMA transfer's store, to an address the DMA model does not write
    // (it writes SRAM only): the register there is not what refused it.
    bool by_dma = false;
};

using UnimplementedHandler = std::function<void(const UnimplementedAccess &)>;

// Installs the process's reaction and returns the one it replaces; an empty
// handler restores the default (report on stderr, then abort).
UnimplementedHandler set_unimplemented_handler(UnimplementedHandler handler);

// Called by the models from their register decoding; reads then return 0.
void report_unimplemented(uint32_t address, bool is_write, uint32_t value = 0);
// Called for an access to a peripheral whose power is off; reported as an
// unimplemented register is, so that no program goes on unaware.
void report_unpowered(uint32_t address, bool is_write, uint32_t value = 0);
// Called for a DMA transfer's store outside what the DMA model writes.
void report_dma_destination(uint32_t address, uint32_t value);
// How many accesses have been reported so far (a skip of repeating firmware
// passes must not skip one). Asked at every platform call: kept inline.
inline uint64_t unimplemented_report_count = 0;
inline uint64_t unimplemented_reports() { return unimplemented_report_count; }

// A register block of the MSPM0L1306's memory map, by the device header's
// name and base address.
struct PeripheralBlock {
    const char *name;
    uint32_t base;
    uint32_t size;
};
// The block of the chip's memory map holding `address`, modelled or not, or
// null for an address where the chip has no peripheral. Asked only for an
// address no model answers: a program that reaches such a block needs a
// model the project does not have, which a plain bus error would not say.
const PeripheralBlock *peripheral_block_at(uint32_t address);

}  // namespace vboard
