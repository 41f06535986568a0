#include "mcu/unimplemented.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "mcu/refusal_text.h"

namespace vboard {

namespace {

UnimplementedHandler &handler() {
    static UnimplementedHandler current;
    return current;
}

}  // namespace

UnimplementedHandler set_unimplemented_handler(UnimplementedHandler replacement) {
    return std::exchange(handler(), std::move(replacement));
}

namespace {

void report(const UnimplementedAccess &access) {
    ++unimplemented_report_count;
    if (handler()) {
        handler()(access);
        return;
    }
    (void)std::fprintf(stderr, "vboard: %s\n", refusal_text(access).c_str());
    std::abort();
}

}  // namespace

void report_unimplemented(uint32_t address, bool is_write, uint32_t value) {
    report(UnimplementedAccess{address, is_write, value});
}

void report_unpowered(uint32_t address, bool is_write, uint32_t value) {
    report(UnimplementedAccess{address, is_write, value, true});
}

void report_dma_destination(uint32_t address, uint32_t value) {
    report(UnimplementedAccess{address, true, value, false, true});
}

namespace {

// Every register block of the device header (mspm0l130x.h), in address
// order but for the GPAMP. Each peripheral's block spans 8 KiB but the factory constants.
constexpr uint32_t kBlock = 0x2000u;
constexpr std::array<PeripheralBlock, 28> kBlocks = {{
    {"ADC0", 0x40004000u, kBlock},
    {"COMP0", 0x40008000u, kBlock},
    {"OPA0", 0x40020000u, kBlock},
    {"OPA1", 0x40022000u, kBlock},
    {"VREF", 0x40030000u, kBlock},
    {"WWDT0", 0x40080000u, kBlock},
    {"TIMG0", 0x40084000u, kBlock},
    {"TIMG1", 0x40086000u, kBlock},
    {"TIMG2", 0x40088000u, kBlock},
    {"TIMG4", 0x4008C000u, kBlock},
    {"GPIOA", 0x400A0000u, kBlock},
    // The GPAMP's one control register lies in SYSCTL's range; it comes first
    // so that an access to it names the amplifier, not SYSCTL.
    {"GPAMP", 0x400B0380u, 4u},
    {"SYSCTL", 0x400AF000u, 0x3000u},
    {"DEBUGSS", 0x400C7000u, kBlock},
    {"FLASHCTL", 0x400CD000u, kBlock},
    {"I2C0", 0x400F0000u, kBlock},
    {"I2C1", 0x400F2000u, kBlock},
    {"UART1", 0x40100000u, kBlock},
    {"UART0", 0x40108000u, kBlock},
    {"CPUSS", 0x40400000u, kBlock},
    {"WUC", 0x40424000u, kBlock},
    {"IOMUX", 0x40428000u, kBlock},
    {"DMA", 0x4042A000u, kBlock},
    {"CRC", 0x40440000u, kBlock},
    {"SPI0", 0x40468000u, kBlock},
    {"ADC0_PERIPHERALREGIONSVT", 0x4055A000u, 0x1000u},
    {"FACTORYREGION", 0x41C40000u, 0x400u},
    {"NVIC/SCB (system control space)", 0xE000E000u, 0x1000u},
}};

}  // namespace

const PeripheralBlock *peripheral_block_at(uint32_t address) {
    for (const PeripheralBlock &block : kBlocks) {
        if (address - block.base < block.size) {
            return &block;
        }
    }
    return nullptr;
}

}  // namespace vboard
