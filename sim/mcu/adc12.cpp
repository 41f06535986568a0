#include "mcu/adc12.h"

#include <algorithm>

#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::adc12;
using mspm0::ADC0_BASE;
using mspm0::ADC0_SVT_BASE;

namespace {

constexpr uint32_t kSampleClockDivider[8] = {1, 2, 4, 8, 16, 24, 32, 48};
constexpr uint32_t kResultSources = ((1u << MEM_COUNT) - 1u) << 8;  // MEMRESIFG0..3
constexpr uint32_t kResultBlock = MEMRES0 + 4u * MEM_COUNT;
constexpr uint32_t kControlBlock = MEMCTL0 + 4u * MEM_COUNT;
constexpr uint32_t kWindowSources = INT_HIGHIFG | INT_LOWIFG | INT_INIFG;
constexpr uint32_t kFifoSources = INT_OVIFG | INT_UVIFG;
constexpr uint64_t kFifoWords = MEM_COUNT / 2u;  // FIFODATA words the FIFO holds

bool is_sequence(uint32_t ctl1) {
    const uint32_t mode = ctl1 & CTL1_CONSEQ_MASK;
    return mode == CTL1_CONSEQ_SEQUENCE || mode == CTL1_CONSEQ_REPEATSEQUENCE;
}
bool repeats(uint32_t ctl1) {
    const uint32_t mode = ctl1 & CTL1_CONSEQ_MASK;
    return mode == CTL1_CONSEQ_REPEATSINGLE || mode == CTL1_CONSEQ_REPEATSEQUENCE;
}
uint32_t end_memory(uint32_t ctl2) { return (ctl2 & CTL2_ENDADD_MASK) >> CTL2_ENDADD_SHIFT; }
uint32_t low_bytes(uint32_t value, unsigned bytes) { return bytes >= 4 ? value : value & ((1u << (8u * bytes)) - 1u); }
// How many conversions an averaging memory adds up (1: CTL1.AVGN is 0).
// The transfers each DMA trigger asks for.
uint32_t samples_per_trigger(uint32_t ctl2) { return std::max(1u, (ctl2 & CTL2_SAMPCNT_MASK) >> CTL2_SAMPCNT_SHIFT); }
uint32_t average_count(uint32_t ctl1) { return 1u << ((ctl1 & CTL1_AVGN_MASK) >> CTL1_AVGN_SHIFT); }
bool averages(uint32_t memctl, uint32_t ctl1) { return (memctl & MEMCTL_AVGEN) != 0 && average_count(ctl1) > 1u; }

}  // namespace

void Adc12::reset() {
    blocks_.reset();
    reset_registers();
}

void Adc12::reset_registers() {
    held_index_ = kEndless;
    clkcfg_ = ctl0_ = ctl1_ = ctl2_ = clkfreq_ = scomp0_ = scomp1_ = fsub0_ = wclow_ = wchigh_ = 0;
    blocks_.irq.reset();
    dma_triggers_.reset();
    memctl_.fill(0);
    memres_.fill(0);
    converting_ = false;
    start_ = 0;
    done_ = 0;
    total_ = kEndless;
    fifo_read_ = fifo_written_ = fifo_words_ = 0;
    next_due_ = next_result_ = 0;
    period_ = 0;
    decode();
    update_line();
    refresh_looks();
}

// The conversion period may have changed: work it and the next conversion's
// time out afresh (a division: not after every store).
void Adc12::retime() {
    period_ = 0;
    next_due_ = next_result_ = 0;
}

void Adc12::update_line() { nvic_.set_line(kIrq, blocks_.irq.mis() != 0); }

unsigned Adc12::count_sequence() const {
    if (!is_sequence(ctl1_)) {
        return 1;
    }
    const unsigned first = start_memory();
    const unsigned last = end_memory(ctl2_);
    return last >= first && last < kMemories ? 1u + (last - first) % kMemories : 1u;  // 1..kMemories
}

