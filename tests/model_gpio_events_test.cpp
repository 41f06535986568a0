// Port A on the event fabric through its registers: its subscribers set,
// clear or toggle the pin SUBnCFG names when a pulse arrives on FSUB_n's
// channel; its publishers send a pulse on FPUB_n's channel for each selected
// edge of a pin GEN_EVENTn unmasks; a pin toggling itself through the fabric
// runs on in time; and the settings the model does not follow are reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;
using namespace mspm0::gpio;
using mspm0::GPIOA_BASE;
namespace iomux = mspm0::iomux;
namespace gprcm = mspm0::gprcm;

using vboard::testing::SilentInput;

constexpr uint32_t kOutputCell = iomux::PINCM_PC | iomux::PINCM_PF_GPIO;

class GpioEventsModel : public ::testing::Test {
protected:
    GpioEventsModel() {
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { reports.push_back(a); });
        vboard::testing::power_up_peripherals(mcu);
    }
    ~GpioEventsModel() override { set_unimplemented_handler(previous_); }
    void TearDown() override { EXPECT_EQ(reports.size(), expected_reports); }

    uint32_t rd(uint32_t offset) { return mcu.read32(GPIOA_BASE + offset); }
    void wr(uint32_t offset, uint32_t value) { mcu.write32(GPIOA_BASE + offset, value); }
    void cell(int pin, uint32_t value) {
        mcu.write32(mspm0::IOMUX_BASE + iomux::pincm_offset(static_cast<uint32_t>(pin)), value);
    }
    void output(int pin, bool high) {
        cell(pin, kOutputCell);
        wr(high ? DOUTSET31_0 : DOUTCLR31_0, 1u << pin);
        wr(DOESET31_0, 1u << pin);
    }
    // A pin the board drives, its edges selected by `edges` (POLARITY_RISE/FALL).
    void input(int pin, uint32_t edges) {
        cell(pin, iomux::PINCM_INENA);
        mcu.gpio().set_external(pin, Drive::kLow, mcu.now());
        const uint32_t offset = pin < 16 ? POLARITY15_0 : POLARITY31_16;
        wr(offset, rd(offset) | (edges << (2u * static_cast<uint32_t>(pin % 16))));
        run(GpioPort::kSyncCycles);
    }
    void run(Cycles cycles) { mcu.advance_to(mcu.now() + cycles); }
    void pulse(uint32_t channel) { mcu.events().publish(channel, mcu.now()); }

    MainFlash flash;
    SilentInput analog;
    Mcu mcu{flash, analog};
    std::vector<UnimplementedAccess> reports;
    size_t expected_reports = 0;

private:
    UnimplementedHandler previous_;
};

struct PolicyCase {
    const char *name;
    uint32_t policy;
    bool before;
    bool after;
};

const PolicyCase kPolicies[] = {
    {"set_raises_a_low_pin", SUBCFG_OUTPOLICY_SET, false, true},
    {"set_keeps_a_high_pin", SUBCFG_OUTPOLICY_SET, true, true},
    {"clear_lowers_a_high_pin", SUBCFG_OUTPOLICY_CLR, true, false},
    {"clear_keeps_a_low_pin", SUBCFG_OUTPOLICY_CLR, false, false},
    {"toggle_raises_a_low_pin", SUBCFG_OUTPOLICY_TOGGLE, false, true},
    {"toggle_lowers_a_high_pin", SUBCFG_OUTPOLICY_TOGGLE, true, false},
};

class GpioSubscriberPolicy : public GpioEventsModel, public ::testing::WithParamInterface<PolicyCase> {};

// Subscriber 1 acts on PA16 + INDEX; subscriber 0 on a channel of its own
// must not act on a pulse of channel 5.
TEST_P(GpioSubscriberPolicy, APulseOnItsChannelActsOnTheLatchOfThePinItsIndexNames) {
    const PolicyCase &c = GetParam();
    output(21, c.before);
    output(5, true);
    wr(SUB1CFG, SUBCFG_ENABLE | c.policy | (5u << SUBCFG_INDEX_SHIFT));
    wr(FSUB_1, 5);
    wr(SUB0CFG, SUBCFG_ENABLE | SUBCFG_OUTPOLICY_CLR | (5u << SUBCFG_INDEX_SHIFT));
    wr(FSUB_0, 6);
    pulse(5);
    EXPECT_EQ(mcu.gpio().level(21), c.after);
    EXPECT_EQ((rd(DOUT31_0) >> 21) & 1u, c.after ? 1u : 0u) << "the latch itself moves";
    EXPECT_TRUE(mcu.gpio().level(5)) << "PA5's subscriber listens on channel 6";
}

INSTANTIATE_TEST_SUITE_P(Policies, GpioSubscriberPolicy, ::testing::ValuesIn(kPolicies),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioEventsModel, ADisabledSubscriberOrOneWithoutAChannelDoesNothing) {
    output(3, false);
    wr(SUB0CFG, SUBCFG_OUTPOLICY_TOGGLE | (3u << SUBCFG_INDEX_SHIFT));
    wr(FSUB_0, 2);
    pulse(2);
    EXPECT_FALSE(mcu.gpio().level(3)) << "ENABLE clear";
    wr(SUB0CFG, SUBCFG_ENABLE | SUBCFG_OUTPOLICY_TOGGLE | (3u << SUBCFG_INDEX_SHIFT));
    wr(FSUB_0, 0);
    pulse(2);
    EXPECT_FALSE(mcu.gpio().level(3)) << "channel 0 is no channel";
    EXPECT_EQ(rd(SUB0CFG), SUBCFG_ENABLE | SUBCFG_OUTPOLICY_TOGGLE | (3u << SUBCFG_INDEX_SHIFT));
}

