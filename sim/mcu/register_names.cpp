/*
 * Gives an address the name, model, access kind and fields of its register, from constant tables.
 * Each row of kBlocks joins a window of addresses to a list of registers and, for some, a list of
 * interrupt blocks. register_name_at walks the rows in order; in a window that holds the address,
 * name_in tries the interrupt blocks, then the register list, and the first match wins.
 * Peripherals of one kind share a list, as the timers do. The results point into these tables,
 * which live as long as the program.
 */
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
    const char *name;
    // Counted from the block's base, except in kInterruptRegisters, where it counts from the
    // interrupt block's IIDX.
    uint32_t offset;
    RegisterAccess access = kReadWrite;
    uint32_t count = 1;
    // index_in divides by this, so it must not be 0, even for a single register.
    uint32_t stride = 4;
    // Put after the index, and carries its own dot, as in ".DMASA".
    const char *member = "";
    std::span<const RegisterField> fields = {};
};

// The six registers of an interrupt block (CPU_INT, GEN_EVENTn, DMA_TRIG),
// named after the block: "CPU_INT.IMASK".
struct InterruptBlock {
    const char *name;
    uint32_t offset;  // of its IIDX
};

// One window of addresses. Two windows may overlap, and then the earlier row in kBlocks is asked
// first. The spans only refer to their tables, which must therefore outlive the block.
struct Block {
    const char *name;  // as the device header names the block
    uint32_t base;
    uint32_t size;
    // A noun phrase with its article, since reason() puts it in the middle of a sentence: "a value
    // the ADC model does not implement".
    const char *model;
    std::span<const Entry> registers;
    std::span<const InterruptBlock> interrupt_blocks = {};
};

// Offsets from IIDX, which name_in adds to each InterruptBlock's offset: with IIDX at 0x1020, an
// access to 0x1028 finds IMASK. The registers sit 8 bytes apart, and the words between them match
// nothing here.
constexpr std::array<Entry, 6> kInterruptRegisters = {{
    {"IIDX", 0x00u, kReadOnly},
    {"IMASK", 0x08u},
    {"RIS", 0x10u, kReadOnly},
    {"MIS", 0x18u, kReadOnly},
    {"ISET", 0x20u, kWriteOnly},
    {"ICLR", 0x28u, kWriteOnly},
}};

namespace gprcm = mspm0::gprcm;
namespace adc = mspm0::adc12;
namespace timer = mspm0::timer;
namespace gpio = mspm0::gpio;
namespace sysctl = mspm0::sysctl;
namespace flashctl = mspm0::flashctl;
namespace dma = mspm0::dma;
namespace scs = mspm0::scs;

