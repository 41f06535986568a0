// The MCU's scheduler keeps a bound on the next event of all its sources and
// looks at the sources again only when time reaches it. An event that a
// stimulus or a register store brings before that bound must still run at
// its own time, whenever the scheduler last looked; and a front end that
// sleeps to the bound must not sleep past it. The ADC converts lazily: every
// conversion must still see the inputs of its own moment.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "mcu/mcu.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/timer.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;

using vboard::testing::SilentInput;

class Scheduler : public ::testing::Test {
protected:
    Scheduler() { vboard::testing::power_up_peripherals(mcu); }

    // SysTick wrapping every `period` cycles from now, its interrupt pending at each wrap.
    void start_systick(uint32_t period) {
        mcu.write32(mspm0::scs::SYST_RVR, period - 1u);
        mcu.write32(mspm0::scs::SYST_CVR, 0);
        mcu.write32(mspm0::scs::SYST_CSR,
                    mspm0::scs::SYST_CSR_ENABLE | mspm0::scs::SYST_CSR_TICKINT | mspm0::scs::SYST_CSR_CLKSOURCE);
    }

    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
};

TEST_F(Scheduler, AStimulusScheduledAfterTheSchedulerLookedRunsAtItsOwnTime) {
    start_systick(10'000);
    mcu.advance_to(100);  // the scheduler has looked: the next event is the wrap at 10,100
    std::vector<Cycles> ran;
    mcu.stimuli().schedule(500, [&ran](Cycles now) { ran.push_back(now); });
    mcu.advance_to(400);
    EXPECT_TRUE(ran.empty());
    mcu.advance_to(600);
    EXPECT_EQ(ran, std::vector<Cycles>{500});
}

TEST_F(Scheduler, AStoreThatStartsATimerAfterTheSchedulerLookedRaisesItsFirstWrapOnTime) {
    mcu.advance_to(100);  // nothing to wait for: the bound is "never"
    start_systick(200);   // wraps at 300, 500, ...
    mcu.advance_to(299);
    EXPECT_FALSE(mcu.nvic().is_pending(Nvic::kSysTick));
    mcu.advance_to(300);
    EXPECT_TRUE(mcu.nvic().is_pending(Nvic::kSysTick));
}

// A store that gives a model an event: what the store is, the model's next
// event after it, and whether that event has happened.
struct TimedStore {
    const char *name;
    void (*store)(Mcu &);
    Cycles (*next)(Mcu &);
    bool (*happened)(Mcu &);
};
std::ostream &operator<<(std::ostream &out, const TimedStore &c) { return out << c.name; }

// ADC0 converting MEM0 over and over, each result a DMA request, DMADONE
// unmasked: its event is the conversion that ends the DMA channel's block.
void start_adc(Mcu &mcu) {
    using namespace mspm0::adc12;
    mcu.write32(mspm0::ADC0_BASE + mspm0::cpu_int::IMASK, INT_DMADONE);
    mcu.write32(mspm0::ADC0_BASE + CTL2, CTL2_DMAEN);
    mcu.write32(mspm0::ADC0_BASE + DMA_TRIG_IMASK, INT_MEMRESIFG0);
    mcu.write32(mspm0::ADC0_BASE + CTL0, CTL0_PWRDN | CTL0_ENC);
    mcu.write32(mspm0::ADC0_BASE + CTL1, CTL1_CONSEQ_REPEATSINGLE | CTL1_SC);
}
// DMA channel 0 taking four results of the ADC into SRAM; `enable` last.
void set_up_dma(Mcu &mcu, bool enable) {
    using namespace mspm0::dma;
    mcu.write32(mspm0::DMA_BASE + DMATCTL0, TRIGGER_ADC0);
    mcu.write32(mspm0::DMA_BASE + DMASZ0, 4);
    mcu.write32(mspm0::DMA_BASE + DMASA0, mspm0::ADC0_SVT_BASE + mspm0::adc12::SVT_MEMRES0);
    mcu.write32(mspm0::DMA_BASE + DMADA0, mspm0::SRAM_BASE);
    mcu.write32(mspm0::DMA_BASE + DMACTL0,
                (TM_RPTSNGL << DMACTL_DMATM_SHIFT) | (WIDTH_HALF << DMACTL_DMASRCWDTH_SHIFT) |
                    (WIDTH_HALF << DMACTL_DMADSTWDTH_SHIFT) | (INCR_INCREMENT << DMACTL_DMADSTINCR_SHIFT) |
                    (enable ? DMACTL_DMAEN : 0u));
}
bool adc_line_pending(Mcu &mcu) { return mcu.nvic().is_pending(Nvic::kFirstIrq + Adc12::kIrq); }

const TimedStore kTimedStores[] = {
    {"SysTick enabled",
     [](Mcu &mcu) {
         mcu.write32(mspm0::scs::SYST_RVR, 999);
         mcu.write32(mspm0::scs::SYST_CSR,
                     mspm0::scs::SYST_CSR_ENABLE | mspm0::scs::SYST_CSR_TICKINT | mspm0::scs::SYST_CSR_CLKSOURCE);
     },
     [](Mcu &mcu) { return mcu.systick().next_event(); },
     [](Mcu &mcu) { return mcu.nvic().is_pending(Nvic::kSysTick); }},
    {"timer enabled",
     [](Mcu &mcu) {
         using namespace mspm0::timer;
         mcu.write32(mspm0::TIMG0_BASE + CLKSEL, CLKSEL_BUSCLK_SEL);
         mcu.write32(mspm0::TIMG0_BASE + CCLKCTL, CCLKCTL_CLKEN);
         mcu.write32(mspm0::TIMG0_BASE + LOAD, 499);
         // The first event is the enabling write's own: the count set to zero.
         mcu.write32(mspm0::TIMG0_BASE + IMASK, INT_Z | INT_L);
         mcu.write32(mspm0::TIMG0_BASE + CTRCTL, CTRCTL_EN | CTRCTL_CM_UP | CTRCTL_CVAE_ZERO);
     },
     [](Mcu &mcu) { return mcu.timer().next_event(); },
     [](Mcu &mcu) { return mcu.nvic().is_pending(Nvic::kFirstIrq + kTimg0.irq); }},
    {"ADC started with the DMA ready",
     [](Mcu &mcu) {
         set_up_dma(mcu, true);
         start_adc(mcu);
     },
     [](Mcu &mcu) { return mcu.adc().next_event(); }, adc_line_pending},
    // The ADC's event moves by a store to another model's registers.
    {"DMA channel enabled while the ADC converts",
     [](Mcu &mcu) {
         start_adc(mcu);
         set_up_dma(mcu, true);
     },
     [](Mcu &mcu) { return mcu.adc().next_event(); }, adc_line_pending},
    {"flash command started",
     [](Mcu &mcu) {
         using namespace mspm0::flashctl;
         mcu.write32(mspm0::FLASHCTL_BASE + CMDTYPE, COMMAND_PROGRAM | SIZE_ONEWORD);
         mcu.write32(mspm0::FLASHCTL_BASE + CMDADDR, 0x8000u);
         mcu.write32(mspm0::FLASHCTL_BASE + CMDEXEC, 1);
     },
     [](Mcu &mcu) { return mcu.flash().next_event(); }, [](Mcu &mcu) { return !mcu.flash().busy(); }},
};

class StoreAfterTheSchedulerLooked : public Scheduler, public ::testing::WithParamInterface<TimedStore> {};

TEST_P(StoreAfterTheSchedulerLooked, BoundsTheSchedulerAndRunsTheEventOnTime) {
    const TimedStore &c = GetParam();
    set_up_dma(mcu, false);
    mcu.advance_to(100);  // the scheduler has looked: nothing to wait for
    ASSERT_EQ(mcu.next_event_bound(), kNever);
    c.store(mcu);
    const Cycles due = c.next(mcu);
    ASSERT_NE(due, kNever) << "the store gives the model an event";
    EXPECT_EQ(mcu.next_event_bound(), due) << "a front end sleeping to the bound would wake late";
    mcu.advance_to(due - 1);
    EXPECT_FALSE(c.happened(mcu));
    mcu.advance_to(due);
    EXPECT_TRUE(c.happened(mcu));
}

INSTANTIATE_TEST_SUITE_P(Models, StoreAfterTheSchedulerLooked, ::testing::ValuesIn(kTimedStores), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
});

