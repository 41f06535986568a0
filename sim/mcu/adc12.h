// ADC0 and its four conversion memories. A software start (CTL1.SC, with
// CTL0.ENC set) runs the mode CTL1.CONSEQ names over the memories from
// CTL2.STARTADD to ENDADD: one conversion of the start memory (single), one
// of each memory in order (sequence), or either over and over (the repeat
// modes). Each result is loaded into the memory's MEMRES (in FIFO mode into
// MEMRES0..3 in turn, read two at a time through FIFODATA) and raises that
// memory's MEMRESIFG in two blocks: the CPU interrupt block, and the DMA
// trigger block, whose flag requests a transfer (trigger 3) while CTL2.DMAEN
// is set and the block's IMASK has the bit. The DMA trigger flag is held
// until a read of that MEMRES, an ICLR write or the DMA's transfer on it takes
// it off. TI does not say whether a flag held while DMAEN was clear requests a
// transfer when DMAEN is set again; the model takes the stricter reading: it
// does, at once, moving the result converted before (and so it does when the
// mask bit is set, or the DMA channel enabled, with the flag held). When the
// DMA reports the block it took from the ADC done, the ADC clears DMAEN and
// raises DMADONE: conversions go on, but no result reaches the DMA until
// software sets DMAEN again. The single and sequence modes end by clearing
// ENC, which software sets again before the next start.
//
// CPU interrupts: DMADONE and MEMRESIFG0..3 in IMASK, RIS, MIS, IIDX (the
// lowest pending source; reading it takes the source off), ISET and ICLR
// (both read 0, for DriverLib's read-modify-write); reading a MEMRES takes
// its MEMRESIFG off too. The ADC0 line (IRQ 4) is high while MIS is non-zero.
// Power-down: MANUAL keeps the converter powered while enabled; AUTO powers
// it down after a conversion no trigger follows, and the next one then waits
// for a power-up time TI's headers do not give: a single or sequence run
// started in AUTO (the converter idle between runs) is reported; a repeated
// run never idles once started and is followed (its first power-up, like
// MANUAL's at enable, takes no time here).
// FIFO mode (CTL2.FIFOEN): the results go to MEMRES0..3 in turn whatever
// memory converted them, each raising its slot's MEMRESIFG; FIFODATA takes
// the two oldest unread ones (the older in bits 15:0, each as MEMRES reads
// it, so an 8-bit result fills the low byte of its half). A DMA trigger asks
// for CTL2.SAMPCNT transfers of FIFODATA; one whose two results are not all
// converted yet waits for them (the DMA serves a trigger's transfers one
// after the other, and TI's 8-bit example triggers on MEM2 for two words: its
// second word's last result is still converting at the trigger). A trigger
// that leaves more words waiting than the FIFO holds has outrun it: those
// reads happen at once. A FIFODATA read with fewer than two results in the
// FIFO raises UVIFG and takes only what is there; a result loaded with all
// four slots unread raises OVIFG and takes the oldest one's place.
// Triggers: software (CTL1.SC) or, with CTL1.TRIGSRC set, a pulse on the
// event channel FSUB_0 names (a timer's zero, load or compare event): either
// starts the run CONSEQ names when ENC is set and the converter is not busy
// (a trigger during a run starts nothing); the repeat modes then go on by
// themselves (MEMCTL.TRIG "automatic next"), the others end by clearing ENC.
// Results: CTL2.RES gives 12, 10 or 8 bits (the input's 12-bit code shifted
// right), kept unsigned and right-aligned; CTL2.DF = 1 reads them back (MEMRES,
// FIFODATA, the DMA) as two's complement, left-aligned: the result shifted up
// to bit 15, that bit inverted. A memory with MEMCTL.AVGEN set converts
// 2^CTL1.AVGN times in a row (each with its own sample window) and keeps the
// sum shifted right by CTL1.AVGD bits, cut to 16 bits; the input is held for
// them all at the last sample window's end. A memory with MEMCTL.WINCOMP set
// compares each result, as read back, with WCLOW and WCHIGH (signed under DF =
// 1) and raises HIGHIFG above WCHIGH, LOWIFG below WCLOW, INIFG between them.
// Reported as unimplemented when a program sets them: the other interrupt
// sources (TOVIFG, the overflow and underflow outside FIFO mode), a SAMPCNT
// above 1 outside FIFO mode, the HFCLK clock source (this part has none), a
// CLKFREQ range other than 24..32 MHz (both sources run at 32 MHz), an event
// channel past 15, the event publisher (FPUB_1), manual sampling, the signed
// format of an averaged result (its width TI does not give), trigger-per-step
// sequences, references but VDDA, burn-out current, FIFO mode in sequences,
// memories past the fourth. A memory with MEMCTL.STIME set samples for SCOMP1's window instead
// of SCOMP0's.
//
// Conversions are materialised lazily: `sync(now)` performs every conversion
// due since the last call, in order, so whatever changes at `now` (a
// register, a pin, an analog input) changes after every conversion due by
// then, and after the next one's sample window if that has ended: each
// conversion holds the input as its sample window ends, the result follows
// kConversionClocks ADCCLK cycles later. The MCU calls `follow(now)` wherever
// time moves (Mcu::advance_to, before each event), which syncs unless the
// conversions due can wait: when the input's owner has said it calls
// `input_changing(now)` before every change of what the input converts
// (`defer_unseen`; the MCU calls it before a pin level changes), no DMA
// channel takes a result and no interrupt can rise, nothing sees a
// conversion before the next register access, input change or ADC event,
// and each of those syncs first. A conversion's code depends only on the
// input at its sample window's end, so when it is worked out does not change
// it; only input_changing() then has to hold the input of the conversion
// whose window has ended.
// Conversions no DMA transfer sees are skipped, all but the last of each
// memory; conversion indices keep counting, so seeded noise does not depend
// on how often sync runs.
#pragma once
#include <array>
#include <cstdint>

