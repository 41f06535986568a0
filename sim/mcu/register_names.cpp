#include "mcu/register_names.h"

#include <array>
#include <span>

#include "regs/adc12.h"
#include "regs/cpuss.h"
#include "regs/dma.h"
#include "regs/factoryregion.h"
#include "regs/flashctl.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/sysctl.h"
#include "regs/timer.h"

namespace vboard {

namespace {

using enum RegisterAccess;

// One register, or an array of `count` of them `stride` bytes apart, named
// `name[i]` then `member` ("DMACHAN[1].DMASA").
struct Entry {
    uint32_t offset;
    const char *name;
    RegisterAccess access = kReadWrite;
    uint32_t count = 1;
    uint32_t stride = 4;
    const char *member = "";
};

// The six registers of an interrupt block (CPU_INT, GEN_EVENTn, DMA_TRIG),
// named after the block: "CPU_INT.IMASK".
struct InterruptBlock {
    uint32_t offset;  // of its IIDX
    const char *name;
};

struct Block {
    const char *name;  // as the device header names the block
    uint32_t base;
    uint32_t size;
    const char *model;
    std::span<const Entry> registers;
    std::span<const InterruptBlock> interrupt_blocks = {};
};

constexpr std::array<Entry, 6> kInterruptRegisters = {{
    {0x00u, "IIDX", kReadOnly},
    {0x08u, "IMASK"},
    {0x10u, "RIS", kReadOnly},
    {0x18u, "MIS", kReadOnly},
    {0x20u, "ISET", kWriteOnly},
    {0x28u, "ICLR", kWriteOnly},
}};

namespace gprcm = mspm0::gprcm;
namespace adc = mspm0::adc12;
namespace timer = mspm0::timer;
namespace gpio = mspm0::gpio;
namespace sysctl = mspm0::sysctl;
namespace flashctl = mspm0::flashctl;
namespace dma = mspm0::dma;
namespace scs = mspm0::scs;

constexpr Entry kPwren{gprcm::PWREN, "GPRCM.PWREN"};
constexpr Entry kRstctl{gprcm::RSTCTL, "GPRCM.RSTCTL", kWriteOnly};
constexpr Entry kStat{gprcm::STAT, "GPRCM.STAT", kReadOnly};

constexpr Entry kAdcRegisters[] = {
    {adc::FSUB_0, "FSUB_0"},
    kPwren,
    kRstctl,
    {adc::CLKCFG, "GPRCM.CLKCFG"},
    kStat,
    {adc::CTL0, "CTL0"},
    {adc::CTL1, "CTL1"},
    {adc::CTL2, "CTL2"},
    {adc::CLKFREQ, "CLKFREQ"},
    {adc::SCOMP0, "SCOMP0"},
    {adc::SCOMP1, "SCOMP1"},
    {adc::WCLOW, "WCLOW"},
    {adc::WCHIGH, "WCHIGH"},
    {adc::FIFODATA, "FIFODATA", kReadOnly},
    {adc::MEMCTL0, "MEMCTL", kReadWrite, adc::MEM_COUNT},
    {adc::MEMRES0, "MEMRES", kReadOnly, adc::MEM_COUNT},
    {adc::STATUS, "STATUS", kReadOnly},
};
constexpr InterruptBlock kAdcInterrupts[] = {{mspm0::cpu_int::IIDX, "CPU_INT"}, {adc::DMA_TRIG_IIDX, "DMA_TRIG"}};

// The results' read-only view at ADC0_SVT_BASE.
constexpr Entry kAdcSvtRegisters[] = {
    {adc::SVT_FIFODATA, "SVTMEM.FIFODATA", kReadOnly},
    {adc::SVT_MEMRES0, "SVTMEM.MEMRES", kReadOnly, adc::MEM_COUNT},
};

constexpr Entry kTimerRegisters[] = {
    {timer::FSUB_0, "FSUB_0"},
    {timer::FSUB_1, "FSUB_1"},
    {timer::FPUB_0, "FPUB_0"},
    {timer::FPUB_1, "FPUB_1"},
    kPwren,
    kRstctl,
    kStat,
    {timer::CLKDIV, "CLKDIV"},
    {timer::CLKSEL, "CLKSEL"},
    {timer::PDBGCTL, "PDBGCTL"},
    {timer::CCPD, "CCPD"},
    {timer::ODIS, "ODIS"},
    {timer::CCLKCTL, "CCLKCTL"},
    {timer::CPS, "CPS"},
    {timer::GCTL, "GCTL"},
    {timer::CTR, "CTR"},
    {timer::CTRCTL, "CTRCTL"},
    {timer::LOAD, "LOAD"},
    {timer::CC_0, "CC_01", kReadWrite, 2},
    {timer::CCCTL_0, "CCCTL_01", kReadWrite, 2},
    {timer::OCTL_0, "OCTL_01", kReadWrite, 2},
    {timer::CCACT_0, "CCACT_01", kReadWrite, 2},
    {timer::IFCTL_0, "IFCTL_01", kReadWrite, 2},
};
constexpr InterruptBlock kTimerInterrupts[] = {{mspm0::cpu_int::IIDX, "CPU_INT"},
                                               {timer::GEN_EVENT0_IIDX, "GEN_EVENT0"},
                                               {timer::GEN_EVENT1_IIDX, "GEN_EVENT1"}};

constexpr Entry kGpioRegisters[] = {
    {gpio::FSUB_0, "FSUB_0"},
    {gpio::FSUB_1, "FSUB_1"},
    {gpio::FPUB_0, "FPUB_0"},
    {gpio::FPUB_1, "FPUB_1"},
    kPwren,
    kRstctl,
    kStat,
    {gpio::DOUT31_0, "DOUT31_0"},
    {gpio::DOUTSET31_0, "DOUTSET31_0", kWriteOnly},
    {gpio::DOUTCLR31_0, "DOUTCLR31_0", kWriteOnly},
    {gpio::DOUTTGL31_0, "DOUTTGL31_0", kWriteOnly},
    {gpio::DOE31_0, "DOE31_0"},
    {gpio::DOESET31_0, "DOESET31_0", kWriteOnly},
    {gpio::DOECLR31_0, "DOECLR31_0", kWriteOnly},
    {gpio::DIN31_0, "DIN31_0", kReadOnly},
    {gpio::POLARITY15_0, "POLARITY15_0"},
    {gpio::POLARITY31_16, "POLARITY31_16"},
    {gpio::SUB0CFG, "SUB0CFG"},
    {gpio::SUB1CFG, "SUB1CFG"},
};
constexpr InterruptBlock kGpioInterrupts[] = {{mspm0::cpu_int::IIDX, "CPU_INT"},
                                              {gpio::GEN_EVENT0_IIDX, "GEN_EVENT0"},
                                              {gpio::GEN_EVENT1_IIDX, "GEN_EVENT1"}};

// PINCM[0] is the device header's IOMUX_PINCM1.
constexpr Entry kIomuxRegisters[] = {
    {mspm0::iomux::PINCM_OFFSET, "SECCFG.PINCM", kReadWrite, mspm0::iomux::PIN_COUNT},
};

constexpr Entry kSysctlRegisters[] = {
    {sysctl::SYSOSCCFG, "SYSOSCCFG"},
    {sysctl::MCLKCFG, "MCLKCFG"},
    {sysctl::GENCLKCFG, "GENCLKCFG"},
    {sysctl::GENCLKEN, "GENCLKEN"},
    {sysctl::PMODECFG, "PMODECFG"},
    {sysctl::FCC, "FCC", kReadOnly},
    {sysctl::CLKSTATUS, "CLKSTATUS", kReadOnly},
    {sysctl::SYSSTATUS, "SYSSTATUS", kReadOnly},
    {sysctl::RSTCAUSE, "RSTCAUSE", kReadOnly},
    {sysctl::BORTHRESHOLD, "BORTHRESHOLD"},
    {sysctl::SHDNIOREL, "SHDNIOREL", kWriteOnly},
    {sysctl::FCCCMD, "FCCCMD", kWriteOnly},
    {sysctl::SHUTDNSTORE0, "SHUTDNSTORE0"},
    {sysctl::SHUTDNSTORE0 + 4u, "SHUTDNSTORE1"},
    {sysctl::SHUTDNSTORE0 + 8u, "SHUTDNSTORE2"},
    {sysctl::SHUTDNSTORE0 + 12u, "SHUTDNSTORE3"},
};

constexpr Entry kFlashctlRegisters[] = {
    {flashctl::CMDEXEC, "CMDEXEC"},
    {flashctl::CMDTYPE, "CMDTYPE"},
    {flashctl::CMDCTL, "CMDCTL"},
    {flashctl::CMDADDR, "CMDADDR"},
    {flashctl::CMDBYTEN, "CMDBYTEN"},
    {flashctl::CMDDATA0, "CMDDATA0"},
    {flashctl::CMDDATA1, "CMDDATA1"},
    {flashctl::CMDDATAECC0, "CMDDATAECC0"},
    {flashctl::CMDWEPROTA, "CMDWEPROTA"},
    {flashctl::CMDWEPROTB, "CMDWEPROTB"},
    {flashctl::CMDWEPROTC, "CMDWEPROTC"},
    {flashctl::CMDWEPROTNM, "CMDWEPROTNM"},
    {flashctl::CMDWEPROTTR, "CMDWEPROTTR"},
    {flashctl::CMDWEPROTEN, "CMDWEPROTEN"},
    {flashctl::STATCMD, "STATCMD", kReadOnly},
};

constexpr Entry kCpussRegisters[] = {
    {mspm0::cpuss::INT_GROUP1_IIDX, "INT_GROUP[1].IIDX", kReadOnly},
    {mspm0::cpuss::CTL, "CTL"},
};

constexpr Entry kDmaRegisters[] = {
    {dma::DMAPRIO, "DMAPRIO"},
    {dma::DMATCTL0, "DMATRIG", kReadWrite, dma::CHANNEL_COUNT, 4u, ".DMATCTL"},
    {dma::DMACTL0, "DMACHAN", kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMACTL"},
    {dma::DMASA0, "DMACHAN", kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMASA"},
    {dma::DMADA0, "DMACHAN", kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMADA"},
    {dma::DMASZ0, "DMACHAN", kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMASZ"},
};
constexpr InterruptBlock kDmaInterrupts[] = {{mspm0::cpu_int::IIDX, "CPU_INT"}};

constexpr Entry kFactoryRegisters[] = {
    {mspm0::factoryregion::SRAMFLASH, "SRAMFLASH", kReadOnly},
};

// The system control space by the ARMv6-M reference manual's names, as
// offsets from SCS_BASE.
constexpr uint32_t kScs = mspm0::SCS_BASE;
constexpr Entry kSysTickRegisters[] = {
    {scs::SYST_CSR - kScs, "SYST_CSR"},
    {scs::SYST_RVR - kScs, "SYST_RVR"},
    {scs::SYST_CVR - kScs, "SYST_CVR"},
};
constexpr Entry kNvicRegisters[] = {
    {scs::NVIC_ISER - kScs, "NVIC_ISER"},
    {scs::NVIC_ICER - kScs, "NVIC_ICER"},
    {scs::NVIC_ISPR - kScs, "NVIC_ISPR"},
    {scs::NVIC_ICPR - kScs, "NVIC_ICPR"},
    {scs::NVIC_IPR0 - kScs, "NVIC_IPR", kReadWrite, 8},
    {scs::SCB_ICSR - kScs, "SCB_ICSR"},
    {scs::SCB_SCR - kScs, "SCB_SCR"},
    {scs::SCB_SHPR2 - kScs, "SCB_SHPR2"},
    {scs::SCB_SHPR3 - kScs, "SCB_SHPR3"},
};

constexpr uint32_t kPage = 0x2000u;

// SysTick's window lies inside the NVIC's and comes first.
const Block kBlocks[] = {
    {"ADC0", mspm0::ADC0_BASE, kPage, "the ADC model", kAdcRegisters, kAdcInterrupts},
    {"ADC0_PERIPHERALREGIONSVT", mspm0::ADC0_SVT_BASE, 0x1000u, "the ADC model", kAdcSvtRegisters},
    {"TIMG0", mspm0::TIMG0_BASE, kPage, "the timer model", kTimerRegisters, kTimerInterrupts},
    {"TIMG1", mspm0::TIMG1_BASE, kPage, "the timer model", kTimerRegisters, kTimerInterrupts},
    {"TIMG2", mspm0::TIMG2_BASE, kPage, "the timer model", kTimerRegisters, kTimerInterrupts},
    {"TIMG4", mspm0::TIMG4_BASE, kPage, "the timer model", kTimerRegisters, kTimerInterrupts},
    {"GPIOA", mspm0::GPIOA_BASE, kPage, "the GPIO model", kGpioRegisters, kGpioInterrupts},
    {"IOMUX", mspm0::IOMUX_BASE, kPage, "the GPIO model", kIomuxRegisters},
    {"SYSCTL", mspm0::SYSCTL_BASE, 0x3000u, "the SYSCTL model", kSysctlRegisters},
    {"FLASHCTL", mspm0::FLASHCTL_BASE, kPage, "the flash controller model", kFlashctlRegisters},
    {"CPUSS", mspm0::CPUSS_BASE, kPage, "the CPUSS model", kCpussRegisters},
    {"DMA", mspm0::DMA_BASE, kPage, "the DMA model", kDmaRegisters, kDmaInterrupts},
    {"FACTORYREGION", mspm0::FACTORYREGION_BASE, 0x400u, "the factory constants model", kFactoryRegisters},
    {"SCS", kScs, scs::SYST_CVR + 4u - kScs, "the SysTick model", kSysTickRegisters},
    {"SCS", kScs, 0x1000u, "the NVIC model", kNvicRegisters},
};

// The index of `offset` in `entry`, or nullopt when it is none of its registers.
std::optional<uint32_t> index_in(const Entry &entry, uint32_t offset) {
    const uint32_t from = offset - entry.offset;
    if (offset < entry.offset || from % entry.stride != 0 || from / entry.stride >= entry.count) {
        return std::nullopt;
    }
    return from / entry.stride;
}

std::string entry_name(const Entry &entry, uint32_t index) {
    std::string name = entry.name;
    if (entry.count > 1) {
        name += "[" + std::to_string(index) + "]";
    }
    return name + entry.member;
}

// The register `offset` names in `block`, prefixed by its interrupt block's name.
std::optional<RegisterName> name_in(const Block &block, uint32_t offset) {
    for (const InterruptBlock &interrupts : block.interrupt_blocks) {
        for (const Entry &entry : kInterruptRegisters) {
            if (offset == interrupts.offset + entry.offset) {
                return RegisterName{block.name, std::string(interrupts.name) + "." + entry.name, block.model,
                                    entry.access};
            }
        }
    }
    for (const Entry &entry : block.registers) {
        if (const auto index = index_in(entry, offset)) {
            return RegisterName{block.name, entry_name(entry, *index), block.model, entry.access};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RegisterName> register_name_at(uint32_t address) {
    for (const Block &block : kBlocks) {
        if (address - block.base < block.size) {
            if (auto name = name_in(block, address - block.base)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::vector<NamedWindow> named_windows() {
    std::vector<NamedWindow> windows;
    for (const Block &block : kBlocks) {
        windows.push_back({block.base, block.size});
    }
    return windows;
}

}  // namespace vboard