// The fields of the registers whose settings the models refuse most, so that
// a refused store shows what it set. The bits a listed register has beyond
// these are shown as bits.
namespace fields {

// The order of a field list is the order in the message. Each mask must be nonzero and without
// gaps, since setting_text moves the field down by the mask's trailing zeros and prints what is
// left as one number.
constexpr RegisterField kAdcCtl0[] = {
    {"ENC", adc::CTL0_ENC}, {"PWRDN", adc::CTL0_PWRDN}, {"SCLKDIV", adc::CTL0_SCLKDIV_MASK}};
constexpr RegisterField kAdcCtl1[] = {{"TRIGSRC", adc::CTL1_TRIGSRC},    {"SC", adc::CTL1_SC},
                                      {"CONSEQ", adc::CTL1_CONSEQ_MASK}, {"SAMPMODE", adc::CTL1_SAMPMODE},
                                      {"AVGN", adc::CTL1_AVGN_MASK},     {"AVGD", adc::CTL1_AVGD_MASK}};
constexpr RegisterField kAdcCtl2[] = {{"DF", adc::CTL2_DF},
                                      {"RES", adc::CTL2_RES_MASK},
                                      {"RSTSAMPCAPEN", adc::CTL2_RSTSAMPCAPEN},
                                      {"DMAEN", adc::CTL2_DMAEN},
                                      {"FIFOEN", adc::CTL2_FIFOEN},
                                      {"SAMPCNT", adc::CTL2_SAMPCNT_MASK},
                                      {"STARTADD", adc::CTL2_STARTADD_MASK},
                                      {"ENDADD", adc::CTL2_ENDADD_MASK}};
constexpr RegisterField kAdcClkcfg[] = {
    {"SAMPCLK", adc::CLKCFG_SAMPCLK_MASK}, {"CCONSTOP", adc::CLKCFG_CCONSTOP}, {"KEY", adc::CLKCFG_KEY_MASK}};
// With this mask, bits 2 to 0, a refused 5 shows as "FRANGE 5" and a refused 9 as "FRANGE 1, bits
// 0x00000008".
constexpr RegisterField kAdcClkfreq[] = {{"FRANGE", 7u}};  // 2:0
constexpr RegisterField kAdcMemctl[] = {{"CHANSEL", adc::MEMCTL_CHANSEL_MASK}, {"VRSEL", adc::MEMCTL_VRSEL_MASK},
                                        {"STIME", adc::MEMCTL_STIME},          {"AVGEN", adc::MEMCTL_AVGEN},
                                        {"BCSEN", adc::MEMCTL_BCSEN},          {"TRIG", adc::MEMCTL_TRIG},
                                        {"WINCOMP", adc::MEMCTL_WINCOMP}};

constexpr RegisterField kTimerClksel[] = {{"LFCLK_SEL", timer::CLKSEL_LFCLK_SEL},
                                          {"MFCLK_SEL", timer::CLKSEL_MFCLK_SEL},
                                          {"BUSCLK_SEL", timer::CLKSEL_BUSCLK_SEL}};
constexpr RegisterField kTimerCtrctl[] = {{"EN", timer::CTRCTL_EN},         {"REPEAT", timer::CTRCTL_REPEAT_MASK},
                                          {"CM", timer::CTRCTL_CM_MASK},    {"CLC", timer::CTRCTL_CLC_MASK},
                                          {"CAC", timer::CTRCTL_CAC_MASK},  {"CZC", timer::CTRCTL_CZC_MASK},
                                          {"CVAE", timer::CTRCTL_CVAE_MASK}};
constexpr RegisterField kTimerCcctl[] = {{"CCOND", timer::CCCTL_CCOND_MASK},      {"ACOND", timer::CCCTL_ACOND_MASK},
                                         {"LCOND", timer::CCCTL_LCOND_MASK},      {"ZCOND", timer::CCCTL_ZCOND_MASK},
                                         {"COC", timer::CCCTL_COC_MASK},          {"CCUPD", timer::CCCTL_CCUPD_MASK},
                                         {"CCACTUPD", timer::CCCTL_CCACTUPD_MASK}};
constexpr RegisterField kTimerOctl[] = {
    {"CCPO", timer::OCTL_CCPO_MASK}, {"CCPOINV", timer::OCTL_CCPOINV}, {"CCPIV", timer::OCTL_CCPIV}};
constexpr RegisterField kTimerIfctl[] = {{"ISEL", timer::IFCTL_ISEL_MASK},
                                         {"INV", timer::IFCTL_INV},
                                         {"FP", timer::IFCTL_FP_MASK},
                                         {"CPV", timer::IFCTL_CPV},
                                         {"FE", timer::IFCTL_FE}};

// A FREQ of 0, the setting SysctlFcc takes as 32 MHz, does not appear in a message, because
// fields_set skips a field that is 0.
constexpr RegisterField kSysoscCfg[] = {{"FREQ", sysctl::SYSOSCCFG_FREQ_MASK},
                                        {"USE4MHZSTOP", sysctl::SYSOSCCFG_USE4MHZSTOP},
                                        {"DISABLESTOP", sysctl::SYSOSCCFG_DISABLESTOP},
                                        {"DISABLE", sysctl::SYSOSCCFG_DISABLE},
                                        {"BLOCKASYNCALL", sysctl::SYSOSCCFG_BLOCKASYNCALL},
                                        {"FASTCPUEVENT", sysctl::SYSOSCCFG_FASTCPUEVENT}};
constexpr RegisterField kMclkCfg[] = {
    {"MDIV", sysctl::MCLKCFG_MDIV_MASK},          {"FLASHWAIT", sysctl::MCLKCFG_FLASHWAIT_MASK},
    {"USEMFTICK", sysctl::MCLKCFG_USEMFTICK},     {"USELFCLK", sysctl::MCLKCFG_USELFCLK},
    {"STOPCLKSTBY", sysctl::MCLKCFG_STOPCLKSTBY}, {"MCLKDEADCHK", sysctl::MCLKCFG_MCLKDEADCHK}};
// FCCTRIGSRC_LFCLK and FCCLVLTRIG_LEVEL are settings that serve as masks, as they do in SysctlFcc.
// Numbers are shown raw: FCCTRIGCNT 1 stands for two LFCLK periods, since SysctlFcc::start adds
// one. This list is what a user sees when check_genclkcfg reports a store that changes the
// counter's fields under a running capture.
constexpr RegisterField kGenclkCfg[] = {
    {"EXCLKSRC", sysctl::GENCLKCFG_EXCLKSRC_MASK},       {"EXCLKDIVVAL", sysctl::GENCLKCFG_EXCLKDIVVAL_MASK},
    {"EXCLKDIVEN", sysctl::GENCLKCFG_EXCLKDIVEN},        {"FCCSELCLK", sysctl::GENCLKCFG_FCCSELCLK_MASK},
    {"FCCTRIGSRC", sysctl::GENCLKCFG_FCCTRIGSRC_LFCLK},  {"FCCLVLTRIG", sysctl::GENCLKCFG_FCCLVLTRIG_LEVEL},
    {"ANACPUMPCFG", sysctl::GENCLKCFG_ANACPUMPCFG_MASK}, {"FCCTRIGCNT", sysctl::GENCLKCFG_FCCTRIGCNT_MASK}};
constexpr RegisterField kGenclkEn[] = {{"EXCLKEN", sysctl::GENCLKEN_EXCLKEN}, {"MFPCLKEN", sysctl::GENCLKEN_MFPCLKEN}};
constexpr RegisterField kPmodeCfg[] = {{"DSLEEP", sysctl::PMODECFG_DSLEEP_MASK},
                                       {"SYSSRAMONSTOP", sysctl::PMODECFG_SYSSRAMONSTOP}};

constexpr RegisterField kCmdType[] = {{"COMMAND", flashctl::CMDTYPE_COMMAND_MASK},
                                      {"SIZE", flashctl::CMDTYPE_SIZE_MASK}};

// DMACTL's fields the DMA header gives by their shift only.
constexpr uint32_t kTwoBits = 3u;
constexpr uint32_t kThreeBits = 7u;
constexpr uint32_t kFourBits = 0xFu;
// A mask is built by moving a run of ones to the field's place: with a shift of 8, 7 << 8 gives
// 0x700, bits 10 to 8. The run must have the field's width, or a neighbour's bits would be shown
// as part of this field.
constexpr RegisterField kDmaCtl[] = {{"DMAREQ", dma::DMACTL_DMAREQ},
                                     {"DMAEN", dma::DMACTL_DMAEN},
                                     {"DMAAUTOEN", dma::DMACTL_DMAAUTOEN_MASK},
                                     {"DMAPREIRQ", dma::DMACTL_DMAPREIRQ_MASK},
                                     {"DMASRCWDTH", kThreeBits << dma::DMACTL_DMASRCWDTH_SHIFT},
                                     {"DMADSTWDTH", kThreeBits << dma::DMACTL_DMADSTWDTH_SHIFT},
                                     {"DMASRCINCR", kFourBits << dma::DMACTL_DMASRCINCR_SHIFT},
                                     {"DMADSTINCR", kFourBits << dma::DMACTL_DMADSTINCR_SHIFT},
                                     {"DMAEM", kTwoBits << dma::DMACTL_DMAEM_SHIFT},
                                     {"DMATM", kTwoBits << dma::DMACTL_DMATM_SHIFT}};
constexpr RegisterField kDmaTctl[] = {{"DMATSEL", dma::DMATCTL_DMATSEL_MASK}, {"DMATINT", dma::DMATCTL_DMATINT}};

}  // namespace fields