#include "mcu/dma.h"
#include "mcu/event_fabric.h"
#include "mcu/event_source.h"
#include "mcu/nvic.h"
#include "mcu/peripheral_blocks.h"
#include "mcu/sim_time.h"
#include "regs/adc12.h"

namespace vboard {

class AnalogInput {
public:
    // 12-bit code of ADC input `channel` for conversion number `index`.
    virtual uint16_t convert(uint32_t channel, uint64_t index) = 0;
    // True when every conversion between two syncs gives the same code (no
    // noise): nothing it depends on changes without a sync first.
    virtual bool steady() const { return false; }

protected:
    ~AnalogInput() = default;
};

class Adc12 final : public EventSource, public EventFabric::Subscriber {
public:
    // 12-bit conversion time in ADCCLK cycles, after the sample window: the
    // usual figure for this converter, not stated in TI's headers.
    static constexpr uint32_t kConversionClocks = 14;
    static constexpr int kIrq = 4;
    static constexpr unsigned kMemories = mspm0::adc12::MEM_COUNT;

    Adc12(Nvic &nvic, Dma &dma, AnalogInput &input, EventFabric &fabric) : nvic_(nvic), dma_(dma), input_(input) {
        fabric.subscribe(this);
    }
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now);

    // Performs the conversions due by `now`: nothing finished yet is the common case.
    void sync(Cycles now) {
        if (converting_ && now >= sync_due_) {
            complete_due(now, !defer_unseen_);
        }
    }
    // Syncs before a change of what the input converts at `now`: the
    // conversion whose sample window has ended keeps the input as it was.
    void input_changing(Cycles now) {
        if (converting_ && now >= next_due_) {
            complete_due(now, true);
        }
    }
    // Called where time moves and the CPU may run next: syncs, unless nothing
    // can see the conversions due before the next sync (see above).
    void follow(Cycles now) {
        if (now >= follow_due_) {
            complete_due(now, !defer_unseen_);
        }
    }
    // Called before a model's event (the board's stimuli excluded): no code
    // runs in one and no memory is read, so a DMA channel's transfers may
    // wait too, unless an interrupt can rise.
    void before_event(Cycles now) {
        if (now >= event_due_) {
            complete_due(now, !defer_unseen_);
        }
    }
    // The owner of the analog input promises to sync the ADC before every
    // change of what the input converts, other than a pin level of the port
    // (the MCU syncs it before those).
    void defer_unseen(bool on) {
        defer_unseen_ = on;
        refresh_looks();
    }
    // When an unmasked interrupt may rise next: the conversion that ends the
    // DMA's block (DMADONE, or the DMA channel's own interrupt), or the next
    // result (MEMRESIFG), so the line rises on time.
    Cycles next_event() const override {
        if (!converting_ || ((blocks_.irq.imask() & ~blocks_.irq.ris()) == 0 && dma_.interrupt_mask() == 0)) {
            return kNever;  // at every platform call: kept inline
        }
        return next_interrupt();
    }
    void on_event(Cycles now) override { sync(now); }
    // A pulse on the channel FSUB_0 names starts a run, as SC does, while
    // CTL1.TRIGSRC selects events and ENC is set.
    void on_channel_event(uint32_t channel, Cycles now) override;
    bool converting() const { return converting_; }
    // Conversions enabled (CTL0.ENC) or running, and the clock they take (CLKCFG).
    bool enabled() const { return converting_ || (ctl0_ & mspm0::adc12::CTL0_ENC) != 0; }
    uint32_t clock_config() const { return clkcfg_; }
    // The start memory's conversion: its sample window and the conversion.
    Cycles conversion_period() const { return memory_period(start_memory()); }
    Cycles memory_period(unsigned memory) const;
    uint64_t conversions() const { return done_; }
    uint32_t result(unsigned memory = 0) const { return read_back(memres_[memory]); }
    // Every conversion raises the DMA trigger (a repeated single conversion
    // whose memory is in the DMA trigger mask); the input channel it converts.
    bool dma_requests() const;
    // STARTADD, within the memories the part has (a larger one is reported where it is written).
    unsigned start_memory() const {
        static_assert((kMemories & (kMemories - 1u)) == 0, "the memory count is a power of two");
        return ((ctl2_ & mspm0::adc12::CTL2_STARTADD_MASK) >> mspm0::adc12::CTL2_STARTADD_SHIFT) & (kMemories - 1u);
    }
    uint32_t channel() const { return memctl_[start_memory()] & mspm0::adc12::MEMCTL_CHANSEL_MASK; }
    // A DMA read of `bytes` at `address` inside the ADC's blocks: a result register or the FIFO.
    uint32_t dma_read(uint32_t address, unsigned bytes);
    // The DMA may take a held trigger now (a channel was set up or enabled).
    void offer_held_triggers() {
        present(dma_triggers_.ris(), 1);
        refresh_looks();  // the DMA's channels and interrupt mask may have changed
    }
    uint32_t dma_trigger_status() const { return dma_triggers_.ris(); }

private:
    static constexpr uint64_t kEndless = ~uint64_t{0};

