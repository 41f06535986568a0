// The hardware facts the project relies on, against TI's own material: every
// row holds a constant of platform/include (register layout or DriverLib
// subset) or of the board set-up, the value TI's sources give it, and where
// that value comes from (source tag and vendor symbol).
//
// Source tags: DEV device header mspm0l130x.h; GPIO, IOMUX, TIM, ADC, DMA, FLC,
// SYS, CPUSS, FAC peripheral headers hw_gpio.h, hw_iomux.h, hw_gptimer.h,
// hw_adc12.h, hw_dma.h, hw_flashctl.h, hw_sysctl_mspm0l11xx_l13xx.h,
// hw_cpuss.h, hw_factoryregion.h; CMSIS core_cm0plus.h; LDS the SDK's GCC linker script
// mspm0l1306.lds; VEC the SDK's GCC start-up file (slot order); DLADC, DLFLC,
// DLDMA, DLFLCC, DLGPIO, DLINT, DLTIM DriverLib dl_adc12.h, dl_dma.h, dl_flashctl.h/.c,
// dl_gpio.h, dl_interrupt.h, dl_timer.h (MSPM0 SDK 2.09.00.01); MADC, MCHIP
// the mspm0-data register and chip descriptions; DS data sheet SLASEX0D.
// The values are transcribed here: the test reads nothing outside the project.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BSP/flash.h"
#include "board/board.h"
#include "driverlib.h"
#include "mcu/adc12.h"
#include "mcu/gprcm_block.h"
#include "mcu/nvic.h"
#include "mcu/unimplemented.h"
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
#include "ti_msp_dl_config.h"

