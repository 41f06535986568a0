// What a user is told about an access the virtual MCU does not follow: a
// register a model implements is named by TI's name, with the setting (or
// the direction of access) as what is missing; an offset no model has stays
// an offset in its block; an unpowered peripheral and a block no model has
// say so. A refused store to a register with fields shows what it set. And the names cover exactly the registers the
// models answer, so that no message calls a modelled register missing or a missing one modelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "mcu/flash_ctl.h"
#include "mcu/mcu.h"
#include "mcu/refusal_text.h"
#include "mcu/register_names.h"
#include "mcu/unimplemented.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;

struct Refusal {
    uint32_t address;
    bool is_write;
    uint32_t value;
    bool unpowered;
    const char *text;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.text; }

const Refusal kRefusals[] = {
    // A setting of a register the model implements.
    {0x40005108u, true, 0x1504u, false,
     "a write of 0x00001504 (RES 2, DMAEN 1, FIFOEN 1, SAMPCNT 2) to ADC0 CTL2 (0x40005108), a value the ADC model "
     "does not implement"},
    {0x40004808u, true, 0xA9000002u, false,
     "a write of 0xA9000002 (SAMPCLK 2, KEY 0xA9) to ADC0 GPRCM.CLKCFG (0x40004808), a value the ADC model does not "
     "implement"},
    {0x40005100u, true, 0x80010001u, false,
     "a write of 0x80010001 (ENC 1, PWRDN 1, bits 0x80000000) to ADC0 CTL0 (0x40005100), a value the ADC model "
     "does not implement"},
    {0x4042B210u, true, 0x10330002u, false,
     "a write of 0x10330002 (DMAEN 1, DMASRCINCR 3, DMADSTINCR 3, DMATM 1) to DMA DMACHAN[1].DMACTL (0x4042B210), "
     "a value the DMA model does not implement"},
    {0x40005188u, false, 0, false, "a read of ADC0 MEMCTL[2] (0x40005188), a read the ADC model does not implement"},
    {0x4055A284u, false, 0, false,
     "a read of ADC0_PERIPHERALREGIONSVT SVTMEM.MEMRES[1] (0x4055A284), a read the ADC model does not implement"},
    {0x4008D814u, true, 7u, false,
     "a write of 0x00000007 to TIMG4 CC_01[1] (0x4008D814), a value the timer model does not implement"},
    {0x40085088u, true, 2u, false,
     "a write of 0x00000002 to TIMG0 GEN_EVENT1.IMASK (0x40085088), a value the timer model does not implement"},
    {0x40428070u, true, 0x81u, false,
     "a write of 0x00000081 to IOMUX SECCFG.PINCM[27] (0x40428070), a value the GPIO model does not implement"},
    {0x400B0100u, true, 1u, false,
     "a write of 0x00000001 (FREQ 1) to SYSCTL SYSOSCCFG (0x400B0100), a value the SYSCTL model does not "
     "implement"},
    {0x400CE100u, false, 0, false,
     "a read of FLASHCTL CMDEXEC (0x400CE100), a read the flash controller model does not implement"},
    {0x4042B22Cu, true, 0x10000u, false,
     "a write of 0x00010000 to DMA DMACHAN[2].DMASZ (0x4042B22C), a value the DMA model does not implement"},
    {0xE000E41Cu, true, 1u, false,
     "a write of 0x00000001 to SCS NVIC_IPR[7] (0xE000E41C), a value the NVIC model does not implement"},
    {0xE000E010u, true, 4u, false,
     "a write of 0x00000004 to SCS SYST_CSR (0xE000E010), a value the SysTick model does not implement"},
    // A direction of access TI's header does not give the register.
    {0x40085020u, true, 1u, false, "a write of 0x00000001 to TIMG0 CPU_INT.IIDX (0x40085020), a read-only register"},
    {0x41C40018u, true, 0, false,
     "a write of 0x00000000 to FACTORYREGION SRAMFLASH (0x41C40018), a read-only register"},
    {0x400A1290u, false, 0, false, "a read of GPIOA DOUTSET31_0 (0x400A1290), a write-only register"},
    {0x400B032Cu, false, 0, false, "a read of SYSCTL FCCCMD (0x400B032C), a write-only register"},
    // An offset no model implements.
    {0x40005FF0u, true, 1u, false, "a write of 0x00000001 to 0x40005FF0 in ADC0, a register no model implements"},
    {0x400A1FF0u, false, 0, false, "a read of 0x400A1FF0 in GPIOA, a register no model implements"},
    {0x400B0238u, true, 7u, false, "a write of 0x00000007 to 0x400B0238 in SYSCTL, a register no model implements"},
    {0x30000000u, true, 1u, false, "a write of 0x00000001 to 0x30000000, an address where the chip has no register"},
    // A register of a peripheral whose power is off.
    {0x40005108u, true, 0, true,
     "a write of 0x00000000 to ADC0 CTL2 (0x40005108), a register of an unpowered peripheral"},
    {0x40084FF0u, false, 0, true, "a read of 0x40084FF0 in TIMG0, a register of an unpowered peripheral"},
};

class RefusalTextTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTextTest, NamesTheRegisterAndWhatIsMissing) {
    const Refusal &r = GetParam();
    EXPECT_EQ(refusal_text(UnimplementedAccess{r.address, r.is_write, r.value, r.unpowered}), r.text);
}

INSTANTIATE_TEST_SUITE_P(Accesses, RefusalTextTest, ::testing::ValuesIn(kRefusals));

TEST(UnmodelledBlockText, NamesTheBlockAndItsBase) {
    const PeripheralBlock *uart = peripheral_block_at(0x40108800u);
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(unmodelled_block_text(0x40108800u, *uart),
              "an access to 0x40108800 in UART0 (at 0x40108000), which the virtual MCU does not model");
}

using vboard::testing::SilentInput;

// A DMA transfer's store to a register is the DMA's refusal (it writes SRAM
// only), not the register's model's.
TEST(DmaDestinationText, BlamesTheDmaNotTheRegister) {
    std::optional<UnimplementedAccess> reported;
    const UnimplementedHandler previous =
        set_unimplemented_handler([&reported](const UnimplementedAccess &access) { reported = access; });
    MainFlash flash;
    SilentInput input;
    Mcu mcu(flash, input);
    vboard::testing::power_up_peripherals(mcu);
    Bus &bus = mcu;
    bus.bus_write(0x400A12B0u, 1u, 4);
    set_unimplemented_handler(previous);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(refusal_text(*reported),
              "a DMA write of 0x00000001 to GPIOA DOUTTGL31_0 (0x400A12B0), a destination the DMA model does not "
              "implement (it writes SRAM only)");
}

// --- The names against the models.

// What the models do with one word on a fresh, powered MCU.
struct Answer {
    bool read = false;   // a read is answered without a report
    bool write = false;  // so is a store of 0
};

Answer answer_at(uint32_t address) {
    bool reported = false;
    const UnimplementedHandler previous =
        set_unimplemented_handler([&reported](const UnimplementedAccess &) { reported = true; });
    MainFlash flash;
    SilentInput input;
    Mcu mcu(flash, input);
    vboard::testing::power_up_peripherals(mcu);
    Answer answer;
    (void)mcu.read32(address);
    answer.read = !mcu.take_bus_fault() && !reported;
    reported = false;
    mcu.write32(address, 0);
    answer.write = !mcu.take_bus_fault() && !reported;
    set_unimplemented_handler(previous);
    return answer;
}

// A register a model answers in either direction is named (or its refusals
// would be called a register no model implements); a named one is answered
// in one direction at least (or its refusals would be called a setting).
TEST(RegisterNames, CoverExactlyWhatTheModelsAnswer) {
    for (const NamedWindow &window : named_windows()) {
        for (uint32_t offset = 0; offset < window.size; offset += 4u) {
            const uint32_t address = window.base + offset;
            const Answer answer = answer_at(address);
            const std::optional<RegisterName> named = register_name_at(address);
            EXPECT_EQ(named.has_value(), answer.read || answer.write)
                << std::hex << "0x" << address << (named ? " " + named->block + " " + named->name : "")
                << ": answered on read " << answer.read << ", on write " << answer.write
                << " (the names are in sim/mcu/register_names.cpp)";
            if (named && named->access == RegisterAccess::kReadOnly) {
                EXPECT_FALSE(answer.write) << named->block << " " << named->name << " is read-only in TI's header";
            }
        }
    }
}

}  // namespace
