// DriverLib DMA operations.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/dma.h"

// Configures and runs DMA channels by register access. Most enum values are already shifted into
// their register fields, so DL_DMA_initChannel can OR them into a channel's control word; separate
// calls then load the addresses and transfer size. Enabling comes after initialisation, because
// that control write leaves the enable bit clear. Control, address and size registers are per
// channel, while the interrupt registers are shared by the controller's channels and addressed by
// bit mask.
enum DL_DMA_TRIGGER_TYPE : uint32_t {
    DL_DMA_TRIGGER_TYPE_EXTERNAL = 0u,
    DL_DMA_TRIGGER_TYPE_INTERNAL = mspm0::dma::DMATCTL_DMATINT,
};
enum DL_DMA_TRANSFER_MODE : uint32_t {
    DL_DMA_SINGLE_TRANSFER_MODE = mspm0::dma::TM_SINGLE << mspm0::dma::DMACTL_DMATM_SHIFT,
    DL_DMA_SINGLE_BLOCK_TRANSFER_MODE = mspm0::dma::TM_BLOCK << mspm0::dma::DMACTL_DMATM_SHIFT,
    DL_DMA_FULL_CH_REPEAT_SINGLE_TRANSFER_MODE = mspm0::dma::TM_RPTSNGL << mspm0::dma::DMACTL_DMATM_SHIFT,
    DL_DMA_FULL_CH_REPEAT_BLOCK_TRANSFER_MODE = mspm0::dma::TM_RPTBLCK << mspm0::dma::DMACTL_DMATM_SHIFT,
};
enum DL_DMA_EXTENDED_MODE : uint32_t {
    DL_DMA_NORMAL_MODE = mspm0::dma::EM_NORMAL << mspm0::dma::DMACTL_DMAEM_SHIFT,
    DL_DMA_FULL_CH_GATHER_MODE = mspm0::dma::EM_GATHER << mspm0::dma::DMACTL_DMAEM_SHIFT,
    DL_DMA_FULL_CH_FILL_MODE = mspm0::dma::EM_FILL << mspm0::dma::DMACTL_DMAEM_SHIFT,
    DL_DMA_FULL_CH_TABLE_MODE = mspm0::dma::EM_TABLE << mspm0::dma::DMACTL_DMAEM_SHIFT,
};
// Widths and address steps carry their field value in place at the source
// field (DMASRCWDTH 10:8, DMASRCINCR 19:16), as DriverLib's do; the
// destination fields sit 4 bits higher, so a destination value is shifted
// by that distance when the channel is set up.
enum DL_DMA_WIDTH : uint32_t {
    DL_DMA_WIDTH_BYTE = mspm0::dma::WIDTH_BYTE << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
    DL_DMA_WIDTH_HALF_WORD = mspm0::dma::WIDTH_HALF << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
    DL_DMA_WIDTH_WORD = mspm0::dma::WIDTH_WORD << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
    DL_DMA_WIDTH_LONG = mspm0::dma::WIDTH_LONG << mspm0::dma::DMACTL_DMASRCWDTH_SHIFT,
};
enum DL_DMA_INCREMENT : uint32_t {
    DL_DMA_ADDR_UNCHANGED = mspm0::dma::INCR_UNCHANGED << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
    DL_DMA_ADDR_DECREMENT = mspm0::dma::INCR_DECREMENT << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
    DL_DMA_ADDR_INCREMENT = mspm0::dma::INCR_INCREMENT << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
    DL_DMA_ADDR_STRIDE_2 = mspm0::dma::INCR_STRIDE_2 << mspm0::dma::DMACTL_DMASRCINCR_SHIFT,
};
// A channel's "DMASZ reached zero": bit n of the CPU interrupt block, IIDX n + 1.
inline constexpr uint32_t DL_DMA_INTERRUPT_CHANNEL0 = mspm0::dma::INT_DMACH0 << 0;
inline constexpr uint32_t DL_DMA_INTERRUPT_CHANNEL1 = mspm0::dma::INT_DMACH0 << 1;
inline constexpr uint32_t DL_DMA_INTERRUPT_CHANNEL2 = mspm0::dma::INT_DMACH0 << 2;
// Zero is kept for "nothing pending", so subtracting DL_DMA_EVENT_IIDX_DMACH0 from any other value
// gives the channel number.
enum DL_DMA_EVENT_IIDX : uint32_t {
    DL_DMA_EVENT_IIDX_NO_INTR = 0u,
    DL_DMA_EVENT_IIDX_DMACH0 = mspm0::dma::IIDX_DMACH0,
    DL_DMA_EVENT_IIDX_DMACH1 = mspm0::dma::IIDX_DMACH0 + 1u,
    DL_DMA_EVENT_IIDX_DMACH2 = mspm0::dma::IIDX_DMACH0 + 2u,
};
// Holds only what goes into the control and trigger registers; addresses and size are set by their
// own calls. Both widths and both increments use the source-positioned enums, and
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

