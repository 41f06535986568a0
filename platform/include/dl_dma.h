// DriverLib DMA operations.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/dma.h"

enum DL_DMA_TRIGGER_TYPE : uint32_t {
    DL_DMA_TRIGGER_TYPE_EXTERNAL = 0u,
    DL_DMA_TRIGGER_TYPE_INTERNAL = mspm0::dma::DMATCTL_DMATINT,
};
// SINGLE disables the channel once its block is complete. The repeat mode reloads addresses and
// size and stays enabled, so the next trigger starts the block over. Both move one item per
// trigger.
enum DL_DMA_TRANSFER_MODE : uint32_t {
    DL_DMA_SINGLE_TRANSFER_MODE = mspm0::dma::TM_SINGLE << mspm0::dma::DMACTL_DMATM_SHIFT,
    DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE = mspm0::dma::TM_RPTSNGL << mspm0::dma::DMACTL_DMATM_SHIFT,
};
enum DL_DMA_EXTENDED_MODE : uint32_t {
    DL_DMA_NORMAL_MODE = 0u,
};
// Widths and address steps carry their field value in place at the source
// field (DMASRCWDTH 10:8, DMASRCINCR 19:16), as DriverLib's do; the
// destination fields sit 4 bits higher, so a destination value is shifted
// by that distance when the channel is set up.
enum DL_DMA_WIDTH : uint32_t {
    DL_DMA_WIDTH_BYTE = mspm0::dma::WIDTH_BYTE << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
    DL_DMA_WIDTH_HALF_WORD = mspm0::dma::WIDTH_HALF << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
    DL_DMA_WIDTH_WORD = mspm0::dma::WIDTH_WORD << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
};
enum DL_DMA_INCREMENT : uint32_t {
    DL_DMA_ADDR_UNCHANGED = mspm0::dma::INCR_UNCHANGED << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
    DL_DMA_ADDR_DECREMENT = mspm0::dma::INCR_DECREMENT << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
    DL_DMA_ADDR_INCREMENT = mspm0::dma::INCR_INCREMENT << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
};
// The two widths share one enum, as do the two increments, all encoded for the source field;
// DL_DMA_initChannel moves the destination ones into place.
struct DL_DMA_Config {
    uint32_t trigger;
    DL_DMA_TRIGGER_TYPE triggerType;
    DL_DMA_TRANSFER_MODE transferMode;
    DL_DMA_EXTENDED_MODE extendedMode;
    DL_DMA_WIDTH srcWidth;
    DL_DMA_WIDTH destWidth;
    DL_DMA_INCREMENT srcIncrement;
    DL_DMA_INCREMENT destIncrement;
};

// reg0 is the register's offset for channel 0; each further channel adds one CHANNEL_STRIDE.
inline uint32_t DL_DMA_channelRegister(const DMA_Regs *dma, uint8_t channelNum, uint32_t reg0) {
    return dma->base + reg0 + mspm0::dma::CHANNEL_STRIDE * channelNum;
}

inline void DL_DMA_initChannel(const DMA_Regs *dma, uint8_t channelNum, const DL_DMA_Config *config) {
    using namespace mspm0::dma;
    // Distance from a source field to its destination field, 4 bits: a width encoded at bit 8
    // moves to bit 12. The assertion checks that the increment fields are the same distance apart,
    // since one shift serves both.
    constexpr uint32_t to_dest = DMACTL_DMADSTWDTH_SHIFT - DMACTL_DMASRCWDTH_SHIFT;
    static_assert(DMACTL_DMADSTINCR_SHIFT - DMACTL_DMASRCINCR_SHIFT == to_dest);
    // Overwrites the whole control register, including the enable bit, so this has to precede
    // DL_DMA_enableChannel.
    hw_write32(DL_DMA_channelRegister(dma, channelNum, DMACTL0),
               static_cast<uint32_t>(config->transferMode) | config->extendedMode | config->srcWidth |
                   (config->destWidth << to_dest) | config->srcIncrement | (config->destIncrement << to_dest));
    // Trigger selectors form their own array, one word per channel, so the channel stride does not
    // apply.
    hw_write32(dma->base + DMATCTL0 + 4u * channelNum,
               (config->trigger & DMATCTL_DMATSEL_MASK) | static_cast<uint32_t>(config->triggerType));
}
// Counts transfers, not bytes: 40 half-words are 80 bytes.
inline void DL_DMA_setTransferSize(const DMA_Regs *dma, uint8_t channelNum, uint16_t size) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASZ0), size);
}
inline void DL_DMA_setSrcAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t srcAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASA0), srcAddr);
}
// Takes a bus address, so a RAM buffer's pointer goes through hw_bus_address first.
inline void DL_DMA_setDestAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t destAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMADA0), destAddr);
}
// Comes last, once mode, size and both addresses are set, because a trigger can start a transfer
// from then on.
inline void DL_DMA_enableChannel(const DMA_Regs *dma, uint8_t channelNum) {
    hw_set_bits32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0), mspm0::dma::DMACTL_DMAEN);
}
