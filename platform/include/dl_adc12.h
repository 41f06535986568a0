// DriverLib ADC12 operations.
#pragma once
#include <cstdint>

#include "device.h"
#include "dl_gprcm.h"
#include "hw_access.h"
#include "regs/adc12.h"

enum DL_ADC12_CLOCK : uint32_t {
    DL_ADC12_CLOCK_ULPCLK = 0u,
    DL_ADC12_CLOCK_SYSOSC = 1u,
};
enum DL_ADC12_CLOCK_FREQ_RANGE : uint32_t {
    DL_ADC12_CLOCK_FREQ_RANGE_1_TO_4 = 0u,
    DL_ADC12_CLOCK_FREQ_RANGE_24_TO_32 = 5u,
};
// Sample clock divider, CTL0.SCLKDIV: 0..7 = /1, /2, /4, /8, /16, /24, /32, /48.
enum DL_ADC12_CLOCK_DIVIDE : uint32_t {
    DL_ADC12_CLOCK_DIVIDE_1 = 0u << mspm0::adc12::CTL0_SCLKDIV_SHIFT,
    DL_ADC12_CLOCK_DIVIDE_8 = 3u << mspm0::adc12::CTL0_SCLKDIV_SHIFT,
};
enum DL_ADC12_REPEAT_MODE : uint32_t {
    DL_ADC12_REPEAT_MODE_DISABLED = 0u,
    DL_ADC12_REPEAT_MODE_ENABLED = mspm0::adc12::CTL1_CONSEQ_REPEATSINGLE,
};
enum DL_ADC12_SAMPLING_SOURCE : uint32_t {
    DL_ADC12_SAMPLING_SOURCE_AUTO = 0u,
    DL_ADC12_SAMPLING_SOURCE_MANUAL = mspm0::adc12::CTL1_SAMPMODE,
};
enum DL_ADC12_TRIG_SRC : uint32_t {
    DL_ADC12_TRIG_SRC_SOFTWARE = 0u,
    DL_ADC12_TRIG_SRC_EVENT = mspm0::adc12::CTL1_TRIGSRC,
};
enum DL_ADC12_SAMP_CONV_RES : uint32_t {
    DL_ADC12_SAMP_CONV_RES_12_BIT = 0u,
    DL_ADC12_SAMP_CONV_RES_10_BIT = 1u << mspm0::adc12::CTL2_RES_SHIFT,
    DL_ADC12_SAMP_CONV_RES_8_BIT = 2u << mspm0::adc12::CTL2_RES_SHIFT,
};
enum DL_ADC12_SAMP_CONV_DATA_FORMAT : uint32_t {
    DL_ADC12_SAMP_CONV_DATA_FORMAT_UNSIGNED = 0u,
    DL_ADC12_SAMP_CONV_DATA_FORMAT_SIGNED = mspm0::adc12::CTL2_DF,
};
enum DL_ADC12_MEM_IDX : uint32_t {
    DL_ADC12_MEM_IDX_0 = 0u,
    DL_ADC12_MEM_IDX_1 = 1u,
    DL_ADC12_MEM_IDX_2 = 2u,
    DL_ADC12_MEM_IDX_3 = 3u,
};
enum DL_ADC12_POWER_DOWN_MODE : uint32_t {
    DL_ADC12_POWER_DOWN_MODE_AUTO = 0u,
    DL_ADC12_POWER_DOWN_MODE_MANUAL = mspm0::adc12::CTL0_PWRDN,
};
// CPU interrupt sources (CPU_INT block).
inline constexpr uint32_t DL_ADC12_INTERRUPT_MEM0_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0;
inline constexpr uint32_t DL_ADC12_INTERRUPT_MEM1_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 1;
inline constexpr uint32_t DL_ADC12_INTERRUPT_MEM2_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 2;
inline constexpr uint32_t DL_ADC12_INTERRUPT_MEM3_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 3;
inline constexpr uint32_t DL_ADC12_INTERRUPT_DMA_DONE = mspm0::adc12::INT_DMADONE;
inline constexpr uint32_t DL_ADC12_INTERRUPT_OVERFLOW = mspm0::adc12::INT_OVIFG;
inline constexpr uint32_t DL_ADC12_INTERRUPT_UNDERFLOW = mspm0::adc12::INT_UVIFG;
inline constexpr uint32_t DL_ADC12_INTERRUPT_WINDOW_COMP_HIGH = mspm0::adc12::INT_HIGHIFG;
inline constexpr uint32_t DL_ADC12_INTERRUPT_WINDOW_COMP_LOW = mspm0::adc12::INT_LOWIFG;
inline constexpr uint32_t DL_ADC12_INTERRUPT_INIFG = mspm0::adc12::INT_INIFG;
// Per memory (DL_ADC12_configConversionMem): hardware averaging, window comparator.
inline constexpr uint32_t DL_ADC12_AVERAGING_MODE_DISABLED = 0u;
inline constexpr uint32_t DL_ADC12_AVERAGING_MODE_ENABLED = mspm0::adc12::MEMCTL_AVGEN;
inline constexpr uint32_t DL_ADC12_WINDOWS_COMP_MODE_DISABLED = 0u;
inline constexpr uint32_t DL_ADC12_WINDOWS_COMP_MODE_ENABLED = mspm0::adc12::MEMCTL_WINCOMP;
// How many conversions an averaged result adds up (CTL1.AVGN), and the right
// shift of the sum (CTL1.AVGD).
enum DL_ADC12_HW_AVG_NUM : uint32_t {
    DL_ADC12_HW_AVG_NUM_ACC_DISABLED = 0u,
    DL_ADC12_HW_AVG_NUM_ACC_2 = 1u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_4 = 2u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_8 = 3u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_16 = 4u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_32 = 5u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_64 = 6u << mspm0::adc12::CTL1_AVGN_SHIFT,
    DL_ADC12_HW_AVG_NUM_ACC_128 = 7u << mspm0::adc12::CTL1_AVGN_SHIFT,
};
enum DL_ADC12_HW_AVG_DEN : uint32_t {
    DL_ADC12_HW_AVG_DEN_DIV_BY_1 = 0u,
    DL_ADC12_HW_AVG_DEN_DIV_BY_2 = 1u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_4 = 2u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_8 = 3u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_16 = 4u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_32 = 5u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_64 = 6u << mspm0::adc12::CTL1_AVGD_SHIFT,
    DL_ADC12_HW_AVG_DEN_DIV_BY_128 = 7u << mspm0::adc12::CTL1_AVGD_SHIFT,
};
// DMA trigger sources (the DMA trigger block's mask): a memory's result loaded.
inline constexpr uint32_t DL_ADC12_DMA_MEM0_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0;
inline constexpr uint32_t DL_ADC12_DMA_MEM1_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 1;
inline constexpr uint32_t DL_ADC12_DMA_MEM2_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 2;
inline constexpr uint32_t DL_ADC12_DMA_MEM3_RESULT_LOADED = mspm0::adc12::INT_MEMRESIFG0 << 3;
// What IIDX reads: the lowest pending source's bit number + 1.
enum DL_ADC12_IIDX : uint32_t {
    DL_ADC12_IIDX_NO_INT = 0u,
    DL_ADC12_IIDX_OVERFLOW = mspm0::adc12::IIDX_OVIFG,
    DL_ADC12_IIDX_WINDOW_COMP_HIGH = mspm0::adc12::IIDX_HIGHIFG,
    DL_ADC12_IIDX_WINDOW_COMP_LOW = mspm0::adc12::IIDX_LOWIFG,
    DL_ADC12_IIDX_INIFG = mspm0::adc12::IIDX_INIFG,
    DL_ADC12_IIDX_DMA_DONE = mspm0::adc12::IIDX_DMADONE,
    DL_ADC12_IIDX_UNDERFLOW = mspm0::adc12::IIDX_UVIFG,
    DL_ADC12_IIDX_MEM0_RESULT_LOADED = mspm0::adc12::IIDX_MEMRESIFG0,
    DL_ADC12_IIDX_MEM1_RESULT_LOADED = mspm0::adc12::IIDX_MEMRESIFG0 + 1u,
    DL_ADC12_IIDX_MEM2_RESULT_LOADED = mspm0::adc12::IIDX_MEMRESIFG0 + 2u,
    DL_ADC12_IIDX_MEM3_RESULT_LOADED = mspm0::adc12::IIDX_MEMRESIFG0 + 3u,
};
// Sequence bounds, CTL2.STARTADD and ENDADD.
enum DL_ADC12_SEQ_START_ADDR : uint32_t {
    DL_ADC12_SEQ_START_ADDR_00 = 0u << mspm0::adc12::CTL2_STARTADD_SHIFT,
    DL_ADC12_SEQ_START_ADDR_01 = 1u << mspm0::adc12::CTL2_STARTADD_SHIFT,
    DL_ADC12_SEQ_START_ADDR_02 = 2u << mspm0::adc12::CTL2_STARTADD_SHIFT,
    DL_ADC12_SEQ_START_ADDR_03 = 3u << mspm0::adc12::CTL2_STARTADD_SHIFT,
};
enum DL_ADC12_SEQ_END_ADDR : uint32_t {
    DL_ADC12_SEQ_END_ADDR_00 = 0u << mspm0::adc12::CTL2_ENDADD_SHIFT,
    DL_ADC12_SEQ_END_ADDR_01 = 1u << mspm0::adc12::CTL2_ENDADD_SHIFT,
    DL_ADC12_SEQ_END_ADDR_02 = 2u << mspm0::adc12::CTL2_ENDADD_SHIFT,
    DL_ADC12_SEQ_END_ADDR_03 = 3u << mspm0::adc12::CTL2_ENDADD_SHIFT,
};