// The shape of a run, read at every conversion, from the registers that give
// it: worked out again at every store to one of them.
void Adc12::decode() {
    length_ = count_sequence();
    first_period_ = memory_period(start_memory());
}

Cycles Adc12::dma_block_end() const {
    if (!dma_requests()) {
        return kNever;
    }
    const uint32_t left = dma_.block_remaining(mspm0::dma::TRIGGER_ADC0);
    return left == 0 ? kNever : completion_of(done_ + left - 1);
}

// When conversion `index` (from 0) of this start completes: a sequence's
// memories may each have their own window (SCOMP0 or SCOMP1).
Cycles Adc12::sequence_completion_of(uint64_t index) const {
    const unsigned length = sequence_length();
    const unsigned position = static_cast<unsigned>(index % length);
    Cycles round = 0;
    Cycles offset = 0;
    for (unsigned j = 0; j < length; ++j) {
        const Cycles period = memory_period(start_memory() + j);
        round += period;
        offset += j <= position ? period : 0u;
    }
    return start_ + (index / length) * round + offset;
}

Cycles Adc12::next_interrupt() const {
    const Cycles next_result = done_ < total_ ? completion_of(done_) : kNever;
    if ((blocks_.irq.imask() & ~blocks_.irq.ris() & (kResultSources | kWindowSources | INT_OVIFG)) != 0) {
        return next_result;
    }
    const bool block_end = (blocks_.irq.imask() & ~blocks_.irq.ris() & INT_DMADONE) != 0 ||
                           dma_.block_end_interrupts(mspm0::dma::TRIGGER_ADC0);
    if (!block_end) {
        return kNever;
    }
    if (dma_requests()) {
        return dma_block_end();
    }
    return each_result_counts() ? next_result : kNever;
}

bool Adc12::owns(uint32_t address) const {
    return (address >= ADC0_BASE && address < ADC0_BASE + 0x2000u) ||
           (address >= ADC0_SVT_BASE && address < ADC0_SVT_BASE + 0x1000u);
}

// The sample window, SCOMP0 (at least 1) times the SCLKDIV divide value
// ADCCLK cycles, then the conversion on ADCCLK itself: SCLKDIV divides the
// sample clock alone, and CLKFREQ describes the undivided ADCCLK the
// converter runs on. Both clock sources this part has (ULPCLK, SYSOSC) run at
// the CPU's 32 MHz, so an ADCCLK cycle is a CPU cycle. A memory with
// MEMCTL.STIME set counts SCOMP1 instead; an averaging memory takes that
// window and conversion once for each conversion it adds up.
Cycles Adc12::memory_period(unsigned memory) const {
    const Cycles divider = kSampleClockDivider[(ctl0_ & CTL0_SCLKDIV_MASK) >> CTL0_SCLKDIV_SHIFT];
    const uint32_t count = (memctl_[memory] & MEMCTL_STIME) != 0 ? scomp1_ : scomp0_;
    const Cycles window = count > 1u ? count : 1u;
    const Cycles repeats = averages(memctl_[memory], ctl1_) ? average_count(ctl1_) : 1u;
    return (window * divider + kConversionClocks) * repeats;
}

// The firmware's case, followed transfer by transfer in bulk: a repeated
// single conversion (no FIFO) whose every result is a DMA request.
bool Adc12::dma_requests() const {
    return (ctl2_ & (CTL2_DMAEN | CTL2_FIFOEN)) == CTL2_DMAEN &&
           (ctl1_ & CTL1_CONSEQ_MASK) == CTL1_CONSEQ_REPEATSINGLE &&
           (dma_triggers_.imask() & (INT_MEMRESIFG0 << start_memory())) != 0;
}

// Some result may start a DMA transfer, or raise a window flag: every one
// must then be converted.
bool Adc12::each_result_counts() const { return dma_takes_results() || windowed(); }

