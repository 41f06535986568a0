// The interrupt block every MSPM0 peripheral with interrupts has (CPU_INT,
// and the same shape again for event and DMA-trigger blocks): RIS holds the
// raised sources, IMASK selects the ones that interrupt, MIS is RIS & IMASK,
// IIDX reads the lowest pending source's bit number + 1 (0 when none is) and
// takes that source off, ISET raises and ICLR lowers the sources written as 1.
// ISET and ICLR are write-only and read 0, so DriverLib's `ICLR |= mask`
// clears exactly `mask`; IIDX, RIS and MIS are read-only.
//
// The peripheral owning a block drives its interrupt line from mis() after
// every access to it and every raise(). Sources a peripheral cannot raise
// are outside its `modelled` set: a program that unmasks or sets one is
// reported (nothing would ever raise it) and the bits are not kept.
#pragma once
#include <cstdint>

#include "mcu/unimplemented.h"
#include "regs/memory_map.h"

namespace vboard {

class CpuIntBlock {
public:
    // `iidx_address`: the block's first register (IIDX) on the bus.
    constexpr CpuIntBlock(uint32_t iidx_address, uint32_t modelled) : base_(iidx_address), modelled_(modelled) {}

    // True for an address of one of the block's six registers.
    constexpr bool holds(uint32_t address) const {
        const uint32_t offset = address - base_;
        return offset <= kIclr && offset % 8u == 0;
    }

    void reset() { ris_ = imask_ = 0; }
    uint32_t ris() const { return ris_; }
    uint32_t imask() const { return imask_; }
    uint32_t mis() const { return ris_ & imask_; }
    void raise(uint32_t sources) { ris_ |= sources; }
    void lower(uint32_t sources) { ris_ &= ~sources; }

    // A read of `address` (holds() is true): IIDX takes the source it names off.
    uint32_t read(uint32_t address) {
        switch (address - base_) {
            case kIidx:
                return take_lowest_pending();
            case kImask:
                return imask_;
            case kRis:
                return ris_;
            case kMis:
                return mis();
            default:
                return 0u;  // ISET, ICLR
        }
    }

    // A store to `address` (holds() is true).
    void write(uint32_t address, uint32_t value) {
        const uint32_t offset = address - base_;
        if (offset == kIclr) {
            ris_ &= ~value;
            return;
        }
        if (offset != kImask && offset != kIset) {
            report_unimplemented(address, true, value);  // IIDX, RIS and MIS are read-only
            return;
        }
        if ((value & ~modelled_) != 0) {
            report_unimplemented(address, true, value);
        }
        if (offset == kImask) {
            imask_ = value & modelled_;
        } else {
            ris_ |= value & modelled_;
        }
    }

private:
    static constexpr uint32_t kIidx = 0u;
    static constexpr uint32_t kImask = mspm0::cpu_int::IMASK - mspm0::cpu_int::IIDX;
    static constexpr uint32_t kRis = mspm0::cpu_int::RIS - mspm0::cpu_int::IIDX;
    static constexpr uint32_t kMis = mspm0::cpu_int::MIS - mspm0::cpu_int::IIDX;
    static constexpr uint32_t kIset = mspm0::cpu_int::ISET - mspm0::cpu_int::IIDX;
    static constexpr uint32_t kIclr = mspm0::cpu_int::ICLR - mspm0::cpu_int::IIDX;

    uint32_t take_lowest_pending() {
        const uint32_t pending = mis();
        if (pending == 0) {
            return 0u;
        }
        const auto bit = static_cast<uint32_t>(__builtin_ctz(pending));
        ris_ &= ~(1u << bit);
        return bit + 1u;
    }

    uint32_t base_;
    uint32_t modelled_;
    uint32_t ris_ = 0;
    uint32_t imask_ = 0;
};

}  // namespace vboard