    Cycles next_interrupt() const;
    bool dma_takes_results() const;
    void refresh_looks();
    uint32_t read_register(uint32_t address, Cycles now);
    void write_register(uint32_t address, uint32_t value, Cycles now);
    // When conversion `index` (from 0) of this start completes.
    Cycles completion_of(uint64_t index) const {
        return length_ == 1 ? start_ + (index + 1) * first_period_ : sequence_completion_of(index);
    }
    Cycles sequence_completion_of(uint64_t index) const;
    Cycles dma_block_end() const;
    unsigned sequence_length() const { return length_; }
    // The memory conversion `index` of this start converts (a single memory
    // needs no division: this runs at every conversion).
    unsigned memory_of(uint64_t index) const {
        return start_memory() + (length_ == 1 ? 0u : static_cast<unsigned>(index % length_));
    }
    unsigned count_sequence() const;
    void decode();
    // Performs the conversions finished by `now` and the transfers they
    // request; with `hold`, takes the input of the next one if its sample
    // window has ended.
    void complete_due(Cycles now, bool hold);
    void convert_one(uint64_t index);
    uint32_t code_of(uint64_t index);
    Cycles hold_next(Cycles now, bool hold);
    uint32_t averaged(unsigned memory) const;
    unsigned result_bits() const;
    uint32_t read_back(uint32_t stored) const;
    void load(unsigned slot, unsigned memory, uint32_t code);
    void compare_window(uint32_t code);
    bool windowed() const;
    bool each_result_counts() const;
    void request_dma(uint64_t times);
    void present(uint32_t flags, uint64_t times);
    bool fifo_mode() const { return (ctl2_ & mspm0::adc12::CTL2_FIFOEN) != 0; }
    uint64_t fifo_unread() const { return fifo_written_ - fifo_read_; }
    void ask_fifo_words(uint32_t words);
    void serve_fifo_words();
    void raise_status(uint32_t source);
    void start(Cycles now);
    void finish();
    void take(uint32_t sources);
    uint32_t read_result(unsigned slot);
    uint32_t read_fifo();
    void reset_registers();
    void check_control(uint32_t address, uint32_t offset, uint32_t value) const;
    void update_line();
    void retime();