// What sync(), follow() and before_event() wait for. With the input's
// changes announced, input_changing() comes before each of them and holds the
// input of a conversion whose sample window has ended: the others wait for a
// result. When no interrupt can rise either (next_event() then has none)
// nothing sees a conversion before the next sync, outside memory a DMA
// channel writes.
void Adc12::refresh_looks() {
    if (!converting_) {
        sync_due_ = follow_due_ = event_due_ = kNever;
        return;
    }
    const bool quiet = defer_unseen_ && (blocks_.irq.imask() & ~blocks_.irq.ris()) == 0 && dma_.interrupt_mask() == 0;
    sync_due_ = defer_unseen_ ? next_result_ : next_due_;
    event_due_ = quiet ? kNever : sync_due_;
    follow_due_ = quiet && !dma_takes_results() ? kNever : sync_due_;
}

bool Adc12::dma_takes_results() const {
    return (ctl2_ & CTL2_DMAEN) != 0 && dma_triggers_.imask() != 0 && dma_.serves(mspm0::dma::TRIGGER_ADC0);
}

bool Adc12::windowed() const {
    for (unsigned j = 0; j < sequence_length(); ++j) {
        if ((memctl_[start_memory() + j] & MEMCTL_WINCOMP) != 0) {
            return true;
        }
    }
    return false;
}

// The DMA's "done" for the ADC's block clears DMAEN: the later results of the
// run raise no DMA request until software sets it again.
void Adc12::request_dma(uint64_t times) {
    if (dma_.trigger(mspm0::dma::TRIGGER_ADC0, times) != 0) {
        ctl2_ &= ~CTL2_DMAEN;
        fifo_words_ = 0;
        raise_status(INT_DMADONE);
    }
}

void Adc12::raise_status(uint32_t source) {
    blocks_.irq.raise(source);
    update_line();
}

// A FIFO trigger's transfers: those whose results are in the FIFO now, the
// rest as their results arrive, unless more wait than the FIFO could ever
// give at once (the DMA then reads past the results: underflows).
void Adc12::ask_fifo_words(uint32_t words) {
    fifo_words_ += words;
    serve_fifo_words();
    while (fifo_words_ > kFifoWords && (ctl2_ & CTL2_DMAEN) != 0 && dma_.serves(mspm0::dma::TRIGGER_ADC0)) {
        --fifo_words_;
        request_dma(1);
    }
}

void Adc12::serve_fifo_words() {
    while (fifo_words_ != 0 && fifo_unread() >= 2u && (ctl2_ & CTL2_DMAEN) != 0 &&
           dma_.serves(mspm0::dma::TRIGGER_ADC0)) {
        --fifo_words_;
        request_dma(1);
    }
}

// DMA trigger flags `flags` request transfers (`times` in a row of an
// unchanged result) where DMAEN and the mask let them; each one the DMA takes
// is acknowledged, which takes its flag off.
void Adc12::present(uint32_t flags, uint64_t times) {
    uint32_t requesting = flags & dma_triggers_.imask();
    while (requesting != 0 && (ctl2_ & CTL2_DMAEN) != 0 && dma_.serves(mspm0::dma::TRIGGER_ADC0)) {
        const uint32_t bit = requesting & (0u - requesting);
        requesting &= ~bit;
        dma_triggers_.lower(bit);
        if (fifo_mode()) {
            ask_fifo_words(samples_per_trigger(ctl2_));
        } else {
            request_dma(times);
        }
    }
}

void Adc12::load(unsigned slot, unsigned memory, uint32_t code) {
    if (fifo_mode() && done_ - fifo_read_ >= kMemories) {
        fifo_read_ = done_ + 1u - kMemories;  // the oldest unread result is overwritten
        raise_status(INT_OVIFG);
    }
    memres_[slot] = code;
    if ((memctl_[memory] & MEMCTL_WINCOMP) != 0) {
        compare_window(code);
    }
    const uint32_t bit = INT_MEMRESIFG0 << slot;
    dma_triggers_.raise(bit);
    if ((blocks_.irq.ris() & bit) == 0) {
        blocks_.irq.raise(bit);
        if ((blocks_.irq.imask() & bit) != 0) {
            update_line();
        }
    }
}

