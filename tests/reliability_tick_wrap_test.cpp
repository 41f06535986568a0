// Tick wrapping from 0xFFFFFFFF to 0 in the middle of the timed behaviour:
// the long press, the blinking, the pauses of the calibration and the key
// debounce all measure unsigned differences and must not notice the wrap.
#include <gtest/gtest.h>

#include "firmware_view/firmware_objects.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

const Record kOld = {uniform(3000), uniform(1000)};
const Channels kFirst = uniform(700);
const Channels kSecond = uniform(3300);

volatile uint32_t &tick(Board &board) { return firmware::tick(board); }

// Powers up with Tick set so that it wraps `wrap_after` after power-up.
void power_up_before_wrap(Board &board, Cycles wrap_after) {
    board.power_on();
    tick(board) = static_cast<uint32_t>(0u - static_cast<uint32_t>(wrap_after / kCyclesPerMs));
}

struct WrapCase {
    const char *name;
    Cycles wrap_into_calibration;  // calibration phases in reliability_support.h
};

class TickWrapDuringCalibration : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TickWrapDuringCalibration, CalibratesAndBlinksAsWithoutTheWrap) {
    Board board;
    store_record(board, kOld);
    power_up_before_wrap(board, kBootTime + GetParam().wrap_into_calibration);
    board.run_for(kBootTime);
    const Cycles start = board.now();
    EXPECT_GT(tick(board), 0xF0000000u) << "still before the wrap";

    calibrate(board, kFirst, kSecond);
    board.run_for(ms(300));

    EXPECT_LT(tick(board), 0x10000000u) << "past the wrap";
    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_EQ(stored_record(board), calibrated_from(kFirst, kSecond));
    EXPECT_TRUE(invariants_hold(board, true));
    // The key LED toggles every 100 ms or 500 ms, late by at most a sensor
    // pass; a period switch may fall anywhere in between. A wrap mistake
    // would toggle on every pass or never again.
    const std::vector<Cycles> edges = board.pin_edges(pins::LED_KEY, start);
    ASSERT_GE(edges.size(), 10u);
    for (size_t i = 1; i < edges.size(); ++i) {
        const Cycles interval = edges[i] - edges[i - 1];
        EXPECT_GE(interval, ms(100) - us(100)) << "edge " << i;
        EXPECT_LE(interval, ms(620)) << "edge " << i;
    }
    EXPECT_FALSE(board.key_led());
}

// Calibration phases: long press 0..4.0 s, fast blink to 4.3 s, first
// capture at about 4.45 s, pause to 5.45 s, save at about 5.6 s, pause to 6.8 s.
INSTANTIATE_TEST_SUITE_P(Reliability, TickWrapDuringCalibration,
                         ::testing::Values(WrapCase{"InTheLongPress", ms(2000)},
                                           WrapCase{"InTheFastBlinkOfTheHeldKey", ms(4150)},
                                           WrapCase{"InThePauseAfterTheFirstCapture", ms(5000)},
                                           WrapCase{"InThePauseAfterTheSave", ms(6200)}),
                         [](const ::testing::TestParamInfo<WrapCase> &info) { return std::string(info.param.name); });

TEST(TickWrap, DebounceIgnoresABounceAcrossTheWrapAndAcceptsTheNextPress) {
    Board board;
    power_up_before_wrap(board, kBootTime + ms(500));
    board.run_for(kBootTime);
    auto tick_reaches = [&](uint32_t value) {
        ASSERT_TRUE(board.run_until([&] { return tick(board) == value; }, ms(1000), us(50)));
    };

    tick_reaches(0xFFFFFFFBu);  // 5 ms before the wrap
    board.key_down();
    board.run_for(ms(2));
    board.key_up();
    const uint32_t accepted = firmware::last_key_time(board);
    EXPECT_GE(accepted, 0xFFFFFFFBu);

    tick_reaches(10u);  // a bounce 15 ms after the accepted press
    board.key_down();
    board.run_for(ms(2));
    board.key_up();
    EXPECT_EQ(firmware::last_key_time(board), accepted);

    tick_reaches(30u);  // 35 ms after it: a new press
    board.key_down();
    board.run_for(ms(2));
    board.key_up();
    const uint32_t next = firmware::last_key_time(board);
    EXPECT_GE(next, 30u);
    EXPECT_LE(next, 32u);
    EXPECT_EQ(firmware::long_pressed_key_time(board), next);
}

}  // namespace
