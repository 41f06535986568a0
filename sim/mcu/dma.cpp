#include "mcu/dma.h"

#include <algorithm>
#include <cstring>

#include "mcu/unimplemented.h"
#include "regs/dma.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::dma;
using mspm0::DMA_BASE;

void Dma::reset() { tctl_ = ctl_ = start_src_ = start_dest_ = start_size_ = src_ = dest_ = size_ = 0; }

bool Dma::owns(uint32_t address) const { return address >= DMA_BASE && address < DMA_BASE + 0x2000u; }

bool Dma::enabled() const { return (ctl_ & DMACTL_DMAEN) != 0; }

uint32_t Dma::read(uint32_t address) const {
    switch (address - DMA_BASE) {
        case DMATCTL0:
            return tctl_;
        case DMACTL0:
            return ctl_;
        case DMASA0:
            return src_;
        case DMADA0:
            return dest_;
        case DMASZ0:
            return size_;
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

void Dma::write(uint32_t address, uint32_t value) {
    switch (address - DMA_BASE) {
        case DMATCTL0:
            tctl_ = value;
            break;
        case DMACTL0: {
            if (!supported_control(value)) {
                report_unimplemented(address, true, value);
            }
            const bool enabling = !enabled() && (value & DMACTL_DMAEN) != 0;
            ctl_ = value & ~DMACTL_DMAREQ;
            if (enabling) {
                restore_block();
            }
            break;
        }
        case DMASA0:
            start_src_ = src_ = value;
            break;
        case DMADA0:
            start_dest_ = dest_ = value;
            break;
        case DMASZ0:
            start_size_ = size_ = value & 0xFFFFu;
            break;
        default:
            report_unimplemented(address, true, value);
            break;
    }
}

// Element widths other than byte, half-word and word, the stride steps and
// the extended modes move data in ways no model here follows: a set-up asking
// for one is reported, not run as something else.
bool Dma::supported_control(uint32_t value) {
    const auto width_ok = [](uint32_t width) { return width <= WIDTH_WORD; };
    const auto step_ok = [](uint32_t step) {
        return step == INCR_UNCHANGED || step == INCR_DECREMENT || step == INCR_INCREMENT;
    };
    return width_ok((value >> DMACTL_DMASRCWDTH_SHIFT) & 7u) && width_ok((value >> DMACTL_DMADSTWDTH_SHIFT) & 7u) &&
           step_ok((value >> DMACTL_DMASRCINCR_SHIFT) & 0xFu) && step_ok((value >> DMACTL_DMADSTINCR_SHIFT) & 0xFu) &&
           ((value >> DMACTL_DMAEM_SHIFT) & 3u) == 0u;
}

void Dma::restore_block() {
    src_ = start_src_;
    dest_ = start_dest_;
    size_ = start_size_;
}

unsigned Dma::element_bytes(uint32_t width_field) const { return 1u << (width_field & 3u); }

uint32_t Dma::repeat_block(uint32_t trigger) const {
    const bool repeats = ((ctl_ >> DMACTL_DMATM_SHIFT) & 3u) == TM_RPTSNGL;
    const bool ours = (tctl_ & DMATCTL_DMATINT) == 0 && (tctl_ & DMATCTL_DMATSEL_MASK) == trigger;
    return enabled() && repeats && ours ? start_size_ : 0u;
}

void Dma::skip(uint32_t transfers) {
    if (start_size_ == 0) {
        return;
    }
    // Jump straight to the element `transfers` further on in the repeating block.
    const uint32_t position = (start_size_ - size_ + transfers % start_size_) % start_size_;
    const auto offset = [position](uint32_t increment, unsigned bytes) -> uint32_t {
        if (increment == INCR_INCREMENT) {
            return position * bytes;
        }
        return increment == INCR_DECREMENT ? 0u - position * bytes : 0u;
    };
    src_ =
        start_src_ + offset((ctl_ >> DMACTL_DMASRCINCR_SHIFT) & 0xFu, element_bytes(ctl_ >> DMACTL_DMASRCWDTH_SHIFT));
    dest_ =
        start_dest_ + offset((ctl_ >> DMACTL_DMADSTINCR_SHIFT) & 0xFu, element_bytes(ctl_ >> DMACTL_DMADSTWDTH_SHIFT));
    size_ = start_size_ - position;
}

uint32_t Dma::block_remaining(uint32_t trigger) const {
    const bool ours = (tctl_ & DMATCTL_DMATINT) == 0 && (tctl_ & DMATCTL_DMATSEL_MASK) == trigger;
    return enabled() && ours ? size_ : 0u;
}

bool Dma::serves(uint32_t trigger) const {
    return enabled() && (tctl_ & DMATCTL_DMATINT) == 0 && (tctl_ & DMATCTL_DMATSEL_MASK) == trigger;
}

std::optional<uint32_t> Dma::fixed_source() const {
    if (((ctl_ >> DMACTL_DMASRCINCR_SHIFT) & 0xFu) != INCR_UNCHANGED) {
        return std::nullopt;
    }
    return src_;
}

bool Dma::block_holds(uint32_t value) const {
    const unsigned src_bytes = element_bytes(ctl_ >> DMACTL_DMASRCWDTH_SHIFT);
    const unsigned bytes = element_bytes(ctl_ >> DMACTL_DMADSTWDTH_SHIFT);
    const unsigned moved = src_bytes < bytes ? src_bytes : bytes;
    const uint32_t mask = moved >= 4 ? 0xFFFFFFFFu : (1u << (8u * moved)) - 1u;
    const uint32_t incr = (ctl_ >> DMACTL_DMADSTINCR_SHIFT) & 0xFu;
    if (const uint8_t *span = incr == INCR_INCREMENT ? bus_.bus_span(start_dest_, start_size_ * bytes) : nullptr) {
        // Fixed-size loads: this runs before every skip of repeating passes.
        const auto holds = [span, count = start_size_](auto element) {
            for (uint32_t i = 0; i < count; ++i) {
                decltype(element) stored;
                std::memcpy(&stored, span + i * sizeof stored, sizeof stored);
                if (stored != element) {
                    return false;
                }
            }
            return true;
        };
        if (bytes == 2) {
            return holds(static_cast<uint16_t>(value & mask));
        }
        return bytes == 4 ? holds(value & mask) : holds(static_cast<uint8_t>(value & mask));
    }
    for (uint32_t i = 0; i < start_size_; ++i) {
        const uint32_t offset = incr == INCR_INCREMENT ? i * bytes : (incr == INCR_DECREMENT ? 0u - i * bytes : 0u);
        if (bus_.bus_read(start_dest_ + offset, bytes) != (value & mask)) {
            return false;
        }
    }
    return true;
}

namespace {

// `value` repeated to fill eight bytes with elements of `bytes` (2 or 4) bytes.
uint64_t repeated(uint32_t value, unsigned bytes) {
    if (bytes == 2) {
        return uint64_t{0x0001000100010001u} * static_cast<uint16_t>(value);
    }
    return uint64_t{0x0000000100000001u} * value;
}

// `count` elements of `bytes` bytes each, all `value`, from `to` on: eight
// bytes of the repeated element per store (a block of the ADC's 40 half-words
// is filled at every reading of the firmware), the last elements one by one.
void fill(uint8_t *to, uint32_t value, unsigned bytes, uint32_t count) {
    if (bytes == 1) {
        std::memset(to, static_cast<int>(value & 0xFFu), count);
        return;
    }
    const uint64_t pattern = repeated(value, bytes);
    const uint32_t per_store = 8u / bytes;
    const uint32_t stores = count / per_store;
    for (uint32_t i = 0; i < stores; ++i) {
        std::memcpy(to + 8u * i, &pattern, 8);
    }
    uint8_t *tail = to + 8u * stores;
    for (uint32_t i = 0; i < count % per_store; ++i) {
        if (bytes == 2) {
            std::memcpy(tail + 2u * i, &pattern, 2);
        } else {
            std::memcpy(tail + 4u * i, &pattern, 4);
        }
    }
}

}  // namespace

uint64_t Dma::trigger(uint32_t trigger, uint64_t times) {
    if (!serves(trigger)) {
        return 0;
    }
    const uint32_t mode = (ctl_ >> DMACTL_DMATM_SHIFT) & 3u;
    if (mode == TM_BLOCK || mode == TM_RPTBLCK) {
        // A block mode moves the whole rest of the block on each trigger.
        uint64_t blocks = 0;
        for (uint64_t i = 0; i < times && enabled(); ++i) {
            blocks += move(size_);
        }
        return blocks;
    }
    return move(times);
}

uint64_t Dma::move(uint64_t elements) {
    uint64_t blocks = 0;
    const unsigned src_bytes = element_bytes(ctl_ >> DMACTL_DMASRCWDTH_SHIFT);
    const unsigned dst_bytes = element_bytes(ctl_ >> DMACTL_DMADSTWDTH_SHIFT);
    const uint32_t src_incr = (ctl_ >> DMACTL_DMASRCINCR_SHIFT) & 0xFu;
    const uint32_t dst_incr = (ctl_ >> DMACTL_DMADSTINCR_SHIFT) & 0xFu;
    const uint32_t mode = (ctl_ >> DMACTL_DMATM_SHIFT) & 3u;
    const bool fixed_source = src_incr == INCR_UNCHANGED;
    uint32_t value = fixed_source ? bus_.bus_read(src_, src_bytes) : 0u;
    uint64_t left = elements;
    while (left != 0 && size_ != 0) {
        // One value into consecutive memory up to the block's end: plain stores.
        uint8_t *span = nullptr;
        uint32_t run = 1;
        if (fixed_source && dst_incr == INCR_INCREMENT) {
            run = static_cast<uint32_t>(std::min<uint64_t>(left, size_));
            span = bus_.bus_span(dest_, run * dst_bytes);
        }
        if (span != nullptr) {
            fill(span, value, dst_bytes, run);
            dest_ += run * dst_bytes;
        } else {
            run = 1;
            if (!fixed_source) {
                value = bus_.bus_read(src_, src_bytes);
            }
            bus_.bus_write(dest_, value, dst_bytes);
            if (src_incr == INCR_INCREMENT) {
                src_ += src_bytes;
            } else if (src_incr == INCR_DECREMENT) {
                src_ -= src_bytes;
            }
            if (dst_incr == INCR_INCREMENT) {
                dest_ += dst_bytes;
            } else if (dst_incr == INCR_DECREMENT) {
                dest_ -= dst_bytes;
            }
        }
        left -= run;
        size_ -= run;
        if (size_ == 0) {
            ++blocks;
            if (mode == TM_RPTSNGL || mode == TM_RPTBLCK) {
                restore_block();
            } else {
                ctl_ &= ~DMACTL_DMAEN;
            }
        }
    }
    return blocks;
}

}  // namespace vboard
