// The ADC12 model through its registers: the conversion modes over the four
// memories, the result interrupts and their line, the FIFO, and a report for
// every setting it does not follow; resolution, format, averaging and the
// window comparator.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "mcu/flash_ctl.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "support/powered_peripherals.h"

namespace {

using namespace vboard;
using namespace mspm0::adc12;
namespace cpu_int = mspm0::cpu_int;
using mspm0::ADC0_BASE;
namespace gprcm = mspm0::gprcm;

// Channel c at code 100 * (c + 1), plus the conversion's index.
class CountingInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t channel, uint64_t index) override {
        return static_cast<uint16_t>(100u * (channel + 1u) + index);
    }
};

constexpr int kAdcPending = Nvic::kFirstIrq + Adc12::kIrq;
constexpr uint32_t kSampleWindow = 10;
constexpr Cycles kPeriod = kSampleWindow + Adc12::kConversionClocks;  // divider 1

class AdcModel : public ::testing::Test {
protected:
    AdcModel() {
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { reports.push_back(a); });
        vboard::testing::power_up_peripherals(mcu);
        write(SCOMP0, kSampleWindow);
        for (uint32_t m = 0; m < 4; ++m) {
            write(MEMCTL0 + 4 * m, 3 - m);  // memory m converts channel 3 - m
        }
    }
    ~AdcModel() override { set_unimplemented_handler(previous_); }
    void TearDown() override { EXPECT_EQ(reports.size(), expected_reports); }

    uint32_t read(uint32_t offset) { return mcu.read32(ADC0_BASE + offset); }
    void write(uint32_t offset, uint32_t value) { mcu.write32(ADC0_BASE + offset, value); }
    // Starts `mode` over memories `first`..`last`.
    void start(uint32_t mode, uint32_t first, uint32_t last, uint32_t ctl2_extra = 0) {
        write(CTL2, (first << CTL2_STARTADD_SHIFT) | (last << CTL2_ENDADD_SHIFT) | ctl2_extra);
        write(CTL1, mode);
        write(CTL0, CTL0_PWRDN | CTL0_ENC);
        write(CTL1, mode | CTL1_SC);
    }
    void run_conversions(uint64_t n) { mcu.advance_to(mcu.now() + n * kPeriod); }
    uint32_t code(uint32_t memory, uint64_t index) const { return 100u * (3u - memory + 1u) + index; }

    MainFlash flash;
    CountingInput input;
    Mcu mcu{flash, input};
    std::vector<UnimplementedAccess> reports;
    size_t expected_reports = 0;

private:
    UnimplementedHandler previous_;
};

// What each mode converts in ten conversion periods, and whether it ends.
struct ModeCase {
    const char *name;
    uint32_t mode;
    uint32_t first;
    uint32_t last;
    uint64_t conversions;           // of this start after ten periods
    std::vector<uint32_t> results;  // MEMRES0..3 then
    bool converting;                // still running
};

const ModeCase kModes[] = {
    {"single_converts_the_start_memory_once", CTL1_CONSEQ_SINGLE, 2, 2, 1, {0, 0, 200, 0}, false},
    {"sequence_converts_each_memory_once_in_order", CTL1_CONSEQ_SEQUENCE, 1, 3, 3, {0, 300, 201, 102}, false},
    {"repeated_single_goes_on", CTL1_CONSEQ_REPEATSINGLE, 1, 1, 10, {0, 309, 0, 0}, true},
    {"repeated_sequence_goes_round", CTL1_CONSEQ_REPEATSEQUENCE, 0, 3, 10, {408, 309, 206, 107}, true},
};

