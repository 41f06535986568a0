// The host build charges the clock handler what the image spends on it
// (sim/cpu/handler_cost_table.def): the table must hold the image's figure,
// and with it both front ends give the whole processor to a non-stop clock,
// and stop showing new patterns on the LEDs, from the same rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "board/board.h"
#include "cpu/host_cpu.h"
#include "reliability_support.h"

namespace {

using namespace vboard;

BoardOptions front_end(bool image) {
    BoardOptions options;
    if (image) options.image_path = EmulatedCpu::default_image_path();
    return options;
}

bool image_built() { return std::filesystem::exists(EmulatedCpu::default_image_path()); }

// The exception whose vector slot holds `symbol` in the image, or 0.
int exception_of(const EmulatedCpu &cpu, const char *symbol) {
    const auto entry = cpu.elf().find(symbol);
    for (int exception = 2; entry && exception < Nvic::kExceptionCount; ++exception) {
        uint32_t vector = 0;
        cpu.read_memory(static_cast<uint32_t>(4 * exception), &vector, 4);
        if ((vector & ~1u) == (entry->address & ~1u)) return exception;
    }
    return 0;
}

// Every row is the image's longest invocation of its handler over boot and
// fifty host frames at 100 kHz, each edge served by an invocation of its own.
TEST(HandlerCosts, TheTableHoldsWhatTheImageSpendsOnEachHandler) {
    if (!image_built()) GTEST_SKIP() << "no target image at " << EmulatedCpu::default_image_path();
    Board board(front_end(true));
    board.power_on();
    board.run_for(ms(400));
    for (int frame = 0; frame < 50; ++frame) {
        board.read_frame(ReadOptions{.clock_hz = 100'000, .edges = 8, .pause = ms(2)});
    }
    const auto stats = board.emulator()->exception_stats();
    for (const HandlerCost &row : kImageHandlerCosts) {
        const int exception = exception_of(*board.emulator(), row.symbol);
        ASSERT_NE(exception, 0) << row.symbol << " is in no vector slot of the image";
        ASSERT_EQ(stats.count(exception), 1u) << row.symbol << " never ran";
        EXPECT_EQ(stats.at(exception).longest_own, row.cycles)
            << "the image now spends " << stats.at(exception).longest_own << " cycles in " << row.symbol
            << ": put that figure in sim/cpu/handler_cost_table.def";
    }
}

// Drives CLK_IN as a clock running non-stop at `hz` from now until stopped.
class NonStopClock {
public:
    NonStopClock(Board &board, uint32_t hz) : board_(board), period_(kCpuHz / hz) { edge(board.now(), true); }
    ~NonStopClock() { stop(); }
    NonStopClock(const NonStopClock &) = delete;
    NonStopClock &operator=(const NonStopClock &) = delete;
    void stop() { *running_ = false; }

private:
    void edge(Cycles at, bool high) {
        board_.schedule(at, [this, high, running = running_](Cycles now) {
            if (!*running) return;
            board_.mcu().gpio().set_external(pins::CLK_IN, high ? Drive::kHigh : Drive::kLow, now);
            edge(now + (high ? period_ / 2 : period_ - period_ / 2), !high);
        });
    }

    Board &board_;
    Cycles period_;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(true);
};

// The share of 50 ms of a clock running non-stop at `hz` that the handlers
// take, the handlers preempting them counted once.
double handler_share(bool image, uint32_t hz) {
    Board board(front_end(image));
    board.record_pins(false);
    board.power_on();
    board.run_for(ms(400));
    const CpuCore &core = image ? static_cast<const CpuCore &>(*board.emulator()) : *board.host_cpu();
    const auto handler_time = [&core] {
        Cycles own = 0;
        for (const auto &[exception, stats] : core.exception_stats()) own += stats.total_own;
        return own;
    };
    const Cycles start = board.now();
    const Cycles before = handler_time();
    NonStopClock clock(board, hz);
    board.run_for(ms(50));
    clock.stop();
    // A handler serving edges in one loop returns only once they stop: the
    // window ends when the last invocation in it has returned.
    for (int i = 0; i < 1000 && board.mcu().nvic().in_handler(); ++i) board.run_for(us(1));
    return static_cast<double>(handler_time() - before) / static_cast<double>(board.now() - start);
}

// The lowest clock rate, to 5 kHz, from which the handlers leave the main
// loop less than 1 % of the processor.
uint32_t rate_taking_the_processor(bool image) {
    uint32_t below = 50'000;
    uint32_t from = 4'000'000;
    while (from - below > 5'000) {
        const uint32_t mid = (below + from) / 2;
        (handler_share(image, mid) >= 0.99 ? from : below) = mid;
    }
    return from;
}

TEST(HandlerCosts, BothFrontEndsGiveANonStopClockTheWholeProcessorFromTheSameRate) {
    if (!image_built()) GTEST_SKIP() << "no target image at " << EmulatedCpu::default_image_path();
    const uint32_t host = rate_taking_the_processor(false);
    const uint32_t image = rate_taking_the_processor(true);
    std::printf("the handlers take 99 %% of the processor from %u kHz (host build) and %u kHz (image)\n", host / 1000,
                image / 1000);
    EXPECT_LE(host * 10, image * 11);
    EXPECT_LE(image * 10, host * 11);
}

// Whether, 20 ms into a clock running non-stop at `hz`, a new sensor pattern
// reaches the channel LEDs within 500 ms: what a user sees of a storm. The
// main loop lives on what the handlers leave it, so this rate also depends
// on what a loop pass costs, which the host build does not take from the
// image; the test says whether the two still agree.
bool leds_follow_under_clock(bool image, uint32_t hz) {
    Board board(front_end(image));
    board.record_pins(false);
    reliability::store_record(board, {reliability::uniform(3000), reliability::uniform(1000)});
    const auto codes = [](uint8_t pattern) {
        Channels c;
        for (size_t k = 0; k < 8; ++k) c[k] = ((pattern >> k) & 1u) != 0u ? 3500 : 500;
        return c;
    };
    board.set_sensor(codes(0xA5));
    board.power_on();
    board.run_for(ms(400));
    const NonStopClock clock(board, hz);
    board.run_for(ms(20));
    board.set_sensor(codes(0x5A));
    board.run_for(ms(500));
    return board.channel_leds() == 0x5A;
}

// The lowest clock rate, to 5 kHz, from which the LEDs freeze. Near it the
// host build lets a pattern through at some rates and not at others (the
// edges' phase against the loop's few calls): the bisection settles on one.
uint32_t rate_freezing_the_leds(bool image) {
    uint32_t below = 50'000;
    uint32_t from = 4'000'000;
    while (from - below > 5'000) {
        const uint32_t mid = (below + from) / 2;
        (leds_follow_under_clock(image, mid) ? below : from) = mid;
    }
    return from;
}

TEST(HandlerCosts, BothFrontEndsFreezeTheLedsFromTheSameClockRate) {
    if (!image_built()) GTEST_SKIP() << "no target image at " << EmulatedCpu::default_image_path();
    const uint32_t host = rate_freezing_the_leds(false);
    const uint32_t image = rate_freezing_the_leds(true);
    std::printf("the LEDs stop following a new pattern within 500 ms from %u kHz (host build) and %u kHz (image)\n",
                host / 1000, image / 1000);
    EXPECT_LE(host * 10, image * 11);
    EXPECT_LE(image * 10, host * 11);
}

}  // namespace