// The thresholds are written in the format results are read back in: signed
// when DF is set.
void Adc12::compare_window(uint32_t code) {
    const uint32_t value = read_back(code);
    const bool is_signed = (ctl2_ & CTL2_DF) != 0;
    const auto as_number = [is_signed](uint32_t v) {
        return is_signed ? static_cast<int32_t>(static_cast<int16_t>(v)) : static_cast<int32_t>(v);
    };
    const int32_t result = as_number(value);
    const uint32_t source = result > as_number(wchigh_)  ? INT_HIGHIFG
                            : result < as_number(wclow_) ? INT_LOWIFG
                                                         : INT_INIFG;
    blocks_.irq.raise(source);
    if ((blocks_.irq.imask() & source) != 0) {
        update_line();
    }
}

unsigned Adc12::result_bits() const {
    const uint32_t res = ctl2_ & CTL2_RES_MASK;
    return res == CTL2_RES_10_BIT ? 10u : res == CTL2_RES_8_BIT ? 8u : 12u;
}

// Results are kept right-aligned; DF reads them back left-aligned, two's complement.
uint32_t Adc12::read_back(uint32_t stored) const {
    if ((ctl2_ & CTL2_DF) == 0) {
        return stored;
    }
    return ((stored << (16u - result_bits())) ^ 0x8000u) & 0xFFFFu;
}

// Conversion `index` of this start: its memory, and the result slot it loads
// (the memory's own, or the FIFO's next).
void Adc12::convert_one(uint64_t index) {
    const unsigned memory = memory_of(index);
    const unsigned slot = fifo_mode() ? static_cast<unsigned>(index % kMemories) : memory;
    load(slot, memory, code_of(index));
    if (fifo_mode()) {
        fifo_written_ = index + 1u;
        serve_fifo_words();  // a transfer waiting for this result
    }
    present(INT_MEMRESIFG0 << slot, 1);
}

// The code of conversion `index`: the one its sample window ended with, when
// that end has passed (the input may have changed since), else the input's now.
uint32_t Adc12::code_of(uint64_t index) {
    if (held_index_ == index) {
        return held_code_;
    }
    const unsigned memory = memory_of(index);
    const uint32_t channel = memctl_[memory] & MEMCTL_CHANSEL_MASK;
    const unsigned drop = 12u - result_bits();
    if (!averages(memctl_[memory], ctl1_)) {
        return (input_.convert(channel, index) & 0xFFFu) >> drop;
    }
    // Each conversion added up has its own index, so seeded noise differs between them.
    const uint32_t count = average_count(ctl1_);
    uint32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k) {
        sum += (input_.convert(channel, index * count + k) & 0xFFFu) >> drop;
    }
    return (sum >> ((ctl1_ & CTL1_AVGD_MASK) >> CTL1_AVGD_SHIFT)) & 0xFFFFu;
}

// The conversion after the last completed one holds its input from the end
// of its sample window on: taken here, before anything at `now` changes it.
// Returns when the model must look next: that end, or the conversion's result.
Cycles Adc12::hold_next(Cycles now, bool hold) {
    const Cycles completion = completion_of(done_);
    next_result_ = completion;
    if (done_ >= total_) {
        return completion;
    }
    const Cycles window_end = completion - kConversionClocks;
    if (now < window_end || (!hold && held_index_ != done_)) {
        return window_end;  // input_changing() holds it then
    }
    if (held_index_ != done_) {
        held_code_ = code_of(done_);
        held_index_ = done_;
    }
    return completion;
}

