// DMA register block (mspm0::DMA_BASE). Three channels; channel 0 is the only
// FULL channel (the device header's one FULL channel, FULL channels being
// numbered first) and so the only one with the repeat transfer modes and the
// extended (fill, table, gather) modes. The block has no power or reset
// registers of its own.
#pragma once
#include <cstdint>

namespace mspm0::dma {

inline constexpr uint32_t CHANNEL_COUNT = 3u;
inline constexpr uint32_t FULL_CHANNEL_COUNT = 1u;

// --- CPU interrupt block (offsets mspm0::cpu_int): bit n = channel n's
// DMASZ reached zero; IIDX reads n + 1 for it.
inline constexpr uint32_t INT_DMACH0 = 1u << 0;
inline constexpr uint32_t INT_PREIRQCH0 = 1u << 16;  // early interrupts, FULL channels
inline constexpr uint32_t INT_ADDRERR = 1u << 24;
inline constexpr uint32_t INT_DATAERR = 1u << 25;
inline constexpr uint32_t IIDX_DMACH0 = 1u;

inline constexpr uint32_t DMAPRIO = 0x1100u;  // bit 0 round robin, 17:16 burst size

inline constexpr uint32_t DMATCTL0 = 0x1110u;  // DMATCTL[n] at 0x1110 + 4n
inline constexpr uint32_t DMATCTL_DMATSEL_MASK = 0x3Fu;
inline constexpr uint32_t DMATCTL_DMATINT = 1u << 7;  // trigger from another channel

inline constexpr uint32_t DMACTL0 = 0x1200u;  // DMACTL[n] at 0x1200 + 0x10n
inline constexpr uint32_t DMASA0 = 0x1204u;
inline constexpr uint32_t DMADA0 = 0x1208u;
inline constexpr uint32_t DMASZ0 = 0x120Cu;
inline constexpr uint32_t CHANNEL_STRIDE = 0x10u;

inline constexpr uint32_t DMACTL_DMAREQ = 1u << 0;
inline constexpr uint32_t DMACTL_DMAEN = 1u << 1;
inline constexpr uint32_t DMACTL_DMAAUTOEN_MASK = 3u << 2;
inline constexpr uint32_t DMACTL_DMAPREIRQ_MASK = 7u << 4;
inline constexpr uint32_t DMACTL_DMASRCWDTH_SHIFT = 8u;   // 10:8
inline constexpr uint32_t DMACTL_DMADSTWDTH_SHIFT = 12u;  // 14:12
inline constexpr uint32_t DMACTL_DMASRCINCR_SHIFT = 16u;  // 19:16
inline constexpr uint32_t DMACTL_DMADSTINCR_SHIFT = 20u;  // 23:20
inline constexpr uint32_t DMACTL_DMAEM_SHIFT = 24u;       // 25:24
inline constexpr uint32_t DMACTL_DMATM_SHIFT = 28u;       // 29:28

inline constexpr uint32_t WIDTH_BYTE = 0u;
inline constexpr uint32_t WIDTH_HALF = 1u;
inline constexpr uint32_t WIDTH_WORD = 2u;
inline constexpr uint32_t WIDTH_LONG = 3u;  // 64 bits: the table mode's address and value pairs
inline constexpr uint32_t WIDTH_LONGLONG = 4u;
inline constexpr uint32_t INCR_UNCHANGED = 0u;
inline constexpr uint32_t INCR_DECREMENT = 2u;
inline constexpr uint32_t INCR_INCREMENT = 3u;
inline constexpr uint32_t INCR_STRIDE_2 = 8u;  // 8..15: +2..+9 elements per transfer
inline constexpr uint32_t TM_SINGLE = 0u;
inline constexpr uint32_t TM_BLOCK = 1u;
inline constexpr uint32_t TM_RPTSNGL = 2u;
inline constexpr uint32_t TM_RPTBLCK = 3u;
inline constexpr uint32_t EM_NORMAL = 0u;
inline constexpr uint32_t EM_GATHER = 1u;
inline constexpr uint32_t EM_FILL = 2u;   // DMASA's own value written to every element
inline constexpr uint32_t EM_TABLE = 3u;  // each source element an (address, value) pair

inline constexpr uint32_t TRIGGER_SOFTWARE = 0u;  // DMATSEL: only DMAREQ starts the channel
inline constexpr uint32_t TRIGGER_ADC0 = 3u;      // DMATSEL of the ADC0 DMA trigger

}  // namespace mspm0::dma