// This row and the next two are shared: the ADC, timer and GPIO lists copy them, so a change here
// reaches all three. They list no fields, so a refused store shows only its value in hex.
constexpr Entry kPwren{"GPRCM.PWREN", gprcm::PWREN};
constexpr Entry kRstctl{"GPRCM.RSTCTL", gprcm::RSTCTL, kWriteOnly};
constexpr Entry kStat{"GPRCM.STAT", gprcm::STAT, kReadOnly};

constexpr Entry kAdcRegisters[] = {
    {"FSUB_0", adc::FSUB_0},
    kPwren,
    kRstctl,
    {.name = "GPRCM.CLKCFG", .offset = adc::CLKCFG, .fields = fields::kAdcClkcfg},
    kStat,
    {.name = "CTL0", .offset = adc::CTL0, .fields = fields::kAdcCtl0},
    {.name = "CTL1", .offset = adc::CTL1, .fields = fields::kAdcCtl1},
    {.name = "CTL2", .offset = adc::CTL2, .fields = fields::kAdcCtl2},
    {.name = "CLKFREQ", .offset = adc::CLKFREQ, .fields = fields::kAdcClkfreq},
    {"SCOMP0", adc::SCOMP0},
    {"SCOMP1", adc::SCOMP1},
    {"WCLOW", adc::WCLOW},
    {"WCHIGH", adc::WCHIGH},
    {"FIFODATA", adc::FIFODATA, kReadOnly},
    {.name = "MEMCTL", .offset = adc::MEMCTL0, .count = adc::MEM_COUNT, .fields = fields::kAdcMemctl},
    {"MEMRES", adc::MEMRES0, kReadOnly, adc::MEM_COUNT},
    {"STATUS", adc::STATUS, kReadOnly},
};
constexpr InterruptBlock kAdcInterrupts[] = {{"CPU_INT", mspm0::cpu_int::IIDX}, {"DMA_TRIG", adc::DMA_TRIG_IIDX}};