    Nvic &nvic_;
    Dma &dma_;
    AnalogInput &input_;
    // What every look at the conversions reads, together (a few cache lines:
    // a look comes at nearly every platform call, the rest seldom).
    // When sync(), follow() and before_event() have work (kNever: none);
    // refresh_looks() works them out after every change they depend on.
    Cycles sync_due_ = kNever;
    Cycles follow_due_ = kNever;
    Cycles event_due_ = kNever;
    bool defer_unseen_ = false;
    bool converting_ = false;
    unsigned length_ = 1;  // the memories a run converts in turn (decode())
    Cycles start_ = 0;
    uint64_t done_ = 0;
    uint64_t total_ = kEndless;       // conversions of this start (the repeat modes: endless)
    Cycles next_due_ = 0;             // the next sample window's end or result (0: unknown)
    Cycles next_result_ = 0;          // the next result (0: unknown)
    Cycles first_period_ = 0;         // the start memory's conversion period (decode())
    Cycles period_ = 0;               // one round of the sequence (0: to be worked out again)
    uint64_t reciprocal_ = 0;         // 2^64 - 1 divided by period_
    uint64_t held_index_ = kEndless;  // the conversion whose input is held, if any
    uint32_t held_code_ = 0;
    uint32_t ctl0_ = 0;
    uint32_t ctl1_ = 0;
    uint32_t ctl2_ = 0;
    std::array<uint32_t, kMemories> memctl_{};
    std::array<uint32_t, kMemories> memres_{};
    // The CPU interrupts: the FIFO's overflow and underflow, the window's
    // three, DMADONE and MEMRESIFG0..3 (nothing here raises TOVIFG).
    PeripheralBlocks blocks_{mspm0::ADC0_BASE, mspm0::adc12::INT_OVIFG | mspm0::adc12::INT_UVIFG |
                                                   mspm0::adc12::INT_HIGHIFG | mspm0::adc12::INT_LOWIFG |
                                                   mspm0::adc12::INT_INIFG | mspm0::adc12::INT_DMADONE |
                                                   ((1u << kMemories) - 1u) * mspm0::adc12::INT_MEMRESIFG0};
    // The DMA trigger block, of the same shape: MEMRESIFG0..3 only.
    CpuIntBlock dma_triggers_{mspm0::ADC0_BASE + mspm0::adc12::DMA_TRIG_IIDX,
                              ((1u << kMemories) - 1u) * mspm0::adc12::INT_MEMRESIFG0};
    uint64_t fifo_read_ = 0;     // results taken from (or lost to) the FIFO so far
    uint64_t fifo_written_ = 0;  // results loaded into it, those skipped unread counted
    uint64_t fifo_words_ = 0;    // FIFODATA transfers the DMA was asked for and waits to make
    uint32_t clkcfg_ = 0;
    uint32_t clkfreq_ = 0;
    uint32_t scomp0_ = 0;
    uint32_t scomp1_ = 0;
    uint32_t wclow_ = 0;
    uint32_t wchigh_ = 0;
    uint32_t fsub0_ = 0;  // the event channel a trigger comes on (0: none)
};

}  // namespace vboard
