/*
 * Simulates the ADC's registers and its repeated conversions of a single channel, counted in clock
 * cycles. Conversions are not run one by one as time passes: catch_up() derives from the start
 * time how many should have finished and makes up the missing ones, passing each result on to the
 * DMA when that is enabled. Register reads and writes bring the conversions up to the present
 * first, so a read sees the current result and a new setting does not reach back to earlier
 * conversions.
 */
#include "adc12.h"

#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::adc12;
using mspm0::ADC0_BASE;
using mspm0::ADC0_SVT_BASE;
namespace gprcm = mspm0::gprcm;

namespace {
constexpr uint32_t kSampleClockDivider[8] = {1, 2, 4, 8, 16, 24, 32, 48};
}

void Adc12::reset() {
    clkcfg_ = ctl0_ = ctl1_ = ctl2_ = clkfreq_ = scomp0_ = memctl0_ = memres0_ = dma_imask_ = 0;
    converting_ = false;
    start_ = 0;
    done_ = 0;
    next_due_ = 0;
}

// Two address windows belong to the ADC; read() maps both to the same register offsets.
bool Adc12::owns(uint32_t address) const {
    return (address >= ADC0_BASE && address < ADC0_BASE + 0x2000u) ||
           (address >= ADC0_SVT_BASE && address < ADC0_SVT_BASE + 0x1000u);
}

// Sample window (SCOMP0 sample-clock periods, at least one) plus conversion.
Cycles Adc12::conversion_period() const {
    // The sum of both phases is in sample clocks; the divider turns it into cycles.
    const Cycles divider = kSampleClockDivider[(ctl0_ & CTL0_SCLKDIV_MASK) >> CTL0_SCLKDIV_SHIFT];
    const Cycles window = scomp0_ > 1u ? scomp0_ : 1u;
    return (window + kConversionClocks) * divider;
}

// Both the enable in CTL2 and the MEMRES0 bit in the trigger mask must be set; convert_one() and
// catch_up() test the same pair.
bool Adc12::requests_dma() const { return (ctl2_ & CTL2_DMAEN) != 0 && (dma_imask_ & INT_MEMRESIFG0) != 0; }

uint32_t Adc12::channel() const { return memctl0_ & MEMCTL_CHANSEL_MASK; }

void Adc12::convert_one(uint64_t index) {
    // The result has to be stored before the trigger below, because the trigger makes the DMA
    // fetch it.
    memres0_ = input_.convert(memctl0_ & MEMCTL_CHANSEL_MASK, index) & 0xFFFu;
    if ((ctl2_ & CTL2_DMAEN) != 0 && (dma_imask_ & INT_MEMRESIFG0) != 0) {
        dma_.trigger(mspm0::dma::TRIGGER_ADC0);
    }
}

void Adc12::catch_up(Cycles now) {
    const Cycles period = conversion_period();
    // Only whole periods count. With start 1000, period 100 and now 1250, two conversions are due
    // and the next one falls at 1300.
    const uint64_t due = (now - start_) / period;
    next_due_ = start_ + (due + 1) * period;
    if (due <= done_) {
        return;
    }
    const uint32_t block = (ctl2_ & CTL2_DMAEN) != 0 ? dma_.repeat_block(mspm0::dma::TRIGGER_ADC0) : 0u;
    if (block != 0 && due - done_ > block) {
        // Only the last block of transfers survives in the ring.
        const uint64_t skipped = due - done_ - block;
        // Full laps of the ring end where they began, so the remainder is enough. With a block of
        // 10 and 37 outstanding, 27 are skipped, the DMA moves on by 7, and the last 10 are
        // converted as usual.
        dma_.skip(static_cast<uint32_t>(skipped % block));
        // The count includes the skipped conversions, so the input still gets the true index of
        // each one that is run.
        done_ += skipped;
    }
    if (input_.steady() && due - done_ > 1) {
        // One conversion gives the code of them all; the DMA moves it as often.
        convert_one(done_);
        // convert_one() has already triggered the DMA once, so one fewer is left for the bulk
        // trigger.
        const uint64_t rest = due - done_ - 1;
        if ((ctl2_ & CTL2_DMAEN) != 0 && (dma_imask_ & INT_MEMRESIFG0) != 0) {
            dma_.trigger(mspm0::dma::TRIGGER_ADC0, rest);
        }
        done_ = due;
        return;
    }
    while (done_ < due) {
        convert_one(done_);
        ++done_;
    }
}

uint32_t Adc12::read(uint32_t address, Cycles now) {
    sync(now);
    const uint32_t offset = address >= ADC0_SVT_BASE ? address - ADC0_SVT_BASE : address - ADC0_BASE;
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
        case MEMCTL0:
            return memctl0_;
        case MEMRES0:
            return memres0_;
        case DMA_TRIG_IMASK:
            return dma_imask_;
        case STATUS:
            return converting_ ? STATUS_BUSY : 0u;
        case gprcm::PWREN:
            return 1u;
        default:
            return 0;
    }
}

void Adc12::write(uint32_t address, uint32_t value, Cycles now) {
    sync(now);
    next_due_ = 0;  // the period may change: work the next time out afresh
    switch (address - ADC0_BASE) {
        case gprcm::RSTCTL:
            // A reset takes both the key and the assert bit; a write lacking either changes no
            // register.
            if ((value & gprcm::KEY_MASK) == gprcm::RSTCTL_KEY && (value & gprcm::RSTCTL_RESETASSERT) != 0) {
                reset();
            }
            break;
        case CLKCFG:
            if ((value & gprcm::KEY_MASK) == CLKCFG_KEY) {
                clkcfg_ = value & ~gprcm::KEY_MASK;
            }
            break;
        case CTL0:
            ctl0_ = value;
            if ((value & CTL0_ENC) == 0) {
                converting_ = false;
            }
            break;
        case CTL1: {
            // The start bit is not stored, so it reads back as 0.
            ctl1_ = value & ~CTL1_SC;
            const bool repeat = (value & CTL1_CONSEQ_MASK) == CTL1_CONSEQ_REPEATSINGLE;
            // Setting the start bit again during a run leaves start_ and done_ alone, so the
            // conversion rhythm is not disturbed. A start from rest gives its first result one
            // full period later.
            if ((value & CTL1_SC) != 0 && (ctl0_ & CTL0_ENC) != 0 && repeat && !converting_) {
                converting_ = true;
                start_ = now;
                done_ = 0;
                next_due_ = 0;
            }
            break;
        }
        case CTL2:
            ctl2_ = value;
            break;
        case CLKFREQ:
            clkfreq_ = value;
            break;
        case SCOMP0:
            scomp0_ = value & 0x3FFu;
            break;
        case MEMCTL0:
            memctl0_ = value;
            break;
        case DMA_TRIG_IMASK:
            dma_imask_ = value;
            break;
        default:
            break;
    }
}

}  // namespace vboard