namespace {

// One row of the table below: a constant of the project beside the number transcribed for it. FACT
// builds the row, kFacts stores it, and the first test compares value with vendor and prints
// project and source when they differ. Nothing here looks the vendor number up, so a row proves no
// more than its transcription. When one fails, read the source it cites before changing either
// number.
struct Fact {
    // The expression as spelled in the row, made by the preprocessor's # operator. It points at a
    // string literal, so the row owns nothing and can be copied freely.
    const char *project;
    // Signed and 64 bits wide because one table holds both negative interrupt numbers and full
    // 32-bit words. In 32 signed bits 0xE000E000 would not fit, and in 32 unsigned bits -14 would
    // turn into 4294967282.
    int64_t value;
    // The expected number, typed in by hand. It has to stay a literal taken from the source:
    // written in terms of the project's own constant, the row would compare that constant with
    // itself and pass whatever its value.
    int64_t vendor;
    // Free text for the failure message, beginning in most rows with one of the source tags listed
    // at the top. No code parses it, so a wrong tag or symbol goes unnoticed until somebody
    // follows it.
    const char *source;
};

// The expression is used twice, once as text and once as a value, so the name in a failure message
// cannot drift from what was compared. The casts let enumerators, macros and typed constants share
// one row type, but a pointer would not compile here. A comma inside parentheses is harmless, as
// in the DL_ADC12_getMemResultAddress row; a bare comma in the expression would split the macro's
// arguments.
#define FACT(expr, vendor, source) \
    Fact { #expr, static_cast < int64_t>(expr), static_cast < int64_t>(vendor), source }
// Rows of one shape spell their vendor symbol out of the names they take.
// CPU_INT: one register of the CPU interrupt block, as the shared block, the
// GPIO's and the timer's constants give its offset.
#define CPU_INT(reg, offset)                                            \
    FACT(mspm0::cpu_int::reg, offset, "GPIO GPIO_CPU_INT_Regs." #reg),  \
        FACT(mspm0::gpio::reg, offset, "GPIO GPIO_CPU_INT_Regs." #reg), \
        FACT(mspm0::timer::reg, offset, "TIM GPTIMER_CPU_INT_Regs." #reg)
// PINCM_GPIO: a pin's PINCM index; `dio` is the pin number as the vendor symbol writes it.
#define PINCM_GPIO(n, pin, dio) \
    FACT(IOMUX_PINCM##n, pin, "DEV IOMUX_PINCM" #n " (PA" #pin "; IOMUX_PINCM" #n "_PF_GPIOA_DIO" #dio "=1)")
// Interrupt numbers count from the first peripheral interrupt, so the core exceptions come out
// negative. The vector slot is the number plus 16: SysTick_IRQn, -1, belongs to slot 15, and
// GPIOA_INT_IRQn, 1, to slot 17. The vector table test below does that sum with these same names,
// so a wrong number here would also send it to the wrong slot.
#define DEV_IRQ(name, number) FACT(name, number, "DEV IRQn_Type " #name)
// CMSIS_SCS: a system control space address or field, and the CMSIS symbol
// that gives it (core_cm0plus.h: SCS_BASE + the block's offset + the member's).
#define CMSIS_SCS(expr, address, symbol) FACT(expr, address, "CMSIS " symbol)
// The index read for a pin is the pin number plus one, because 0 means that no interrupt is
// pending: pin 3 gives 4, pin 22 gives 0x17 (23) and pin 26 gives 0x1B (27). The pin is pasted
// into the symbol name, so it must be written as a plain number and not as a constant or an
// expression.
#define GPIO_IIDX(pin, value) FACT(DL_GPIO_IIDX_DIO##pin, value, "GPIO GPIO_CPU_INT_IIDX_STAT_DIO" #pin)

// Order does not matter, and a constant may appear more than once when several vendor symbols
// depend on it: INT_MEMRESIFG0 is held against the DMA trigger's mask and clear bits and the CPU
// interrupt's mask bit. In PINCM_GPIO rows the last argument is turned into text and not
// evaluated, which is why 08 and 09, invalid as octal numbers, can stand there; PINCM_GPIO(9, 8,
// 08) expects IOMUX_PINCM9 to equal 8. The SRAMFLASH row shifted by 16 has no mask, so it also
// requires the data flash field above the SRAM size to be zero.
const Fact kFacts[] = {
    FACT(mspm0::GPIOA_BASE, 0x400A0000, "DEV GPIOA_BASE"),
    FACT(mspm0::IOMUX_BASE, 0x40428000, "DEV IOMUX_BASE"),
    FACT(mspm0::TIMG0_BASE, 0x40084000, "DEV TIMG0_BASE"),
    FACT(mspm0::ADC0_BASE, 0x40004000, "DEV ADC0_BASE"),
    FACT(mspm0::ADC0_SVT_BASE, 0x4055A000, "DEV ADC0_PERIPHERALREGIONSVT_BASE"),
    FACT(mspm0::DMA_BASE, 0x4042A000, "DEV DMA_BASE"),
    FACT(mspm0::FLASHCTL_BASE, 0x400CD000, "DEV FLASHCTL_BASE"),
    FACT(mspm0::SYSCTL_BASE, 0x400AF000, "DEV SYSCTL_BASE"),
    FACT(mspm0::CPUSS_BASE, 0x40400000, "DEV CPUSS_BASE"),
    FACT(mspm0::SCS_BASE, 0xE000E000, "CMSIS SCS_BASE"),
    FACT(mspm0::FLASH_BASE, 0x00000000, "LDS MEMORY FLASH ORIGIN"),
    FACT(mspm0::FLASH_SIZE, 0xFFF8, "LDS MEMORY FLASH LENGTH"),
    FACT(mspm0::FLASH_ALIAS_BASE, 0x00400000, "DS Aliased MAIN 0x0040.0000-0x0040.FFF8 (memory-map table)"),
    FACT(mspm0::FLASH_SECTOR_SIZE, 0x400, "DLFLC DL_FLASHCTL_SECTOR_SIZE"),
    FACT(mspm0::SRAM_BASE, 0x20000000, "LDS MEMORY SRAM ORIGIN"),
    FACT(mspm0::SRAM_SIZE, 0x1000, "LDS MEMORY SRAM LENGTH"),
    FACT(mspm0::gprcm::PWREN, 0x800, "GPIO GPIO_GPRCM_OFS+0x0"),
    FACT(mspm0::gprcm::RSTCTL, 0x804, "GPIO RSTCTL @0x804"),
    FACT(mspm0::gprcm::STAT, 0x814, "GPIO STAT @0x814"),
    FACT(mspm0::gprcm::PWREN_ENABLE, 0x00000001, "GPIO GPIO_PWREN_ENABLE_ENABLE"),
    FACT(mspm0::gprcm::PWREN_KEY, 0x26000000, "GPIO GPIO_PWREN_KEY_UNLOCK_W"),
    FACT(mspm0::gprcm::RSTCTL_RESETASSERT, 0x00000001, "GPIO GPIO_RSTCTL_RESETASSERT_ASSERT"),
    FACT(mspm0::gprcm::RSTCTL_RESETSTKYCLR, 0x00000002, "GPIO GPIO_RSTCTL_RESETSTKYCLR_CLR"),
    FACT(mspm0::gprcm::RSTCTL_KEY, 0xB1000000, "GPIO GPIO_RSTCTL_KEY_UNLOCK_W"),
    FACT(mspm0::gprcm::KEY_MASK, 0xFF000000, "GPIO GPIO_RSTCTL_KEY_MASK"),
    FACT(mspm0::gprcm::STAT_RESETSTKY, 0x00010000, "GPIO GPIO_STAT_RESETSTKY_RESET"),
    CPU_INT(IIDX, 0x1020),
    CPU_INT(IMASK, 0x1028),
    CPU_INT(RIS, 0x1030),
    CPU_INT(MIS, 0x1038),
    CPU_INT(ISET, 0x1040),
    CPU_INT(ICLR, 0x1048),
    FACT(mspm0::gpio::DOUT31_0, 0x1280, "GPIO GPIO_Regs.DOUT31_0"),
    FACT(mspm0::gpio::DOUTSET31_0, 0x1290, "GPIO GPIO_Regs.DOUTSET31_0"),
    FACT(mspm0::gpio::DOUTCLR31_0, 0x12A0, "GPIO GPIO_Regs.DOUTCLR31_0"),
    FACT(mspm0::gpio::DOUTTGL31_0, 0x12B0, "GPIO GPIO_Regs.DOUTTGL31_0"),
    FACT(mspm0::gpio::DOE31_0, 0x12C0, "GPIO GPIO_Regs.DOE31_0"),
    FACT(mspm0::gpio::DOESET31_0, 0x12D0, "GPIO GPIO_Regs.DOESET31_0"),
    FACT(mspm0::gpio::DOECLR31_0, 0x12E0, "GPIO GPIO_Regs.DOECLR31_0"),
    FACT(mspm0::gpio::DIN31_0, 0x1380, "GPIO GPIO_Regs.DIN31_0"),
    FACT(mspm0::gpio::POLARITY15_0, 0x1390, "GPIO GPIO_Regs.POLARITY15_0"),
    FACT(mspm0::gpio::POLARITY31_16, 0x13A0, "GPIO GPIO_Regs.POLARITY31_16"),
    FACT(mspm0::gpio::POLARITY_RISE, 1, "GPIO GPIO_POLARITY15_0_DIO3_RISE (0x40 at bits 7:6)"),
    FACT(mspm0::gpio::POLARITY_FALL, 2, "GPIO GPIO_POLARITY15_0_DIO3_FALL (0x80 at bits 7:6)"),
    FACT(mspm0::gpio::PIN_COUNT, 32, "GPIO GPIO_CPU_INT_IIDX_STAT_DIO31 = 0x20"),
    FACT(mspm0::iomux::PINCM_OFFSET, 0x04, "IOMUX IOMUX_SECCFG_Regs.PINCM @0x00000004"),
    FACT(mspm0::iomux::PINCM_PF_MASK, 0x3F, "IOMUX IOMUX_PINCM_PF_MASK"),
    FACT(mspm0::iomux::PINCM_PC, 0x80, "IOMUX IOMUX_PINCM_PC_MASK"),
    FACT(mspm0::iomux::PINCM_PIPD, 0x10000, "IOMUX IOMUX_PINCM_PIPD_ENABLE"),
    FACT(mspm0::iomux::PINCM_PIPU, 0x20000, "IOMUX IOMUX_PINCM_PIPU_ENABLE"),
    FACT(mspm0::iomux::PINCM_INENA, 0x40000, "IOMUX IOMUX_PINCM_INENA_ENABLE"),
    FACT(mspm0::iomux::PINCM_HYSTEN, 0x80000,
         "IOMUX IOMUX_PINCM_HYSTEN_DISABLE (1 = hysteresis disabled, 0 = enabled)"),
    FACT(mspm0::iomux::PINCM_HIZ1, 0x2000000, "IOMUX IOMUX_PINCM_HIZ1_ENABLE"),
    FACT(mspm0::iomux::PINCM_INV, 0x4000000, "IOMUX IOMUX_PINCM_INV_ENABLE"),
    FACT(mspm0::iomux::PINCM_WUEN, 0x8000000, "IOMUX IOMUX_PINCM_WUEN_ENABLE"),
    FACT(mspm0::iomux::PINCM_PF_GPIO, 1, "DEV IOMUX_PINCMn_PF_GPIOA_DIOxx"),
    FACT(mspm0::iomux::PIN_COUNT, 28, "DEV enum IOMUX_PINCM (IOMUX_PINCM1..IOMUX_PINCM28)"),
    PINCM_GPIO(4, 3, 03),
    PINCM_GPIO(5, 4, 04),
    PINCM_GPIO(7, 6, 06),
    PINCM_GPIO(8, 7, 07),
    PINCM_GPIO(9, 8, 08),
    PINCM_GPIO(10, 9, 09),
    PINCM_GPIO(11, 10, 10),
    PINCM_GPIO(12, 11, 11),
    PINCM_GPIO(13, 12, 12),
    PINCM_GPIO(14, 13, 13),
    PINCM_GPIO(15, 14, 14),
    PINCM_GPIO(16, 15, 15),
    PINCM_GPIO(17, 16, 16),
    PINCM_GPIO(18, 17, 17),
    PINCM_GPIO(19, 18, 18),
    PINCM_GPIO(23, 22, 22),
    PINCM_GPIO(27, 26, 26),
    FACT(mspm0::timer::CLKDIV, 0x1000, "TIM GPTIMER_Regs.CLKDIV"),
    FACT(mspm0::timer::CLKSEL, 0x1008, "TIM GPTIMER_Regs.CLKSEL"),
    FACT(mspm0::timer::CLKSEL_LFCLK_SEL, 0x2, "TIM GPTIMER_CLKSEL_LFCLK_SEL_ENABLE"),
    FACT(mspm0::timer::CLKSEL_MFCLK_SEL, 0x4, "TIM GPTIMER_CLKSEL_MFCLK_SEL_ENABLE"),
    FACT(mspm0::timer::CLKSEL_BUSCLK_SEL, 0x8, "TIM GPTIMER_CLKSEL_BUSCLK_SEL_ENABLE"),
    FACT(mspm0::timer::INT_Z, 0x1, "TIM GPTIMER_CPU_INT_IMASK_Z_SET"),
    FACT(mspm0::timer::INT_L, 0x2, "TIM GPTIMER_CPU_INT_IMASK_L_SET"),
    FACT(mspm0::timer::INT_CCU0, 0x100, "TIM GPTIMER_CPU_INT_IMASK_CCU0_SET"),
    FACT(mspm0::timer::IIDX_Z, 1, "TIM GPTIMER_CPU_INT_IIDX_STAT_Z"),
    FACT(mspm0::timer::IIDX_L, 2, "TIM GPTIMER_CPU_INT_IIDX_STAT_L"),
    FACT(mspm0::timer::CCLKCTL, 0x1108, "TIM GPTIMER_COMMONREGS.CCLKCTL"),
    FACT(mspm0::timer::CCLKCTL_CLKEN, 0x1, "TIM GPTIMER_CCLKCTL_CLKEN_ENABLED"),
    FACT(mspm0::timer::CPS, 0x110C, "TIM GPTIMER_COMMONREGS.CPS"),
    FACT(mspm0::timer::CTR, 0x1800, "TIM GPTIMER_COUNTERREGS.CTR"),
    FACT(mspm0::timer::CTRCTL, 0x1804, "TIM GPTIMER_COUNTERREGS.CTRCTL"),
    FACT(mspm0::timer::CTRCTL_EN, 0x1, "TIM GPTIMER_CTRCTL_EN_ENABLED"),
    FACT(mspm0::timer::CTRCTL_REPEAT_MASK, 0xE, "TIM GPTIMER_CTRCTL_REPEAT_MASK"),
    FACT(mspm0::timer::CTRCTL_CM_MASK, 0x30, "TIM GPTIMER_CTRCTL_CM_MASK"),
    FACT(mspm0::timer::CTRCTL_CM_UP, 0x20, "TIM GPTIMER_CTRCTL_CM_UP"),
    FACT(mspm0::timer::CTRCTL_CVAE_MASK, 0x30000000, "TIM GPTIMER_CTRCTL_CVAE_MASK"),
    FACT(mspm0::timer::CTRCTL_CVAE_ZERO, 0x20000000, "TIM GPTIMER_CTRCTL_CVAE_ZEROVAL"),
    FACT(mspm0::timer::LOAD, 0x1808, "TIM GPTIMER_COUNTERREGS.LOAD"),
    FACT(mspm0::timer::CC_0, 0x1810, "TIM GPTIMER_COUNTERREGS.CC_01[0]"),
    FACT(mspm0::timer::CCCTL_0, 0x1830, "TIM GPTIMER_COUNTERREGS.CCCTL_01[0]"),
    FACT(mspm0::adc12::CLKCFG, 0x808, "ADC ADC12_GPRCM_Regs.CLKCFG"),
    FACT(mspm0::adc12::CLKCFG_KEY, 0xA9000000, "ADC ADC12_CLKCFG_KEY_UNLOCK_W"),
    FACT(mspm0::adc12::CLKCFG_SAMPCLK_MASK, 0x3, "ADC ADC12_CLKCFG_SAMPCLK_MASK"),
    FACT(mspm0::adc12::DMA_TRIG_IMASK, 0x1088, "ADC ADC12_DMA_TRIG_Regs.IMASK"),
    FACT(mspm0::adc12::DMA_TRIG_RIS, 0x1090, "ADC ADC12_DMA_TRIG_Regs.RIS"),
    FACT(mspm0::adc12::DMA_TRIG_ICLR, 0x10A8, "ADC ADC12_DMA_TRIG_Regs.ICLR"),
    FACT(mspm0::adc12::DMA_TRIG_IIDX, 0x1080, "ADC ADC12_DMA_TRIG_Regs.IIDX"),
    FACT(mspm0::adc12::DMA_TRIG_MIS, 0x1098, "ADC ADC12_DMA_TRIG_Regs.MIS"),
    FACT(mspm0::adc12::DMA_TRIG_ISET, 0x10A0, "ADC ADC12_DMA_TRIG_Regs.ISET"),
    FACT(mspm0::adc12::IIDX_MEMRESIFG0, 9, "ADC ADC12_DMA_TRIG_IIDX_STAT_MEMRESIFG0"),
    FACT(mspm0::adc12::INT_MEMRESIFG0, 0x100, "ADC ADC12_DMA_TRIG_IMASK_MEMRESIFG0_SET"),
    FACT(mspm0::adc12::INT_MEMRESIFG0, 0x100, "ADC ADC12_CPU_INT_IMASK_MEMRESIFG0_SET"),
    FACT(mspm0::adc12::CLKCFG_KEY_MASK, 0xFF000000, "ADC ADC12_CLKCFG_KEY_MASK"),
    FACT(mspm0::adc12::CTL0, 0x1100, "ADC ADC12_ULLMEM.CTL0"),
    FACT(mspm0::adc12::CTL0_ENC, 0x1, "ADC ADC12_CTL0_ENC_ON"),
    FACT(mspm0::adc12::CTL0_PWRDN, 0x10000, "ADC ADC12_CTL0_PWRDN_MANUAL"),
    FACT(mspm0::adc12::CTL0_SCLKDIV_MASK, 0x07000000, "ADC ADC12_CTL0_SCLKDIV_MASK"),
    FACT(mspm0::adc12::CTL1, 0x1104, "ADC ADC12_ULLMEM.CTL1"),
    FACT(mspm0::adc12::CTL1_TRIGSRC, 0x1, "ADC ADC12_CTL1_TRIGSRC_EVENT"),
    FACT(mspm0::adc12::CTL1_SC, 0x100, "ADC ADC12_CTL1_SC_START"),
    FACT(mspm0::adc12::CTL1_CONSEQ_MASK, 0x30000, "ADC ADC12_CTL1_CONSEQ_MASK"),
    FACT(mspm0::adc12::CTL1_CONSEQ_REPEATSINGLE, 0x20000, "ADC ADC12_CTL1_CONSEQ_REPEATSINGLE"),
    FACT(mspm0::adc12::CTL1_SAMPMODE, 0x100000, "ADC ADC12_CTL1_SAMPMODE_MANUAL"),
    FACT(mspm0::adc12::CTL2, 0x1108, "ADC ADC12_ULLMEM.CTL2"),
    FACT(mspm0::adc12::CTL2_DF, 0x1, "ADC ADC12_CTL2_DF_SIGNED"),
    FACT(mspm0::adc12::CTL2_RES_MASK, 0x6, "ADC ADC12_CTL2_RES_MASK"),
    FACT(mspm0::adc12::CTL2_SAMPCNT_MASK, 0xF800, "ADC ADC12_CTL2_SAMPCNT_MASK"),
    FACT(mspm0::adc12::CTL2_STARTADD_SHIFT, 16, "ADC ADC12_CTL2_STARTADD_OFS"),
    FACT(mspm0::adc12::CTL2_ENDADD_SHIFT, 24, "ADC ADC12_CTL2_ENDADD_OFS"),
    FACT(mspm0::adc12::CLKFREQ, 0x1110, "ADC ADC12_ULLMEM.CLKFREQ"),
    FACT(mspm0::adc12::SCOMP0, 0x1114, "ADC ADC12_ULLMEM.SCOMP0"),
    FACT(mspm0::adc12::CLKFREQ_FRANGE_24_TO_32, 5, "ADC ADC12_CLKFREQ_FRANGE_RANGE24TO32"),
    FACT(mspm0::adc12::CLKCFG_SAMPCLK_SYSOSC, 1, "ADC ADC12_CLKCFG_SAMPCLK_SYSOSC"),
    FACT(mspm0::adc12::MEMCTL0, 0x1180, "ADC ADC12_ULLMEM.MEMCTL[0]"),
    FACT(mspm0::adc12::MEMCTL_CHANSEL_MASK, 0x1F, "ADC ADC12_MEMCTL_CHANSEL_MASK"),
    FACT(mspm0::adc12::MEMCTL_VRSEL_SHIFT, 8, "ADC ADC12_MEMCTL_VRSEL_OFS"),
    FACT(mspm0::adc12::MEMCTL_STIME, 0x1000, "ADC ADC12_MEMCTL_STIME_MASK"),
    FACT(mspm0::adc12::FSUB_0, 0x400, "ADC ADC12_ULLMEM.FSUB_0"),
    FACT(mspm0::adc12::FSUB_CHANID_MAXIMUM, 0xF, "ADC ADC12_FSUB_0_CHANID_MAXIMUM"),
    FACT(mspm0::adc12::MEMCTL_AVGEN, 0x10000, "ADC ADC12_MEMCTL_AVGEN_MASK"),
    FACT(mspm0::adc12::MEMCTL_BCSEN, 0x100000, "ADC ADC12_MEMCTL_BCSEN_MASK"),
    FACT(mspm0::adc12::MEMCTL_TRIG, 0x1000000, "ADC ADC12_MEMCTL_TRIG_MASK"),
    FACT(mspm0::adc12::MEMCTL_WINCOMP, 0x10000000, "ADC ADC12_MEMCTL_WINCOMP_MASK"),
    FACT(mspm0::adc12::MEMRES0, 0x1280, "ADC ADC12_ULLMEM.MEMRES[0]"),
    FACT(mspm0::adc12::STATUS, 0x1340, "ADC ADC12_ULLMEM.STATUS"),
    FACT(mspm0::adc12::STATUS_BUSY, 0x1, "ADC ADC12_STATUS_BUSY_MASK"),
    FACT(mspm0::adc12::CTL2_DMAEN, 0x100, "ADC ADC12_CTL2_DMAEN_ENABLE"),
    FACT(DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32, 5, "ADC ADC12_CLKFREQ_FRANGE_RANGE24TO32"),
    FACT((DL_ADC12_CLOCK_DIVIDE_8 >> mspm0::adc12::CTL0_SCLKDIV_SHIFT), 3, "ADC ADC12_CTL0_SCLKDIV_DIV_BY_8 >> 24"),
    // TI's material disagrees on the count (DLADC DL_ADC12_MEM_IDX_0..11, the
    // manual's block diagram 0..11); the firmware uses MEM0 alone.
    FACT(mspm0::adc12::MEM_COUNT, 4, "TRM SLAU847D ADC12 overview: four conversion memories"),
    FACT(DL_ADC12_getMemResultAddress(ADC0, DL_ADC12_MEM_IDX_0), 0x4055A280,
         "DLADC DL_ADC12_getMemResultAddress (&MEMRES[0] + DL_ADC12_SVT_OFFSET words)"),
    FACT(DL_ADC12_INTERRUPT_DMA_DONE, 0x20, "DLADC DL_ADC12_INTERRUPT_DMA_DONE = ADC ADC12_CPU_INT_IMASK_DMADONE_SET"),
    FACT(mspm0::dma::DMATCTL0, 0x1110, "DMA DMA_Regs.DMATRIG[0].DMATCTL"),
    FACT(mspm0::dma::DMATCTL_DMATSEL_MASK, 0x3F, "DMA DMA_DMATCTL_DMATSEL_MASK"),
    FACT(mspm0::dma::DMATCTL_DMATINT, 0x80, "DMA DMA_DMATCTL_DMATINT_INTERNAL"),
    FACT(mspm0::dma::DMACTL0, 0x1200, "DMA DMA_Regs.DMACHAN[0].DMACTL"),
    FACT(mspm0::dma::DMASA0, 0x1204, "DMA DMA_DMACHAN_Regs.DMASA"),
    FACT(mspm0::dma::DMADA0, 0x1208, "DMA DMA_DMACHAN_Regs.DMADA"),
    FACT(mspm0::dma::DMASZ0, 0x120C, "DMA DMA_DMACHAN_Regs.DMASZ"),
    FACT(mspm0::dma::CHANNEL_STRIDE, 0x10, "DMA sizeof(DMA_DMACHAN_Regs)"),
    FACT(mspm0::dma::DMACTL_DMAREQ, 0x1, "DMA DMA_DMACTL_DMAREQ_MASK"),
    FACT(mspm0::dma::DMACTL_DMAEN, 0x2, "DMA DMA_DMACTL_DMAEN_MASK"),
    FACT(mspm0::dma::DMACTL_DMASRCWDTH_SHIFT, 8, "DMA DMA_DMACTL_DMASRCWDTH_OFS"),
    FACT(mspm0::dma::DMACTL_DMADSTWDTH_SHIFT, 12, "DMA DMA_DMACTL_DMADSTWDTH_OFS"),
    FACT(mspm0::dma::DMACTL_DMASRCINCR_SHIFT, 16, "DMA DMA_DMACTL_DMASRCINCR_OFS"),
    FACT(mspm0::dma::DMACTL_DMADSTINCR_SHIFT, 20, "DMA DMA_DMACTL_DMADSTINCR_OFS"),
    FACT(mspm0::dma::DMACTL_DMAEM_SHIFT, 24, "DMA DMA_DMACTL_DMAEM_OFS"),
    FACT(mspm0::dma::DMACTL_DMATM_SHIFT, 28, "DMA DMA_DMACTL_DMATM_OFS"),
    FACT(mspm0::dma::WIDTH_BYTE, 0, "DMA DMA_DMACTL_DMASRCWDTH_BYTE"),
    FACT(mspm0::dma::WIDTH_HALF, 1, "DMA DMA_DMACTL_DMASRCWDTH_HALF"),
    FACT(mspm0::dma::WIDTH_WORD, 2, "DMA DMA_DMACTL_DMASRCWDTH_WORD"),
    FACT(mspm0::dma::INCR_UNCHANGED, 0, "DMA DMA_DMACTL_DMASRCINCR_UNCHANGED"),
    FACT(mspm0::dma::INCR_DECREMENT, 2, "DMA DMA_DMACTL_DMASRCINCR_DECREMENT"),
    FACT(mspm0::dma::INCR_INCREMENT, 3, "DMA DMA_DMACTL_DMASRCINCR_INCREMENT"),
    FACT(mspm0::dma::TM_SINGLE, 0, "DMA DMA_DMACTL_DMATM_SINGLE"),
    FACT(mspm0::dma::TM_BLOCK, 1, "DMA DMA_DMACTL_DMATM_BLOCK"),
    FACT(mspm0::dma::TM_RPTSNGL, 2, "DMA DMA_DMACTL_DMATM_RPTSNGL"),
    FACT(mspm0::dma::TM_RPTBLCK, 3, "DMA DMA_DMACTL_DMATM_RPTBLCK"),
    FACT(mspm0::dma::TRIGGER_ADC0, 3, "DEV DMA_ADC0_EVT_GEN_BD_TRIG"),
    FACT(mspm0::flashctl::CMDEXEC, 0x1100, "FLC FLASHCTL_GEN_Regs.CMDEXEC"),
    FACT(mspm0::flashctl::CMDTYPE, 0x1104, "FLC FLASHCTL_GEN_Regs.CMDTYPE"),
    FACT(mspm0::flashctl::CMDTYPE_COMMAND_MASK, 0x7, "FLC FLASHCTL_CMDTYPE_COMMAND_MASK"),
    FACT(mspm0::flashctl::COMMAND_NOOP, 0, "FLC FLASHCTL_CMDTYPE_COMMAND_NOOP"),
    FACT(mspm0::flashctl::COMMAND_PROGRAM, 1, "FLC FLASHCTL_CMDTYPE_COMMAND_PROGRAM"),
    FACT(mspm0::flashctl::COMMAND_ERASE, 2, "FLC FLASHCTL_CMDTYPE_COMMAND_ERASE"),
    FACT(mspm0::flashctl::COMMAND_CLEARSTATUS, 5, "FLC FLASHCTL_CMDTYPE_COMMAND_CLEARSTATUS"),
    FACT(mspm0::flashctl::CMDTYPE_SIZE_MASK, 0x70, "FLC FLASHCTL_CMDTYPE_SIZE_MASK"),
    FACT(mspm0::flashctl::SIZE_ONEWORD, 0x0, "FLC FLASHCTL_CMDTYPE_SIZE_ONEWORD"),
    FACT(mspm0::flashctl::SIZE_SECTOR, 0x40, "FLC FLASHCTL_CMDTYPE_SIZE_SECTOR"),
    FACT(mspm0::flashctl::CMDCTL, 0x1108, "FLC FLASHCTL_GEN_Regs.CMDCTL"),
    FACT(mspm0::flashctl::CMDCTL_REGIONSEL_MAIN, 0x200, "FLC FLASHCTL_CMDCTL_REGIONSEL_MAIN"),
    FACT(mspm0::flashctl::CMDADDR, 0x1120, "FLC FLASHCTL_GEN_Regs.CMDADDR"),
    FACT(mspm0::flashctl::CMDBYTEN, 0x1124, "FLC FLASHCTL_GEN_Regs.CMDBYTEN"),
    FACT(mspm0::flashctl::CMDDATA0, 0x1130, "FLC FLASHCTL_GEN_Regs.CMDDATA0"),
    FACT(mspm0::flashctl::CMDDATA1, 0x1134, "FLC FLASHCTL_GEN_Regs.CMDDATA1"),
    FACT(mspm0::flashctl::CMDWEPROTA, 0x11D0, "FLC FLASHCTL_GEN_Regs.CMDWEPROTA"),
    FACT(mspm0::flashctl::CMDWEPROTB, 0x11D4, "FLC FLASHCTL_GEN_Regs.CMDWEPROTB"),
    FACT(mspm0::flashctl::CMDWEPROTA_ALL, 0xFFFFFFFF, "FLC FLASHCTL_CMDWEPROTA_VAL_MAXIMUM"),
    FACT(mspm0::flashctl::STATCMD, 0x13D0, "FLC FLASHCTL_GEN_Regs.STATCMD"),
    FACT(mspm0::flashctl::STATCMD_CMDDONE, 0x1, "FLC FLASHCTL_STATCMD_CMDDONE_MASK"),
    FACT(mspm0::flashctl::STATCMD_CMDPASS, 0x2, "FLC FLASHCTL_STATCMD_CMDPASS_MASK"),
    FACT(mspm0::flashctl::STATCMD_CMDINPROGRESS, 0x4, "FLC FLASHCTL_STATCMD_CMDINPROGRESS_MASK"),
    FACT(mspm0::flashctl::STATCMD_FAILWEPROT, 0x10, "FLC FLASHCTL_STATCMD_FAILWEPROT_MASK"),
    FACT(mspm0::flashctl::STATCMD_FAILVERIFY, 0x20, "FLC FLASHCTL_STATCMD_FAILVERIFY_MASK"),
    FACT(mspm0::flashctl::STATCMD_FAILILLADDR, 0x40, "FLC FLASHCTL_STATCMD_FAILILLADDR_MASK"),
    FACT(mspm0::flashctl::STATCMD_FAILMISC, 0x1000, "FLC FLASHCTL_STATCMD_FAILMISC_MASK"),
    FACT(mspm0::flashctl::CMDWEPROTB_ALL, 0x0000000F, "DEV FLASHCTL_SYS_WEPROTBWIDTH = 4"),
    FACT(mspm0::flashctl::COMMAND_READVERIFY, 3, "FLC FLASHCTL_CMDTYPE_COMMAND_READVERIFY"),
    FACT(mspm0::flashctl::COMMAND_MODECHANGE, 4, "FLC FLASHCTL_CMDTYPE_COMMAND_MODECHANGE"),
    FACT(mspm0::flashctl::COMMAND_BLANKVERIFY, 6, "FLC FLASHCTL_CMDTYPE_COMMAND_BLANKVERIFY"),
    FACT(mspm0::flashctl::SIZE_TWOWORD, 0x10, "FLC FLASHCTL_CMDTYPE_SIZE_TWOWORD"),
    FACT(mspm0::flashctl::SIZE_FOURWORD, 0x20, "FLC FLASHCTL_CMDTYPE_SIZE_FOURWORD"),
    FACT(mspm0::flashctl::SIZE_EIGHTWORD, 0x30, "FLC FLASHCTL_CMDTYPE_SIZE_EIGHTWORD"),
    FACT(mspm0::flashctl::SIZE_BANK, 0x50, "FLC FLASHCTL_CMDTYPE_SIZE_BANK"),
    FACT(mspm0::flashctl::CMDCTL_REGIONSEL_NONMAIN, 0x400, "FLC FLASHCTL_CMDCTL_REGIONSEL_NONMAIN"),
    FACT(mspm0::flashctl::CMDCTL_ADDRXLATEOVR, 0x10000, "FLC FLASHCTL_CMDCTL_ADDRXLATEOVR_OVERRIDE"),
    FACT(mspm0::flashctl::CMDCTL_ECCGENOVR, 0x20000, "FLC FLASHCTL_CMDCTL_ECCGENOVR_OVERRIDE"),
    FACT(mspm0::flashctl::CMDCTL_SSERASEDIS, 0x100000, "FLC FLASHCTL_CMDCTL_SSERASEDIS_DISABLE"),
    FACT(mspm0::flashctl::CMDCTL_DATAVEREN, 0x200000, "FLC FLASHCTL_CMDCTL_DATAVEREN_ENABLE"),
    FACT(mspm0::flashctl::CMDDATAECC0, 0x11B0, "FLC FLASHCTL_GEN_Regs.CMDDATAECC0"),
    FACT(mspm0::flashctl::CMDWEPROTC, 0x11D8, "FLC FLASHCTL_GEN_Regs.CMDWEPROTC"),
    FACT(mspm0::flashctl::CMDWEPROTNM, 0x1210, "FLC FLASHCTL_GEN_Regs.CMDWEPROTNM"),
    FACT(mspm0::flashctl::CMDWEPROTTR, 0x1214, "FLC FLASHCTL_GEN_Regs.CMDWEPROTTR"),
    FACT(mspm0::flashctl::CMDWEPROTEN, 0x1218, "FLC FLASHCTL_GEN_Regs.CMDWEPROTEN"),
    FACT(mspm0::flashctl::STATCMD_FAILMODE, 0x80, "FLC FLASHCTL_STATCMD_FAILMODE_MASK"),
    FACT(mspm0::flashctl::STATCMD_FAILINVDATA, 0x100, "FLC FLASHCTL_STATCMD_FAILINVDATA_MASK"),
    FACT(mspm0::flashctl::CMDBYTEN_MASK, 0x3FFFF, "FLC FLASHCTL_CMDBYTEN_VAL_MASK"),
    FACT(DL_FLASHCTL_PROGRAM_8_WITHOUT_ECC, 0x01, "DLFLC DL_FLASHCTL_PROGRAM_8_WITHOUT_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_16_WITHOUT_ECC, 0x03, "DLFLC DL_FLASHCTL_PROGRAM_16_WITHOUT_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_32_WITHOUT_ECC, 0x0F, "DLFLC DL_FLASHCTL_PROGRAM_32_WITHOUT_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC, 0xFF, "DLFLC DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_8_WITH_ECC, 0x101, "DLFLC DL_FLASHCTL_PROGRAM_8_WITH_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_16_WITH_ECC, 0x103, "DLFLC DL_FLASHCTL_PROGRAM_16_WITH_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_32_WITH_ECC, 0x10F, "DLFLC DL_FLASHCTL_PROGRAM_32_WITH_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_64_WITH_ECC, 0x1FF, "DLFLC DL_FLASHCTL_PROGRAM_64_WITH_ECC"),
    FACT(DL_FLASHCTL_READ_VERIFY_64_WITH_ECC, 0x1FF, "DLFLC DL_FLASHCTL_READ_VERIFY_64_WITH_ECC"),
    FACT(DL_FLASHCTL_FAIL_TYPE_WRITE_ERASE_PROTECT, 0x10, "DLFLC DL_FLASHCTL_FAIL_TYPE_WRITE_ERASE_PROTECT"),
    FACT(DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR, 0x20, "DLFLC DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR"),
    FACT(DL_FLASHCTL_FAIL_TYPE_MISCELLANEOUS, 0x1000, "DLFLC DL_FLASHCTL_FAIL_TYPE_MISCELLANEOUS"),
    FACT(mspm0::NONMAIN_BASE, 0x41C00000, "LDS BCR_CONFIG ORIGIN"),
    FACT(mspm0::FACTORYREGION_BASE, 0x41C40000, "DEV FACTORYREGION_BASE"),
    FACT(mspm0::factoryregion::SRAMFLASH, 0x18, "FAC FACTORYREGION_OPEN_Regs.SRAMFLASH"),
    FACT(mspm0::factoryregion::BOOTCRC, 0x7C, "FAC FACTORYREGION_OPEN_Regs.BOOTCRC"),
    FACT(mspm0::factoryregion::SRAMFLASH_MAINFLASH_SZ_MASK, 0xFFF, "FAC FACTORYREGION_SRAMFLASH_MAINFLASH_SZ_MASK"),
    FACT(mspm0::factoryregion::SRAMFLASH_MAINNUMBANKS_MASK, 0x3000, "FAC FACTORYREGION_SRAMFLASH_MAINNUMBANKS_MASK"),
    FACT(mspm0::factoryregion::SRAMFLASH_SRAM_SZ_MASK, 0x03FF0000, "FAC FACTORYREGION_SRAMFLASH_SRAM_SZ_MASK"),
    FACT(mspm0::factoryregion::SRAMFLASH_DATAFLASH_SZ_MASK, 0xFC000000,
         "FAC FACTORYREGION_SRAMFLASH_DATAFLASH_SZ_MASK"),
    FACT(mspm0::factoryregion::MSPM0L1306_SRAMFLASH & 0xFFF, 64, "LDS FLASH LENGTH 0xFFF8 (64 KiB less 8 bytes)"),
    FACT(mspm0::factoryregion::MSPM0L1306_SRAMFLASH >> 16, 4, "LDS SRAM LENGTH 0x1000 (4 KiB)"),
    FACT(mspm0::flashctl::WORD_BYTES, 8, "DEV FLASHCTL_SYS_DATAWIDTH = 64"),
    FACT(DL_FLASHCTL_COMMAND_STATUS_PASSED, 0x3, "DLFLC DL_FLASHCTL_COMMAND_STATUS_PASSED"),
    FACT(DL_FLASHCTL_COMMAND_STATUS_FAILED, 0x1, "DLFLC DL_FLASHCTL_COMMAND_STATUS_FAILED"),
    FACT(mspm0::sysctl::SYSOSCCFG, 0x1100, "SYS SYSCTL_SOCLOCK_Regs.SYSOSCCFG"),
    FACT(mspm0::sysctl::SYSOSCCFG_FREQ_MASK, 0x3, "SYS SYSCTL_SYSOSCCFG_FREQ_MASK"),
    FACT(mspm0::sysctl::MCLKCFG, 0x1104, "SYS SYSCTL_SOCLOCK_Regs.MCLKCFG"),
    FACT(mspm0::sysctl::GENCLKEN, 0x113C, "SYS SYSCTL_SOCLOCK_Regs.GENCLKEN"),
    FACT(mspm0::sysctl::GENCLKEN_MFPCLKEN, 0x10, "SYS SYSCTL_GENCLKEN_MFPCLKEN_ENABLE"),
    FACT(mspm0::sysctl::BORTHRESHOLD, 0x1308, "SYS SYSCTL_SOCLOCK_Regs.BORTHRESHOLD"),
    FACT(mspm0::sysctl::BORTHRESHOLD_LEVEL_MASK, 0x3, "SYS SYSCTL_BORTHRESHOLD_LEVEL_MASK"),
    FACT(DL_SYSCTL_SYSOSC_FREQ_BASE, 0, "SYS SYSCTL_SYSOSCCFG_FREQ_SYSOSCBASE"),
    FACT((mspm0::CPUSS_BASE + mspm0::cpuss::INT_GROUP1_IIDX), 0x40401130,
         "CPUSS CPUSS_Regs.INT_GROUP[1].IIDX (INT_GROUP @0x1100, stride 0x30)"),
    FACT(DL_INTERRUPT_GROUP1_IIDX_GPIOA, 1, "DLINT DL_INTERRUPT_GROUP1_IIDX_GPIOA (CPUSS_INT_GROUP_IIDX_STAT_INT0)"),
    FACT(DL_INTERRUPT_GROUP1_IIDX_COMP0, 3, "DLINT DL_INTERRUPT_GROUP1_IIDX_COMP0 (CPUSS_INT_GROUP_IIDX_STAT_INT2)"),
    CMSIS_SCS(mspm0::scs::SYST_CSR, 0xE000E010, "SysTick_Type.CTRL (SysTick_BASE = SCS_BASE + 0x10)"),
    CMSIS_SCS(mspm0::scs::SYST_RVR, 0xE000E014, "SysTick_Type.LOAD (SysTick_BASE + 0x4)"),
    CMSIS_SCS(mspm0::scs::SYST_CVR, 0xE000E018, "SysTick_Type.VAL (SysTick_BASE + 0x8)"),
    CMSIS_SCS(mspm0::scs::NVIC_ISER, 0xE000E100, "NVIC_Type.ISER[0] (NVIC_BASE = SCS_BASE + 0x100)"),
    CMSIS_SCS(mspm0::scs::NVIC_ICER, 0xE000E180, "NVIC_Type.ICER[0] (NVIC_BASE + 0x80)"),
    CMSIS_SCS(mspm0::scs::NVIC_ISPR, 0xE000E200, "NVIC_Type.ISPR[0] (NVIC_BASE + 0x100)"),
    CMSIS_SCS(mspm0::scs::NVIC_ICPR, 0xE000E280, "NVIC_Type.ICPR[0] (NVIC_BASE + 0x180)"),
    CMSIS_SCS(mspm0::scs::NVIC_IPR0, 0xE000E400, "NVIC_Type.IP[0] (NVIC_BASE + 0x300)"),
    CMSIS_SCS(mspm0::scs::SCB_ICSR, 0xE000ED04, "SCB_Type.ICSR (SCB_BASE = SCS_BASE + 0xD00, + 0x4)"),
    CMSIS_SCS(mspm0::scs::SCB_VTOR, 0xE000ED08, "SCB_Type.VTOR (SCB_BASE + 0x8)"),
    CMSIS_SCS(mspm0::scs::SCB_AIRCR, 0xE000ED0C, "SCB_Type.AIRCR (SCB_BASE + 0xC)"),
    CMSIS_SCS(mspm0::scs::SCB_SCR, 0xE000ED10, "SCB_Type.SCR (SCB_BASE + 0x10)"),
    CMSIS_SCS(mspm0::scs::SCB_SHPR2, 0xE000ED1C, "SCB_Type.SHP[0] (SCB_BASE + 0x1C)"),
    CMSIS_SCS(mspm0::scs::SCB_SHPR3, 0xE000ED20, "SCB_Type.SHP[1] (SCB_BASE + 0x20)"),
    CMSIS_SCS(mspm0::scs::SYST_CSR_ENABLE, 0x1, "SysTick_CTRL_ENABLE_Msk"),
    CMSIS_SCS(mspm0::scs::SYST_CSR_TICKINT, 0x2, "SysTick_CTRL_TICKINT_Msk"),
    CMSIS_SCS(mspm0::scs::SYST_CSR_CLKSOURCE, 0x4, "SysTick_CTRL_CLKSOURCE_Msk"),
    CMSIS_SCS(mspm0::scs::SYST_CSR_COUNTFLAG, 0x10000, "SysTick_CTRL_COUNTFLAG_Msk"),
    CMSIS_SCS(mspm0::scs::SYST_RVR_RELOAD_MASK, 0xFFFFFF, "SysTick_LOAD_RELOAD_Msk"),
    FACT(mspm0::scs::PRIO_BITS, 2, "DEV __NVIC_PRIO_BITS"),
    DEV_IRQ(NonMaskableInt_IRQn, -14),
    DEV_IRQ(HardFault_IRQn, -13),
    DEV_IRQ(SVCall_IRQn, -5),
    DEV_IRQ(PendSV_IRQn, -2),
    DEV_IRQ(SysTick_IRQn, -1),
    DEV_IRQ(GPIOA_INT_IRQn, 1),
    DEV_IRQ(TIMG1_INT_IRQn, 2),
    DEV_IRQ(ADC0_INT_IRQn, 4),
    DEV_IRQ(SPI0_INT_IRQn, 9),
    DEV_IRQ(UART1_INT_IRQn, 13),
    DEV_IRQ(UART0_INT_IRQn, 15),
    DEV_IRQ(TIMG0_INT_IRQn, 16),
    DEV_IRQ(TIMG2_INT_IRQn, 18),
    DEV_IRQ(TIMG4_INT_IRQn, 20),
    DEV_IRQ(I2C0_INT_IRQn, 24),
    DEV_IRQ(I2C1_INT_IRQn, 25),
    DEV_IRQ(DMA_INT_IRQn, 31),
    FACT(mspm0::adc12::SVT_MEMRES0, 0x280, "ADC ADC12_SVTMEM_Regs.MEMRES[0]"),
    FACT(mspm0::adc12::SVT_OFFSET, 0x555000, "DLADC DL_ADC12_SVT_OFFSET (in bytes)"),
    FACT(mspm0::adc12::IIDX_DMADONE, 6, "ADC ADC12_CPU_INT_IIDX_STAT_DMADONE"),
    FACT(mspm0::timer::CCCTL_COC_CAPTURE, 0x20000, "DLTIM DL_TIMER_INTERM_INT_DISABLED (CCCTL_01 COC capture)"),
    FACT(DL_FLASHCTL_COMMAND_STATUS_IN_PROGRESS, 0x4, "DLFLC DL_FLASHCTL_COMMAND_STATUS_IN_PROGRESS"),
    FACT(DL_TIMER_INTERM_INT_ENABLED, 0x0, "DLTIM DL_TIMER_INTERM_INT_ENABLED (CCCTL_01 COC compare)"),
    FACT(DL_TIMER_INTERM_INT_DISABLED, 0x20000, "DLTIM DL_TIMER_INTERM_INT_DISABLED (CCCTL_01 COC capture)"),
    FACT(DL_TIMER_TIMER_MODE_PERIODIC_UP, 0x22, "DLTIM DL_TIMER_TIMER_MODE_PERIODIC_UP"),
    FACT(DL_TIMER_CLOCK_DIVIDE_1, 0, "TIM GPTIMER_CLKDIV_RATIO_DIV_BY_1"),
    FACT(DL_TIMER_CLOCK_DIVIDE_2, 1, "TIM GPTIMER_CLKDIV_RATIO_DIV_BY_2"),
    FACT(DL_TIMER_CLOCK_DIVIDE_8, 7, "TIM GPTIMER_CLKDIV_RATIO_DIV_BY_8"),
    FACT(DL_TIMER_IIDX_ZERO, 1, "TIM GPTIMER_CPU_INT_IIDX_STAT_Z"),
    FACT(DL_TIMER_IIDX_LOAD, 2, "TIM GPTIMER_CPU_INT_IIDX_STAT_L"),
    FACT(DL_TIMER_INTERRUPT_LOAD_EVENT, 0x2, "DLTIM DL_TIMER_INTERRUPT_LOAD_EVENT"),
    FACT(TIMER_0_LOAD_INTERRUPT, 0x2, "DLTIM DL_TIMER_INTERRUPT_LOAD_EVENT"),
    FACT(DL_ADC12_CLOCK_DIVIDE_1, 0x0, "ADC ADC12_CTL0_SCLKDIV_DIV_BY_1"),
    FACT(DL_ADC12_CLOCK_DIVIDE_8, 0x03000000, "ADC ADC12_CTL0_SCLKDIV_DIV_BY_8"),
    FACT(DL_ADC12_POWER_DOWN_MODE_MANUAL, 0x10000, "ADC ADC12_CTL0_PWRDN_MANUAL"),
    FACT(DL_GPIO_HYSTERESIS_DISABLE, 0x80000, "DLGPIO DL_GPIO_HYSTERESIS_DISABLE"),
    GPIO_IIDX(3, 0x4),
    GPIO_IIDX(4, 0x5),
    GPIO_IIDX(11, 0xC),
    GPIO_IIDX(22, 0x17),
    GPIO_IIDX(26, 0x1B),
    FACT(GPIO_POLARITY_PA3_RISE, 0x40, "GPIO GPIO_POLARITY15_0_DIO3_RISE"),
    FACT(GPIO_POLARITY_PA22_FALL, 0x2000, "GPIO GPIO_POLARITY31_16_DIO22_FALL"),
    FACT(DL_FLASHCTL_COMMAND_SIZE_SECTOR, 0x40, "FLC FLASHCTL_CMDTYPE_SIZE_SECTOR"),
    FACT(DL_FLASHCTL_REGION_SELECT_MAIN, 0x200, "FLC FLASHCTL_CMDCTL_REGIONSEL_MAIN"),
    FACT(DL_FLASHCTL_COMMAND_SIZE_ONE_WORD, 0x0, "FLC FLASHCTL_CMDTYPE_SIZE_ONEWORD"),
    // DriverLib's DMA widths and steps are the header's source-field values
    // in place; DL_DMA_configTransfer shifts the destination's up by 4.
    FACT(DL_DMA_WIDTH_BYTE, 0x000, "DLDMA DL_DMA_WIDTH_BYTE = DMA DMA_DMACTL_DMASRCWDTH_BYTE (10:8)"),
    FACT(DL_DMA_WIDTH_HALF_WORD, 0x100, "DLDMA DL_DMA_WIDTH_HALF_WORD = DMA DMA_DMACTL_DMASRCWDTH_HALF (1 at 10:8)"),
    FACT(DL_DMA_WIDTH_WORD, 0x200, "DLDMA DL_DMA_WIDTH_WORD = DMA DMA_DMACTL_DMASRCWDTH_WORD (2 at 10:8)"),
    FACT(DL_DMA_ADDR_UNCHANGED, 0x00000, "DLDMA DL_DMA_ADDR_UNCHANGED = DMA DMA_DMACTL_DMASRCINCR_UNCHANGED (19:16)"),
    FACT(DL_DMA_ADDR_DECREMENT, 0x20000,
         "DLDMA DL_DMA_ADDR_DECREMENT = DMA DMA_DMACTL_DMASRCINCR_DECREMENT (2 at 19:16)"),
    FACT(DL_DMA_ADDR_INCREMENT, 0x30000,
         "DLDMA DL_DMA_ADDR_INCREMENT = DMA DMA_DMACTL_DMASRCINCR_INCREMENT (3 at 19:16)"),
    FACT(DL_DMA_SINGLE_TRANSFER_MODE, 0x0, "DLDMA DL_DMA_SINGLE_TRANSFER_MODE = DMA DMA_DMACTL_DMATM_SINGLE"),
    FACT(DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE, 0x20000000,
         "DLDMA DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE = DMA DMA_DMACTL_DMATM_RPTSNGL (2 at 29:28)"),
    FACT(DL_DMA_NORMAL_MODE, 0x0, "DLDMA DL_DMA_NORMAL_MODE = DMA DMA_DMACTL_DMAEM_NORMAL (25:24)"),
    FACT(DL_DMA_TRIGGER_TYPE_EXTERNAL, 0x0, "DLDMA DL_DMA_TRIGGER_TYPE_EXTERNAL = DMA DMA_DMATCTL_DMATINT_EXTERNAL"),
    FACT(DL_DMA_TRIGGER_TYPE_INTERNAL, 0x80, "DLDMA DL_DMA_TRIGGER_TYPE_INTERNAL = DMA DMA_DMATCTL_DMATINT_INTERNAL"),
    FACT(DL_ADC12_REPEAT_MODE_ENABLED, 0x20000,
         "DLADC DL_ADC12_REPEAT_MODE_ENABLED = ADC ADC12_CTL1_CONSEQ_REPEATSINGLE"),
    FACT(DL_ADC12_SAMPLING_SOURCE_MANUAL, 0x100000, "DLADC = ADC ADC12_CTL1_SAMPMODE_MANUAL"),
    FACT(DL_ADC12_TRIG_SRC_EVENT, 0x1, "DLADC DL_ADC12_TRIG_SRC_EVENT = ADC ADC12_CTL1_TRIGSRC_EVENT"),
    FACT(DL_ADC12_SAMP_CONV_DATA_FORMAT_SIGNED, 0x1, "DLADC = ADC ADC12_CTL2_DF_SIGNED"),
    FACT(DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED, 0x100,
         "DLADC DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED = ADC ADC12_CPU_INT_IMASK_MEMRESIFG0_SET"),
    FACT(DL_ADC12_DMA_MEM0_RESULT_LOADED, 0x100,
         "DLADC DL_ADC12_DMA_MEM0_RESULT_LOADED = ADC ADC12_DMA_TRIG_IMASK_MEMRESIFG0_SET"),
    FACT(mspm0::adc12::INT_MEMRESIFG0, 0x100, "ADC ADC12_DMA_TRIG_ICLR_MEMRESIFG0_CLR"),
    FACT(DL_TIMER_CLOCK_BUSCLK, 0x8, "DLTIM DL_TIMER_CLOCK_BUSCLK = TIM GPTIMER_CLKSEL_BUSCLK_SEL_ENABLE"),
    FACT(DL_TIMER_CLOCK_MFCLK, 0x4, "DLTIM DL_TIMER_CLOCK_MFCLK = TIM GPTIMER_CLKSEL_MFCLK_SEL_ENABLE"),
    FACT(DL_TIMER_CLOCK_LFCLK, 0x2, "DLTIM DL_TIMER_CLOCK_LFCLK = TIM GPTIMER_CLKSEL_LFCLK_SEL_ENABLE"),
    FACT(DL_TIMER_START, 0x1, "DLTIM DL_TIMER_START = TIM GPTIMER_CTRCTL_EN_ENABLED"),
    FACT(DL_TIMER_TIMER_MODE_ONE_SHOT_UP, 0x20,
         "DLTIM DL_TIMER_TIMER_MODE_ONE_SHOT_UP = TIM GPTIMER_CTRCTL_CM_UP, REPEAT 0"),
    FACT(DL_GPIO_INVERSION_ENABLE, 0x4000000, "DLGPIO DL_GPIO_INVERSION_ENABLE = IOMUX IOMUX_PINCM_INV_ENABLE"),
    FACT(DL_GPIO_RESISTOR_PULL_UP, 0x20000, "DLGPIO DL_GPIO_RESISTOR_PULL_UP = IOMUX IOMUX_PINCM_PIPU_ENABLE"),
    FACT(DL_GPIO_RESISTOR_PULL_DOWN, 0x10000, "DLGPIO DL_GPIO_RESISTOR_PULL_DOWN = IOMUX IOMUX_PINCM_PIPD_ENABLE"),
    FACT(DL_GPIO_WAKEUP_ENABLE, 0x8000000, "DLGPIO DL_GPIO_WAKEUP_ENABLE = IOMUX IOMUX_PINCM_WUEN_ENABLE"),
    FACT(DL_SYSCTL_BOR_THRESHOLD_LEVEL_0, 0, "SYS SYSCTL_BORTHRESHOLD_LEVEL_BORMIN"),
    FACT(DL_INTERRUPT_GROUP_1, 1, "DLINT DL_INTERRUPT_GROUP_1 (CPUSS INT_GROUP[1])"),
    // Facts the firmware relies on through a value of 0 or a literal.
    FACT(mspm0::flashctl::CMDEXEC_EXECUTE, 1, "FLC FLASHCTL_CMDEXEC_VAL_EXECUTE"),
    FACT(DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC, 0xFF, "DLFLC DL_FLASHCTL_PROGRAM_64_WITHOUT_ECC"),
    FACT(DL_FLASHCTL_PROGRAM_64_WITH_ECC, 0x1FF, "DLFLC DL_FLASHCTL_PROGRAM_64_WITH_ECC"),
    FACT(mspm0::timer::CTRCTL_CLC_MASK, 0x380, "TIM GPTIMER_CTRCTL_CLC_MASK"),
    FACT(mspm0::timer::CTRCTL_CAC_MASK, 0x1C00, "TIM GPTIMER_CTRCTL_CAC_MASK"),
    FACT(mspm0::timer::CTRCTL_CZC_MASK, 0xE000, "TIM GPTIMER_CTRCTL_CZC_MASK"),
    FACT(mspm0::timer::CTRCTL_CLC_CCCTL0_LCOND, 0, "TIM GPTIMER_CTRCTL_CLC_CCCTL0_LCOND"),
    FACT(mspm0::timer::CTRCTL_CAC_CCCTL0_ACOND, 0, "TIM GPTIMER_CTRCTL_CAC_CCCTL0_ACOND"),
    FACT(mspm0::timer::CTRCTL_CZC_CCCTL0_ZCOND, 0, "TIM GPTIMER_CTRCTL_CZC_CCCTL0_ZCOND"),
    FACT(mspm0::timer::CCCTL_CCOND_MASK, 0x7, "TIM GPTIMER_CCCTL_01_CCOND_MASK"),
    FACT(mspm0::timer::CCCTL_ACOND_MASK, 0x70, "TIM GPTIMER_CCCTL_01_ACOND_MASK"),
    FACT(mspm0::timer::CCCTL_LCOND_MASK, 0x700, "TIM GPTIMER_CCCTL_01_LCOND_MASK"),
    FACT(mspm0::timer::CCCTL_ZCOND_MASK, 0x7000, "TIM GPTIMER_CCCTL_01_ZCOND_MASK"),
    FACT(mspm0::timer::CCCTL_COC_MASK, 0x20000, "TIM GPTIMER_CCCTL_01_COC_MASK"),
    FACT(mspm0::timer::CCCTL_ACOND_TIMCLK, 0, "TIM GPTIMER_CCCTL_01_ACOND_TIMCLK"),
    FACT(mspm0::adc12::CTL2_SAMPCNT_SHIFT, 11, "ADC ADC12_CTL2_SAMPCNT_OFS"),
    FACT(mspm0::adc12::CTL2_RES_SHIFT, 1, "ADC ADC12_CTL2_RES_OFS"),
    FACT(DL_ADC12_CLOCK_ULPCLK, 0, "DLADC DL_ADC12_CLOCK_ULPCLK = ADC ADC12_CLKCFG_SAMPCLK_ULPCLK"),
    FACT(DL_ADC12_REPEAT_MODE_DISABLED, 0, "DLADC DL_ADC12_REPEAT_MODE_DISABLED = ADC ADC12_CTL1_CONSEQ_SINGLE"),
    FACT(DL_ADC12_SAMPLING_SOURCE_AUTO, 0, "DLADC DL_ADC12_SAMPLING_SOURCE_AUTO = ADC ADC12_CTL1_SAMPMODE_AUTO"),
    FACT(DL_ADC12_TRIG_SRC_SOFTWARE, 0, "DLADC DL_ADC12_TRIG_SRC_SOFTWARE = ADC ADC12_CTL1_TRIGSRC_SOFTWARE"),
    FACT(DL_ADC12_SAMP_CONV_RES_12_BIT, 0, "DLADC DL_ADC12_SAMP_CONV_RES_12_BIT = ADC ADC12_CTL2_RES_12_BIT"),
    FACT(DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED, 0,
         "DLADC DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED = ADC ADC12_CTL2_DF_UNSIGNED"),
    FACT(DL_TIMER_STOP, 0, "DLTIM DL_TIMER_STOP = TIM GPTIMER_CTRCTL_EN_DISABLED"),
    FACT(DL_GPIO_INVERSION_DISABLE, 0, "DLGPIO DL_GPIO_INVERSION_DISABLE = IOMUX IOMUX_PINCM_INV_DISABLE"),
    FACT(DL_GPIO_WAKEUP_DISABLE, 0, "DLGPIO DL_GPIO_WAKEUP_DISABLE = IOMUX IOMUX_PINCM_WUEN_DISABLE"),
    FACT(POWER_STARTUP_DELAY, 16, "EX SysConfig output POWER_STARTUP_DELAY (ti_msp_dl_config.h)"),
    // The models answer a powered peripheral's registers from that delay on.
    FACT(vboard::GprcmBlock::kPowerUpDelay, 16, "EX SysConfig output POWER_STARTUP_DELAY (ti_msp_dl_config.h)"),
    // SYSOSC at its base frequency is the 32 MHz ULPCLK/MCLK that clocks
    // SysTick and TIMG0 (BUSCLK): 32000 cycles a millisecond.
    FACT(SYSTICK_PERIOD_CYCLES, 32000, "DS SYSOSC base frequency 32 MHz: 1 ms"),
    // The sample window is SCOMP0 x the divide value ADCCLK (ULPCLK) periods:
    // 64, 2 us at 32 MHz.
    FACT((ADC_SAMPLE_WINDOW_CLOCKS << (DL_ADC12_CLOCK_DIVIDE_8 >> mspm0::adc12::CTL0_SCLKDIV_SHIFT)), 64,
         "ADC ADC12_SCOMP0_VAL (sample clocks = VAL x divide value)"),
};

#undef GPIO_IIDX
#undef CMSIS_SCS
#undef DEV_IRQ
#undef PINCM_GPIO
#undef CPU_INT
#undef FACT

// Walks the table once, without a board or any firmware code, so a failure here points at a
// constant or its transcription and not at the behaviour of a model. The tests after this one do
// run firmware or read project files, and several of them build their expected values from
// constants checked here; look at this one first when they fail together.
TEST(VendorConformance, EveryConstantHasTheValueOfTisMaterial) {
    // The rows are taken by reference, in table order, so failures are listed in the order of the
    // rows above.
    for (const Fact &f : kFacts) {
        // EXPECT rather than ASSERT, so one wrong constant does not hide the rest and a single run
        // lists each mismatch. The message repeats both numbers in hexadecimal, since register
        // values are hard to compare in the decimal form that the framework prints itself. A
        // negative interrupt number appears there as its 64-bit pattern, so -14 reads
        // 0xfffffffffffffff2.
        EXPECT_EQ(f.value, f.vendor) << std::hex << std::showbase << f.project << " is " << f.value << ", TI gives "
                                     << f.vendor << " (" << f.source << ")";
    }
}

// Handlers by vector slot (VEC slot order; DEV interrupt numbers): the
// firmware's table as the host build carries it.
TEST(VendorConformance, VectorSlotsHoldTheirHandlers) {
    // Pairs a position in the vector table with the function expected there. The name is kept as
    // text because the check goes through the image's symbol names, and a null name turns the
    // check round: the slot must then be empty.
    struct Slot {
        // Index into the whole table, not an interrupt number: the core exceptions take the
        // indexes below 16 and peripheral interrupt n sits at 16 + n.
        int exception;
        const char *handler;  // null: reserved
    };
    // A selection, not the whole table: a slot that is absent here is not looked at, so add a row
    // when the firmware gains a handler. The peripheral rows add 16 to the interrupt number, which
    // puts GPIOA at 17 and TIMG0 at 32, while 19, 33 and 46 are gaps between the device's
    // interrupts. GPIOA has no handler of its own name; its interrupt arrives through group 1,
    // hence GROUP1_IRQHandler.
    const Slot slots[] = {
        {vboard::Nvic::kNmi, "NMI_Handler"},
        {vboard::Nvic::kHardFault, "HardFault_Handler"},
        {4, nullptr},
        {10, nullptr},
        {11, "SVC_Handler"},
        {12, nullptr},
        {14, "PendSV_Handler"},
        {vboard::Nvic::kSysTick, "SysTick_Handler"},
        {16 + GPIOA_INT_IRQn, "GROUP1_IRQHandler"},
        {16 + 3, nullptr},
        {16 + TIMG0_INT_IRQn, "TIMG0_IRQHandler"},
        {16 + 17, nullptr},
        {16 + 30, nullptr},
    };
    // The table is read from the image directly, so no board is built and nothing is powered on.
    // It is the table as loaded that is checked, not what happens when an exception is taken.
    vboard::FirmwareImage &image = vboard::Board::image();
    for (const Slot &s : slots) {
        // One lookup serves both branches below: null is the right answer for a reserved slot and
        // a failure for the others.
        const auto handler = image.vector(s.exception);
        // This tests the expectation in the row, not the handler found. Testing the handler
        // instead would let a missing one pass as a reserved slot.
        if (s.handler == nullptr) {
            // A handler in a reserved slot usually means that the table has slipped by one or more
            // entries, so the slot number is worth having in the message. The loop goes on
            // afterwards, which helps to show how far the shift reaches.
            EXPECT_EQ(handler, nullptr) << "slot " << s.exception << " is reserved";
        } else {
            // ASSERT leaves the test at once, so the name lookup below is not given a null
            // address. The price is that the slots after an empty one are not examined in that
            // run.
            ASSERT_NE(handler, nullptr) << "slot " << s.exception;
            // A non-null entry is not enough, because a handler put in the wrong slot would also
            // be non-null. Resolving the address to its symbol catches that: slot 32 has to give
            // TIMG0_IRQHandler, and any other function there fails with both names shown. Renaming
            // a handler in the firmware therefore means changing the row as well.
            EXPECT_EQ(image.symbol_name(reinterpret_cast<const void *>(handler)), s.handler) << "slot " << s.exception;
        }
    }
}

// The channel set-up the firmware's DMA configuration writes: TI's example
// configuration for this ring (EXADC14 gDMA_CH0Config: repeat-single,
// half-words, fixed source, incrementing destination) in DMA's field layout.
// The trigger goes in as DLDMA DL_DMA_setTrigger puts it, by
// DL_Common_updateReg: DMATCTL read, then written.
TEST(VendorConformance, TheFirmwaresDmaChannelSetUpIsTisFieldValues) {
    // This test lets the firmware start by itself with power_on, where the later board tests run a
    // body of their own. What it checks is thus the configuration as the real start-up path leaves
    // it.
    vboard::Board board;
    std::vector<std::pair<bool, uint32_t>> trigger_accesses;  // (is_write, value)
    // 0x4042A000 + 0x1110 = 0x4042B110, the trigger register of channel 0. Both addresses are
    // checked in the table above.
    const uint32_t dmatctl = mspm0::DMA_BASE + mspm0::dma::DMATCTL0;
    // The subscription has to be in place before power_on, since the configuration happens during
    // start-up and accesses made earlier would be missed. It covers the four bytes of this one
    // register, so accesses to the channel's control, address and size registers do not enter the
    // list.
    board.mcu().subscribe(dmatctl, dmatctl + 4u, [&](const vboard::Mcu::Access &access) {
        // Reads are recorded as well as writes, because the order read then write is part of what
        // is checked; the final register value alone would not show it.
        trigger_accesses.emplace_back(access.is_write, access.value);
    });
    board.power_on();
    // One millisecond of board time has to be enough for the start-up code to reach and finish the
    // DMA set-up. If that code grows slower, the checks below would see a register that is not yet
    // configured, or an access list that is too short.
    board.run_for(vboard::ms(1));
    // Read after the run, straight from the model. The address lies outside the subscribed range,
    // so this read does not add an entry to the list compared below.
    const uint32_t dmactl = board.mcu().read32(mspm0::DMA_BASE + mspm0::dma::DMACTL0);
    // The enable bit is masked out because it tells whether the channel is armed, not how it is
    // set up. The rest must match exactly: 2 << 28 for repeat-single, 3 << 20 for the incrementing
    // destination, 0 at bit 16 for the fixed source, 1 << 12 and 1 << 8 for half-words on both
    // sides, which add up to 0x20301100. The request bit is not masked, so it must be clear too.
    EXPECT_EQ(dmactl & ~mspm0::dma::DMACTL_DMAEN, 0x20301100u) << std::hex << dmactl;
    // The read returns 0 because nothing has set a trigger yet, and the write stores 3 with the
    // internal-trigger bit, 0x80, left clear. With that bit set the same number would not select
    // the external ADC trigger.
    const std::vector<std::pair<bool, uint32_t>> set_up = {{false, 0u}, {true, 3u}};  // DEV DMA_ADC0_EVT_GEN_BD_TRIG
    // Whole lists are compared, so number, order and values of the accesses all count. A second
    // configuration of the trigger, or a plain store without the read before it, fails even if the
    // register ends up at 3.
    EXPECT_EQ(trigger_accesses, set_up);
}

// DriverLib's unprotect of a sector past 31 on a single-bank part (DLFLCC
// DL_FlashCTL_unprotectSector): it clears CMDWEPROTB bit (sector - 32) / 8,
// bit 3 for the record's sector 60, and leaves CMDWEPROTA alone. Every
// protection store of a save must be that one.
TEST(VendorConformance, ASaveUnprotectsTheRecordSectorThroughCmdweprotbBit3Alone) {
    vboard::Board board;
    // Offset within the flash controller and the value stored, in the order of the stores.
    std::vector<std::pair<uint32_t, uint32_t>> stores;
    // The range spans the controller's registers used by the project, the highest offset in the
    // table above being 0x13D0, and the callback then picks out two of them. Watching the block
    // and filtering by offset keeps the comparison in terms of the register constants.
    board.mcu().subscribe(mspm0::FLASHCTL_BASE, mspm0::FLASHCTL_BASE + 0x2000u, [&](const vboard::Mcu::Access &access) {
        const uint32_t offset = access.address - mspm0::FLASHCTL_BASE;
        // Reads are left out, since only a store can change the protection. Both registers are
        // recorded although only B is expected, so that a store to A shows up as a wrong offset
        // below instead of passing unseen.
        if (access.is_write && (offset == mspm0::flashctl::CMDWEPROTA || offset == mspm0::flashctl::CMDWEPROTB)) {
            stores.emplace_back(offset, access.value);
        }
    });
    // Finds the firmware's function by name and gives it the type of the declaration in the
    // project's header. decltype does not evaluate its operand, so naming the function there does
    // not call it. The text is not tied to the declaration by the compiler: after a renaming, both
    // have to change.
    const auto configure = board.fn<decltype(SYSCFG_DL_init)>("SYSCFG_DL_init");
    const auto write_record = board.fn<decltype(writeToFlash)>("writeToFlash");
    // Starts as false, so success has to come from the firmware's own return value.
    bool saved = false;
    // The body stands in for the firmware's normal run: configure first, then exactly one save, so
    // the recorded stores come from these two calls. It captures local variables by reference and
    // its results may be read only once body_finished holds.
    board.power_on_running([&] {
        configure();
        saved = write_record();
    });
    // An allowance of board time for the configuration, the erase and the programming. It is an
    // upper limit, not a measured duration: the check below tells whether the body got through
    // within it.
    board.run_for(vboard::ms(100));
    // Without this stop, a body cut off halfway would leave a partial list of stores, and the
    // checks below could pass or fail on that for the wrong reason.
    ASSERT_TRUE(board.cpu().body_finished());
    EXPECT_TRUE(saved);
    // The loop below passes trivially on an empty list. A save that skipped the unprotect step, or
    // a subscription that recorded nothing, would then look like success.
    ASSERT_FALSE(stores.empty());
    // Each store is checked, not just the last one, because a save unprotects again for more than
    // one command and a single store that opens other sectors would be enough to break the rule.
    for (const auto &[offset, value] : stores) {
        EXPECT_EQ(offset, mspm0::flashctl::CMDWEPROTB);
        // For sector 60 the bit is (60 - 32) / 8 = 3 in whole numbers, so the four-bit mask 0xF
        // becomes 0x7. A zero bit means unprotected and covers eight sectors, here 56 to 63; the
        // other three groups stay protected. The comparison is exact, so a store of 0xF that
        // protects the group again would fail as well.
        EXPECT_EQ(value, 0xFu & ~(1u << 3)) << std::hex << value;
    }
}

// DriverLib's set-ups update the fields they name and keep the rest (DLADC
// DL_ADC12_initSingleSample: CTL1 SAMPMODE/CONSEQ/TRIGSRC; dl_adc12.c
// DL_ADC12_setClockConfig: CLKCFG KEY/SAMPCLK; DLTIMC DL_Timer_initTimerMode:
// CTRCTL, CCCTL_01[0] fields, no CTR store), as a re-run of the firmware's
// ADC and timer set-ups over values set outside those fields shows.
TEST(VendorConformance, TheAdcAndTimerSetUpsUpdateOnlyTheFieldsDriverLibNames) {
    using namespace mspm0::adc12;
    // Bits 4 and 5 of CLKCFG, clear of the key in the top byte and of the clock selection in bits
    // 1:0. The set-up has no business with them, which makes them usable as markers that must
    // survive.
    constexpr uint32_t kCconrunCconstop = 0x30u;  // ADC ADC12_CLKCFG_CCONRUN_ENABLE | ADC12_CLKCFG_CCONSTOP_ENABLE
    // Bit 24 of CTL1, outside the three fields that the ADC set-up names: 0x100000 for the
    // sampling mode, 0x30000 for the conversion sequence and 0x1 for the trigger source. It plays
    // the same part as the two bits above, in the second register.
    constexpr uint32_t kAveraging = 1u << 24;     // ADC ADC12_CTL1_AVGN_AVG_2
    vboard::Board board;
    std::vector<uint32_t> reported;
    // Installed before the board starts, so that accesses during the first configuration are
    // recorded too. The lambda holds a reference to a local vector, which is why the old handler
    // is kept here and must be put back before this function can return.
    const vboard::UnimplementedHandler previous = vboard::set_unimplemented_handler(
        [&reported](const vboard::UnimplementedAccess &a) { reported.push_back(a.address); });
    // Three entry points are needed: the complete configuration to reach a working state, then the
    // ADC and timer parts alone, so that they can be run a second time over registers changed in
    // between.
    const auto configure = board.fn<decltype(SYSCFG_DL_init)>("SYSCFG_DL_init");
    const auto adc_init = board.fn<decltype(SYSCFG_DL_ADC_VOLTAGE_init)>("SYSCFG_DL_ADC_VOLTAGE_init");
    const auto timer_init = board.fn<decltype(SYSCFG_DL_TIMER_0_init)>("SYSCFG_DL_TIMER_0_init");
    constexpr uint32_t kCount = 1234;  // the stopped counter's value
    vboard::Mcu &mcu = board.mcu();
    // Both halves follow one pattern: configure, disturb a register, run that peripheral's set-up
    // again. The complete configuration must come first, because the models answer a peripheral's
    // registers only after it has been powered for the start-up delay, and because the second run
    // needs earlier settings to preserve or replace.
    board.power_on_running([&] {
        configure();
        // The word is 0xA9000031: the key that the register demands for a write, the two marker
        // bits and clock source 1. Source 1 is chosen because the set-up selects 0, so the second
        // run has to change this field while leaving its neighbours alone; a set-up that did
        // nothing would be found out.
        mcu.write32(mspm0::ADC0_BASE + CLKCFG, CLKCFG_KEY | kCconrunCconstop | CLKCFG_SAMPCLK_SYSOSC);
        // Read, add, write back, so the averaging bit joins the settings that the first
        // configuration left in CTL1 instead of replacing them.
        mcu.write32(mspm0::ADC0_BASE + CTL1, mcu.read32(mspm0::ADC0_BASE + CTL1) | kAveraging);
        adc_init();
        // Written after the first configuration and before the second timer set-up, so a set-up
        // that cleared or reloaded the counter would wipe out 1234.
        mcu.write32(mspm0::TIMG0_BASE + mspm0::timer::CTR, kCount);
        timer_init();
    });
    board.run_for(vboard::ms(1));
    // Put back before the ASSERT below, not at the end. A failing ASSERT returns from the test at
    // once, and the handler would then stay installed for later tests while referring to a vector
    // that no longer exists.
    vboard::set_unimplemented_handler(previous);
    // The registers are meaningful only after both second set-ups have run; before that they would
    // still show the values planted by the body.
    ASSERT_TRUE(board.cpu().body_finished());
    // The expected word is 0x30: both markers kept and the clock source back from 1 to 0.
    // DL_ADC12_CLOCK_ULPCLK adds nothing to the number and is there to name the source. The key is
    // not expected back, so it must read as zero.
    EXPECT_EQ(mcu.read32(mspm0::ADC0_BASE + CLKCFG), kCconrunCconstop | DL_ADC12_CLOCK_ULPCLK);
    // 0x01000000 | 0x20000 = 0x01020000. Being an exact comparison, it also requires the sampling
    // mode, the trigger source and the start bit to be zero, that is automatic sampling, a
    // software trigger and no conversion start pending.
    EXPECT_EQ(mcu.read32(mspm0::ADC0_BASE + CTL1), kAveraging | DL_ADC12_REPEAT_MODE_ENABLED);
    EXPECT_TRUE(reported.empty()) << "averaging, set and kept, is a setting the model follows";
    // This holds only if the set-up neither stores to the counter nor leaves it running: a counter
    // started by it would have moved on from 1234 in the board time that remains.
    EXPECT_EQ(mcu.read32(mspm0::TIMG0_BASE + mspm0::timer::CTR), kCount);
}

// The image's flash region as the linker script gives it (LDS MEMORY FLASH):
// 64 KiB less the last 8 bytes, as the memory map has it.
TEST(VendorConformance, TheLinkerScriptsFlashLengthIsTisAndTheMemoryMaps) {
    // The directory macro has to expand to a string literal, because it is joined to the path by
    // the compiler. The file opened is the script in the source tree, not a copy made by the
    // build.
    std::ifstream script(VBOARD_SOURCE_DIR "/platform/target/mspm0l1306.ld");
    // Stops with the path when the file cannot be opened. Otherwise the text would be empty and
    // the failure would read as a missing FLASH region.
    ASSERT_TRUE(script) << "platform/target/mspm0l1306.ld";
    std::stringstream text;
    text << script.rdbuf();
    // Kept in a named string because the match results below hold iterators into it; searching a
    // temporary would leave them dangling.
    const std::string s = text.str();
    std::smatch m;
    // Spacing is free, but the region must be written with (rx), ORIGIN before LENGTH and both
    // numbers in hexadecimal, for example FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 0x0000FFF8. A
    // length such as 64K does not match, although the linker accepts it.
    const std::regex flash(R"(FLASH\s*\(rx\)\s*:\s*ORIGIN\s*=\s*(0x[0-9A-Fa-f]+)\s*,\s*LENGTH\s*=\s*(0x[0-9A-Fa-f]+))");
    // Takes the first match in the file and stops if there is none, since the two groups converted
    // below would then be empty and std::stoul throws on an empty string.
    ASSERT_TRUE(std::regex_search(s, m, flash)) << "no FLASH region with hexadecimal ORIGIN and LENGTH";
    // Base 16 lets std::stoul accept the 0x prefix that the pattern captures with the digits.
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), 0x0u) << "LDS MEMORY FLASH ORIGIN";
    // 0xFFF8 is 65528, which is 65536 - 8. A script that gave the full 64 KiB, 0x10000, would let
    // the linker place data in the last 8 bytes, and it fails here.
    EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), 0xFFF8u) << "LDS MEMORY FLASH LENGTH";
    // Ties the script to the constant used by the C++ code. The linker script cannot include that
    // header, so the number exists twice in the project, and this line reports when one copy is
    // changed without the other.
    EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), mspm0::FLASH_SIZE);
}

}  // namespace