// An edge the polarity selects is published the cycle it reaches the edge
// detector (the synchroniser's delay after the board moved the pin); one of
// an unselected polarity, or on a pin GEN_EVENT masks, or with FPUB at 0 is
// not, though the selected edge's RIS bit is raised all the same.
struct PublisherCase {
    const char *name;
    int pin;
    uint32_t fpub;   // the channel on FPUB_0 (PA0..15) or FPUB_1
    bool unmasked;   // the pin's GEN_EVENT IMASK bit
    uint32_t edges;  // POLARITY for the pin: the board raises it
    uint64_t pulses;
};

const PublisherCase kPublishers[] = {
    {"lower_pin_rising_edge", 3, 4, true, POLARITY_RISE, 1},
    {"upper_pin_both_edges", 20, 4, true, POLARITY_RISE | POLARITY_FALL, 1},
    {"falling_only_sees_no_rise", 3, 4, true, POLARITY_FALL, 0},
    {"masked_pin", 3, 4, false, POLARITY_RISE, 0},
    {"no_channel", 20, 0, true, POLARITY_RISE, 0},
};

class GpioPublisher : public GpioEventsModel, public ::testing::WithParamInterface<PublisherCase> {};

TEST_P(GpioPublisher, SendsAPulseForEachSelectedEdgeOfAnUnmaskedPin) {
    const PublisherCase &c = GetParam();
    const bool upper = c.pin >= 16;
    input(c.pin, c.edges);
    wr(upper ? FPUB_1 : FPUB_0, c.fpub);
    wr(upper ? GEN_EVENT1_IMASK : GEN_EVENT0_IMASK, c.unmasked ? 1u << c.pin : 0u);
    mcu.gpio().set_external(c.pin, Drive::kHigh, mcu.now());
    run(GpioPort::kSyncCycles - 1);
    EXPECT_EQ(mcu.events().pulses(4), 0u) << "not before the edge is detected";
    run(1);
    EXPECT_EQ(mcu.events().pulses(4), c.pulses);
    const bool selected = (c.edges & POLARITY_RISE) != 0;
    EXPECT_EQ(rd(upper ? GEN_EVENT1_RIS : GEN_EVENT0_RIS), selected ? 1u << c.pin : 0u);
    mcu.gpio().set_external(c.pin, Drive::kLow, mcu.now());
    run(GpioPort::kSyncCycles);
    const bool falls = (c.edges & POLARITY_FALL) != 0 && c.unmasked && c.fpub != 0;
    EXPECT_EQ(mcu.events().pulses(4), c.pulses + (falls ? 1u : 0u)) << "a pulse for each edge, RIS set or not";
}

INSTANTIATE_TEST_SUITE_P(Routes, GpioPublisher, ::testing::ValuesIn(kPublishers),
                         [](const auto &info) { return std::string(info.param.name); });

// PA0 an output read back by its input buffer, its edges published on
// channel 1 and subscriber 0 toggling it on channel 1: one toggle by the CPU
// starts an oscillation whose period is the synchroniser's delay, and time
// moves on through it.
TEST_F(GpioEventsModel, APinTogglingItselfThroughTheFabricOscillatesAndTimeMovesOn) {
    output(0, false);
    cell(0, kOutputCell | iomux::PINCM_INENA);
    wr(POLARITY15_0, POLARITY_RISE | POLARITY_FALL);
    wr(SUB0CFG, SUBCFG_ENABLE | SUBCFG_OUTPOLICY_TOGGLE);
    wr(FSUB_0, 1);
    wr(FPUB_0, 1);
    wr(GEN_EVENT0_IMASK, 1u);
    wr(DOUTTGL31_0, 1u);  // the edge reaches the detector at once: a register moved the pin
    constexpr Cycles kSpan = 300;
    run(kSpan);
    EXPECT_EQ(mcu.events().pulses(1), 1u + kSpan / GpioPort::kSyncCycles);
    EXPECT_TRUE(mcu.stall().empty()) << mcu.stall();
}

TEST_F(GpioEventsModel, AKeyedResetDisconnectsPublishersAndSubscribers) {
    output(2, false);
    wr(SUB0CFG, SUBCFG_ENABLE | SUBCFG_OUTPOLICY_SET | (2u << SUBCFG_INDEX_SHIFT));
    wr(FSUB_0, 7);
    wr(FPUB_0, 7);
    wr(GEN_EVENT0_IMASK, 1u << 2);
    wr(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT);
    for (const uint32_t offset : {SUB0CFG, FSUB_0, FPUB_0, GEN_EVENT0_IMASK}) {
        EXPECT_EQ(rd(offset), 0u) << offset;
    }
    output(2, false);
    pulse(7);
    EXPECT_FALSE(mcu.gpio().level(2));
}

struct EventRefusal {
    const char *name;
    uint32_t offset;
    uint32_t value;
};

const EventRefusal kRefusals[] = {
    {"outpolicy_3", SUB0CFG, SUBCFG_ENABLE | SUBCFG_OUTPOLICY_MASK},
    {"a_bit_of_no_field", SUB1CFG, 1u << 4},
    {"a_subscriber_channel_past_15", FSUB_1, 16u},
    {"a_publisher_channel_past_15", FPUB_0, 0x20u},
    {"event_mode", EVT_MODE, 0u},
};

class GpioEventRefusal : public GpioEventsModel, public ::testing::WithParamInterface<EventRefusal> {};

TEST_P(GpioEventRefusal, IsReportedWithItsAddressAndValue) {
    const EventRefusal &c = GetParam();
    expected_reports = 1;
    wr(c.offset, c.value);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, GPIOA_BASE + c.offset);
    EXPECT_EQ(reports[0].value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Settings, GpioEventRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
