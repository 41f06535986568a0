// Firmware core on the virtual board: configuration, time base, acquisition,
// interrupts, determinism and power-up state.
#include <gtest/gtest.h>

#include "board.h"

namespace {

using namespace vboard;

TEST(Boot, ReachesTheLoopWithAllLedsOff) {
    Board board;
    board.power_on();
    board.run_for(ms(400));
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_EQ(board.channel_leds(), 0);
    EXPECT_GE(board.fw<volatile uint32_t>("Tick"), 390u);
}

}  // namespace