// `reg0` is the register's offset for channel 0; channel 2, for example, adds two strides to it.
// The channel number is used as given, so it must be one the device has.
inline uint32_t DL_DMA_channelRegister(const DMA_Regs *dma, uint8_t channelNum, uint32_t reg0) {
    return dma->base + reg0 + mspm0::dma::CHANNEL_STRIDE * channelNum;
}

// Trigger registers are one word apart rather than one channel stride, so their address is worked
// out separately: channel 2 uses DMATCTL0 + 8.
inline void DL_DMA_initChannel(const DMA_Regs *dma, uint8_t channelNum, const DL_DMA_Config *config) {
    using namespace mspm0::dma;
    // With the source width at bit 8 and the destination width at bit 12 this is 4: a
    // source-positioned 0x200 becomes 0x2000 for the destination.
    constexpr uint32_t to_dest = DMACTL_DMADSTWDTH_SHIFT - DMACTL_DMASRCWDTH_SHIFT;
    // One shift serves both width and increment, so the build stops if the two pairs of fields are
    // ever spaced differently.
    static_assert(DMACTL_DMADSTINCR_SHIFT - DMACTL_DMASRCINCR_SHIFT == to_dest);
    // A full write, not an update: it drops DMAEN along with the earlier modes, so a channel set
    // up again must be enabled again.
    hw_write32(DL_DMA_channelRegister(dma, channelNum, DMACTL0),
               static_cast<uint32_t>(config->transferMode) | config->extendedMode | config->srcWidth |
                   (config->destWidth << to_dest) | config->srcIncrement | (config->destIncrement << to_dest));
    // The trigger is DriverLib's field update of DMATCTL: a read, then the
    // trigger select and type written over the bits kept.
    hw_update_field32(dma->base + DMATCTL0 + 4u * channelNum, DMATCTL_DMATSEL_MASK | DMATCTL_DMATINT,
                      config->trigger | static_cast<uint32_t>(config->triggerType));
}
// The 16-bit parameter caps one set-up at 65535. The register counts down, and reaching zero
// raises the channel's interrupt status.
inline void DL_DMA_setTransferSize(const DMA_Regs *dma, uint8_t channelNum, uint16_t size) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASZ0), size);
}
inline void DL_DMA_setSrcAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t srcAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASA0), srcAddr);
}
inline void DL_DMA_setDestAddr(const DMA_Regs *dma, uint8_t channelNum, uint32_t destAddr) {
    hw_write32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMADA0), destAddr);
}
// Sets just the enable bit and keeps the modes from DL_DMA_initChannel. Load the addresses and
// size first, since a trigger may start the channel from here on.
inline void DL_DMA_enableChannel(const DMA_Regs *dma, uint8_t channelNum) {
    hw_set_bits32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0), mspm0::dma::DMACTL_DMAEN);
}
// Leaves the configured modes in place, so DL_DMA_enableChannel can turn the channel on again
// without a new initialisation.
inline void DL_DMA_disableChannel(const DMA_Regs *dma, uint8_t channelNum) {
    hw_clear_bits32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0), mspm0::dma::DMACTL_DMAEN);
}
inline bool DL_DMA_isChannelEnabled(const DMA_Regs *dma, uint8_t channelNum) {
    return (hw_read32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0)) & mspm0::dma::DMACTL_DMAEN) != 0;
}
// Reads the live count, so during a transfer this is what remains, not the size first written.
inline uint16_t DL_DMA_getTransferSize(const DMA_Regs *dma, uint8_t channelNum) {
    return static_cast<uint16_t>(hw_read32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMASZ0)));
}
// A software request: one element, or the block in a block mode.
inline void DL_DMA_startTransfer(const DMA_Regs *dma, uint8_t channelNum) {
    hw_set_bits32(DL_DMA_channelRegister(dma, channelNum, mspm0::dma::DMACTL0), mspm0::dma::DMACTL_DMAREQ);
}
// Adds to the mask, so channels enabled earlier stay enabled.
inline void DL_DMA_enableInterrupt(const DMA_Regs *dma, uint32_t interruptMask) {
    hw_set_bits32(dma->base + mspm0::cpu_int::IMASK, interruptMask);
}
inline void DL_DMA_clearInterruptStatus(const DMA_Regs *dma, uint32_t interruptMask) {
    // A plain write is enough here: only the bits written as one are cleared, and other channels'
    // status is left alone.
    hw_write32(dma->base + mspm0::cpu_int::ICLR, interruptMask);
}
// Raw status does not depend on IMASK, so completion can be polled without enabling the interrupt.
inline uint32_t DL_DMA_getRawInterruptStatus(const DMA_Regs *dma, uint32_t interruptMask) {
    return hw_read32(dma->base + mspm0::cpu_int::RIS) & interruptMask;
}
// The lowest pending channel; reading it takes that channel's status off.
inline DL_DMA_EVENT_IIDX DL_DMA_getPendingInterrupt(const DMA_Regs *dma) {
    // Because the read itself changes the status, read once per event and keep the result; a
    // second read may report another channel or none.
    return static_cast<DL_DMA_EVENT_IIDX>(hw_read32(dma->base + mspm0::cpu_int::IIDX));
}
