// Key press detection: the debounced falling edges of KEY that the
// calibration procedure consumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "host_build_only.h"
#include "sensor_surface.h"

namespace {

using namespace vboard;

class KeyPress : public ::testing::Test {
protected:
    // The accessors return references to the firmware's own variables, so a test can set them as
    // well as read them. They are volatile because the values change while the board runs.
    volatile uint32_t &tick() { return firmware::tick(board); }
    volatile uint8_t &key_pressed() { return firmware::key_pressed(board); }
    volatile uint32_t &last_key_time() { return firmware::last_key_time(board); }
    volatile uint32_t &long_pressed_key_time() { return firmware::long_pressed_key_time(board); }

    // Called by each test itself and not from SetUp(), since one test has to press the key before
    // power-up and another does not boot normally at all.
    void boot() {
        board.power_on();
        board.run_for(ms(400));  // start-up is done and the loop runs
    }

    // Runs until Tick reads `n`, then 100 us into that millisecond, so every
    // edge made from here is served with Tick == n.
    void run_to_tick(uint32_t n) {
        // The guard avoids an unsigned underflow when `n` is already past. In that case the run
        // ends at once and the exact comparison below reports the missed tick. Polling every 50 us
        // finds the new tick early in its millisecond.
        const uint32_t wait = n > tick() ? n - tick() : 0u;
        ASSERT_TRUE(board.run_until([&] { return tick() >= n; }, ms(wait + 10u), us(50)));
        ASSERT_EQ(tick(), n);
        board.run_for(us(100));
    }

    // Leaves the key down, so the caller has to release it. The 100 us give the edge time to be
    // served while `Tick` still has the same value.
    void press() {
        board.key_down();
        board.run_for(us(100));
    }