void Adc12::complete_due(Cycles now, bool hold) {
    const unsigned length = sequence_length();
    if (period_ == 0) {
        period_ = completion_of(length - 1) - start_;  // one round of the sequence
        reciprocal_ = ~uint64_t{0} / period_;
    }
    // elapsed / period_ by a multiplication: the estimate is the quotient or
    // one less (runs at every materialisation; a division here showed in profiles).
    const uint64_t elapsed = now - start_;
    uint64_t rounds = static_cast<uint64_t>((static_cast<unsigned __int128>(elapsed) * reciprocal_) >> 64);
    rounds += elapsed - rounds * period_ >= period_ ? 1u : 0u;
    uint64_t due = rounds * length;
    // The memories of the round in progress that are done, counted from the
    // round's first (no division: this runs at nearly every platform call).
    for (unsigned position = 0; position + 1u < length && completion_of(due) <= now; ++position) {
        ++due;
    }
    due = std::min(due, total_);
    while (done_ < due) {
        if (dma_requests()) {
            const uint32_t left = dma_.block_remaining(mspm0::dma::TRIGGER_ADC0);
            if (left != 0 && input_.steady() && due - done_ > 1 && held_index_ != done_) {
                // One conversion gives the code of them all; the DMA moves it as
                // often, up to the end of its block. (A conversion whose input
                // was held before a change goes alone: the rest see the change.)
                const uint64_t transfers = std::min<uint64_t>(due - done_, left);
                load(start_memory(), start_memory(), code_of(done_));
                present(INT_MEMRESIFG0 << start_memory(), transfers);
                done_ += transfers;
                continue;
            }
            if (left == 0) {
                done_ = due - 1;  // no DMA takes these results: only the last one stays
            }
        } else if (!each_result_counts()) {
            // Only the last result of each memory (or FIFO slot) stays.
            const uint64_t kept = (ctl2_ & CTL2_FIFOEN) != 0 ? kMemories : sequence_length();
            done_ = std::max(done_, due > kept ? due - kept : 0u);
        }
        convert_one(done_);
        ++done_;
    }
    if (done_ == total_) {
        finish();
    } else {
        next_due_ = hold_next(now, hold);
    }
    refresh_looks();
}

void Adc12::on_channel_event(uint32_t channel, Cycles now) {
    if (channel != fsub0_ || (ctl1_ & CTL1_TRIGSRC) == 0) {
        return;
    }
    sync(now);
    if ((ctl0_ & CTL0_ENC) != 0 && !converting_) {
        start(now);
        refresh_looks();
    }
}

// The single and sequence modes end by clearing ENC.
void Adc12::finish() {
    converting_ = false;
    ctl0_ &= ~CTL0_ENC;
}

void Adc12::start(Cycles now) {
    const bool sequence = is_sequence(ctl1_);
    const unsigned last = end_memory(ctl2_);
    if (sequence && (last < start_memory() || last >= kMemories || (ctl2_ & CTL2_FIFOEN) != 0)) {
        report_unimplemented(ADC0_BASE + CTL2, true, ctl2_);  // a sequence no model here follows
    }
    if ((ctl0_ & CTL0_PWRDN) == 0 && !repeats(ctl1_)) {
        report_unimplemented(ADC0_BASE + CTL0, true, ctl0_);  // AUTO power-down: the power-up time is not modelled
    }
    if (!fifo_mode() && (blocks_.irq.imask() & kFifoSources) != 0) {
        report_unimplemented(ADC0_BASE + mspm0::cpu_int::IMASK, true, blocks_.irq.imask());  // no overflow model here
    }
    if ((ctl2_ & CTL2_DF) != 0) {
        for (unsigned j = 0; j < sequence_length(); ++j) {
            if (averages(memctl_[start_memory() + j], ctl1_)) {
                report_unimplemented(ADC0_BASE + CTL2, true, ctl2_);  // a signed average: its width is not given
            }
        }
    }
    converting_ = true;
    start_ = now;
    done_ = 0;
    held_index_ = kEndless;
    fifo_read_ = fifo_written_ = fifo_words_ = 0;
    next_due_ = next_result_ = 0;
    total_ = repeats(ctl1_) ? kEndless : sequence_length();
}

void Adc12::take(uint32_t sources) {
    if ((blocks_.irq.ris() & sources) != 0) {
        blocks_.irq.lower(sources);
        if ((blocks_.irq.imask() & sources) != 0) {
            update_line();
        }
    }
}