// The divider already sits at its CTL0 position, while freqRange is the plain value of its own
// register; DL_ADC12_setClockConfig relies on both forms.
struct DL_ADC12_ClockConfig {
    DL_ADC12_CLOCK clockSel;
    DL_ADC12_CLOCK_FREQ_RANGE freqRange;
    DL_ADC12_CLOCK_DIVIDE divideRatio;
};

inline void DL_ADC12_reset(const ADC12_Regs *adc) { dl_gprcm_reset(adc->base); }
inline void DL_ADC12_enablePower(const ADC12_Regs *adc) { dl_gprcm_enable_power(adc->base); }
// CLKCFG and CTL0 are updated in their fields alone: CLKCFG's CCONRUN and
// CCONSTOP, and the rest of CTL0, keep what they held.
inline void DL_ADC12_setClockConfig(const ADC12_Regs *adc, const DL_ADC12_ClockConfig *config) {
    using namespace mspm0::adc12;
    hw_update_field32(adc->base + CLKCFG, CLKCFG_KEY_MASK | CLKCFG_SAMPCLK_MASK, CLKCFG_KEY | config->clockSel);
    hw_update_field32(adc->base + CTL0, CTL0_SCLKDIV_MASK, config->divideRatio);
    hw_write32(adc->base + CLKFREQ, config->freqRange);
}
// Memory slot 0 alone, converted once or repeated, as the arguments say;
// CTL1's and CTL2's other fields (averaging, DMA, FIFO) keep what they held.
inline void DL_ADC12_initSingleSample(const ADC12_Regs *adc, DL_ADC12_REPEAT_MODE repeatMode,
                                      DL_ADC12_SAMPLING_SOURCE sampleMode, DL_ADC12_TRIG_SRC trigSrc,
                                      DL_ADC12_SAMP_CONV_RES resolution, DL_ADC12_SAMP_CONV_DATA_FORMAT dataFormat) {
    using namespace mspm0::adc12;
    hw_update_field32(adc->base + CTL1, CTL1_SAMPMODE | CTL1_CONSEQ_MASK | CTL1_TRIGSRC,
                      static_cast<uint32_t>(repeatMode) | sampleMode | trigSrc);
    hw_update_field32(adc->base + CTL2,
                      CTL2_RES_MASK | CTL2_DF | (0x1Fu << CTL2_STARTADD_SHIFT) | (0x1Fu << CTL2_ENDADD_SHIFT),
                      static_cast<uint32_t>(resolution) | dataFormat);
}
// Arguments after the slot: input channel, reference, sample-time source,
// averaging, burn-out current source, trigger policy, window comparator.
inline void DL_ADC12_configConversionMem(const ADC12_Regs *adc, DL_ADC12_MEM_IDX idx, uint32_t chansel, uint32_t vref,
                                         uint32_t stimesel, uint32_t avgmode, uint32_t burnOutSrc, uint32_t trigMode,
                                         uint32_t winComp) {
    using namespace mspm0::adc12;
    hw_write32(adc->base + MEMCTL0 + 4u * idx,
               (chansel & MEMCTL_CHANSEL_MASK) | vref | stimesel | avgmode | burnOutSrc | trigMode | winComp);
}
inline void DL_ADC12_setPowerDownMode(const ADC12_Regs *adc, DL_ADC12_POWER_DOWN_MODE powerDownMode) {
    hw_update_field32(adc->base + mspm0::adc12::CTL0, mspm0::adc12::CTL0_PWRDN, powerDownMode);
}
inline void DL_ADC12_setSampleTime0(const ADC12_Regs *adc, uint32_t cycles) {
    hw_write32(adc->base + mspm0::adc12::SCOMP0, cycles);
}
// The ADC clears DMAEN itself when the DMA reports its block done; the next
// block needs it set again.
inline void DL_ADC12_enableDMA(const ADC12_Regs *adc) {
    hw_set_bits32(adc->base + mspm0::adc12::CTL2, mspm0::adc12::CTL2_DMAEN);
}
inline void DL_ADC12_setDMASamplesCnt(const ADC12_Regs *adc, uint8_t count) {
    using namespace mspm0::adc12;
    hw_update_field32(adc->base + CTL2, CTL2_SAMPCNT_MASK, static_cast<uint32_t>(count) << CTL2_SAMPCNT_SHIFT);
}
inline void DL_ADC12_enableDMATrigger(const ADC12_Regs *adc, uint32_t mask) {
    hw_set_bits32(adc->base + mspm0::adc12::DMA_TRIG_IMASK, mask);
}
// The event channel (1..15, 0 for none) whose pulses trigger conversions
// while the trigger source is DL_ADC12_TRIG_SRC_EVENT.
inline void DL_ADC12_setSubscriberChanID(const ADC12_Regs *adc, uint8_t chanID) {
    using namespace mspm0::adc12;
    hw_write32(adc->base + FSUB_0, chanID & FSUB_CHANID_MAXIMUM);
}
// Takes the DMA trigger flags in `mask` off (the DMA trigger block's ICLR).
inline void DL_ADC12_clearDMATriggerStatus(const ADC12_Regs *adc, uint32_t mask) {
    hw_write32(adc->base + mspm0::adc12::DMA_TRIG_ICLR, mask);
}
inline void DL_ADC12_enableConversions(const ADC12_Regs *adc) {
    hw_set_bits32(adc->base + mspm0::adc12::CTL0, mspm0::adc12::CTL0_ENC);
}
inline void DL_ADC12_startConversion(const ADC12_Regs *adc) {
    hw_set_bits32(adc->base + mspm0::adc12::CTL1, mspm0::adc12::CTL1_SC);
}
// Raw status of the CPU interrupt sources in `mask`, whether enabled or not.
inline uint32_t DL_ADC12_getRawInterruptStatus(const ADC12_Regs *adc, uint32_t mask) {
    return hw_read32(adc->base + mspm0::cpu_int::RIS) & mask;
}
inline void DL_ADC12_clearInterruptStatus(const ADC12_Regs *adc, uint32_t mask) {
    hw_write32(adc->base + mspm0::cpu_int::ICLR, mask);
}
// Bus address of a result register, for use as a DMA source: its view in the
// SVT region, as DriverLib gives it.
inline uint32_t DL_ADC12_getMemResultAddress(const ADC12_Regs *adc, DL_ADC12_MEM_IDX idx) {
    using namespace mspm0::adc12;
    return adc->base + MEMRES0 + 4u * idx + SVT_OFFSET;
}
// The memories from `startAdd` to `endAdd` in order, once or repeated.
inline void DL_ADC12_initSeqSample(const ADC12_Regs *adc, DL_ADC12_REPEAT_MODE repeatMode,
                                   DL_ADC12_SAMPLING_SOURCE sampleMode, DL_ADC12_TRIG_SRC trigSrc,
                                   DL_ADC12_SEQ_START_ADDR startAdd, DL_ADC12_SEQ_END_ADDR endAdd,
                                   DL_ADC12_SAMP_CONV_RES resolution, DL_ADC12_SAMP_CONV_DATA_FORMAT dataFormat) {
    using namespace mspm0::adc12;
    hw_update_field32(adc->base + CTL1, CTL1_SAMPMODE | CTL1_CONSEQ_MASK | CTL1_TRIGSRC,
                      CTL1_CONSEQ_SEQUENCE | static_cast<uint32_t>(repeatMode) | sampleMode | trigSrc);
    hw_update_field32(adc->base + CTL2, CTL2_ENDADD_MASK | CTL2_STARTADD_MASK | CTL2_RES_MASK | CTL2_DF,
                      static_cast<uint32_t>(startAdd) | endAdd | resolution | dataFormat);
}
inline void DL_ADC12_disableConversions(const ADC12_Regs *adc) {
    hw_clear_bits32(adc->base + mspm0::adc12::CTL0, mspm0::adc12::CTL0_ENC);
}
inline bool DL_ADC12_isConversionsEnabled(const ADC12_Regs *adc) {
    return (hw_read32(adc->base + mspm0::adc12::CTL0) & mspm0::adc12::CTL0_ENC) != 0;
}
inline void DL_ADC12_enableFIFO(const ADC12_Regs *adc) {
    hw_set_bits32(adc->base + mspm0::adc12::CTL2, mspm0::adc12::CTL2_FIFOEN);
}
// The two oldest results of the FIFO, the older in bits 15:0, through the SVT view.
inline uint32_t DL_ADC12_getFIFOData(const ADC12_Regs *adc) {
    using namespace mspm0::adc12;
    return hw_read32(adc->base + FIFODATA + SVT_OFFSET);
}
// Bus address of FIFODATA in the SVT region, for use as a DMA source.
inline uint32_t DL_ADC12_getFIFOAddress(const ADC12_Regs *adc) {
    using namespace mspm0::adc12;
    return adc->base + FIFODATA + SVT_OFFSET;
}
// A memory's result, read through the SVT view as DriverLib does; the read
// takes the memory's MEMRESIFG off.
inline uint16_t DL_ADC12_getMemResult(const ADC12_Regs *adc, DL_ADC12_MEM_IDX idx) {
    return static_cast<uint16_t>(hw_read32(DL_ADC12_getMemResultAddress(adc, idx)));
}
inline void DL_ADC12_enableInterrupt(const ADC12_Regs *adc, uint32_t mask) {
    hw_set_bits32(adc->base + mspm0::cpu_int::IMASK, mask);
}
inline void DL_ADC12_disableInterrupt(const ADC12_Regs *adc, uint32_t mask) {
    hw_clear_bits32(adc->base + mspm0::cpu_int::IMASK, mask);
}
// The lowest pending source; reading it takes that source off.
inline DL_ADC12_IIDX DL_ADC12_getPendingInterrupt(const ADC12_Regs *adc) {
    return static_cast<DL_ADC12_IIDX>(hw_read32(adc->base + mspm0::cpu_int::IIDX));
}
// CTL1's AVGN and AVGD alone; the memories that average say so in MEMCTL.AVGEN.
inline void DL_ADC12_configHwAverage(const ADC12_Regs *adc, uint32_t numerator, uint32_t denominator) {
    using namespace mspm0::adc12;
    hw_update_field32(adc->base + CTL1, CTL1_AVGN_MASK | CTL1_AVGD_MASK, numerator | denominator);
}
// Thresholds in the format results read back in (resolution and DF).
inline void DL_ADC12_configWinCompLowThld(const ADC12_Regs *adc, uint16_t threshold) {
    hw_write32(adc->base + mspm0::adc12::WCLOW, threshold);
}
inline void DL_ADC12_configWinCompHighThld(const ADC12_Regs *adc, uint16_t threshold) {
    hw_write32(adc->base + mspm0::adc12::WCHIGH, threshold);
}
