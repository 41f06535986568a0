// ADC0 in repeat-single mode: once started, slot MEMCTL0 converts its input
// channel back to back, each result loaded into MEMRES0 raising DMA trigger 3
// while CTL2.DMAEN is set. When the DMA reports the block it took from the
// ADC done, the ADC clears DMAEN and raises DMADONE in its raw interrupt
// status: conversions go on, but no result reaches the DMA until software
// sets DMAEN again.
//
// Of the CPU interrupt sources only DMADONE is modelled: IMASK, RIS, MIS,
// IIDX (reading it takes the source off), ISET and ICLR, and the ADC0 line
// (IRQ 4) high while MIS is non-zero. Unmasking any other source is reported
// as unimplemented, since nothing here would ever raise it.
//
// Conversions are materialised lazily: `sync(now)` performs every conversion
// due since the last call, in order. The MCU calls it wherever time moves
// (Mcu::advance_to, before each event), so whatever changes at the MCU's
// present (a register, a pin, an analog input) changes after every
// conversion due by then: each conversion sees the input of its own moment. Conversions no DMA transfer sees are
// skipped, all but the last (MEMRES0 holds it); conversion indices keep counting, so seeded noise does not depend on
// how often sync runs.
#pragma once
#include <cstdint>

#include "mcu/dma.h"
#include "mcu/event_source.h"
#include "mcu/nvic.h"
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

class Adc12 final : public EventSource {
public:
    // 12-bit conversion time in sample-clock periods, after the sample window.
    static constexpr uint32_t kConversionClocks = 14;
    static constexpr int kIrq = 4;

    Adc12(Nvic &nvic, Dma &dma, AnalogInput &input) : nvic_(nvic), dma_(dma), input_(input) {}
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now);

    // Called at every step of time: nothing finished yet is the common case.
    void sync(Cycles now) {
        if (converting_ && now >= next_due_) {
            complete_due(now);
        }
    }
    // With DMADONE unmasked and not yet raised: when the conversion that ends
    // the DMA's block completes, so the interrupt line rises on time.
    Cycles next_event() const override {
        if ((imask_ & mspm0::adc12::INT_DMADONE) == 0 || (ris_ & mspm0::adc12::INT_DMADONE) != 0 || !converting_) {
            return kNever;  // at every platform call: kept inline
        }
        return dma_block_end();
    }
    void on_event(Cycles now) override { sync(now); }
    bool converting() const { return converting_; }
    Cycles conversion_period() const;
    uint64_t conversions() const { return done_; }
    uint32_t result() const { return memres0_; }
    // Each conversion raises the DMA trigger; the input channel it converts.
    bool dma_requests() const;
    uint32_t channel() const;
    // A DMA read of `bytes` at `address` inside the ADC's blocks: a result register.
    uint32_t dma_read(uint32_t address, unsigned bytes);

private:
    Cycles dma_block_end() const;
    // Performs the conversions finished by `now` and the transfers they request.
    void complete_due(Cycles now);
    void convert_one(uint64_t index);
    void request_dma(uint64_t times);
    void update_line();
    void retime();

    Nvic &nvic_;
    Dma &dma_;
    AnalogInput &input_;
    uint32_t clkcfg_ = 0;
    uint32_t ctl0_ = 0;
    uint32_t ctl1_ = 0;
    uint32_t ctl2_ = 0;
    uint32_t clkfreq_ = 0;
    uint32_t scomp0_ = 0;
    uint32_t memctl0_ = 0;
    uint32_t memres0_ = 0;
    uint32_t dma_imask_ = 0;
    uint32_t ris_ = 0;  // CPU interrupt raw status (DMADONE)
    uint32_t imask_ = 0;
    bool converting_ = false;
    Cycles start_ = 0;
    uint64_t done_ = 0;
    Cycles next_due_ = 0;      // completion time of conversion done_ + 1 (0: unknown)
    Cycles period_ = 0;        // conversion_period() (0: to be worked out again)
    uint64_t reciprocal_ = 0;  // 2^64 - 1 divided by period_
};

}  // namespace vboard
