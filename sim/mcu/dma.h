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
    uint64_t trigger(uint32_t trigger, uint64_t times = 1) {
        Channel *channel = serving(trigger);
        return channel != nullptr ? start(*channel, times) : 0u;
    }
    // Transfers left before the channel that takes `trigger` reports its
    // block done, when one is enabled and takes it; else 0.
    uint32_t block_remaining(uint32_t trigger) const {
        const Channel *channel = serving(trigger);
        return channel != nullptr ? channel->size : 0u;
    }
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
    // What a channel's DMACTL fields mean for each element it moves, worked
    // out at every store to DMACTL (its DMAEN aside, nothing else changes
    // them): a transfer then reads no field of its own.
    struct Transfer {
        uint32_t mode = 0;            // DMATM
        uint32_t em = 0;              // DMAEM
        unsigned src_bytes = 1;       // an element as read
        unsigned dst_bytes = 1;       // and as written
        uint32_t src_step = 0;        // bytes DMASA moves by per element (two's complement); 0 in the fill mode
        uint32_t dst_step = 0;        // bytes DMADA moves by
        bool block = false;           // a trigger moves the rest of the block
        bool repeats = false;         // the block restarts at its end
        bool one_value_runs = false;  // one value into consecutive memory: runs of plain stores
    };
    static Transfer decode(uint32_t ctl);

    struct Channel {
        uint32_t tctl = 0;
        uint32_t ctl = 0;
        uint32_t start_src = 0;
        uint32_t start_dest = 0;
        uint32_t start_size = 0;
        uint32_t src = 0;
        uint32_t dest = 0;
        uint32_t size = 0;
        Transfer transfer = decode(0);
    };

    // The channel that takes `trigger`, or null: a load from serving_.
    const Channel *serving(uint32_t trigger) const {
        const unsigned n = trigger <= mspm0::dma::DMATCTL_DMATSEL_MASK ? serving_[trigger] : kChannels;
        return n < kChannels ? &channels_[n] : nullptr;
    }
    Channel *serving(uint32_t trigger) { return const_cast<Channel *>(std::as_const(*this).serving(trigger)); }
    // The rule: the first enabled channel whose DMATCTL selects `select` as a
    // peripheral trigger; kChannels when none does.
    unsigned first_serving(uint32_t select) const;
    void refresh_serving(uint32_t select) { serving_[select] = static_cast<uint8_t>(first_serving(select)); }
    void refresh_serving(const Channel &channel) { refresh_serving(channel.tctl & mspm0::dma::DMATCTL_DMATSEL_MASK); }
    static bool supported_control(unsigned channel, uint32_t value);
    void write_control(unsigned channel, uint32_t address, uint32_t value);
    void write_trigger_select(unsigned channel, uint32_t address, uint32_t value);
    void check_shared_trigger(uint32_t address);
    // One software or peripheral trigger of the channel: an element, or the
    // rest of the block in the block modes. Returns the blocks completed.
    uint64_t start(Channel &channel, uint64_t times) {
        if (channel.transfer.block) {
            return move_blocks(channel, times);
        }
        // Most triggers of the single modes move one element.
        return times == 1 ? move_single(channel) : move(channel, times);
    }
    uint64_t move_blocks(Channel &channel, uint64_t times);
    uint64_t move(Channel &channel, uint64_t elements);
    uint32_t move_single(Channel &channel);
    // Counts `moved` elements off the block; 1 when that ends it, else 0.
    uint32_t count_down(Channel &channel, uint32_t moved);
    uint32_t fill_run(Channel &channel, uint64_t elements);
    void move_one(Channel &channel);
    void end_block(Channel &channel);
    void update_line();

    Bus &bus_;
    Nvic &nvic_;
    std::array<Channel, kChannels> channels_{};
    // first_serving() for every DMATSEL value. Every trigger and nearly every
    // look of the ADC asks which channel serves it, and only a store to a
    // channel's DMACTL or DMATCTL, a block end clearing DMAEN or a reset can
    // change the answer: each refreshes the entries of the selections it
    // touches (a reset all of them).
    std::array<uint8_t, mspm0::dma::DMATCTL_DMATSEL_MASK + 1u> serving_{};
    // One source per channel: its block done (the early and error interrupts are not modelled).
    CpuIntBlock irq_{mspm0::DMA_BASE + mspm0::cpu_int::IIDX, (1u << kChannels) - 1u};
};

}  // namespace vboard
