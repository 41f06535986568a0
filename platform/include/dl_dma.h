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
enum DL_DMA_TRANSFER_MODE : uint32_t {
    DL_DMA_SINGLE_TRANSFER_MODE = mspm0::dma::TM_SINGLE << mspm0::dma::DMACTL_DMATM_SHIFT,
    DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE = mspm0::dma::TM_RPTSNGL << mspm0::dma::DMACTL_DMATM_SHIFT,
};
enum DL_DMA_EXTENDED_MODE : uint32_t {
    DL_DMA_NORMAL_MODE = 0u,
};
enum DL_DMA_WIDTH : uint32_t {
    DL_DMA_WIDTH_BYTE = mspm0::dma::WIDTH_BYTE,
    DL_DMA_WIDTH_HALF_WORD = mspm0::dma::WIDTH_HALF,
    DL_DMA_WIDTH_WORD = mspm0::dma::WIDTH_WORD,
};
enum DL_DMA_INCREMENT : uint32_t {
    DL_DMA_ADDR_UNCHANGED = mspm0::dma::INCR_UNCHANGED,
    DL_DMA_ADDR_DECREMENT = mspm0::dma::INCR_DECREMENT,
    DL_DMA_ADDR_INCREMENT = mspm0::dma::INCR_INCREMENT,
};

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

inline uint32_t DL_DMA_channelRegister(const DMA_Regs *dma, uint8_t channelNum, uint32_t reg0) {
    return dma->base + reg0 + mspm0::dma::CHANNEL_STRIDE * channelNum;
}

inline void DL_DMA_initChannel(const DMA_Regs *dma, uint8_t channelNum, const DL_DMA_Config *config) {
    using namespace mspm0::dma;
    hw_write32(DL_DMA_channelRegister(dma, channelNum, DMACTL0),
               static_cast<uint32_t>(config->transferMode) | config->extendedMode |
                   (config->srcWidth << DMACTL_DMASRCWDTH_SHIFT) | (config->destWidth << DMACTL_DMADSTWDTH_SHIFT) |
                   (config->srcIncrement << DMACTL_DMASRCINCR_SHIFT) |
                   (config->destIncrement << DMACTL_DMADSTINCR_SHIFT));
    hw_write32(dma->base + DMATCTL0 + 4u * channelNum,
               (config->trigger & DMATCTL_DMATSEL_MASK) | static_cast<uint32_t>(config->triggerType));
}
inline void DL_DMA_setTransferSize(const DMA_Regs *dma, uint8_t channelNum, uint16_t size) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASZ0), size);
}
inline void DL_DMA_setSrcAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t srcAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASA0), srcAddr);
}
inline void DL_DMA_setDestAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t destAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMADA0), destAddr);
}
inline void DL_DMA_enableChannel(const DMA_Regs *dma, uint8_t channelNum) {
    hw_set_bits32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0), mspm0::dma::DMACTL_DMAEN);
}
