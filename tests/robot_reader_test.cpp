// The robot's reader library against the firmware on the virtual board: the
// bytes it reads, the configurations it refuses, its frame check and what it
// makes of a line moving under the sensor. The suite also runs on the image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "firmware_view/firmware_objects.h"
#include "robot_reader_support.h"
#include "support/grayscale_reader_from_c.h"

namespace vboard::testing {
namespace {

const std::vector<uint8_t> kBytes = {0x00, 0xFF, 0xB4, 0x01, 0x80, 0x5A, 0xE7, 0x3C};

struct Wiring {
    const char *name;
    bool spi;
    bool msb_first;
    uint32_t clock_hz;
};

class ReaderOnTheBoard : public ::testing::TestWithParam<Wiring> {};

TEST_P(ReaderOnTheBoard, ReadsTheByteTheChannelLedsShow) {
    const Wiring w = GetParam();
    Board board;
    start_calibrated(board);
    BoardSpi spi{&board, w.clock_hz, w.msb_first};
    const gs_pins pins = board_pins(board, w.clock_hz);
    const gs_spi hw = board_spi(spi);
    for (const uint8_t expected : kBytes) {
        ASSERT_TRUE(show(board, surface(expected), expected));
        uint8_t byte = 0;
        ASSERT_EQ(w.spi ? gs_spi_read_checked(&hw, &byte, 3) : gs_read_checked(&pins, &byte, 3), GS_OK);
        EXPECT_EQ(byte, expected) << w.name;
        EXPECT_EQ(board.channel_leds(), expected) << w.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Wirings, ReaderOnTheBoard,
                         ::testing::Values(Wiring{"BitBanged10kHz", false, false, 10'000},
                                           Wiring{"BitBanged100kHz", false, false, 100'000},
                                           Wiring{"BitBangedAtTheLimit", false, false, GS_MAX_CLOCK_HZ},
                                           Wiring{"Spi10kHz", true, false, 10'000},
                                           Wiring{"Spi100kHz", true, false, 100'000},
                                           Wiring{"SpiAtTheLimit", true, false, GS_MAX_CLOCK_HZ},
                                           Wiring{"SpiMsbFirstAtTheLimit", true, true, GS_MAX_CLOCK_HZ}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReaderConfiguration, RefusesWhatTheBoardCannotServe) {
    Board board;
    struct Case {
        uint32_t clock_hz;
        uint32_t pause_us;
        gs_status expected;
    };
    for (const Case c : {Case{GS_MAX_CLOCK_HZ, 0, GS_OK}, Case{GS_MAX_CLOCK_HZ + 1, 0, GS_ERR_CLOCK},
                         Case{0, 0, GS_ERR_CLOCK}, Case{100'000, 1000, GS_ERR_PAUSE}, Case{100'000, 1001, GS_OK}}) {
        const gs_pins pins = board_pins(board, c.clock_hz, c.pause_us);
        uint8_t byte = 0x55;
        EXPECT_EQ(gs_check_pins(&pins), c.expected) << c.clock_hz << " Hz, " << c.pause_us << " us";
        EXPECT_EQ(gs_read_byte(&pins, &byte), c.expected);
    }
    gs_pins missing = board_pins(board, 100'000);
    missing.read_data = nullptr;
    EXPECT_EQ(gs_check_pins(&missing), GS_ERR_CALLBACK);
    EXPECT_EQ(gs_check_pins(nullptr), GS_ERR_CALLBACK);
}

// The board publishes a new byte whenever its main loop has one, and a frame
// takes each bit from the byte published at that bit's edge, so a frame can
// start on one byte and end on the next. Sweeping the moment of a change
// across a frame shows such mixed bytes from single reads; the checked read
// only returns a byte the board published while it read.
struct WatchedBoard {
    Board *board;
    std::set<uint8_t> published;  // the firmware's byte, looked at every wait
};

gs_pins watched_pins(WatchedBoard &watched, uint32_t clock_hz) {
    gs_pins pins = board_pins(*watched.board, clock_hz);
    pins.ctx = &watched;
    pins.set_clock = [](void *ctx, int high) {
        auto &b = *static_cast<WatchedBoard *>(ctx)->board;
        b.mcu().gpio().set_external(pins::CLK_IN, high != 0 ? Drive::kHigh : Drive::kLow, b.now());
    };
    pins.read_data = [](void *ctx) { return static_cast<WatchedBoard *>(ctx)->board->pin(pins::DATA_OUT) ? 1 : 0; };
    pins.wait_us = [](void *ctx, uint32_t n) {
        auto &w = *static_cast<WatchedBoard *>(ctx);
        w.published.insert(firmware::reg(*w.board));
        w.board->run_for(us(n));
        w.published.insert(firmware::reg(*w.board));
    };
    return pins;
}

TEST(ReaderFrameCheck, ReturnsOnlyBytesTheBoardPublishedWhileSingleReadsMixThem) {
    Board board;
    start_calibrated(board);
    WatchedBoard watched{&board, {}};
    const gs_pins pins = watched_pins(watched, 10'000);
    int mixed_single_reads = 0;
    for (int offset_us = 0; offset_us < 3000; offset_us += 100) {
        for (const bool checked : {false, true}) {
            ASSERT_TRUE(show(board, surface(0x00), 0x00));
            board.run_for(us(static_cast<uint64_t>(offset_us)));
            board.set_sensor(surface(0xFF));
            for (int frame = 0; frame < 4; ++frame) {
                watched.published.clear();
                uint8_t byte = 0;
                if (checked) {
                    ASSERT_EQ(gs_read_checked(&pins, &byte, 8), GS_OK);
                    EXPECT_TRUE(watched.published.count(byte) == 1)
                        << "offset " << offset_us << " us: 0x" << std::hex << +byte << " was never published";
                } else {
                    ASSERT_EQ(gs_read_byte(&pins, &byte), GS_OK);
                    mixed_single_reads += watched.published.count(byte) == 0;
                }
            }
        }
    }
    EXPECT_GT(mixed_single_reads, 0) << "no read straddled a change: the sweep does not test the check";
}

// A dark line two channels wide moves from channel 0 past channel 7; the
// channels at its edges see grey codes, as a real line's edge gives.
TEST(LineTracking, APositionFollowsALineMovingAcrossTheSensorAndRemembersWhereItLeft) {
    Board board;
    start_calibrated(board);
    const gs_pins pins = board_pins(board, 100'000);
    gs_tracker tracker;
    gs_tracker_init(&tracker, GS_DARK_LINE);
    std::vector<int> positions;
    gs_line line{};
    for (int step = 0; step <= 18; ++step) {  // the line's left edge at step / 2 channels
        Channels codes = all(kWhite);
        for (int k = 0; k < 8; ++k) {
            const int left = step / 2;
            if (k == left || k == left + 1) {
                codes[static_cast<size_t>(k)] = kBlack;
            } else if (step % 2 == 1 && k == left + 2) {
                codes[static_cast<size_t>(k)] = 1650;  // half covered: inside the band, the channel keeps its state
            }
        }
        board.set_sensor(codes);
        board.run_for(ms(100));
        uint8_t byte = 0;
        ASSERT_EQ(gs_read_checked(&pins, &byte, 4), GS_OK);
        line = gs_track(&tracker, byte);
        if (line.state == GS_LINE) {
            positions.push_back(line.position);
        }
    }
    ASSERT_GE(positions.size(), 8u);
    EXPECT_EQ(positions.front(), 500);
    EXPECT_EQ(positions.back(), 7000);
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(positions[i], positions[i - 1]) << "at sample " << i;
    }
    EXPECT_EQ(line.state, GS_NO_LINE);
    EXPECT_EQ(line.last_side, GS_SIDE_HIGH);
    EXPECT_EQ(line.position, GS_POSITION_MAX);
}

TEST(LineInterpretation, PositionWidthAndStateOfABytesLine) {
    struct Case {
        uint8_t byte;
        gs_polarity polarity;
        gs_line_state state;
        int width;
        int position;
    };
    const Case cases[] = {
        {0xFE, GS_DARK_LINE, GS_LINE, 1, 0},         {0x7F, GS_DARK_LINE, GS_LINE, 1, 7000},
        {0xE7, GS_DARK_LINE, GS_LINE, 2, 3500},      {0xF1, GS_DARK_LINE, GS_LINE, 3, 2000},
        {0x18, GS_LIGHT_LINE, GS_LINE, 2, 3500},     {0x7E, GS_DARK_LINE, GS_LINE, 2, 3500},
        {0xFC, GS_DARK_LINE, GS_LINE, 2, 500},       {0x00, GS_DARK_LINE, GS_ALL_LINE, 8, 3500},
        {0xFF, GS_LIGHT_LINE, GS_ALL_LINE, 8, 3500}, {0xFF, GS_DARK_LINE, GS_NO_LINE, 0, 3500},
    };
    for (const Case &c : cases) {
        gs_tracker tracker;
        gs_tracker_init(&tracker, c.polarity);
        const gs_line line = gs_track(&tracker, c.byte);
        EXPECT_EQ(line.state, c.state) << std::hex << +c.byte;
        EXPECT_EQ(line.width, c.width) << std::hex << +c.byte;
        EXPECT_EQ(line.position, c.position) << std::hex << +c.byte;
    }
}

TEST(LineInterpretation, ALostLineIsReportedOnTheSideItWasLastSeenAJunctionChangesNothing) {
    gs_tracker tracker;
    gs_tracker_init(&tracker, GS_DARK_LINE);
    EXPECT_EQ(gs_track(&tracker, 0xFF).last_side, GS_SIDE_NONE);
    (void)gs_track(&tracker, 0xFC);  // channels 0 and 1
    (void)gs_track(&tracker, 0x00);  // a junction
    gs_line lost = gs_track(&tracker, 0xFF);
    EXPECT_EQ(lost.last_side, GS_SIDE_LOW);
    EXPECT_EQ(lost.position, 0);
    (void)gs_track(&tracker, 0x3F);  // channels 6 and 7
    lost = gs_track(&tracker, 0xFF);
    EXPECT_EQ(lost.last_side, GS_SIDE_HIGH);
    EXPECT_EQ(lost.position, GS_POSITION_MAX);
}

TEST(ReaderHeader, WorksFromC) {
    EXPECT_EQ(position_seen_from_c(0xE7), 3500);
    EXPECT_EQ(position_seen_from_c(0xFF), -1);
    EXPECT_EQ(gs_reverse_bits(0x01), 0x80);
    EXPECT_EQ(gs_reverse_bits(0xB4), 0x2D);
}

}  // namespace
}  // namespace vboard::testing