// The results' read-only view at ADC0_SVT_BASE.
constexpr Entry kAdcSvtRegisters[] = {
    {"SVTMEM.FIFODATA", adc::SVT_FIFODATA, kReadOnly},
    {"SVTMEM.MEMRES", adc::SVT_MEMRES0, kReadOnly, adc::MEM_COUNT},
};

// The TIMG rows of kBlocks share this list, and the block's name tells them apart. A pair such as
// CC_01 is one row with a count of 2: CC_0 + 4 is CC_01[1], and CC_0 + 8 is past the row.
constexpr Entry kTimerRegisters[] = {
    {"FSUB_0", timer::FSUB_0},
    {"FSUB_1", timer::FSUB_1},
    {"FPUB_0", timer::FPUB_0},
    {"FPUB_1", timer::FPUB_1},
    kPwren,
    kRstctl,
    kStat,
    {"CLKDIV", timer::CLKDIV},
    {.name = "CLKSEL", .offset = timer::CLKSEL, .fields = fields::kTimerClksel},
    {"PDBGCTL", timer::PDBGCTL},
    {"CCPD", timer::CCPD},
    {"ODIS", timer::ODIS},
    {"CCLKCTL", timer::CCLKCTL},
    {"CPS", timer::CPS},
    {"GCTL", timer::GCTL},
    {"CTR", timer::CTR},
    {.name = "CTRCTL", .offset = timer::CTRCTL, .fields = fields::kTimerCtrctl},
    {"LOAD", timer::LOAD},
    {"CC_01", timer::CC_0, kReadWrite, 2},
    {.name = "CCCTL_01", .offset = timer::CCCTL_0, .count = 2, .fields = fields::kTimerCcctl},
    {.name = "OCTL_01", .offset = timer::OCTL_0, .count = 2, .fields = fields::kTimerOctl},
    {"CCACT_01", timer::CCACT_0, kReadWrite, 2},
    {.name = "IFCTL_01", .offset = timer::IFCTL_0, .count = 2, .fields = fields::kTimerIfctl},
};
constexpr InterruptBlock kTimerInterrupts[] = {
    {"CPU_INT", mspm0::cpu_int::IIDX}, {"GEN_EVENT0", timer::GEN_EVENT0_IIDX}, {"GEN_EVENT1", timer::GEN_EVENT1_IIDX}};

