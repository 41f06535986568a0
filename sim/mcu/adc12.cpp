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
namespace gprcm = mspm0::gprcm;

namespace {
constexpr uint32_t kSampleClockDivider[8] = {1, 2, 4, 8, 16, 24, 32, 48};
}

void Adc12::reset() {
    clkcfg_ = ctl0_ = ctl1_ = ctl2_ = clkfreq_ = scomp0_ = memctl0_ = memres0_ = dma_imask_ = ris_ = imask_ = 0;
    converting_ = false;
    start_ = 0;
    done_ = 0;
    next_due_ = 0;
    period_ = 0;
    update_line();
}

// The conversion period may have changed: work it and the next conversion's
// time out afresh (a division: not after every store).
void Adc12::retime() {
    period_ = 0;
    next_due_ = 0;
}

void Adc12::update_line() { nvic_.set_line(kIrq, (ris_ & imask_) != 0); }

Cycles Adc12::dma_block_end() const {
    if (!dma_requests()) {
        return kNever;
    }
    const uint32_t left = dma_.block_remaining(mspm0::dma::TRIGGER_ADC0);
    // Conversion k (from 0) completes at start_ + (k + 1) periods.
    return left == 0 ? kNever : start_ + (done_ + left) * conversion_period();
}

bool Adc12::owns(uint32_t address) const {
    return (address >= ADC0_BASE && address < ADC0_BASE + 0x2000u) ||
           (address >= ADC0_SVT_BASE && address < ADC0_SVT_BASE + 0x1000u);
}

// Sample window (SCOMP0 sample-clock periods, at least one) plus conversion.
Cycles Adc12::conversion_period() const {
    const Cycles divider = kSampleClockDivider[(ctl0_ & CTL0_SCLKDIV_MASK) >> CTL0_SCLKDIV_SHIFT];
    const Cycles window = scomp0_ > 1u ? scomp0_ : 1u;
    return (window + kConversionClocks) * divider;
}

uint32_t Adc12::channel() const { return memctl0_ & MEMCTL_CHANSEL_MASK; }

bool Adc12::dma_requests() const { return (ctl2_ & CTL2_DMAEN) != 0 && (dma_imask_ & INT_MEMRESIFG0) != 0; }

// The DMA's "done" for the ADC's block clears DMAEN: the later results of the
// run raise no DMA request until software sets it again.
void Adc12::request_dma(uint64_t times) {
    if (dma_requests() && dma_.trigger(mspm0::dma::TRIGGER_ADC0, times) != 0) {
        ctl2_ &= ~CTL2_DMAEN;
        ris_ |= INT_DMADONE;
        update_line();
    }
}

void Adc12::convert_one(uint64_t index) {
    memres0_ = input_.convert(memctl0_ & MEMCTL_CHANSEL_MASK, index) & 0xFFFu;
    request_dma(1);
}

void Adc12::complete_due(Cycles now) {
    if (period_ == 0) {
        period_ = conversion_period();
        reciprocal_ = ~uint64_t{0} / period_;
    }
    // elapsed / period_ by a multiplication: the estimate is the quotient or
    // one less (runs at every materialisation; a division here showed in profiles).
    const uint64_t elapsed = now - start_;
    uint64_t due = static_cast<uint64_t>((static_cast<unsigned __int128>(elapsed) * reciprocal_) >> 64);
    due += elapsed - due * period_ >= period_ ? 1u : 0u;
    next_due_ = start_ + (due + 1) * period_;
    while (done_ < due) {
        const uint32_t left = dma_requests() ? dma_.block_remaining(mspm0::dma::TRIGGER_ADC0) : 0u;
        if (left == 0) {
            // No DMA takes these results: only the last one stays in MEMRES0.
            done_ = due - 1;
            convert_one(done_);
            ++done_;
            break;
        }
        if (input_.steady() && due - done_ > 1) {
            // One conversion gives the code of them all; the DMA moves it as
            // often, up to the end of its block.
            const uint64_t transfers = std::min<uint64_t>(due - done_, left);
            memres0_ = input_.convert(memctl0_ & MEMCTL_CHANSEL_MASK, done_) & 0xFFFu;
            request_dma(transfers);
            done_ += transfers;
            continue;
        }
        convert_one(done_);
        ++done_;
    }
}

uint32_t Adc12::dma_read(uint32_t address, unsigned bytes) {
    const uint32_t word = address & ~3u;
    if (word != ADC0_BASE + MEMRES0 && word != ADC0_SVT_BASE + SVT_MEMRES0) {
        report_unimplemented(address, false);
        return 0;
    }
    // The DMA reads the result the ADC just loaded; no sync from inside a conversion.
    return memres0_ & (bytes >= 4 ? 0xFFFFFFFFu : ((1u << (8u * bytes)) - 1u));
}

uint32_t Adc12::read(uint32_t address, Cycles now) {
    sync(now);
    if (address >= ADC0_SVT_BASE) {
        if (address - ADC0_SVT_BASE == SVT_MEMRES0) {
            return memres0_;
        }
        report_unimplemented(address, false);
        return 0;
    }
    switch (address - ADC0_BASE) {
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
        case mspm0::cpu_int::RIS:
            return ris_;
        case mspm0::cpu_int::IMASK:
            return imask_;
        case mspm0::cpu_int::MIS:
            return ris_ & imask_;
        case mspm0::cpu_int::IIDX:
            if ((ris_ & imask_ & INT_DMADONE) != 0) {
                ris_ &= ~INT_DMADONE;
                update_line();
                return IIDX_DMADONE;
            }
            return 0u;
        case gprcm::PWREN:
            return 1u;
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

void Adc12::write(uint32_t address, uint32_t value, Cycles now) {
    sync(now);
    if (address >= ADC0_SVT_BASE) {
        report_unimplemented(address, true, value);  // a read-only view
        return;
    }
    switch (address - ADC0_BASE) {
        case gprcm::RSTCTL:
            if ((value & gprcm::KEY_MASK) == gprcm::RSTCTL_KEY && (value & gprcm::RSTCTL_RESETASSERT) != 0) {
                reset();
            }
            break;
        case CLKCFG:
            if ((value & gprcm::KEY_MASK) == CLKCFG_KEY) {
                clkcfg_ = value & ~gprcm::KEY_MASK;
                retime();
            }
            break;
        case CTL0:
            ctl0_ = value;
            if ((value & CTL0_ENC) == 0) {
                converting_ = false;
            }
            retime();
            break;
        case CTL1: {
            ctl1_ = value & ~CTL1_SC;
            const bool repeat = (value & CTL1_CONSEQ_MASK) == CTL1_CONSEQ_REPEATSINGLE;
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
            retime();
            break;
        case MEMCTL0:
            memctl0_ = value;
            break;
        case DMA_TRIG_IMASK:
            dma_imask_ = value;
            break;
        case mspm0::cpu_int::ICLR:
            ris_ &= ~value;
            update_line();
            break;
        case mspm0::cpu_int::ISET:
        case mspm0::cpu_int::IMASK:
            if ((value & ~INT_DMADONE) != 0) {
                report_unimplemented(address, true, value);
            }
            if (address - ADC0_BASE == mspm0::cpu_int::ISET) {
                ris_ |= value & INT_DMADONE;
            } else {
                imask_ = value & INT_DMADONE;
            }
            update_line();
            break;
        case gprcm::PWREN:
            break;  // always powered
        default:
            report_unimplemented(address, true, value);
            break;
    }
}

}  // namespace vboard
