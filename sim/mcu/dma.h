// DMA channel 0 (the only FULL channel, so the only one with repeat modes).
// One element moves per trigger in the single modes, the rest of the block in
// the block modes; in the repeated modes the channel restores its start
// addresses and count after the last element and stays enabled.
#pragma once
#include <cstdint>
#include <optional>

#include "mcu/bus.h"

namespace vboard {

class Dma {
public:
    explicit Dma(Bus &bus) : bus_(bus) {}
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address) const;
    void write(uint32_t address, uint32_t value);

    // A peripheral raised DMA trigger `trigger` (`times` times in a row, with
    // a source that does not change in between). Returns how many blocks the
    // channel completed on the way: each is a "done" the requesting
    // peripheral sees.
    uint64_t trigger(uint32_t trigger, uint64_t times = 1);
    // Transfers left before the channel reports its block done, when it is
    // enabled and takes `trigger`; else 0.
    uint32_t block_remaining(uint32_t trigger) const;
    // Moves the channel on by `transfers` elements of a repeating block
    // without transferring them (they would be overwritten within the block).
    void skip(uint32_t transfers);
    // Transfers per block when the channel repeats for `trigger`, else 0: the
    // ADC may then skip whole blocks that later transfers overwrite anyway.
    uint32_t repeat_block(uint32_t trigger) const;
    uint32_t destination_start() const { return start_dest_; }
    bool enabled() const;
    // True when trigger `trigger` moves an element now.
    bool serves(uint32_t trigger) const;
    // The address every element is read from, or nullopt when the source moves.
    std::optional<uint32_t> fixed_source() const;
    // True when every element of the destination block already holds `value`:
    // transfers of that value from a fixed source change no memory.
    bool block_holds(uint32_t value) const;

private:
    static bool supported_control(uint32_t value);
    unsigned element_bytes(uint32_t width_field) const;
    void restore_block();
    uint64_t move(uint64_t elements);

    Bus &bus_;
    uint32_t tctl_ = 0;
    uint32_t ctl_ = 0;
    uint32_t start_src_ = 0;
    uint32_t start_dest_ = 0;
    uint32_t start_size_ = 0;
    uint32_t src_ = 0;
    uint32_t dest_ = 0;
    uint32_t size_ = 0;
};

}  // namespace vboard
