// ADC12 register block (ADC0 at mspm0::ADC0_BASE). How many conversion
// memories this device has, TI's material does not agree: the reference
// manual's text says four (MEMCTL0..3 / MEMRES0..3), its block diagram and
// DriverLib's index list go to 11. The firmware uses MEMCTL0/MEMRES0 alone,
// which every reading has; MEM_COUNT takes the smaller count, and the ADC
// model reports any access to a memory past it (TI's configuration tool
// offers only slots 0..3 for this part too).
#pragma once
#include <cstdint>

namespace mspm0::adc12 {

// Event subscriber port: a trigger arrives on the fabric channel CHANID names
// (1..15; 0 leaves the ADC unconnected).
inline constexpr uint32_t FSUB_0 = 0x400u;
inline constexpr uint32_t FSUB_CHANID_MAXIMUM = 0xFu;

inline constexpr uint32_t CLKCFG = 0x808u;  // in the power/reset block, key 0xA9
inline constexpr uint32_t CLKCFG_KEY = 0xA9000000u;
inline constexpr uint32_t CLKCFG_KEY_MASK = 0xFF000000u;
inline constexpr uint32_t CLKCFG_SAMPCLK_MASK = 3u;  // 0 ULPCLK, 1 SYSOSC, 2 HFCLK
inline constexpr uint32_t CLKCFG_SAMPCLK_SYSOSC = 1u;
inline constexpr uint32_t CLKCFG_CCONSTOP = 1u << 5;  // SYSOSC kept at its base frequency in STOP

// --- CPU interrupt block (offsets mspm0::cpu_int): DMADONE is raised when the
// DMA reports the block of transfers it took from this ADC done, MEMRESIFGk
// when MEMRESk is loaded. IIDX reads the lowest pending bit's number + 1.
// The FIFO's overflow (a result loaded with every slot still unread: it
// takes the oldest one's place) and underflow (a FIFODATA read with fewer
// than two results in the FIFO).
inline constexpr uint32_t INT_OVIFG = 1u << 0;
inline constexpr uint32_t IIDX_OVIFG = 1u;
inline constexpr uint32_t INT_UVIFG = 1u << 6;
inline constexpr uint32_t IIDX_UVIFG = 7u;
// The window comparator, for memories with MEMCTL.WINCOMP set: a result above
// WCHIGH raises HIGHIFG, below WCLOW LOWIFG, from WCLOW to WCHIGH INIFG.
inline constexpr uint32_t INT_HIGHIFG = 1u << 2;
inline constexpr uint32_t INT_LOWIFG = 1u << 3;
inline constexpr uint32_t INT_INIFG = 1u << 4;
inline constexpr uint32_t IIDX_HIGHIFG = 3u;
inline constexpr uint32_t IIDX_LOWIFG = 4u;
inline constexpr uint32_t IIDX_INIFG = 5u;
inline constexpr uint32_t INT_DMADONE = 1u << 5;
inline constexpr uint32_t IIDX_DMADONE = 6u;
inline constexpr uint32_t IIDX_MEMRESIFG0 = 9u;

// MEMRES0 loaded: bit 8 of the CPU interrupt block and of the DMA trigger block.
inline constexpr uint32_t INT_MEMRESIFG0 = 1u << 8;

// --- DMA trigger block, laid out as the CPU interrupt block 0x60 higher:
// MEMRESIFGk (bit 8 + k) is raised when MEMRESk is loaded and taken off by a
// read of MEMRESk or by ICLR; with IMASK's bit and CTL2.DMAEN set it requests
// a DMA transfer.
inline constexpr uint32_t DMA_TRIG_IIDX = 0x1080u;
inline constexpr uint32_t DMA_TRIG_IMASK = 0x1088u;
inline constexpr uint32_t DMA_TRIG_RIS = 0x1090u;
inline constexpr uint32_t DMA_TRIG_MIS = 0x1098u;
inline constexpr uint32_t DMA_TRIG_ISET = 0x10A0u;
inline constexpr uint32_t DMA_TRIG_ICLR = 0x10A8u;

inline constexpr uint32_t CTL0 = 0x1100u;
inline constexpr uint32_t CTL0_ENC = 1u << 0;
inline constexpr uint32_t CTL0_PWRDN = 1u << 16;
inline constexpr uint32_t CTL0_SCLKDIV_SHIFT = 24u;  // 26:24
inline constexpr uint32_t CTL0_SCLKDIV_MASK = 7u << 24;

inline constexpr uint32_t CTL1 = 0x1104u;
inline constexpr uint32_t CTL1_TRIGSRC = 1u << 0;   // 0 software, 1 event
inline constexpr uint32_t CTL1_SC = 1u << 8;        // start conversion
inline constexpr uint32_t CTL1_CONSEQ_SHIFT = 16u;  // 17:16
inline constexpr uint32_t CTL1_CONSEQ_MASK = 3u << 16;
inline constexpr uint32_t CTL1_CONSEQ_SINGLE = 0u << 16;
inline constexpr uint32_t CTL1_CONSEQ_SEQUENCE = 1u << 16;
inline constexpr uint32_t CTL1_CONSEQ_REPEATSINGLE = 2u << 16;
inline constexpr uint32_t CTL1_CONSEQ_REPEATSEQUENCE = 3u << 16;
// Hardware averaging, for memories with MEMCTL.AVGEN set: 2^AVGN conversions
// (AVGN 0: none) are added up and the sum shifted right by AVGD bits.
inline constexpr uint32_t CTL1_AVGN_SHIFT = 24u;  // 26:24
inline constexpr uint32_t CTL1_AVGN_MASK = 7u << 24;
inline constexpr uint32_t CTL1_AVGD_SHIFT = 28u;  // 30:28
inline constexpr uint32_t CTL1_AVGD_MASK = 7u << 28;
inline constexpr uint32_t CTL1_SAMPMODE = 1u << 20;  // 0 sample timer, 1 manual

inline constexpr uint32_t CTL2 = 0x1108u;
// Results are kept unsigned and right-aligned; DF = 1 reads them back as
// two's complement, left-aligned (the unused low bits 0).
inline constexpr uint32_t CTL2_DF = 1u << 0;
inline constexpr uint32_t CTL2_RES_SHIFT = 1u;  // 2:1: 0 12 bits, 1 10 bits, 2 8 bits, 3 12 bits again
inline constexpr uint32_t CTL2_RES_MASK = 3u << 1;
inline constexpr uint32_t CTL2_RES_10_BIT = 1u << 1;
inline constexpr uint32_t CTL2_RES_8_BIT = 2u << 1;
// Hardware clears DMAEN when the DMA reports its block done (DMASZ reaching 0,
// every 40 samples of the ring) and software sets it again before the next
// block: TI's repeat-single DMA example does so before every capture.
inline constexpr uint32_t CTL2_DMAEN = 1u << 8;
inline constexpr uint32_t CTL2_RSTSAMPCAPEN = 1u << 4;
// The FIFO: results go to MEMRES0..3 in turn, whatever memory converted them,
// and FIFODATA gives the two oldest unread ones, the older in bits 15:0.
inline constexpr uint32_t CTL2_FIFOEN = 1u << 10;
// SAMPCNT: the DMA transfers each DMA trigger asks for (in FIFO mode each
// one a FIFODATA read; 0 counts as 1). Outside the FIFO only 0 and 1 are modelled.
inline constexpr uint32_t CTL2_SAMPCNT_SHIFT = 11u;  // 15:11
inline constexpr uint32_t CTL2_SAMPCNT_MASK = 0x1Fu << 11;
inline constexpr uint32_t CTL2_STARTADD_SHIFT = 16u;  // 20:16
inline constexpr uint32_t CTL2_STARTADD_MASK = 0x1Fu << 16;
inline constexpr uint32_t CTL2_ENDADD_SHIFT = 24u;  // 28:24
inline constexpr uint32_t CTL2_ENDADD_MASK = 0x1Fu << 24;

inline constexpr uint32_t CLKFREQ = 0x1110u;  // 2:0 FRANGE; 5 = 24..32 MHz
inline constexpr uint32_t CLKFREQ_FRANGE_24_TO_32 = 5u;
// 9:0 sample window: VAL (0 and 1 count as 1) times the SCLKDIV divide value ADCCLK cycles.
inline constexpr uint32_t SCOMP0 = 0x1114u;
inline constexpr uint32_t SCOMP1 = 0x1118u;  // the window of memories with MEMCTL.STIME set
// 15:0 window thresholds, in the format results are read back in (DF, RES).
inline constexpr uint32_t WCLOW = 0x1148u;
inline constexpr uint32_t WCHIGH = 0x1150u;
inline constexpr uint32_t FIFODATA = 0x1160u;
inline constexpr uint32_t SVT_FIFODATA = 0x160u;

inline constexpr uint32_t MEMCTL0 = 0x1180u;  // MEMCTL[k] at 0x1180 + 4k
inline constexpr uint32_t MEMCTL_CHANSEL_MASK = 0x1Fu;
// VRSEL is 10:8 in the generic header but 2 bits (9:8) on this part:
// 0 VDDA/VSSA (the only value used), 1 external, 2 internal reference.
inline constexpr uint32_t MEMCTL_VRSEL_SHIFT = 8u;
inline constexpr uint32_t MEMCTL_VRSEL_MASK = 7u << 8;
inline constexpr uint32_t MEMCTL_STIME = 1u << 12;
inline constexpr uint32_t MEMCTL_AVGEN = 1u << 16;
inline constexpr uint32_t MEMCTL_BCSEN = 1u << 20;
inline constexpr uint32_t MEMCTL_TRIG = 1u << 24;
inline constexpr uint32_t MEMCTL_WINCOMP = 1u << 28;
inline constexpr uint32_t MEMRES0 = 0x1280u;  // MEMRES[k] at 0x1280 + 4k
// The read-only SVT region (mspm0::ADC0_SVT_BASE) holds the results again,
// MEMRES[k] at 0x280 + 4k; DriverLib reads results and gives DMA source
// addresses there, at SVT_OFFSET bytes above the MEMRES register.
inline constexpr uint32_t SVT_MEMRES0 = 0x280u;
inline constexpr uint32_t SVT_OFFSET = 0x555000u;

inline constexpr uint32_t STATUS = 0x1340u;  // bit 0 BUSY
inline constexpr uint32_t STATUS_BUSY = 1u << 0;

inline constexpr uint32_t MEM_COUNT = 4u;

}  // namespace mspm0::adc12
