// No program or scenario stops simulated time without the run ending: an
// event due at the very instant the core goes to sleep wakes it, and a run
// whose time can no longer move halts with the reason instead of hanging.
// Each case runs on both front ends: the host build and the emulated image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "board/board.h"
#include "cpu/emulated_cpu.h"
#include "support/thumb_program.h"
#include "support/timer_program.h"

namespace {

using vboard::Board;
using vboard::BoardOptions;
using vboard::Cycles;
using vboard::testing::kTimerBase;
using vboard::testing::kTimerIrqBit;
using vboard::testing::kTimerPeriod;
using vboard::testing::kTimerStart;
using vboard::testing::ThumbProgram;
namespace timer = mspm0::timer;
namespace scs = mspm0::scs;

constexpr uint32_t kCounter = 0x20000000u;

enum class FrontEnd { kHost, kImage };

std::string name_of(FrontEnd front_end) { return front_end == FrontEnd::kHost ? "host" : "image"; }

// The image: the stores, then sleep; each wake acknowledges the event
// (IIDX, then the NVIC's pending bit) and counts it in SRAM.
std::string timer_sleep_image() {
    ThumbProgram p;
    p.cpsid();
    p.movs(5, 0);
    vboard::testing::emit_timer_set_up(p);
    p.load(1, kTimerStart.address);
    p.load(2, kTimerStart.value);
    p.load(3, kTimerBase + timer::IIDX);
    p.load(4, scs::NVIC_ICPR);
    p.load(6, kCounter);
    p.load(7, kTimerIrqBit);
    p.str(2, 1, 0);
    const uint32_t sleep = p.here();
    p.wfi();
    p.ldr(0, 3, 0);
    p.str(7, 4, 0);
    p.adds(5, 1);
    p.str(5, 6, 0);
    p.b(sleep);
    return p.write("timer_start_while_asleep");
}

// The same program for the host build, a body on the firmware's stack.
std::function<void()> timer_sleep_body(vboard::HostCpu &cpu, uint32_t &wakes) {
    return [&cpu, &wakes] {
        cpu.set_primask(true);
        vboard::testing::start_timer_on(cpu);
        for (;;) {
            cpu.wfi();
            (void)cpu.read32(kTimerBase + timer::IIDX);
            cpu.write32(scs::NVIC_ICPR, kTimerIrqBit);
            ++wakes;
        }
    };
}

// A board on one front end running its program; the image tests need the
// target build only where they run the firmware itself.
class FrontEnds : public ::testing::TestWithParam<FrontEnd> {
protected:
    std::unique_ptr<Board> board_with(const std::string &image) {
        BoardOptions options;
        options.image_path = image;
        return std::make_unique<Board>(options);
    }
    std::unique_ptr<Board> firmware_board() {
        if (GetParam() == FrontEnd::kHost) {
            return board_with("");
        }
        const std::string image = vboard::EmulatedCpu::default_image_path();
        if (!std::filesystem::exists(image)) {
            return nullptr;
        }
        return board_with(image);
    }
};

#define SKIP_WITHOUT(board)                                                     \
    if (!(board))                                                               \
    GTEST_SKIP() << "no image at " << vboard::EmulatedCpu::default_image_path() \
                 << "; build it first: cmake --preset target && cmake --build --preset target"

class TimerStartedWhileAsleep : public FrontEnds {
protected:
    void SetUp() override {
        if (GetParam() == FrontEnd::kHost) {
            board_ = board_with("");
            board_->power_on_running(timer_sleep_body(*board_->host_cpu(), host_wakes_));
        } else {
            board_ = board_with(timer_sleep_image());
            board_->power_on();
        }
    }
    uint32_t wakes() {
        if (GetParam() == FrontEnd::kHost) {
            return host_wakes_;
        }
        uint32_t count = 0;
        board_->emulator()->read_memory(kCounter, &count, sizeof count);
        return count;
    }

    std::unique_ptr<Board> board_;
    uint32_t host_wakes_ = 0;
};

TEST_P(TimerStartedWhileAsleep, WakesForTheEventDueAtTheStartAndEveryPeriodAfter) {
    board_->run_until(900);  // before a second event could be due
    ASSERT_FALSE(board_->halted()) << board_->halt_reason();
    EXPECT_EQ(board_->now(), 900u);
    EXPECT_EQ(wakes(), 1u) << "the event due at the start instant";

    board_->run_until(50'000);
    const uint32_t before = wakes();
    board_->run_until(50'000 + 10 * kTimerPeriod);
    ASSERT_FALSE(board_->halted()) << board_->halt_reason();
    EXPECT_EQ(wakes() - before, 10u);
}

INSTANTIATE_TEST_SUITE_P(BothFrontEnds, TimerStartedWhileAsleep, ::testing::Values(FrontEnd::kHost, FrontEnd::kImage),
                         [](const auto &info) { return name_of(info.param); });

// A host frame whose first edge is due at once, with no pause, reaches the
// firmware while it sleeps in its idle loop at that very instant.
class ReadWithoutPause : public FrontEnds {};

TEST_P(ReadWithoutPause, EveryFrameCompletes) {
    std::unique_ptr<Board> board = firmware_board();
    SKIP_WITHOUT(board);
    board->power_on();
    board->run_for(vboard::ms(340));
    vboard::ReadOptions no_pause;
    no_pause.pause = 0;
    for (int frame = 0; frame < 20; ++frame) {
        const vboard::ReadResult result = board->read_frame(no_pause);
        ASSERT_FALSE(board->halted()) << "frame " << frame << ": " << board->halt_reason();
        EXPECT_EQ(result.bits.size(), 8u);
        board->run_for(vboard::us(250 * frame));  // each frame at another phase of the firmware's loop
    }
}

INSTANTIATE_TEST_SUITE_P(BothFrontEnds, ReadWithoutPause, ::testing::Values(FrontEnd::kHost, FrontEnd::kImage),
                         [](const auto &info) { return name_of(info.param); });

// The net: a board stimulus that schedules itself again at its own instant
// would hold time there for ever.
class StimulusAtOneInstant : public FrontEnds {};

TEST_P(StimulusAtOneInstant, HaltsTheRunWithTheReason) {
    std::unique_ptr<Board> board = firmware_board();
    SKIP_WITHOUT(board);
    board->power_on();
    board->run_for(vboard::ms(5));
    const Cycles stuck_at = board->now() + 100;
    std::function<void(Cycles)> again = [&board, &again](Cycles t) { board->schedule(t, again); };
    board->schedule(stuck_at, again);
    board->run_for(vboard::ms(1));
    ASSERT_TRUE(board->halted());
    EXPECT_EQ(board->halt_reason(), "halted: simulated time stopped at cycle " + std::to_string(stuck_at) +
                                        ": the board's stimuli ran 100000 events at that instant");
    board->run_for(vboard::ms(1));  // and the board's time goes on
    EXPECT_EQ(board->now(), stuck_at - 100 + vboard::ms(2));
}

INSTANTIATE_TEST_SUITE_P(BothFrontEnds, StimulusAtOneInstant, ::testing::Values(FrontEnd::kHost, FrontEnd::kImage),
                         [](const auto &info) { return name_of(info.param); });

}  // namespace
