// ADC0 as TI's ADC examples use it, by programs of our own on the emulator:
// single conversions ended by the MEM0 result interrupt
// (tests/images/adc_single_conversion.cpp), a sequence over the four
// memories ended by the MEM3 interrupt, and the FIFO emptied by DMA on the
// MEM1/MEM3 triggers until DMADONE (tests/images/adc_sequence_fifo.cpp), and
// conversions started by a timer's zero event through the event fabric
// (tests/images/adc_timer_trigger.cpp), and the FIFO at 8 bits emptied by
// DMA two words per MEM2 trigger, then left to overflow and read past its
// end (tests/images/adc_fifo_8bit.cpp).
#include <gtest/gtest.h>

#include "regs/adc12.h"
#include "test_image.h"

namespace {

using namespace vboard;

class AdcSingleImage : public TestImage {
protected:
    AdcSingleImage() : TestImage("adc_single_conversion") {}
    // Runs until the program has read `n` more results.
    bool run_conversions(uint32_t n) {
        const uint32_t target = word("conversions") + n;
        return run_until([this, target] { return word("conversions") >= target; }, ms(5));
    }
};

struct LedCase {
    uint16_t code;
    bool led_high;  // PA0 high for a result at or below mid-scale
};

class AdcSingleLed : public AdcSingleImage, public ::testing::WithParamInterface<LedCase> {};

TEST_P(AdcSingleLed, EachStartConvertsOnceAndTheLedFollowsTheResult) {
    ASSERT_TRUE(run_until_equal("conversions", 2, ms(5))) << halt_reason();
    for (const uint16_t code : {GetParam().code, static_cast<uint16_t>(4095u - GetParam().code), GetParam().code}) {
        set_code(2, code);
        ASSERT_TRUE(run_conversions(2)) << halt_reason();
        EXPECT_EQ(word("last_result"), code);
        EXPECT_EQ(pin(0), code <= 0x7FFu) << "code " << code;
    }
    EXPECT_EQ(pin(0), GetParam().led_high);
    EXPECT_EQ(word("enc_after_conversion"), 0u) << "a single conversion ends by clearing ENC";
    EXPECT_EQ(word("unexpected_interrupts"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, AdcSingleLed,
                         ::testing::Values(LedCase{3000, false}, LedCase{1000, true}, LedCase{0x800, false},
                                           LedCase{0x7FF, true}),
                         [](const auto &info) { return std::to_string(info.param.code); });

class AdcSequenceImage : public TestImage {
protected:
    static constexpr uint32_t kChannels[4] = {2, 0, 7, 3};

    AdcSequenceImage() : TestImage("adc_sequence_fifo") {
        input.codes[2] = 1000;
        input.codes[0] = 2000;
        input.codes[7] = 3000;
        input.codes[3] = 4000;
        input.ramp = 1;  // conversion k of a start reads its code + k
    }
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("finished", 1, ms(20))) << halt_reason();
        }
    }
};

TEST_F(AdcSequenceImage, EveryRunConvertsTheFourMemoriesInOrderAndClearsEnc) {
    for (uint32_t run = 0; run < 8; ++run) {
        for (uint32_t m = 0; m < 4; ++m) {
            EXPECT_EQ(word("sequence_results", 4 * run + m), input.codes[kChannels[m]] + m)
                << "run " << run << ", memory " << m;
        }
        EXPECT_EQ(word("enc_after_sequence", run), 0u) << run;
    }
}

TEST_F(AdcSequenceImage, TheFifoGivesTwoResultsAWordInTheOrderConverted) {
    for (uint32_t w = 0; w < 32; ++w) {
        const uint32_t older = input.codes[2] + 2 * w;
        EXPECT_EQ(word("fifo_samples", w), older | ((older + 1) << 16)) << "word " << w;
    }
}

TEST_F(AdcSequenceImage, TheEndOfTheDmaBlockClearsDmaenAndRaisesDmaDone) {
    EXPECT_EQ(word("dma_done"), 1u);
    EXPECT_EQ(word("unexpected_interrupts"), 0u);
    EXPECT_FALSE(mcu.dma().enabled(0)) << "a single-transfer block ends by clearing DMAEN";
    EXPECT_EQ(mcu.adc().read(mspm0::ADC0_BASE + mspm0::adc12::CTL2, mcu.now()) & mspm0::adc12::CTL2_DMAEN, 0u);
    EXPECT_TRUE(mcu.adc().converting()) << "the repeated conversions go on";
}

class AdcTimerImage : public TestImage {
protected:
    static constexpr uint32_t kChannel = 4;
    AdcTimerImage() : TestImage("adc_timer_trigger") { input.codes[kChannel] = 1234; }
};

// TIMG1's zero event every 1 ms (125 kHz count, LOAD 124) is the only start:
// none before the first, one conversion per event after it, each result
// 800 + 14 cycles after its event, about three 256-cycle timer ticks in.
TEST_F(AdcTimerImage, EachZeroEventOfTheTimerConvertsOnceAndNothingElseDoes) {
    ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
    run_for(ms(1) - us(50));
    EXPECT_EQ(word("conversions"), 0u) << "before the first zero event";
    run_for(ms(10));
    EXPECT_EQ(word("conversions"), 10u);
    EXPECT_EQ(word("last_result"), 1234u);
    EXPECT_GE(word("count_at_result"), 120u) << "the result follows the zero event closely";
    EXPECT_LE(word("count_at_result"), 124u);
    set_code(kChannel, 3210);
    run_for(ms(1));
    EXPECT_EQ(word("conversions"), 11u);
    EXPECT_EQ(word("last_result"), 3210u);
    EXPECT_EQ(word("unexpected_interrupts"), 0u);
}

class AdcFifo8BitImage : public TestImage {
protected:
    // Conversion k reads 1600 + 16k: the 8-bit result 100 + k.
    AdcFifo8BitImage() : TestImage("adc_fifo_8bit") {
        input.codes[2] = 1600;
        input.ramp = 16;
    }
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("finished", 1, ms(1))) << halt_reason();
            run_for(us(10));  // the last read's interrupt
        }
    }
    static uint32_t low(uint32_t word) { return word & 0xFFFFu; }
    static uint32_t high(uint32_t word) { return word >> 16; }
};

// Each MEM2 result asks for two words while only three results are in: the
// second word waits for the fourth. No result is lost, none is taken twice.
TEST_F(AdcFifo8BitImage, TheDmaTakesEveryResultOnceInOrderTwoWordsATrigger) {
    for (uint32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(half("samples", k), 100u + k) << "sample " << k;
    }
    EXPECT_EQ(word("dma_done"), 1u);
    EXPECT_EQ(word("underflows_by_dma"), 0u) << "TI's set-up never reads the FIFO short";
}

TEST_F(AdcFifo8BitImage, AFifoLeftToFillOverflowsAndAReadPastItsResultsUnderflows) {
    EXPECT_NE(word("overflow_raised"), 0u);
    const uint32_t first = word("cpu_reads", 0);
    const uint32_t second = word("cpu_reads", 1);
    EXPECT_GT(low(first), 100u + 32u) << "the newest four results are left";
    EXPECT_EQ(high(first), low(first) + 1u);
    EXPECT_EQ(low(second), low(first) + 2u);
    EXPECT_EQ(high(second), low(first) + 3u);
    EXPECT_EQ(word("underflows"), 1u) << "the third read found the FIFO empty";
    EXPECT_EQ(word("unexpected_interrupts"), 0u);
}

}  // namespace
