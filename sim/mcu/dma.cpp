#include "mcu/dma.h"

#include <algorithm>
#include <cstring>

#include "mcu/unimplemented.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::dma;
using mspm0::DMA_BASE;

namespace {

uint32_t field(uint32_t ctl, uint32_t shift, uint32_t mask) { return (ctl >> shift) & mask; }
uint32_t transfer_mode(uint32_t ctl) { return field(ctl, DMACTL_DMATM_SHIFT, 3u); }
uint32_t extended_mode(uint32_t ctl) { return field(ctl, DMACTL_DMAEM_SHIFT, 3u); }
uint32_t src_increment(uint32_t ctl) { return field(ctl, DMACTL_DMASRCINCR_SHIFT, 0xFu); }
uint32_t dst_increment(uint32_t ctl) { return field(ctl, DMACTL_DMADSTINCR_SHIFT, 0xFu); }
uint32_t src_width(uint32_t ctl) { return field(ctl, DMACTL_DMASRCWDTH_SHIFT, 7u); }
uint32_t dst_width(uint32_t ctl) { return field(ctl, DMACTL_DMADSTWDTH_SHIFT, 7u); }
unsigned element_bytes(uint32_t width) { return 1u << width; }
bool repeats(uint32_t ctl) { return transfer_mode(ctl) == TM_RPTSNGL || transfer_mode(ctl) == TM_RPTBLCK; }

// Elements an address moves by per transfer: +1, -1, 0 or a stride of +2..+9.
int32_t step(uint32_t increment) {
    if (increment >= INCR_STRIDE_2) {
        return static_cast<int32_t>(increment - INCR_STRIDE_2) + 2;
    }
    return increment == INCR_INCREMENT ? 1 : (increment == INCR_DECREMENT ? -1 : 0);
}
bool step_defined(uint32_t increment) {
    return increment == INCR_UNCHANGED || increment == INCR_DECREMENT || increment == INCR_INCREMENT ||
           increment >= INCR_STRIDE_2;
}
uint32_t advanced(uint32_t address, uint32_t increment, unsigned bytes, uint32_t elements = 1) {
    return address + static_cast<uint32_t>(step(increment)) * bytes * elements;
}

}  // namespace

Dma::Transfer Dma::decode(uint32_t ctl) {
    Transfer t;
    t.mode = transfer_mode(ctl);
    t.em = extended_mode(ctl);
    t.src_bytes = element_bytes(src_width(ctl));
    t.dst_bytes = element_bytes(dst_width(ctl));
    t.src_step = t.em == EM_FILL ? 0u : advanced(0u, src_increment(ctl), t.src_bytes);
    t.dst_step = advanced(0u, dst_increment(ctl), t.dst_bytes);
    t.block = t.mode == TM_BLOCK || t.mode == TM_RPTBLCK;
    t.repeats = repeats(ctl);
    t.one_value_runs = (t.em == EM_FILL || (t.em == EM_NORMAL && src_increment(ctl) == INCR_UNCHANGED)) &&
                       dst_increment(ctl) == INCR_INCREMENT;
    return t;
}

void Dma::reset() {
    channels_.fill(Channel{});
    for (uint32_t select = 0; select < serving_.size(); ++select) {
        refresh_serving(select);
    }
    irq_.reset();
    update_line();
}

bool Dma::enabled(unsigned channel) const { return (channels_[channel].ctl & DMACTL_DMAEN) != 0; }

void Dma::update_line() { nvic_.set_line(kIrq, irq_.mis() != 0); }

unsigned Dma::first_serving(uint32_t select) const {
    for (unsigned n = 0; n < kChannels; ++n) {
        const Channel &channel = channels_[n];
        if ((channel.ctl & DMACTL_DMAEN) != 0 && (channel.tctl & DMATCTL_DMATINT) == 0 &&
            (channel.tctl & DMATCTL_DMATSEL_MASK) == select) {
            return n;
        }
    }
    return kChannels;
}