class AdcMode : public AdcModel, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AdcMode, ConvertsAsTheModeSays) {
    const ModeCase &c = GetParam();
    start(c.mode, c.first, c.last);
    run_conversions(10);
    EXPECT_EQ(mcu.adc().conversions(), c.conversions);
    for (uint32_t m = 0; m < 4; ++m) {
        EXPECT_EQ(mcu.adc().result(m), c.results[m]) << "MEMRES" << m;
    }
    EXPECT_EQ(mcu.adc().converting(), c.converting);
    EXPECT_EQ((read(CTL0) & CTL0_ENC) != 0, c.converting) << "the modes that end clear ENC";
    EXPECT_EQ(read(STATUS) & STATUS_BUSY, c.converting ? STATUS_BUSY : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, AdcMode, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AdcModel, AStartWithoutEncConvertsNothing) {
    write(CTL1, CTL1_CONSEQ_SINGLE | CTL1_SC);
    run_conversions(3);
    EXPECT_FALSE(mcu.adc().converting());
    EXPECT_EQ(read(cpu_int::RIS), 0u);
}

// A result raises its memory's MEMRESIFG; unmasked, the ADC0 line rises at
// the very cycle the conversion completes.
TEST_F(AdcModel, AnUnmaskedResultRaisesTheLineWhenItsConversionCompletes) {
    write(cpu_int::IMASK, INT_MEMRESIFG0 << 3);
    const Cycles started = mcu.now();
    start(CTL1_CONSEQ_SEQUENCE, 2, 3);
    EXPECT_LE(mcu.adc().next_event(), started + 2 * kPeriod) << "a sleeping core must be woken on time";
    mcu.advance_to(started + 2 * kPeriod - 1);
    EXPECT_EQ(read(cpu_int::RIS), INT_MEMRESIFG0 << 2) << "MEM2 done, MEM3 not yet";
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));
    mcu.advance_to(started + 2 * kPeriod);
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending));
    EXPECT_EQ(read(cpu_int::MIS), INT_MEMRESIFG0 << 3);
}

TEST_F(AdcModel, IidxGivesTheLowestPendingSourceAndReadingAResultTakesItsFlagOff) {
    write(cpu_int::IMASK, INT_DMADONE | (0xFu << 8));
    start(CTL1_CONSEQ_SEQUENCE, 0, 3);
    run_conversions(4);
    write(cpu_int::ISET, INT_DMADONE);
    EXPECT_EQ(read(cpu_int::RIS), INT_DMADONE | (0xFu << 8));
    EXPECT_EQ(read(cpu_int::IIDX), IIDX_DMADONE);
    EXPECT_EQ(read(cpu_int::IIDX), IIDX_MEMRESIFG0);
    EXPECT_EQ(mcu.read32(mspm0::ADC0_SVT_BASE + SVT_MEMRES0 + 8), code(2, 2)) << "MEMRES2 through the SVT view";
    EXPECT_EQ(read(MEMRES0 + 12), code(3, 3));
    EXPECT_EQ(read(cpu_int::RIS), INT_MEMRESIFG0 << 1) << "MEMRES2 and 3 read, MEM1 left";
    EXPECT_EQ(read(cpu_int::IIDX), IIDX_MEMRESIFG0 + 1);
    EXPECT_EQ(read(cpu_int::IIDX), 0u);
}

TEST_F(AdcModel, TheFifoFillsTheResultRegistersInTurnAndGivesTwoAWord) {
    start(CTL1_CONSEQ_REPEATSINGLE, 1, 1, CTL2_FIFOEN);
    run_conversions(4);
    EXPECT_EQ(read(FIFODATA), code(1, 0) | (code(1, 1) << 16));
    EXPECT_EQ(mcu.read32(mspm0::ADC0_SVT_BASE + SVT_FIFODATA), code(1, 2) | (code(1, 3) << 16));
    run_conversions(2);
    EXPECT_EQ(mcu.adc().result(0), code(1, 4)) << "results 4 and 5 wrap round to MEMRES0 and 1";
    EXPECT_EQ(mcu.adc().result(1), code(1, 5));
    EXPECT_EQ(read(FIFODATA), code(1, 4) | (code(1, 5) << 16));
}