// The set, clear and toggle registers are write-only, so a refused read of DOUTSET31_0 is put down
// to its direction, while a refused write to it is reported as a value the GPIO model does not
// implement.
constexpr Entry kGpioRegisters[] = {
    {"FSUB_0", gpio::FSUB_0},
    {"FSUB_1", gpio::FSUB_1},
    {"FPUB_0", gpio::FPUB_0},
    {"FPUB_1", gpio::FPUB_1},
    kPwren,
    kRstctl,
    kStat,
    {"DOUT31_0", gpio::DOUT31_0},
    {"DOUTSET31_0", gpio::DOUTSET31_0, kWriteOnly},
    {"DOUTCLR31_0", gpio::DOUTCLR31_0, kWriteOnly},
    {"DOUTTGL31_0", gpio::DOUTTGL31_0, kWriteOnly},
    {"DOE31_0", gpio::DOE31_0},
    {"DOESET31_0", gpio::DOESET31_0, kWriteOnly},
    {"DOECLR31_0", gpio::DOECLR31_0, kWriteOnly},
    {"DIN31_0", gpio::DIN31_0, kReadOnly},
    {"POLARITY15_0", gpio::POLARITY15_0},
    {"POLARITY31_16", gpio::POLARITY31_16},
    {"SUB0CFG", gpio::SUB0CFG},
    {"SUB1CFG", gpio::SUB1CFG},
};
constexpr InterruptBlock kGpioInterrupts[] = {
    {"CPU_INT", mspm0::cpu_int::IIDX}, {"GEN_EVENT0", gpio::GEN_EVENT0_IIDX}, {"GEN_EVENT1", gpio::GEN_EVENT1_IIDX}};

// PINCM[0] is the device header's IOMUX_PINCM1.
constexpr Entry kIomuxRegisters[] = {
    {"SECCFG.PINCM", mspm0::iomux::PINCM_OFFSET, kReadWrite, mspm0::iomux::PIN_COUNT},
};

