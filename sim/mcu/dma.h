// The DMA's three channels. Channel 0 is the FULL channel: it alone has the
// repeat transfer modes and the fill and table modes; channels 1 and 2 are
// BASIC (single and block transfers). A channel moves data when the trigger
// its DMATCTL selects is raised by a peripheral, or when software writes
// DMAREQ (DMATSEL 0 selects no peripheral at all). One element moves per
// trigger in the single modes, the rest of the block in the block modes; in
// the repeated modes the channel restores its start addresses and count
// after the last element and stays enabled, in the others it clears DMAEN.
// Transfers take no simulated time: each completes within the access or
// conversion that triggered it.
//
// Every channel's "DMASZ reached zero" sets its bit in the CPU interrupt
// block (RIS, IMASK, MIS, IIDX, ISET, ICLR); the DMA line (IRQ 31) is high
// while MIS is non-zero. The early (pre-IRQ), address-error and data-error
// interrupts, channel chaining (internal triggers), two enabled channels on
// one peripheral trigger, the gather mode, stride
// steps other than those listed in regs/dma.h, automatic enable, priority
// control and the event publisher/subscriber ports are reported as
// unimplemented when a program sets them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "mcu/bus.h"
#include "mcu/cpu_int_block.h"
#include "mcu/nvic.h"
#include "regs/dma.h"

namespace vboard {

class Dma {
public:
    static constexpr int kIrq = 31;
    static constexpr unsigned kChannels = mspm0::dma::CHANNEL_COUNT;

    Dma(Bus &bus, Nvic &nvic) : bus_(bus), nvic_(nvic) {}
    void reset();

    uint32_t read(uint32_t address);
    void write(uint32_t address, uint32_t value);

    // A peripheral raised DMA trigger `trigger` (`times` times in a row, with
    // a source that does not change in between). Returns how many blocks the
    // channel it starts completed on the way: each is a "done" the
    // requesting peripheral sees.
    uint64_t trigger(uint32_t trigger, uint64_t times = 1);
    // Transfers left before the channel that takes `trigger` reports its
    // block done, when one is enabled and takes it; else 0.
    uint32_t block_remaining(uint32_t trigger) const;
    // True when the end of that channel's block raises the DMA line (its
    // interrupt unmasked and not raised yet): the requester then tells the
    // scheduler when the block ends.
    bool block_end_interrupts(uint32_t trigger) const;
    // Moves the channel taking `trigger` on by `transfers` elements of a
    // repeating block without transferring them (they would be overwritten
    // within the block).
    void skip(uint32_t trigger, uint32_t transfers);
    // Transfers per block when a channel repeats for `trigger`, else 0: the
    // ADC may then skip whole blocks that later transfers overwrite anyway.
    uint32_t repeat_block(uint32_t trigger) const;
    uint32_t destination_start(unsigned channel = 0) const { return channels_[channel].start_dest; }
    bool enabled(unsigned channel = 0) const;
    // True when trigger `trigger` moves an element now.
    bool serves(uint32_t trigger) const { return serving(trigger) != nullptr; }
    // The address every element of the channel taking `trigger` is read
    // from, or nullopt when the source moves or no channel takes it.
    std::optional<uint32_t> fixed_source(uint32_t trigger) const;
    // True when every element of that channel's destination block already
    // holds `value`: transfers of that value from a fixed source change no memory.
    bool block_holds(uint32_t trigger, uint32_t value) const;
    uint32_t interrupt_status() const { return irq_.ris(); }
    uint32_t interrupt_mask() const { return irq_.imask(); }

private:
    struct Channel {
        uint32_t tctl = 0;
        uint32_t ctl = 0;
        uint32_t start_src = 0;
        uint32_t start_dest = 0;
        uint32_t start_size = 0;
        uint32_t src = 0;
        uint32_t dest = 0;
        uint32_t size = 0;
    };

    const Channel *serving(uint32_t trigger) const;
    Channel *serving(uint32_t trigger) { return const_cast<Channel *>(std::as_const(*this).serving(trigger)); }
    static bool supported_control(unsigned channel, uint32_t value);
    void write_control(unsigned channel, uint32_t address, uint32_t value);
    void write_trigger_select(unsigned channel, uint32_t address, uint32_t value);
    void check_shared_trigger(uint32_t address);
    // One software or peripheral trigger of the channel: an element, or the
    // rest of the block in the block modes. Returns the blocks completed.
    uint64_t start(Channel &channel, uint64_t times);
    uint64_t move(Channel &channel, uint64_t elements);
    void move_one(Channel &channel);
    void end_block(Channel &channel);
    void update_line();

    Bus &bus_;
    Nvic &nvic_;
    std::array<Channel, kChannels> channels_{};
    // One source per channel: its block done (the early and error interrupts are not modelled).
    CpuIntBlock irq_{mspm0::DMA_BASE + mspm0::cpu_int::IIDX, (1u << kChannels) - 1u};
};

}  // namespace vboard