// Four slots: the fifth result with none read takes the oldest one's place
// and raises OVIFG, unmasked the ADC0 line at that very result.
TEST_F(AdcModel, AResultWithEverySlotUnreadOverflowsTheFifoAndReplacesTheOldest) {
    write(cpu_int::IMASK, INT_OVIFG);
    const Cycles started = mcu.now();
    start(CTL1_CONSEQ_REPEATSINGLE, 1, 1, CTL2_FIFOEN);
    mcu.advance_to(started + 4 * kPeriod);
    EXPECT_EQ(read(cpu_int::RIS) & INT_OVIFG, 0u) << "four results fill the FIFO";
    EXPECT_LE(mcu.adc().next_event(), started + 5 * kPeriod);
    mcu.advance_to(started + 5 * kPeriod);
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending));
    EXPECT_EQ(read(cpu_int::IIDX), IIDX_OVIFG);
    EXPECT_EQ(read(FIFODATA), code(1, 1) | (code(1, 2) << 16)) << "result 0 is lost";
    EXPECT_EQ(read(FIFODATA), code(1, 3) | (code(1, 4) << 16));
    EXPECT_EQ(read(cpu_int::RIS) & INT_UVIFG, 0u);
}

TEST_F(AdcModel, AFifoReadWithFewerThanTwoResultsUnderflowsAndTakesOnlyWhatIsThere) {
    write(cpu_int::IMASK, INT_UVIFG);
    start(CTL1_CONSEQ_REPEATSINGLE, 1, 1, CTL2_FIFOEN);
    run_conversions(3);
    EXPECT_EQ(read(FIFODATA), code(1, 0) | (code(1, 1) << 16));
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));
    EXPECT_EQ(read(FIFODATA) & 0xFFFFu, code(1, 2)) << "the one result left, and slot 3 as it is";
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending));
    EXPECT_EQ(read(cpu_int::IIDX), IIDX_UVIFG);
    run_conversions(2);
    EXPECT_EQ(read(FIFODATA), code(1, 3) | (code(1, 4) << 16)) << "the short read took result 2 alone";
    EXPECT_EQ(read(cpu_int::RIS) & INT_UVIFG, 0u);
}

// The overflow and underflow flags are the FIFO's: outside it they are not
// modelled, and a run that unmasks them is reported at its start.
TEST_F(AdcModel, OverflowOrUnderflowUnmaskedOutsideTheFifoIsReportedAtTheStart) {
    for (const uint32_t source : {INT_OVIFG, INT_UVIFG}) {
        reports.clear();
        write(cpu_int::IMASK, source);
        start(CTL1_CONSEQ_REPEATSINGLE, 1, 1);
        ASSERT_EQ(reports.size(), 1u) << source;
        EXPECT_EQ(reports[0].address, ADC0_BASE + cpu_int::IMASK);
        write(CTL0, 0);
    }
    expected_reports = 1;
}

// Settings the model does not follow: each is reported where it is written.
struct RefusalCase {
    const char *name;
    uint32_t offset;
    uint32_t value;
};

const RefusalCase kRefusals[] = {
    {"manual_sampling", CTL1, CTL1_SAMPMODE},
    {"two_samples_per_dma_trigger", CTL2, 2u << CTL2_SAMPCNT_SHIFT},
    {"sample_capacitor_discharge", CTL2, CTL2_RSTSAMPCAPEN},
    {"a_fifth_start_memory", CTL2, 4u << CTL2_STARTADD_SHIFT},
    {"a_sixth_end_memory", CTL2, 5u << CTL2_ENDADD_SHIFT},
    {"burn_out_current", MEMCTL0 + 8, MEMCTL_BCSEN},
    {"trigger_per_step", MEMCTL0 + 12, MEMCTL_TRIG},
    {"internal_reference", MEMCTL0, 2u << MEMCTL_VRSEL_SHIFT},
    {"a_fifth_memory", MEMCTL0 + 16, 1u},
    {"dma_trigger_of_a_fifth_memory", DMA_TRIG_IMASK, INT_MEMRESIFG0 << 4},
    {"trigger_overflow_interrupt", cpu_int::IMASK, 1u << 1},
    {"an_event_channel_past_15", FSUB_0, 16u},
    {"the_event_publisher", 0x444u, 1u},
    {"hfclk_source", CLKCFG, CLKCFG_KEY | 2u},
    {"a_clock_range_below_32_mhz", CLKFREQ, 0u},
};

