// An ADC whose input's owner announces every change (Adc12::defer_unseen, as
// the board does for its sensor) leaves the conversions nothing can see for
// later. Whenever they are worked out, each must still convert the input of
// its own sample window's end, and what the DMA, the flags and the result
// registers show must be what an ADC that converts as time moves shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mcu/mcu.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "support/powered_peripherals.h"

namespace {

using namespace vboard;
using namespace mspm0::adc12;
using mspm0::ADC0_BASE;
namespace cpu_int = mspm0::cpu_int;

constexpr int kPin = 5;  // the pin the input follows

// Code 1111 while the pin is low, 2222 while it is high (plus `step` per
// conversion, so that no two conversions need give the same code), or
// `announced` once a test sets it. With `claims_steady` (and no step) it
// says so, and the ADC may then work out a run of conversions at once.
class PinInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t index) override {
        ++conversions;
        const uint32_t base = announced != 0 ? announced : (mcu->gpio().level(kPin) ? 2222u : 1111u);
        return static_cast<uint16_t>(base + step * (index % 16u));
    }
    bool steady() const override { return claims_steady && step == 0; }
    Mcu *mcu = nullptr;
    uint32_t announced = 0;
    uint32_t step = 0;
    bool claims_steady = false;
    uint64_t conversions = 0;
};

// The MCU, powered, with that input, the ADC deferring or not.
class Rig {
public:
    explicit Rig(bool defer) {
        input.mcu = &mcu;
        vboard::testing::power_up_peripherals(mcu);
        mcu.adc().defer_unseen(defer);
    }
    void write(uint32_t offset, uint32_t value) { mcu.write32(ADC0_BASE + offset, value); }
    uint32_t read(uint32_t offset) { return mcu.read32(ADC0_BASE + offset); }

    MainFlash flash;
    PinInput input;
    Mcu mcu{flash, input};
};

// How the input changes: announced by its owner, or by the pin it follows.
using Change = std::function<void(Rig &)>;
const Change kAnnounced = [](Rig &b) {
    b.mcu.adc().input_changing(b.mcu.now());
    b.input.announced = 2222;
};
const Change kByThePin = [](Rig &b) { b.mcu.gpio().set_external(kPin, Drive::kHigh, b.mcu.now()); };

constexpr Cycles kWindowEnd = 8 * 8;  // SCOMP0 8, divider 8
constexpr Cycles kNoRead = 0;

struct HoldCase {
    const char *name;
    Cycles read_after_start;  // a register read first (kNoRead: none)
    Cycles change_after_start;
    uint32_t result;
};

const HoldCase kHolds[] = {
    {"in_the_window", kNoRead, kWindowEnd - 1, 2222},
    {"as_the_window_ends", kNoRead, kWindowEnd, 1111},
    {"during_the_conversion", kNoRead, kWindowEnd + 13, 1111},
    {"in_the_window_after_a_read_in_it", kWindowEnd - 5, kWindowEnd - 1, 2222},
    {"during_the_conversion_after_a_read_in_it", kWindowEnd + 1, kWindowEnd + 13, 1111},
};

class DeferredHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(DeferredHold, TheResultIsTheInputAsTheSampleWindowEnded) {
    for (const Change &change : {kAnnounced, kByThePin}) {
        Rig b{true};
        b.write(SCOMP0, 8);
        b.write(CTL1, CTL1_CONSEQ_SINGLE);
        b.write(CTL0, CTL0_PWRDN | CTL0_ENC | (3u << CTL0_SCLKDIV_SHIFT));
        const Cycles started = b.mcu.now();
        b.write(CTL1, CTL1_CONSEQ_SINGLE | CTL1_SC);
        if (GetParam().read_after_start != kNoRead) {
            b.mcu.advance_to(started + GetParam().read_after_start);
            EXPECT_EQ(b.read(STATUS), STATUS_BUSY);
        }
        b.mcu.advance_to(started + GetParam().change_after_start);
        change(b);
        b.mcu.advance_to(started + kWindowEnd + Adc12::kConversionClocks);
        EXPECT_EQ(b.read(MEMRES0), GetParam().result);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, DeferredHold, ::testing::ValuesIn(kHolds),
                         [](const auto &info) { return std::string(info.param.name); });

// Every result the DMA writes, in order.
class ResultLog final : public RamPort {
public:
    uint32_t ram_read(uint32_t, unsigned) override { return 0; }
    void ram_write(uint32_t, uint32_t value, unsigned) override { results.push_back(value); }
    std::vector<uint32_t> results;
};

// What a program sees of the ADC over a run: the DMA's writes, and the
// registers it reads on the way.
struct Seen {
    std::vector<uint32_t> transfers;
    std::vector<uint32_t> reads;
    bool operator==(const Seen &) const = default;
};

// The firmware's pattern: repeated single conversions of memory 0, a DMA
// block of four taken on request (DMAEN set again after each DMADONE), the
// input moved by its pin between blocks and inside them, SysTick's events
// and the board's stimuli on the way, time moving in uneven steps.
Seen run_the_pattern(bool defer, uint32_t step, uint32_t imask, bool claims_steady = false) {
    Rig b{defer};
    b.input.step = step;
    b.input.claims_steady = claims_steady;
    ResultLog ram;
    b.mcu.set_ram(&ram);
    Seen seen;
    using namespace mspm0::dma;
    b.mcu.write32(mspm0::DMA_BASE + DMATCTL0, TRIGGER_ADC0);
    b.mcu.write32(mspm0::DMA_BASE + DMASZ0, 4);
    b.mcu.write32(mspm0::DMA_BASE + DMASA0, ADC0_BASE + MEMRES0);
    b.mcu.write32(mspm0::DMA_BASE + DMADA0, mspm0::SRAM_BASE);
    b.mcu.write32(mspm0::DMA_BASE + DMACTL0, (TM_RPTSNGL << DMACTL_DMATM_SHIFT) |
                                                 (WIDTH_HALF << DMACTL_DMASRCWDTH_SHIFT) |
                                                 (WIDTH_HALF << DMACTL_DMADSTWDTH_SHIFT) |
                                                 (INCR_INCREMENT << DMACTL_DMADSTINCR_SHIFT) | DMACTL_DMAEN);
    b.mcu.write32(mspm0::scs::SYST_RVR, 997);
    b.mcu.write32(mspm0::scs::SYST_CSR,
                  mspm0::scs::SYST_CSR_ENABLE | mspm0::scs::SYST_CSR_TICKINT | mspm0::scs::SYST_CSR_CLKSOURCE);
    b.write(cpu_int::IMASK, imask);
    b.write(SCOMP0, 3);
    b.write(DMA_TRIG_IMASK, INT_MEMRESIFG0);
    b.write(CTL0, CTL0_PWRDN | CTL0_ENC);
    b.write(CTL1, CTL1_CONSEQ_REPEATSINGLE | CTL1_SC);
    const Cycles period = b.mcu.adc().conversion_period();
    for (int block = 0; block < 12; ++block) {
        const Cycles t = b.mcu.now();
        // The pin moves by a stimulus inside the block, or between blocks.
        const Drive level = block % 2 == 0 ? Drive::kHigh : Drive::kLow;
        const Cycles moved_at = t + (block % 3 == 0 ? 2 * period + 5 + block : 1);
        b.mcu.stimuli().schedule(moved_at, [&b, level](Cycles now) { b.mcu.gpio().set_external(kPin, level, now); });
        b.write(cpu_int::ICLR, INT_DMADONE);
        b.write(CTL2, CTL2_DMAEN);
        for (Cycles step_cycles = 7 + static_cast<Cycles>(block); b.mcu.now() < t + 6 * period; step_cycles += 13) {
            b.mcu.advance_to(b.mcu.now() + step_cycles);
            if (block % 4 == 1) {
                seen.reads.push_back(b.read(cpu_int::RIS));
            }
            seen.reads.push_back(b.mcu.nvic().is_pending(Nvic::kFirstIrq + Adc12::kIrq) ? 1u : 0u);
            seen.reads.push_back(static_cast<uint32_t>(ram.results.size()));  // what a CPU could read by now
        }
        seen.reads.push_back(b.read(cpu_int::RIS));
        seen.reads.push_back(b.read(MEMRES0));
        b.mcu.advance_to(b.mcu.now() + 40 * period + static_cast<Cycles>(block));
    }
    seen.transfers = ram.results;
    return seen;
}

struct PatternCase {
    const char *name;
    uint32_t step;   // 0: a steady input, the DMA's transfers moved in bulk
    uint32_t imask;  // the ADC's CPU interrupts: with one unmasked nothing waits
};

class DeferredPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DeferredPattern, ShowsWhatConvertingAsTimeMovesShows) {
    const Seen eager = run_the_pattern(false, GetParam().step, GetParam().imask);
    const Seen deferred = run_the_pattern(true, GetParam().step, GetParam().imask);
    ASSERT_EQ(eager.transfers.size(), 12u * 4u);  // every block filled
    EXPECT_EQ(deferred, eager);
    // A steady input's conversions moved in runs show the same, whether
    // worked out as time moves or deferred; the pin moves in some blocks
    // after a sample window has ended, so the run after it begins with the
    // one conversion that holds the level before the move.
    for (const bool defer : {false, true}) {
        EXPECT_EQ(run_the_pattern(defer, GetParam().step, GetParam().imask, true), eager) << "deferred: " << defer;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeferredPattern,
                         ::testing::Values(PatternCase{"Steady", 0, 0}, PatternCase{"ChangingWithEachConversion", 1, 0},
                                           PatternCase{"WithTheResultInterrupt", 1, INT_MEMRESIFG0},
                                           PatternCase{"WithTheDmaDoneInterrupt", 0, INT_DMADONE}),
                         [](const auto &info) { return std::string(info.param.name); });

// The point of deferring: repeated conversions nothing looks at are not
// worked out one by one while time moves in small steps.
TEST(Deferral, ConvertsOnlyWhatIsSeen) {
    Rig b{true};
    b.write(SCOMP0, 3);
    b.write(CTL0, CTL0_PWRDN | CTL0_ENC);
    b.write(CTL1, CTL1_CONSEQ_REPEATSINGLE | CTL1_SC);
    const Cycles period = b.mcu.adc().conversion_period();
    const Cycles started = b.mcu.now();
    while (b.mcu.now() < started + 1000 * period) {
        b.mcu.advance_to(b.mcu.now() + 8);  // a platform call's cycles
    }
    EXPECT_LE(b.input.conversions, 2u);
    EXPECT_EQ(b.read(MEMRES0), 1111u);
    EXPECT_EQ(b.mcu.adc().conversions(), 1000u);
}

}  // namespace