// Reading a result takes its MEMRESIFG off, in both blocks.
uint32_t Adc12::read_result(unsigned slot) {
    take(INT_MEMRESIFG0 << slot);
    dma_triggers_.lower(INT_MEMRESIFG0 << slot);
    return read_back(memres_[slot]);
}

// The two oldest unread results of the FIFO, the older in bits 15:0. With
// fewer in it the read underflows: it gives the slots as they are and takes
// only the results there were.
uint32_t Adc12::read_fifo() {
    const uint32_t older = read_back(memres_[fifo_read_ % kMemories]);
    const uint32_t newer = read_back(memres_[(fifo_read_ + 1u) % kMemories]);
    if (fifo_unread() < 2u) {
        raise_status(INT_UVIFG);
    }
    fifo_read_ += std::min<uint64_t>(2u, fifo_unread());
    return older | (newer << 16);
}

uint32_t Adc12::dma_read(uint32_t address, unsigned bytes) {
    // The DMA reads the result the ADC just loaded; no sync from inside a conversion.
    const uint32_t word = address & ~3u;
    const uint32_t offset = word >= ADC0_SVT_BASE ? word - ADC0_SVT_BASE + (MEMRES0 - SVT_MEMRES0) : word - ADC0_BASE;
    if (offset >= MEMRES0 && offset < kResultBlock) {
        return low_bytes(read_result((offset - MEMRES0) / 4u), bytes);
    }
    if (offset == FIFODATA) {
        if (bytes != 4) {
            report_unimplemented(address, false);  // which results a narrower read takes, TI does not say
        }
        return low_bytes(read_fifo(), bytes);
    }
    report_unimplemented(address, false);
    return 0;
}

uint32_t Adc12::read(uint32_t address, Cycles now) {
    sync(now);
    const uint32_t raised = blocks_.irq.ris();
    const uint32_t value = read_register(address, now);
    if (blocks_.irq.ris() != raised) {
        refresh_looks();  // an interrupt source taken off may rise again
    }
    return value;
}