uint32_t Dma::read(uint32_t address) {
    const uint32_t offset = address - DMA_BASE;
    if (offset >= DMATCTL0 && offset < DMATCTL0 + 4u * kChannels && offset % 4u == 0) {
        return channels_[(offset - DMATCTL0) / 4u].tctl;
    }
    if (offset >= DMACTL0 && offset < DMACTL0 + CHANNEL_STRIDE * kChannels) {
        const Channel &channel = channels_[(offset - DMACTL0) / CHANNEL_STRIDE];
        switch ((offset - DMACTL0) % CHANNEL_STRIDE) {
            case DMACTL0 - DMACTL0:
                return channel.ctl;
            case DMASA0 - DMACTL0:
                return channel.src;
            case DMADA0 - DMACTL0:
                return channel.dest;
            case DMASZ0 - DMACTL0:
                return channel.size;
            default:
                break;
        }
    }
    if (offset == DMAPRIO) {
        return 0u;  // only the reset value is accepted
    }
    if (irq_.holds(address)) {
        const uint32_t value = irq_.read(address);
        update_line();
        return value;
    }
    report_unimplemented(address, false);
    return 0;
}

void Dma::write(uint32_t address, uint32_t value) {
    const uint32_t offset = address - DMA_BASE;
    if (offset >= DMATCTL0 && offset < DMATCTL0 + 4u * kChannels && offset % 4u == 0) {
        write_trigger_select((offset - DMATCTL0) / 4u, address, value);
        return;
    }
    if (offset >= DMACTL0 && offset < DMACTL0 + CHANNEL_STRIDE * kChannels) {
        const unsigned n = (offset - DMACTL0) / CHANNEL_STRIDE;
        Channel &channel = channels_[n];
        switch ((offset - DMACTL0) % CHANNEL_STRIDE) {
            case DMACTL0 - DMACTL0:
                write_control(n, address, value);
                return;
            case DMASA0 - DMACTL0:
                channel.start_src = channel.src = value;
                return;
            case DMADA0 - DMACTL0:
                channel.start_dest = channel.dest = value;
                return;
            case DMASZ0 - DMACTL0:
                channel.start_size = channel.size = value & 0xFFFFu;
                return;
            default:
                break;
        }
    }
    if (irq_.holds(address)) {
        irq_.write(address, value);
        update_line();
        return;
    }
    // Priority and burst size decide between channels wanting the bus at the
    // same moment; here no transfer ever waits for another.
    if (offset == DMAPRIO && value == 0) {
        return;
    }
    report_unimplemented(address, true, value);
}

void Dma::write_trigger_select(unsigned n, uint32_t address, uint32_t value) {
    if ((value & DMATCTL_DMATINT) != 0 || (value & ~(DMATCTL_DMATSEL_MASK | DMATCTL_DMATINT)) != 0) {
        report_unimplemented(address, true, value);  // channel chaining is not modelled
    }
    const uint32_t previous = channels_[n].tctl;
    channels_[n].tctl = value;
    refresh_serving(previous & DMATCTL_DMATSEL_MASK);
    refresh_serving(channels_[n]);
    check_shared_trigger(address);
}

// Two enabled channels on one peripheral trigger: which takes a request, or
// whether both do, is not modelled.
void Dma::check_shared_trigger(uint32_t address) {
    for (unsigned a = 0; a < kChannels; ++a) {
        for (unsigned b = a + 1; b < kChannels; ++b) {
            const Channel &first = channels_[a];
            const Channel &second = channels_[b];
            const uint32_t select = first.tctl & DMATCTL_DMATSEL_MASK;
            if ((first.ctl & second.ctl & DMACTL_DMAEN) != 0 && first.tctl == second.tctl &&
                select != TRIGGER_SOFTWARE) {
                report_unimplemented(address, true, first.tctl);
            }
        }
    }
}

// Element widths other than byte, half-word and word (but the table mode's
// pairs), the reserved address steps, the extended modes but fill and table,
// and the repeat and extended modes on a BASIC channel move data in ways no
// model here follows: a set-up asking for one is reported, not run as
// something else.
bool Dma::supported_control(unsigned channel, uint32_t value) {
    const bool full = channel < FULL_CHANNEL_COUNT;
    const uint32_t em = extended_mode(value);
    const bool widths = em == EM_TABLE ? src_width(value) == WIDTH_LONG && dst_width(value) <= WIDTH_WORD
                                       : src_width(value) <= WIDTH_WORD && dst_width(value) <= WIDTH_WORD;
    const bool steps = step_defined(src_increment(value)) && step_defined(dst_increment(value)) &&
                       (em != EM_FILL || src_increment(value) == INCR_UNCHANGED);
    const bool modes = full ? em != EM_GATHER : em == EM_NORMAL && !repeats(value);
    return widths && steps && modes && (value & (DMACTL_DMAAUTOEN_MASK | DMACTL_DMAPREIRQ_MASK)) == 0;
}

