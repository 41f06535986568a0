// Port A as TI's GPIO examples use it, by programs of our own on the
// emulator (tests/images/gpio_edges.cpp): edge interrupts of the polarity
// each pin's POLARITY field selects, a pin followed by software, the toggle
// register, and an open-drain output that drives its lows only; and
// (tests/images/gpio_events.cpp) input edges published on the event fabric
// and outputs its subscribers move, with the CPU asleep.
#include <gtest/gtest.h>

#include <vector>

#include "test_image.h"

namespace {

using namespace vboard;

class GpioImage : public TestImage {
protected:
    GpioImage() : TestImage("gpio_edges") {}
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
            run_for(us(10));
        }
    }
    // The board drives `pin` to `level`, then the program has 20 us to react.
    void drive(int pin, Drive level) {
        mcu.gpio().set_external(pin, level, mcu.now());
        run_for(us(20));
    }
};

// The inputs idle high on their pull-ups; the board pulls each low and lets
// go twice: the edges served so far after each of the four changes.
struct EdgeCase {
    const char *name;
    int pin;
    std::vector<uint32_t> served;  // after low, released, low, released
};

class GpioImageEdges : public GpioImage, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(GpioImageEdges, ServesTheEdgesItsPolaritySelects) {
    const EdgeCase &c = GetParam();
    std::vector<uint32_t> served;
    for (int round = 0; round < 2; ++round) {
        drive(c.pin, Drive::kLow);
        served.push_back(word("edges", static_cast<uint32_t>(c.pin)));
        drive(c.pin, Drive::kNone);
        served.push_back(word("edges", static_cast<uint32_t>(c.pin)));
    }
    EXPECT_EQ(served, c.served);
    for (int other = 12; other <= 15; ++other) {
        if (other != c.pin) {
            EXPECT_EQ(word("edges", static_cast<uint32_t>(other)), 0u) << "PA" << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Polarities, GpioImageEdges,
                         ::testing::Values(EdgeCase{"rising_only", 12, {0, 1, 1, 2}},
                                           EdgeCase{"falling_only", 13, {1, 1, 2, 2}},
                                           EdgeCase{"both", 14, {1, 2, 3, 4}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioImage, TheLedFollowsTheSwitchTheHandlerReads) {
    for (const Drive level : {Drive::kLow, Drive::kHigh, Drive::kLow, Drive::kNone}) {
        drive(14, level);
        EXPECT_EQ(pin(0), level != Drive::kLow);
    }
}

TEST_F(GpioImage, EdgesComingTogetherAreEachServed) {
    mcu.gpio().set_external(12, Drive::kLow, mcu.now());
    mcu.gpio().set_external(13, Drive::kLow, mcu.now());
    mcu.gpio().set_external(14, Drive::kLow, mcu.now());
    run_for(us(20));
    for (int pin = 12; pin <= 14; ++pin) {
        mcu.gpio().set_external(pin, Drive::kNone, mcu.now());
    }
    run_for(us(20));
    EXPECT_EQ(word("edges", 12), 1u);
    EXPECT_EQ(word("edges", 13), 1u);
    EXPECT_EQ(word("edges", 14), 2u);
}

// PA6 (open drain) and PA7 (push-pull) toggle together at each PA15 edge;
// a high PA6 is not driven: it is what the board makes of it.
struct OpenDrainCase {
    const char *name;
    Drive board;
    bool released_level;  // PA6 while its latch is high
};

class GpioImageOpenDrain : public GpioImage, public ::testing::WithParamInterface<OpenDrainCase> {};

TEST_P(GpioImageOpenDrain, DrivesItsLowsAndLetsGoOfItsHighs) {
    mcu.gpio().set_external(6, GetParam().board, mcu.now());
    for (int edge = 1; edge <= 4; ++edge) {
        drive(15, edge % 2 == 1 ? Drive::kLow : Drive::kNone);
        const bool latch_high = edge % 2 == 1;
        EXPECT_EQ(pin(7), latch_high) << "edge " << edge;
        EXPECT_EQ(pin(6), latch_high ? GetParam().released_level : false) << "edge " << edge;
        EXPECT_EQ((mcu.gpio().driven_pins() >> 6) & 1u, latch_high ? 0u : 1u) << "edge " << edge;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, GpioImageOpenDrain,
                         ::testing::Values(OpenDrainCase{"external_pull_up", Drive::kHigh, true},
                                           OpenDrainCase{"nothing_attached", Drive::kNone, false},
                                           OpenDrainCase{"held_low", Drive::kLow, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// TI's gpio_input_capture handler (tests/images/gpio_group_only.cpp): it
// reads the group's IIDX only and never clears the port, so on the event
// latch reading each edge brings it back once and the LED follows the switch
// over press and release.
class GpioGroupOnlyImage : public TestImage {
protected:
    GpioGroupOnlyImage() : TestImage("gpio_group_only") {}
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            mcu.cpuss().set_group_line(GroupLine::kEventLatch);
            ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
            run_for(us(10));
        }
    }
};

TEST_F(GpioGroupOnlyImage, TheLedFollowsTheSwitchOverPressAndRelease) {
    uint32_t entries = 0;
    for (const Drive level : {Drive::kLow, Drive::kNone, Drive::kLow, Drive::kNone}) {
        mcu.gpio().set_external(14, level, mcu.now());
        run_for(us(20));
        EXPECT_EQ(pin(0), level != Drive::kLow);
        EXPECT_EQ(word("group_entries"), ++entries) << "one entry per edge";
    }
}

class GpioEventsImage : public TestImage {
protected:
    GpioEventsImage() : TestImage("gpio_events") {}
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("started", 1, ms(1))) << halt_reason();
            run_for(us(10));
        }
    }
};

// S2 of TI's example: every edge, either way, toggles the LED, the
// synchroniser's 3 cycles after the board moves the switch.
TEST_F(GpioEventsImage, EachEdgeOfPa14TogglesPa0ThroughTheFabric) {
    ASSERT_TRUE(pin(0)) << "the LED starts off (high)";
    bool led = true;
    for (const Drive level : {Drive::kLow, Drive::kNone, Drive::kHigh, Drive::kLow}) {
        const bool before = pin(14);
        mcu.gpio().set_external(14, level, mcu.now());
        const bool edge = pin(14) != before;
        run_for(GpioPort::kSyncCycles - 1);
        EXPECT_EQ(pin(0), led) << "not before the edge is detected";
        run_for(1);
        led = edge ? !led : led;
        EXPECT_EQ(pin(0), led);
        run_for(us(20));
        EXPECT_EQ(pin(0), led) << "one toggle an edge";
    }
    EXPECT_EQ(mcu.events().pulses(1), 3u) << "low, released, driven high while high (no edge), low";
}

TEST_F(GpioEventsImage, FallingEdgesOfPa17ClearPa16AndRisingOnesSendNothing) {
    ASSERT_TRUE(pin(16));
    mcu.gpio().set_external(17, Drive::kLow, mcu.now());
    run_for(us(20));
    EXPECT_FALSE(pin(16));
    EXPECT_TRUE(pin(0)) << "channel 2's pulse is not subscriber 0's";
    mcu.gpio().set_external(17, Drive::kNone, mcu.now());
    run_for(us(20));
    EXPECT_FALSE(pin(16)) << "CLEAR leaves it low";
    EXPECT_EQ(mcu.events().pulses(2), 1u) << "a rising edge of PA17 is not selected";
    EXPECT_EQ(mcu.events().pulses(1), 0u);
}

}  // namespace