// The access kinds of FCC and FCCCMD match SysctlFcc, which reports a write to the first and a
// read of the second. A refused start of the counter is worded as a value of FCCCMD, even when the
// setting that stands in the way is in GENCLKCFG. The SHUTDNSTORE registers have a row each
// because an array would give "SHUTDNSTORE[1]".
constexpr Entry kSysctlRegisters[] = {
    {.name = "SYSOSCCFG", .offset = sysctl::SYSOSCCFG, .fields = fields::kSysoscCfg},
    {.name = "MCLKCFG", .offset = sysctl::MCLKCFG, .fields = fields::kMclkCfg},
    {.name = "GENCLKCFG", .offset = sysctl::GENCLKCFG, .fields = fields::kGenclkCfg},
    {.name = "GENCLKEN", .offset = sysctl::GENCLKEN, .fields = fields::kGenclkEn},
    {.name = "PMODECFG", .offset = sysctl::PMODECFG, .fields = fields::kPmodeCfg},
    {"FCC", sysctl::FCC, kReadOnly},
    {"CLKSTATUS", sysctl::CLKSTATUS, kReadOnly},
    {"SYSSTATUS", sysctl::SYSSTATUS, kReadOnly},
    {"RSTCAUSE", sysctl::RSTCAUSE, kReadOnly},
    {"BORTHRESHOLD", sysctl::BORTHRESHOLD},
    {"SHDNIOREL", sysctl::SHDNIOREL, kWriteOnly},
    {"FCCCMD", sysctl::FCCCMD, kWriteOnly},
    {"SHUTDNSTORE0", sysctl::SHUTDNSTORE0},
    {"SHUTDNSTORE1", sysctl::SHUTDNSTORE0 + 4u},
    {"SHUTDNSTORE2", sysctl::SHUTDNSTORE0 + 8u},
    {"SHUTDNSTORE3", sysctl::SHUTDNSTORE0 + 12u},
};

constexpr Entry kFlashctlRegisters[] = {
    {"CMDEXEC", flashctl::CMDEXEC},
    {.name = "CMDTYPE", .offset = flashctl::CMDTYPE, .fields = fields::kCmdType},
    {"CMDCTL", flashctl::CMDCTL},
    {"CMDADDR", flashctl::CMDADDR},
    {"CMDBYTEN", flashctl::CMDBYTEN},
    {"CMDDATA0", flashctl::CMDDATA0},
    {"CMDDATA1", flashctl::CMDDATA1},
    {"CMDDATAECC0", flashctl::CMDDATAECC0},
    {"CMDWEPROTA", flashctl::CMDWEPROTA},
    {"CMDWEPROTB", flashctl::CMDWEPROTB},
    {"CMDWEPROTC", flashctl::CMDWEPROTC},
    {"CMDWEPROTNM", flashctl::CMDWEPROTNM},
    {"CMDWEPROTTR", flashctl::CMDWEPROTTR},
    {"CMDWEPROTEN", flashctl::CMDWEPROTEN},
    {"STATCMD", flashctl::STATCMD, kReadOnly},
};

// The [1] is part of the text and not an index: the row covers one register, and its count of 1
// makes entry_name add no brackets.
constexpr Entry kCpussRegisters[] = {
    {"INT_GROUP[1].IIDX", mspm0::cpuss::INT_GROUP1_IIDX, kReadOnly},
    {"CTL", mspm0::cpuss::CTL},
};