void Dma::write_control(unsigned n, uint32_t address, uint32_t value) {
    if (!supported_control(n, value)) {
        report_unimplemented(address, true, value);
    }
    Channel &channel = channels_[n];
    const bool enabling = (channel.ctl & DMACTL_DMAEN) == 0 && (value & DMACTL_DMAEN) != 0;
    channel.ctl = value & ~DMACTL_DMAREQ;
    channel.transfer = decode(channel.ctl);
    refresh_serving(channel);
    if (enabling) {
        channel.src = channel.start_src;
        channel.dest = channel.start_dest;
        channel.size = channel.start_size;
        check_shared_trigger(address);
    }
    if ((value & DMACTL_DMAREQ) != 0 && (channel.ctl & DMACTL_DMAEN) != 0) {
        start(channel, 1);  // software's request, whatever trigger the channel selects
    }
}

uint32_t Dma::repeat_block(uint32_t trigger) const {
    const Channel *channel = serving(trigger);
    return channel != nullptr && channel->transfer.mode == TM_RPTSNGL ? channel->start_size : 0u;
}

void Dma::skip(uint32_t trigger, uint32_t transfers) {
    Channel *channel = serving(trigger);
    if (channel == nullptr || channel->start_size == 0) {
        return;
    }
    // Jump straight to the element `transfers` further on in the repeating block.
    const uint32_t position =
        (channel->start_size - channel->size + transfers % channel->start_size) % channel->start_size;
    channel->src =
        advanced(channel->start_src, src_increment(channel->ctl), element_bytes(src_width(channel->ctl)), position);
    channel->dest =
        advanced(channel->start_dest, dst_increment(channel->ctl), element_bytes(dst_width(channel->ctl)), position);
    channel->size = channel->start_size - position;
}

bool Dma::block_end_interrupts(uint32_t trigger) const {
    const Channel *channel = serving(trigger);
    if (channel == nullptr) {
        return false;
    }
    const uint32_t bit = 1u << (channel - channels_.data());
    return (irq_.imask() & bit) != 0 && (irq_.ris() & bit) == 0;
}

std::optional<uint32_t> Dma::fixed_source(uint32_t trigger) const {
    const Channel *channel = serving(trigger);
    if (channel == nullptr || src_increment(channel->ctl) != INCR_UNCHANGED ||
        extended_mode(channel->ctl) != EM_NORMAL) {
        return std::nullopt;
    }
    return channel->src;
}