// An input that converts to the port's output latch: what the ADC sees
// changes with every port store, as the board's multiplexer address does.
class LatchInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return static_cast<uint16_t>(mcu->gpio().output_latch() & 0xFFFu); }
    Mcu *mcu = nullptr;
};

// Every result the DMA writes, in order.
class ResultLog final : public RamPort {
public:
    uint32_t ram_read(uint32_t, unsigned) override { return 0; }
    void ram_write(uint32_t, uint32_t value, unsigned) override { results.push_back(value); }
    std::vector<uint32_t> results;
};

struct PortStore {
    const char *name;
    enum How { kBetweenTwoAdvances, kAfterAnAdvanceThatRanAnEvent, kByAStimulus } how;
};
std::ostream &operator<<(std::ostream &out, const PortStore &c) { return out << c.name; }

class ConversionsAroundAPortStore : public ::testing::TestWithParam<PortStore> {
protected:
    MainFlash flash;
    LatchInput input;
    Mcu mcu{flash, input};
    ResultLog ram;
};

TEST_P(ConversionsAroundAPortStore, SeeTheLatchOfTheirOwnMoment) {
    input.mcu = &mcu;
    mcu.set_ram(&ram);
    vboard::testing::power_up_peripherals(mcu);
    constexpr uint32_t kDout = mspm0::GPIOA_BASE + mspm0::gpio::DOUT31_0;
    mcu.advance_to(1);  // the scheduler has looked: from here the bound is the block's end
    mcu.write32(kDout, 0x111);
    set_up_dma(mcu, true);
    start_adc(mcu);
    const Cycles period = mcu.adc().conversion_period();
    // Two conversions done by then, and the third's sample window over: it
    // holds the latch from before the store.
    const Cycles store_at = mcu.now() + 2 * period + period / 2;
    if (GetParam().how == PortStore::kByAStimulus) {
        mcu.stimuli().schedule(store_at, [this](Cycles) { mcu.write32(kDout, 0x222); });
    } else {
        if (GetParam().how == PortStore::kAfterAnAdvanceThatRanAnEvent) {
            mcu.stimuli().schedule(mcu.now() + period + period / 5, [](Cycles) {});
        }
        mcu.advance_to(store_at);
        mcu.write32(kDout, 0x222);
    }
    mcu.advance_to(store_at + 2 * period);
    EXPECT_EQ(ram.results, (std::vector<uint32_t>{0x111, 0x111, 0x111, 0x222}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ConversionsAroundAPortStore,
                         ::testing::Values(PortStore{"BetweenTwoAdvances", PortStore::kBetweenTwoAdvances},
                                           PortStore{"AfterAnAdvanceThatRanAnEvent",
                                                     PortStore::kAfterAnAdvanceThatRanAnEvent},
                                           PortStore{"ByAStimulus", PortStore::kByAStimulus}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