// The four DMACHAN rows interleave: each steps from one channel to the next by CHANNEL_STRIDE, and
// the member tells the rows apart. DMASA0 + CHANNEL_STRIDE is one whole step in the .DMASA row,
// which gives "DMACHAN[1].DMASA". DMATRIG's registers lie side by side, hence its stride of 4.
constexpr Entry kDmaRegisters[] = {
    {"DMAPRIO", dma::DMAPRIO},
    {"DMATRIG", dma::DMATCTL0, kReadWrite, dma::CHANNEL_COUNT, 4u, ".DMATCTL", fields::kDmaTctl},
    {"DMACHAN", dma::DMACTL0, kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMACTL", fields::kDmaCtl},
    {"DMACHAN", dma::DMASA0, kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMASA"},
    {"DMACHAN", dma::DMADA0, kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMADA"},
    {"DMACHAN", dma::DMASZ0, kReadWrite, dma::CHANNEL_COUNT, dma::CHANNEL_STRIDE, ".DMASZ"},
};
constexpr InterruptBlock kDmaInterrupts[] = {{"CPU_INT", mspm0::cpu_int::IIDX}};

constexpr Entry kFactoryRegisters[] = {
    {"SRAMFLASH", mspm0::factoryregion::SRAMFLASH, kReadOnly},
};

// The system control space by the ARMv6-M reference manual's names, as
// offsets from SCS_BASE.
constexpr uint32_t kScs = mspm0::SCS_BASE;
// The scs constants are full addresses, while name_in compares offsets from the block's base, so
// kScs is taken off each of them.
constexpr Entry kSysTickRegisters[] = {
    {"SYST_CSR", scs::SYST_CSR - kScs},
    {"SYST_RVR", scs::SYST_RVR - kScs},
    {"SYST_CVR", scs::SYST_CVR - kScs},
};
// The eight NVIC_IPR words hold four priorities each, for 32 interrupts; NVIC_IPR0 + 8 is
// NVIC_IPR[2]. The SCB rows are in this list too, so a refusal there names the NVIC model.
constexpr Entry kNvicRegisters[] = {
    {"NVIC_ISER", scs::NVIC_ISER - kScs},
    {"NVIC_ICER", scs::NVIC_ICER - kScs},
    {"NVIC_ISPR", scs::NVIC_ISPR - kScs},
    {"NVIC_ICPR", scs::NVIC_ICPR - kScs},
    {"NVIC_IPR", scs::NVIC_IPR0 - kScs, kReadWrite, 8},
    {"SCB_ICSR", scs::SCB_ICSR - kScs},
    {"SCB_SCR", scs::SCB_SCR - kScs},
    {"SCB_SHPR2", scs::SCB_SHPR2 - kScs},
    {"SCB_SHPR3", scs::SCB_SHPR3 - kScs},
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
    // The first test must come first: for an offset below the entry, from has wrapped round and
    // means nothing. Then, 12 bytes into a row with stride 4 and count 8, 12 % 4 is 0 and 12 / 4
    // is 3, so the index is 3. Byte 13 leaves a remainder, so an address inside a register gets no
    // name, and byte 32 gives 8, past the end.
    if (offset < entry.offset || from % entry.stride != 0 || from / entry.stride >= entry.count) {
        return std::nullopt;
    }
    return from / entry.stride;
}

// For the .DMASZ row and index 1 this joins "DMACHAN", "[1]" and ".DMASZ". A single register such
// as CTL2 stays without brackets.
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
                return RegisterName{
                    block.name, std::string(interrupts.name) + "." + entry.name, block.model, entry.access, {}};
            }
        }
    }
    for (const Entry &entry : block.registers) {
        // Tests whether there is an index, not whether it is nonzero, so element 0 is found as
        // well.
        if (const auto index = index_in(entry, offset)) {
            return RegisterName{block.name, entry_name(entry, *index), block.model, entry.access, entry.fields};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RegisterName> register_name_at(uint32_t address) {
    for (const Block &block : kBlocks) {
        // The subtraction is unsigned, so one comparison tests both ends. For a window at 0x1000
        // of size 0x2000, 0x2FFF gives 0x1FFF, inside; 0x3000 gives 0x2000, outside; 0x0FFF wraps
        // to 0xFFFFFFFF, outside too.
        if (address - block.base < block.size) {
            // A window that holds the address but names nothing there does not end the search,
            // because windows may overlap: an offset that SysTick's list lacks is still looked up
            // in the NVIC's.
            if (auto name = name_in(block, address - block.base)) {
                return name;
            }
        }
    }
    // Covers both an address outside the windows and a gap inside one; reason() tells such cases
    // apart through peripheral_block_at.
    return std::nullopt;
}

std::vector<NamedWindow> named_windows() {
    std::vector<NamedWindow> windows;
    for (const Block &block : kBlocks) {
        // One window per row of kBlocks, in the same order, so both SCS rows are listed and a walk
        // over the result meets the SysTick addresses twice.
        windows.push_back({block.base, block.size});
    }
    return windows;
}

}  // namespace vboard