uint32_t Adc12::read_register(uint32_t address, Cycles now) {
    if (uint32_t value = 0; blocks_.read(address, value, now)) {
        update_line();  // an IIDX read takes a source off
        return value;
    }
    if (address >= ADC0_SVT_BASE) {
        const uint32_t offset = address - ADC0_SVT_BASE;
        if (offset >= SVT_MEMRES0 && offset < SVT_MEMRES0 + 4u * kMemories && offset % 4u == 0) {
            return read_result((offset - SVT_MEMRES0) / 4u);
        }
        if (offset == SVT_FIFODATA) {
            return read_fifo();
        }
        report_unimplemented(address, false);
        return 0;
    }
    const uint32_t offset = address - ADC0_BASE;
    if (offset >= MEMCTL0 && offset < kControlBlock && offset % 4u == 0) {
        return memctl_[(offset - MEMCTL0) / 4u];
    }
    if (offset >= MEMRES0 && offset < kResultBlock && offset % 4u == 0) {
        return read_result((offset - MEMRES0) / 4u);
    }
    if (dma_triggers_.holds(address)) {
        return dma_triggers_.read(address);
    }
    switch (offset) {
        case CLKCFG:
            return clkcfg_;
        case CTL0:
            return ctl0_;
        case CTL1:
            return ctl1_;
        case CTL2:
            return ctl2_;
        case CLKFREQ:
            return clkfreq_;
        case SCOMP0:
            return scomp0_;
        case FSUB_0:
            return fsub0_;
        case SCOMP1:
            return scomp1_;
        case WCLOW:
            return wclow_;
        case WCHIGH:
            return wchigh_;
        case FIFODATA:
            return read_fifo();
        case STATUS:
            return converting_ ? STATUS_BUSY : 0u;
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

// Settings whose effect no model here follows, reported where they are written.
void Adc12::check_control(uint32_t address, uint32_t offset, uint32_t value) const {
    bool followed = true;
    if (offset == CTL1) {
        followed = (value & CTL1_SAMPMODE) == 0;
    } else if (offset == CTL2) {
        const uint32_t samples = (value & CTL2_SAMPCNT_MASK) >> CTL2_SAMPCNT_SHIFT;
        followed = (value & CTL2_RSTSAMPCAPEN) == 0 && (samples <= 1u || (value & CTL2_FIFOEN) != 0) &&
                   (value & CTL2_STARTADD_MASK) >> CTL2_STARTADD_SHIFT < kMemories &&
                   (value & CTL2_ENDADD_MASK) >> CTL2_ENDADD_SHIFT < kMemories;
    } else {  // MEMCTLk: VDDA reference, SCOMP0 window, automatic next step, nothing extra
        followed = (value & (MEMCTL_VRSEL_MASK | MEMCTL_BCSEN | MEMCTL_TRIG)) == 0;
    }
    if (!followed) {
        report_unimplemented(address, true, value);
    }
}

void Adc12::write(uint32_t address, uint32_t value, Cycles now) {
    sync(now);
    write_register(address, value, now);
    refresh_looks();
}

void Adc12::write_register(uint32_t address, uint32_t value, Cycles now) {
    if (blocks_.write(address, value, now, [this] { reset_registers(); })) {
        update_line();
        return;
    }
    if (address >= ADC0_SVT_BASE) {
        report_unimplemented(address, true, value);  // a read-only view
        return;
    }
    const uint32_t offset = address - ADC0_BASE;
    if (offset >= MEMCTL0 && offset < kControlBlock && offset % 4u == 0) {
        check_control(address, offset, value);
        memctl_[(offset - MEMCTL0) / 4u] = value;
        decode();
        retime();  // STIME picks the window
        return;
    }
    if (dma_triggers_.holds(address)) {
        dma_triggers_.write(address, value);
        present(dma_triggers_.ris(), 1);  // a flag held when its mask bit is set requests at once
        return;
    }
    switch (offset) {
        case CLKCFG:
            if (has_key(value, CLKCFG_KEY)) {
                if ((value & CLKCFG_SAMPCLK_MASK) > CLKCFG_SAMPCLK_SYSOSC) {
                    report_unimplemented(address, true, value);  // HFCLK: not on this part
                }
                clkcfg_ = value & ~CLKCFG_KEY_MASK;
                retime();
            }
            break;
        case CTL0:
            ctl0_ = value;
            decode();
            if ((value & CTL0_ENC) == 0) {
                converting_ = false;
            }
            retime();
            break;
        case CTL1:
            check_control(address, offset, value);
            if (((ctl1_ ^ value) & CTL1_AVGN_MASK) != 0) {
                retime();  // the averaging memories' periods
            }
            ctl1_ = value & ~CTL1_SC;
            decode();
            if ((value & (CTL1_SC | CTL1_TRIGSRC)) == CTL1_SC && (ctl0_ & CTL0_ENC) != 0 && !converting_) {
                start(now);
            }
            break;
        case FSUB_0:
            fsub0_ = EventFabric::stored_channel(address, value);
            break;
        case CTL2:
            check_control(address, offset, value);
            if (((ctl2_ ^ value) & (CTL2_STARTADD_MASK | CTL2_ENDADD_MASK)) != 0) {
                ctl2_ = value;
                decode();  // not at every DMAEN store
            }
            ctl2_ = value;
            present(dma_triggers_.ris(), 1);  // DMAEN set again with a flag held: a transfer at once
            break;
        case CLKFREQ:
            if (value != CLKFREQ_FRANGE_24_TO_32) {
                report_unimplemented(address, true, value);  // the range of another clock than this part's 32 MHz
            }
            clkfreq_ = value;
            break;
        case SCOMP0:
            scomp0_ = value & 0x3FFu;
            decode();
            retime();
            break;
        case SCOMP1:
            scomp1_ = value & 0x3FFu;
            decode();
            retime();
            break;
        case WCLOW:
            wclow_ = value & 0xFFFFu;
            break;
        case WCHIGH:
            wchigh_ = value & 0xFFFFu;
            break;
        default:
            report_unimplemented(address, true, value);
            break;
    }
}

}  // namespace vboard
