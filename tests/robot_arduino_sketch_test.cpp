// The Arduino sketch robot builders copy, compiled unchanged against a small
// Arduino shim and run against the firmware on the virtual board.
#include <gtest/gtest.h>

#include "Arduino.h"
#include "grayscale_reader.h"
#include "robot_reader_support.h"

namespace sketch {
#include "../robot/examples/arduino/line_position/line_position.ino"
}  // namespace sketch

namespace vboard::testing {
namespace {

TEST(ArduinoSketch, PrintsTheLinePositionAndWhereALostLineWent) {
    Board board;
    storeCalibration(board, all(kWhite), all(kBlack));
    board.set_sensor(surface(0xE7));  // channels 3 and 4 over the line
    board.power_on();
    ASSERT_TRUE(board.run_until([&] { return board.channel_leds() == 0xE7; }, ms(600)));
    arduino_shim::attach(board, {{sketch::kClockPin, pins::CLK_IN}, {sketch::kDataPin, pins::DATA_OUT}});
    sketch::setup();
    sketch::loop();
    EXPECT_EQ(Serial.take(), "line at 3500 width 2\n");
    board.set_sensor(surface(0x3F));  // channels 6 and 7
    board.run_for(ms(20));
    sketch::loop();
    EXPECT_EQ(Serial.take(), "line at 6500 width 2\n");
    ASSERT_TRUE(show(board, surface(0xFF), 0xFF));
    sketch::loop();
    EXPECT_EQ(Serial.take(), "no line, last seen at 7000 width 0\n");
    ASSERT_TRUE(show(board, surface(0x00), 0x00));
    sketch::loop();
    EXPECT_EQ(Serial.take(), "all line at 3500 width 8\n");
    arduino_shim::detach();
}

}  // namespace
}  // namespace vboard::testing