bool Dma::block_holds(uint32_t trigger, uint32_t value) const {
    const Channel *channel = serving(trigger);
    if (channel == nullptr) {
        return false;
    }
    const uint32_t ctl = channel->ctl;
    const unsigned src_bytes = element_bytes(src_width(ctl));
    const unsigned bytes = element_bytes(dst_width(ctl));
    const unsigned moved = src_bytes < bytes ? src_bytes : bytes;
    const uint32_t mask = moved >= 4 ? 0xFFFFFFFFu : (1u << (8u * moved)) - 1u;
    const uint32_t incr = dst_increment(ctl);
    const uint32_t count = channel->start_size;
    if (const uint8_t *span = incr == INCR_INCREMENT ? bus_.bus_span(channel->start_dest, count * bytes) : nullptr) {
        // Fixed-size loads: this runs before every skip of repeating passes.
        const auto holds = [span, count](auto element) {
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
    for (uint32_t i = 0; i < count; ++i) {
        if (bus_.bus_read(advanced(channel->start_dest, incr, bytes, i), bytes) != (value & mask)) {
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
// bytes of the repeated element per store, two stores a step (a block of the
// ADC's 40 half-words is filled at every reading of the firmware), then what
// is left by eight, four and two bytes, with no division: each store starts a
// whole number of elements in, so the repeated element's first bytes are the
// ones that belong there.
void fill(uint8_t *to, uint32_t value, unsigned bytes, uint32_t count) {
    if (bytes == 1) {
        std::memset(to, static_cast<int>(value & 0xFFu), count);
        return;
    }
    const uint64_t pattern = repeated(value, bytes);
    const uint32_t length = count * bytes;
    uint32_t at = 0;
    for (; at + 16u <= length; at += 16u) {
        std::memcpy(to + at, &pattern, 8);
        std::memcpy(to + at + 8u, &pattern, 8);
    }
    if (length - at >= 8u) {
        std::memcpy(to + at, &pattern, 8);
        at += 8u;
    }
    if (length - at >= 4u) {
        std::memcpy(to + at, &pattern, 4);
        at += 4u;
    }
    if (length - at >= 2u) {
        std::memcpy(to + at, &pattern, 2);
    }
}

}  // namespace

// A block mode moves the whole rest of the block on each trigger.
uint64_t Dma::move_blocks(Channel &channel, uint64_t times) {
    uint64_t blocks = 0;
    for (uint64_t i = 0; i < times && (channel.ctl & DMACTL_DMAEN) != 0 && channel.size != 0; ++i) {
        blocks += move(channel, channel.size);
    }
    return blocks;
}

void Dma::end_block(Channel &channel) {
    const uint32_t bit = 1u << (&channel - channels_.data());
    if ((irq_.ris() & bit) == 0) {
        irq_.raise(bit);
        if ((irq_.imask() & bit) != 0) {
            update_line();
        }
    }
    if (channel.transfer.repeats) {
        channel.src = channel.start_src;
        channel.dest = channel.start_dest;
        channel.size = channel.start_size;
    } else {
        channel.ctl &= ~DMACTL_DMAEN;
        refresh_serving(channel);
    }
}

// One element: read by the source width (DMASA's own value in the fill
// mode), written by the destination width; in the table mode an address and
// the value to store there, read as a pair from the source.
void Dma::move_one(Channel &channel) {
    const Transfer &t = channel.transfer;
    switch (t.em) {
        case EM_FILL:
            bus_.bus_write(channel.dest, channel.src, t.dst_bytes);
            break;
        case EM_TABLE:
            bus_.bus_write(bus_.bus_read(channel.src, 4), bus_.bus_read(channel.src + 4u, 4), t.dst_bytes);
            break;
        default:
            bus_.bus_write(channel.dest, bus_.bus_read(channel.src, t.src_bytes), t.dst_bytes);
            break;
    }
    channel.src += t.src_step;
    channel.dest += t.dst_step;
}

// Up to `elements` elements of one value stored straight into memory, to the
// end of the block at most; 0 when the destination is not plain memory. The
// source is read once for the run, and only when the run is stored so: a read
// may take what it reads (the ADC's FIFO).
uint32_t Dma::fill_run(Channel &channel, uint64_t elements) {
    const Transfer &t = channel.transfer;
    const auto run = static_cast<uint32_t>(std::min<uint64_t>(elements, channel.size));
    uint8_t *span = bus_.bus_span(channel.dest, run * t.dst_bytes);
    if (span == nullptr) {
        return 0;
    }
    const uint32_t value = t.em == EM_FILL ? channel.src : bus_.bus_read(channel.src, t.src_bytes);
    fill(span, value, t.dst_bytes, run);
    channel.dest += run * t.dst_bytes;
    return run;
}

uint64_t Dma::move(Channel &channel, uint64_t elements) {
    uint64_t blocks = 0;
    uint64_t left = elements;
    while (left != 0 && channel.size != 0) {
        // A single element is one store either way: no span to look up.
        uint32_t run = channel.transfer.one_value_runs && left > 1 && channel.size > 1 ? fill_run(channel, left) : 0u;
        if (run == 0) {
            move_one(channel);
            run = 1;
        }
        left -= run;
        blocks += count_down(channel, run);
    }
    return blocks;
}

uint32_t Dma::move_single(Channel &channel) {
    if (channel.size == 0) {
        return 0;
    }
    move_one(channel);
    return count_down(channel, 1);
}

uint32_t Dma::count_down(Channel &channel, uint32_t moved) {
    channel.size -= moved;
    if (channel.size != 0) {
        return 0;
    }
    end_block(channel);
    return 1;
}

}  // namespace vboard
