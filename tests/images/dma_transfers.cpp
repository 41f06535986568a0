// DMA transfers started by software, each ended by the DMA interrupt, the
// way TI's DMA examples use them: a block copy of words on channel 0, a fill
// from DMASA's own value, a table of (address, value) pairs, single
// transfers of bytes on channel 1 (one per request, the interrupt only after
// the last), and a block of half-words read backwards on channel 2. The test
// reads the results by symbol.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_dma.h"

extern "C" {

// Constants the test reads too: external linkage, so they keep their symbols.
extern const uint32_t copy_source[8];
extern const uint16_t backwards_source[4];
const uint32_t copy_source[8] = {0x01020304u, 0x11121314u, 0x21222324u, 0x31323334u,
                                 0x41424344u, 0x51525354u, 0x61626364u, 0x71727374u};
uint32_t copy_destination[8];
uint32_t fill_destination[6];
uint32_t table[6];  // three (address, value) pairs, filled in at run time
uint32_t table_targets[4];
uint8_t single_destination[4];
uint32_t interrupts_after_request[4];  // channel 1's interrupts seen after each request
const uint16_t backwards_source[4] = {0xA1A1u, 0xB2B2u, 0xC3C3u, 0xD4D4u};
uint16_t backwards_destination[4];
volatile uint32_t interrupts[3];  // per channel, counted by the handler
volatile uint32_t unexpected_interrupts;
volatile uint32_t finished;  // 1 when every transfer is done

void DMA_IRQHandler(void) {
    switch (DL_DMA_getPendingInterrupt(DMA)) {
        case DL_DMA_EVENT_IIDX_DMACH0:
            interrupts[0] = interrupts[0] + 1u;
            break;
        case DL_DMA_EVENT_IIDX_DMACH1:
            interrupts[1] = interrupts[1] + 1u;
            break;
        case DL_DMA_EVENT_IIDX_DMACH2:
            interrupts[2] = interrupts[2] + 1u;
            break;
        default:
            unexpected_interrupts = unexpected_interrupts + 1u;
            break;
    }
}

}  // extern "C"

namespace {

constexpr uint32_t kFillPattern = 0xF711BEEFu;

void configure(uint8_t channel, DL_DMA_TRANSFER_MODE mode, DL_DMA_EXTENDED_MODE extended, DL_DMA_WIDTH src_width,
               DL_DMA_WIDTH dst_width, DL_DMA_INCREMENT src_step, DL_DMA_INCREMENT dst_step) {
    const DL_DMA_Config config = {0u /* software trigger */,
                                  DL_DMA_TRIGGER_TYPE_EXTERNAL,
                                  mode,
                                  extended,
                                  src_width,
                                  dst_width,
                                  src_step,
                                  dst_step};
    DL_DMA_initChannel(DMA, channel, &config);
}

void transfer(uint8_t channel, uint32_t source, uint32_t destination, uint16_t size) {
    DL_DMA_setSrcAddr(DMA, channel, source);
    DL_DMA_setDestAddr(DMA, channel, destination);
    DL_DMA_setTransferSize(DMA, channel, size);
    DL_DMA_enableChannel(DMA, channel);
}

void wait_for(uint8_t channel, uint32_t count) {
    while (interrupts[channel] < count) {
        __WFI();
    }
}

}  // namespace

int main(void) {
    DL_DMA_clearInterruptStatus(DMA, DL_DMA_INTERRUPT_CHANNEL0 | DL_DMA_INTERRUPT_CHANNEL1 | DL_DMA_INTERRUPT_CHANNEL2);
    DL_DMA_enableInterrupt(DMA, DL_DMA_INTERRUPT_CHANNEL0 | DL_DMA_INTERRUPT_CHANNEL1 | DL_DMA_INTERRUPT_CHANNEL2);
    NVIC_EnableIRQ(DMA_INT_IRQn);

    configure(0, DL_DMA_SINGLE_BLOCK_TRANSFER_MODE, DL_DMA_NORMAL_MODE, DL_DMA_WIDTH_WORD, DL_DMA_WIDTH_WORD,
              DL_DMA_ADDR_INCREMENT, DL_DMA_ADDR_INCREMENT);
    transfer(0, reinterpret_cast<uint32_t>(copy_source), reinterpret_cast<uint32_t>(copy_destination), 8);
    DL_DMA_startTransfer(DMA, 0);
    wait_for(0, 1);

    configure(0, DL_DMA_SINGLE_BLOCK_TRANSFER_MODE, DL_DMA_FULL_CH_FILL_MODE, DL_DMA_WIDTH_WORD, DL_DMA_WIDTH_WORD,
              DL_DMA_ADDR_UNCHANGED, DL_DMA_ADDR_INCREMENT);
    transfer(0, kFillPattern, reinterpret_cast<uint32_t>(fill_destination), 6);
    DL_DMA_startTransfer(DMA, 0);
    wait_for(0, 2);

    for (uint32_t i = 0; i < 3; ++i) {
        table[2 * i] = reinterpret_cast<uint32_t>(&table_targets[2 - i]);
        table[2 * i + 1] = 0x10101010u * (i + 1);
    }
    configure(0, DL_DMA_SINGLE_BLOCK_TRANSFER_MODE, DL_DMA_FULL_CH_TABLE_MODE, DL_DMA_WIDTH_LONG, DL_DMA_WIDTH_WORD,
              DL_DMA_ADDR_INCREMENT, DL_DMA_ADDR_INCREMENT);
    transfer(0, reinterpret_cast<uint32_t>(table), reinterpret_cast<uint32_t>(table), 3);
    DL_DMA_startTransfer(DMA, 0);
    wait_for(0, 3);

    configure(1, DL_DMA_SINGLE_TRANSFER_MODE, DL_DMA_NORMAL_MODE, DL_DMA_WIDTH_BYTE, DL_DMA_WIDTH_BYTE,
              DL_DMA_ADDR_INCREMENT, DL_DMA_ADDR_INCREMENT);
    transfer(1, reinterpret_cast<uint32_t>(copy_source), reinterpret_cast<uint32_t>(single_destination), 4);
    for (uint32_t i = 0; i < 4; ++i) {
        DL_DMA_startTransfer(DMA, 1);
        __NOP();  // the interrupt, if any, is taken here
        interrupts_after_request[i] = interrupts[1];
    }

    configure(2, DL_DMA_SINGLE_BLOCK_TRANSFER_MODE, DL_DMA_NORMAL_MODE, DL_DMA_WIDTH_HALF_WORD, DL_DMA_WIDTH_HALF_WORD,
              DL_DMA_ADDR_DECREMENT, DL_DMA_ADDR_INCREMENT);
    transfer(2, reinterpret_cast<uint32_t>(&backwards_source[3]), reinterpret_cast<uint32_t>(backwards_destination), 4);
    DL_DMA_startTransfer(DMA, 2);
    wait_for(2, 1);

    finished = 1;
    for (;;) {
        __WFI();
    }
}