class AdcRefusal : public AdcModel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AdcRefusal, IsReportedWithItsAddressAndValue) {
    const RefusalCase &c = GetParam();
    expected_reports = 1;
    write(c.offset, c.value);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, ADC0_BASE + c.offset);
    EXPECT_EQ(reports[0].value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Settings, AdcRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AdcModel, ASequenceInFifoModeOrBackwardsIsReportedAtItsStart) {
    for (const uint32_t ctl2_extra : {CTL2_FIFOEN, 0u}) {
        reports.clear();
        const uint32_t first = ctl2_extra != 0 ? 0u : 3u;
        const uint32_t last = ctl2_extra != 0 ? 3u : 1u;
        start(CTL1_CONSEQ_SEQUENCE, first, last, ctl2_extra);
        ASSERT_EQ(reports.size(), 1u) << ctl2_extra;
        EXPECT_EQ(reports[0].address, ADC0_BASE + CTL2);
        write(CTL0, 0);
    }
    expected_reports = 1;
}

// The reset's key and the interrupt block are the same in every model
// (model_register_blocks_test.cpp); here what a reset does to a conversion
// in flight: it stops, and no later result arrives.
TEST_F(AdcModel, AKeyedResetStopsAConversionInFlight) {
    write(cpu_int::IMASK, INT_MEMRESIFG0 << 1);
    start(CTL1_CONSEQ_REPEATSINGLE, 1, 1);
    run_conversions(2);
    ASSERT_EQ(mcu.adc().result(1), code(1, 1));
    ASSERT_TRUE(mcu.nvic().is_pending(kAdcPending));
    write(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT);
    EXPECT_FALSE(mcu.adc().converting());
    EXPECT_EQ(read(STATUS), 0u);
    run_conversions(5);
    EXPECT_EQ(read(cpu_int::RIS), 0u);
    EXPECT_EQ(mcu.adc().result(1), 0u);
    mcu.write32(mspm0::scs::NVIC_ICPR, 1u << Adc12::kIrq);  // pended again while the line is high
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));
}

// CLKCFG, in the power/reset block, takes a store only with its own key, and
// reads back without it.
struct ClockConfigCase {
    const char *name;
    uint32_t value;
    uint32_t reads;
};

const ClockConfigCase kClockConfigs[] = {
    {"its_key_takes_the_store", CLKCFG_KEY | CLKCFG_SAMPCLK_SYSOSC, CLKCFG_SAMPCLK_SYSOSC},
    {"no_key_is_ignored", CLKCFG_SAMPCLK_SYSOSC, 0u},
    {"the_reset_key_is_ignored", gprcm::RSTCTL_KEY | CLKCFG_SAMPCLK_SYSOSC, 0u},
};

class AdcClockConfig : public AdcModel, public ::testing::WithParamInterface<ClockConfigCase> {};