    Board board;
};

struct GapCase {
    uint32_t gap_ms;  // from the accepted press to the next falling edge
    bool accepted;
};

class KeyDebounce : public KeyPress, public ::testing::WithParamInterface<GapCase> {};

TEST_P(KeyDebounce, AnEdgeCountsOnlyTwentyMillisecondsAfterTheLastAcceptedPress) {
    boot();
    // A little ahead of the present, so that run_to_tick() meets the start of a fresh millisecond.
    const uint32_t first = tick() + 2u;
    run_to_tick(first);
    press();
    ASSERT_EQ(key_pressed(), 1u);
    ASSERT_EQ(last_key_time(), first);
    board.key_up();
    board.run_for(us(100));
    key_pressed() = 0u;  // as if the procedure had consumed it

    // With a gap of 0 the second edge follows in the same millisecond: only about 300 us of it are
    // used up by then.
    if (GetParam().gap_ms > 0u) {
        run_to_tick(first + GetParam().gap_ms);
    }
    press();

    // An accepted edge moves both stamps and a refused one moves neither. With a gap of 19 they
    // stay at `first`; with 20 they become first + 20.
    const uint32_t stamp = GetParam().accepted ? first + GetParam().gap_ms : first;
    EXPECT_EQ(key_pressed(), GetParam().accepted ? 1u : 0u);
    EXPECT_EQ(last_key_time(), stamp);
    EXPECT_EQ(long_pressed_key_time(), stamp);
}

INSTANTIATE_TEST_SUITE_P(Gaps, KeyDebounce,
                         ::testing::Values(GapCase{0u, false}, GapCase{1u, false}, GapCase{19u, false},
                                           GapCase{20u, true}, GapCase{21u, true}, GapCase{500u, true}),
                         [](const auto &info) { return "after_" + std::to_string(info.param.gap_ms) + "ms"; });

TEST_F(KeyPress, AnEdgeServedWithTheKeyAlreadyUpRecordsNothingAndKeepsTheWindow) {
    boot();
    const uint32_t first = tick() + 2u;
    run_to_tick(first);
    press();
    board.key_up();
    key_pressed() = 0u;

    // A glitch: the edge is latched, but the pin is high again when served.
    run_to_tick(first + 30u);
    // Both changes are made without running the board in between, so the firmware cannot see the
    // low level. At 30 ms the debounce window is over, which leaves the pin's level as the ground
    // for refusing the edge.
    board.key_down();
    board.key_up();
    board.run_for(us(100));
    EXPECT_EQ(key_pressed(), 0u);
    EXPECT_EQ(last_key_time(), first);
    EXPECT_EQ(long_pressed_key_time(), first);

    // The window still counts from the accepted press, not from the glitch.
    run_to_tick(first + 40u);
    press();
    // This press comes 40 ms after the accepted one but only 10 ms after the glitch. It would be
    // refused if the glitch had restarted the window.
    EXPECT_EQ(key_pressed(), 1u);
    EXPECT_EQ(last_key_time(), first + 40u);
}

TEST_F(KeyPress, ASecondPressBeforeConsumptionKeepsTheFlagAndMovesBothStamps) {
    boot();
    const uint32_t first = tick() + 2u;
    run_to_tick(first);
    press();
    board.key_up();
    run_to_tick(first + 300u);
    ASSERT_EQ(key_pressed(), 1u);  // the idle procedure does not consume a short press

    press();
    EXPECT_EQ(key_pressed(), 1u);
    EXPECT_EQ(last_key_time(), first + 300u);
    EXPECT_EQ(long_pressed_key_time(), first + 300u);
}

struct WrapCase {
    uint32_t tick;
    bool accepted;
};

class KeyDebounceWrap : public KeyPress, public ::testing::WithParamInterface<WrapCase> {
protected:
    void SetUp() override { SKIP_UNLESS_HOST_BUILD(); }
};

TEST_P(KeyDebounceWrap, TheWindowIsExactAcrossTheWrapOfTick) {
    const auto handle_edge = board.fn<decltype(Key_HandleEdge)>("Key_HandleEdge");
    board.key_down();
    board.power_on_running([&] {
        // The port powered and its pins configured, as at start-up (no tick).
        board.fn<void()>("SYSCFG_DL_initPower")();
        board.fn<void()>("SYSCFG_DL_GPIO_init")();
        tick() = GetParam().tick;
        last_key_time() = 0xFFFFFFF0u;
        long_pressed_key_time() = 0xFFFFFFF0u;
        handle_edge();
    });
    board.run_for(us(10));
    ASSERT_TRUE(board.cpu().body_finished());

    const uint32_t stamp = GetParam().accepted ? GetParam().tick : 0xFFFFFFF0u;
    EXPECT_EQ(key_pressed(), GetParam().accepted ? 1u : 0u);
    EXPECT_EQ(last_key_time(), stamp);
    EXPECT_EQ(long_pressed_key_time(), stamp);
}

INSTANTIATE_TEST_SUITE_P(Ticks, KeyDebounceWrap,
                         ::testing::Values(WrapCase{0xFFFFFFFFu, false}, WrapCase{3u, false}, WrapCase{4u, true},
                                           WrapCase{100u, true}),
                         [](const auto &info) { return "tick_" + std::to_string(info.param.tick); });

// The line is low before the firmware starts, so no falling edge is seen: a low level alone must
// not count as a press, however long it lasts.
TEST_F(KeyPress, AKeyHeldFromPowerUpGivesNoPressUntilPressedAgain) {
    board.key_down();
    boot();
    board.run_for(seconds(5));
    EXPECT_EQ(key_pressed(), 0u);
    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_FALSE(board.key_led());

    board.key_up();
    // Far enough after the release for the new press to stand clear of the 20 ms window.
    const uint32_t again = tick() + 50u;
    run_to_tick(again);
    press();
    EXPECT_EQ(key_pressed(), 1u);
    EXPECT_EQ(last_key_time(), again);
}

// A key edge that becomes pending beside a clock edge, while a host reads
// frame after frame: on either reading of the GPIO group's flag and on both
// front ends the press is taken and no frame loses a bit. (On a chip whose
// group flag is an event latch, a handler serving one pin per entry would
// leave the key pending for as long as clock edges keep coming first.)
struct TogetherCase {
    bool image;
    GroupLine reading;
};

class KeyBesideClock : public ::testing::TestWithParam<TogetherCase> {};

TEST_P(KeyBesideClock, AKeyEdgePendingWithAClockEdgeIsTakenAndEveryByteStaysRight) {
    BoardOptions options;
    options.group_line = GetParam().reading;
    if (GetParam().image) {
        options.image_path = EmulatedCpu::default_image_path();
        if (!std::filesystem::exists(options.image_path)) {
            GTEST_SKIP() << "no image at " << options.image_path
                         << "; build it first: cmake --preset target && cmake --build --preset target";
        }
    }
    Board board(options);
    vboard::testing::storeCalibration(board, vboard::testing::all(200), vboard::testing::all(10));
    constexpr uint8_t kShown = 0xB4;
    for (int k = 0; k < 8; ++k) {
        board.set_sensor(k, ((kShown >> k) & 1u) ? 4095 : 10);
    }
    board.power_on();
    board.run_for(ms(400));
    ASSERT_EQ(firmware::key_pressed(board), 0u);

    const ReadOptions frame;  // 100 kHz, 2 ms pause
    const Cycles period = kCpuHz / frame.clock_hz;
    for (int rising = 0; rising < 8; ++rising) {
        // The key goes down on rising edge `rising` of the first frame, and
        // comes up a frame later; the host reads on.
        const Cycles edge_at = board.now() + frame.pause + static_cast<Cycles>(rising) * period;
        board.schedule(edge_at, [&board](Cycles) { board.key_down(); });
        std::vector<uint8_t> bytes;
        for (int n = 0; n < 4; ++n) {
            bytes.push_back(board.read_byte(frame));
            if (n == 1) {
                board.key_up();
            }
        }
        EXPECT_EQ(bytes, std::vector<uint8_t>(4, kShown)) << "key down on rising edge " << rising;
        EXPECT_EQ(firmware::key_pressed(board), 1u) << "key down on rising edge " << rising;
        EXPECT_EQ(firmware::last_key_time(board), firmware::long_pressed_key_time(board));
        firmware::key_pressed(board) = 0u;  // as if the procedure had consumed it
        board.run_for(ms(30));              // past the debounce window
    }
}

INSTANTIATE_TEST_SUITE_P(BothReadingsBothFrontEnds, KeyBesideClock,
                         ::testing::Values(TogetherCase{false, GroupLine::kEventLatch},
                                           TogetherCase{false, GroupLine::kPortLevel},
                                           TogetherCase{true, GroupLine::kEventLatch},
                                           TogetherCase{true, GroupLine::kPortLevel}),
                         [](const auto &info) {
                             return std::string(info.param.image ? "image_" : "host_") +
                                    (info.param.reading == GroupLine::kEventLatch ? "latch" : "level");
                         });

}  // namespace