TEST_P(AdcClockConfig, TakesAStoreOnlyWithItsKey) {
    const ClockConfigCase &c = GetParam();
    write(CLKCFG, c.value);
    EXPECT_EQ(read(CLKCFG), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Keys, AdcClockConfig, ::testing::ValuesIn(kClockConfigs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The conversion period, sample window plus conversion, for the sample time
// and divider a program sets: the window counts SCOMP0 (0 and 1 alike) times
// the divide value ADCCLK cycles, the conversion 14 undivided ones.
struct PeriodCase {
    const char *name;
    uint32_t scomp0;
    uint32_t sclkdiv;  // CTL0.SCLKDIV field
    Cycles period;
};

const PeriodCase kPeriods[] = {
    {"scomp0_0_counts_as_1", 0, 0, 1 + 14},  {"scomp0_1_divider_8", 1, 3, 8 + 14},
    {"the_firmwares_8_by_8", 8, 3, 64 + 14}, {"ti_single_conversion_500_by_8", 500, 3, 4000 + 14},
    {"divider_48", 4, 7, 192 + 14},
};

class AdcPeriod : public AdcModel, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(AdcPeriod, TheResultLandsOneWindowAndFourteenAdcclkCyclesAfterTheStart) {
    const PeriodCase &c = GetParam();
    write(SCOMP0, c.scomp0);
    write(CTL1, CTL1_CONSEQ_SINGLE);
    write(CTL2, 0);
    write(CTL0, CTL0_PWRDN | CTL0_ENC | (c.sclkdiv << CTL0_SCLKDIV_SHIFT));
    const Cycles started = mcu.now();
    write(CTL1, CTL1_CONSEQ_SINGLE | CTL1_SC);
    EXPECT_EQ(mcu.adc().conversion_period(), c.period);
    mcu.advance_to(started + c.period - 1);
    EXPECT_EQ(read(cpu_int::RIS), 0u);
    mcu.advance_to(started + c.period);
    EXPECT_EQ(read(cpu_int::RIS), INT_MEMRESIFG0);
}

INSTANTIATE_TEST_SUITE_P(SampleTimes, AdcPeriod, ::testing::ValuesIn(kPeriods),
                         [](const auto &info) { return std::string(info.param.name); });

// An input a test sets at chosen moments.
class SteppedInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return code; }
    uint16_t code = 1111;
};

// The converter holds its input from the end of the sample window: a change
// before that end is converted, one at it or during the conversion is not.
struct HoldCase {
    const char *name;
    Cycles change_after_start;
    uint32_t result;
};

constexpr Cycles kWindowEnd = 8 * 8;  // SCOMP0 8, divider 8

const HoldCase kHolds[] = {
    {"in_the_window", kWindowEnd - 1, 2222},
    {"as_the_window_ends", kWindowEnd, 1111},
    {"during_the_conversion", kWindowEnd + 13, 1111},
};

class AdcHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(AdcHold, TheResultIsTheInputAsTheSampleWindowEnded) {
    MainFlash flash;
    SteppedInput input;
    Mcu mcu{flash, input};
    vboard::testing::power_up_peripherals(mcu);
    const auto write = [&mcu](uint32_t offset, uint32_t value) { mcu.write32(ADC0_BASE + offset, value); };
    write(SCOMP0, 8);
    write(CTL1, CTL1_CONSEQ_SINGLE);
    write(CTL0, CTL0_PWRDN | CTL0_ENC | (3u << CTL0_SCLKDIV_SHIFT));
    const Cycles started = mcu.now();
    write(CTL1, CTL1_CONSEQ_SINGLE | CTL1_SC);
    mcu.advance_to(started + GetParam().change_after_start);
    input.code = 2222;
    mcu.advance_to(started + kWindowEnd + Adc12::kConversionClocks);
    EXPECT_EQ(mcu.read32(ADC0_BASE + MEMRES0), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Moments, AdcHold, ::testing::ValuesIn(kHolds),
                         [](const auto &info) { return std::string(info.param.name); });

// AUTO power-down waits for a power-up time TI's headers do not give before
// a conversion that follows an idle converter: such a start is reported; a
// repeated run started by software is never idle and is followed.
struct PowerCase {
    const char *name;
    uint32_t ctl0;
    uint32_t ctl1;
    bool reported;
};

const PowerCase kPowers[] = {
    {"auto_single", 0, CTL1_CONSEQ_SINGLE, true},
    {"auto_sequence", 0, CTL1_CONSEQ_SEQUENCE, true},
    {"auto_repeated_single_by_software", 0, CTL1_CONSEQ_REPEATSINGLE, false},
    {"manual_single", CTL0_PWRDN, CTL1_CONSEQ_SINGLE, false},
};

class AdcPowerDown : public AdcModel, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(AdcPowerDown, AnAutoStartThatCanFollowAnIdleConverterIsReported) {
    const PowerCase &c = GetParam();
    write(CTL2, 0);
    write(CTL1, c.ctl1);
    write(CTL0, c.ctl0 | CTL0_ENC);
    write(CTL1, c.ctl1 | CTL1_SC);
    expected_reports = c.reported ? 1u : 0u;
    ASSERT_EQ(reports.size(), expected_reports);
    if (c.reported) {
        EXPECT_EQ(reports[0].address, ADC0_BASE + CTL0);
    }
    EXPECT_TRUE(mcu.adc().converting()) << "reported, and converting still";
}

INSTANTIATE_TEST_SUITE_P(Policies, AdcPowerDown, ::testing::ValuesIn(kPowers),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Event triggers: a pulse on the channel FSUB_0 names starts a run while
// TRIGSRC selects events and ENC is set; nothing else does.
struct TriggerCase {
    const char *name;
    uint32_t trigsrc;
    uint32_t pulse_channel;  // 0: a software start instead
    bool enc;
    uint64_t conversions;  // after three periods
};

constexpr uint32_t kChannel = 5;

const TriggerCase kTriggers[] = {
    {"a_pulse_on_its_channel_starts_a_run", CTL1_TRIGSRC, kChannel, true, 1},
    {"a_pulse_on_another_channel_does_not", CTL1_TRIGSRC, kChannel + 1, true, 0},
    {"nor_a_pulse_with_software_triggers", 0, kChannel, true, 0},
    {"nor_a_pulse_without_enc", CTL1_TRIGSRC, kChannel, false, 0},
    {"nor_sc_with_event_triggers", CTL1_TRIGSRC, 0, true, 0},
};

class AdcTrigger : public AdcModel, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(AdcTrigger, StartsASingleConversionOnlyOnItsOwnEvent) {
    const TriggerCase &c = GetParam();
    write(FSUB_0, kChannel);
    write(CTL2, 0);
    write(CTL1, CTL1_CONSEQ_SINGLE | c.trigsrc);
    write(CTL0, CTL0_PWRDN | (c.enc ? CTL0_ENC : 0u));
    if (c.pulse_channel != 0) {
        mcu.events().publish(c.pulse_channel, mcu.now());
    } else {
        write(CTL1, CTL1_CONSEQ_SINGLE | c.trigsrc | CTL1_SC);
    }
    run_conversions(3);
    EXPECT_EQ(mcu.adc().conversions(), c.conversions);
    EXPECT_EQ(read(FSUB_0), kChannel);
}

INSTANTIATE_TEST_SUITE_P(Triggers, AdcTrigger, ::testing::ValuesIn(kTriggers),
                         [](const auto &info) { return std::string(info.param.name); });

// A pulse while a run converts starts nothing; after the run has ended (and
// ENC is set again) the next pulse starts the next one, at its own instant.
TEST_F(AdcModel, APulseDuringARunIsLostAndTheNextAfterItStartsTheNextRun) {
    write(FSUB_0, kChannel);
    write(CTL2, (1u << CTL2_STARTADD_SHIFT) | (3u << CTL2_ENDADD_SHIFT));
    write(CTL1, CTL1_CONSEQ_SEQUENCE | CTL1_TRIGSRC);
    write(CTL0, CTL0_PWRDN | CTL0_ENC);
    mcu.events().publish(kChannel, mcu.now());
    run_conversions(1);
    mcu.events().publish(kChannel, mcu.now());
    run_conversions(4);
    EXPECT_EQ(mcu.adc().conversions(), 3u) << "one sequence of three";
    EXPECT_FALSE(mcu.adc().converting());
    write(CTL0, CTL0_PWRDN | CTL0_ENC);
    const Cycles pulse = mcu.now();
    mcu.events().publish(kChannel, pulse);
    mcu.advance_to(pulse + kPeriod - 1);
    EXPECT_EQ(read(cpu_int::RIS) & (INT_MEMRESIFG0 << 1), INT_MEMRESIFG0 << 1) << "still MEM1's flag of the first run";
    EXPECT_EQ(mcu.adc().conversions(), 0u);
    mcu.advance_to(pulse + kPeriod);
    EXPECT_EQ(mcu.adc().conversions(), 1u);
}

}  // namespace

namespace {

// A memory with STIME set samples for SCOMP1's window: a sequence over
// memories 1..3 with memory 2 on SCOMP1 (30) and the others on SCOMP0 (10),
// divider 1, completes its conversions 24, 44 and 24 cycles apart, round
// after round.
TEST_F(AdcModel, AMemoryOnScomp1SamplesForItsWindowInsideASequence) {
    write(SCOMP1, 30);
    write(MEMCTL0 + 8, 1u | MEMCTL_STIME);  // memory 2: channel 1, SCOMP1
    write(CTL2, (1u << CTL2_STARTADD_SHIFT) | (3u << CTL2_ENDADD_SHIFT));
    write(CTL1, CTL1_CONSEQ_REPEATSEQUENCE);
    write(CTL0, CTL0_PWRDN | CTL0_ENC);
    const Cycles started = mcu.now();
    write(CTL1, CTL1_CONSEQ_REPEATSEQUENCE | CTL1_SC);
    const Cycles completions[] = {24, 68, 92, 116, 160, 184};
    for (uint64_t i = 0; i < std::size(completions); ++i) {
        mcu.advance_to(started + completions[i] - 1);
        EXPECT_EQ(mcu.adc().conversions(), i) << "before conversion " << i;
        mcu.advance_to(started + completions[i]);
        EXPECT_EQ(mcu.adc().conversions(), i + 1) << "at conversion " << i;
    }
    EXPECT_EQ(mcu.adc().result(2), 100u * 2u + 4u) << "memory 2 converted channel 1 as conversion 4";
}

}  // namespace

namespace {

// Memory 1 (channel 2) converts 300 + the conversion's index: 300 = 0x12C.
constexpr uint32_t kAverage4 = 2u << CTL1_AVGN_SHIFT;
constexpr uint32_t kAverage16 = 4u << CTL1_AVGN_SHIFT;
constexpr uint32_t kShift2 = 2u << CTL1_AVGD_SHIFT;

// What one conversion of memory 1 loads, and how many conversion periods it takes.
struct ResultCase {
    const char *name;
    uint32_t ctl1;    // AVGN, AVGD
    uint32_t memctl;  // AVGEN
    uint32_t ctl2;    // RES, DF
    uint32_t result;  // MEMRES1 as read
    uint32_t periods;
};

const ResultCase kResults[] = {
    {"twelve_bits", 0, 0, 0, 300, 1},
    {"ten_bits_drop_two", 0, 0, CTL2_RES_10_BIT, 75, 1},
    {"eight_bits_drop_four", 0, 0, CTL2_RES_8_BIT, 18, 1},
    {"res_3_reads_twelve_bits", 0, 0, CTL2_RES_MASK, 300, 1},
    {"signed_twelve_bits_left_aligned", 0, 0, CTL2_DF, 0x92C0, 1},
    {"signed_eight_bits_low_bits_zero", 0, 0, CTL2_DF | CTL2_RES_8_BIT, 0x9200, 1},
    {"four_averaged_shifted_two", kAverage4 | kShift2, MEMCTL_AVGEN, 0, (300 + 301 + 302 + 303) >> 2, 4},
    {"sixteen_added_unshifted", kAverage16, MEMCTL_AVGEN, 0, 16 * 300 + 120, 16},
    {"two_eight_bit_results_added", 1u << CTL1_AVGN_SHIFT, MEMCTL_AVGEN, CTL2_RES_8_BIT, 18 + 18, 2},
    {"avgn_without_avgen_converts_once", kAverage4 | kShift2, 0, 0, 300, 1},
    {"avgen_with_avgn_0_converts_once", 0, MEMCTL_AVGEN, 0, 300, 1},
};

class AdcResult : public AdcModel, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(AdcResult, IsLoadedAsResolutionFormatAndAveragingSay) {
    const ResultCase &c = GetParam();
    write(MEMCTL0 + 4, 2u | c.memctl);
    const Cycles started = mcu.now();
    start(CTL1_CONSEQ_SINGLE | c.ctl1, 1, 1, c.ctl2);
    mcu.advance_to(started + c.periods * kPeriod - 1);
    EXPECT_EQ(read(cpu_int::RIS) & (INT_MEMRESIFG0 << 1), 0u) << "one cycle early";
    mcu.advance_to(started + c.periods * kPeriod);
    ASSERT_NE(read(cpu_int::RIS) & (INT_MEMRESIFG0 << 1), 0u);
    EXPECT_EQ(read(MEMRES0 + 4), c.result);
}

INSTANTIATE_TEST_SUITE_P(Formats, AdcResult, ::testing::ValuesIn(kResults),
                         [](const auto &info) { return std::string(info.param.name); });

// Which window flag one conversion of memory 1 (300) raises, and its IIDX.
struct WindowCase {
    const char *name;
    uint32_t memctl;  // WINCOMP
    uint32_t ctl2;    // RES, DF
    uint32_t low;
    uint32_t high;
    uint32_t flag;
    uint32_t iidx;
};

const WindowCase kWindows[] = {
    {"above_high", MEMCTL_WINCOMP, 0, 100, 299, INT_HIGHIFG, IIDX_HIGHIFG},
    {"below_low", MEMCTL_WINCOMP, 0, 301, 400, INT_LOWIFG, IIDX_LOWIFG},
    {"on_low_is_in", MEMCTL_WINCOMP, 0, 300, 400, INT_INIFG, IIDX_INIFG},
    {"on_high_is_in", MEMCTL_WINCOMP, 0, 0, 300, INT_INIFG, IIDX_INIFG},
    {"eight_bit_result_against_eight_bit_thresholds", MEMCTL_WINCOMP, CTL2_RES_8_BIT, 19, 100, INT_LOWIFG, IIDX_LOWIFG},
    // 0x92C0 is negative: below -4096 signed, above 0x7000 unsigned.
    {"signed_compares_signed", MEMCTL_WINCOMP, CTL2_DF, 0xF000, 0x7000, INT_LOWIFG, IIDX_LOWIFG},
    {"off_without_wincomp", 0, 0, 100, 299, 0, 0},
};

class AdcWindow : public AdcModel, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(AdcWindow, RaisesTheFlagOfTheSideTheResultIsOn) {
    const WindowCase &c = GetParam();
    write(MEMCTL0 + 4, 2u | c.memctl);
    write(WCLOW, c.low);
    write(WCHIGH, c.high);
    write(cpu_int::IMASK, INT_HIGHIFG | INT_LOWIFG | INT_INIFG);
    start(CTL1_CONSEQ_SINGLE, 1, 1, c.ctl2);
    run_conversions(1);
    EXPECT_EQ(read(cpu_int::RIS) & (INT_HIGHIFG | INT_LOWIFG | INT_INIFG), c.flag);
    EXPECT_EQ(mcu.nvic().is_pending(kAdcPending), c.flag != 0);
    EXPECT_EQ(read(cpu_int::IIDX), c.iidx);
}

INSTANTIATE_TEST_SUITE_P(Windows, AdcWindow, ::testing::ValuesIn(kWindows),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing reads the results of a repeated conversion: each is still compared,
// so the in-window ones before the input rose above WCHIGH leave INIFG.
TEST_F(AdcModel, EveryRepeatedResultIsComparedThoughNoneIsRead) {
    write(MEMCTL0 + 4, 2u | MEMCTL_WINCOMP);
    write(WCLOW, 0);
    write(WCHIGH, 305);
    start(CTL1_CONSEQ_REPEATSINGLE, 1, 1);
    run_conversions(10);
    EXPECT_EQ(read(cpu_int::RIS) & (INT_HIGHIFG | INT_LOWIFG | INT_INIFG), INT_HIGHIFG | INT_INIFG);
}

TEST_F(AdcModel, ASignedAveragedResultIsReportedAtItsStart) {
    expected_reports = 1;
    write(MEMCTL0 + 4, 2u | MEMCTL_AVGEN);
    start(CTL1_CONSEQ_SINGLE | kAverage4, 1, 1, CTL2_DF);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, ADC0_BASE + CTL2);
}

}  // namespace
