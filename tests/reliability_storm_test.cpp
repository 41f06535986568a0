// Input storms and extreme inputs: key bounce bursts, CLK_IN at and beyond
// the fastest rate the clock branch can serve, ERR_IN chattering, a dead
// channel and a saturated sensor, and Tick starting just before its wrap.
// Through each, the main loop keeps making passes and the state stays valid;
// once a storm stops, a host that pauses 1 ms reads the right byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"
#include "firmware_view/firmware_objects.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

// Thresholds 2333 (upper) and 1666 (lower) on every channel.
const Record kRecord = {uniform(3000), uniform(1000)};
constexpr uint8_t kPattern = 0xA5;

Channels pattern_codes(uint8_t pattern) {
    Channels codes;
    for (size_t k = 0; k < 8; ++k) {
        codes[k] = ((pattern >> k) & 1u) != 0u ? 3500 : 500;
    }
    return codes;
}

// A clock edge costs the CPU what the image spends on the clock handler
// (handler_cost_table.def): more than the exception entry and return and the
// five platform calls in it (group index, port index, frame time-out
// restart, the check for a time-out already due, DATA_OUT).
Cycles clock_branch_cycles(const CostModel &costs) {
    const Cycles calls = costs.exception_entry + 5 * costs.platform_call + costs.exception_return;
    Cycles image = 0;
    for (const vboard::HandlerCost &row : vboard::kImageHandlerCosts) {
        if (std::string_view(row.symbol) == "GROUP1_IRQHandler") image = row.cycles;
    }
    return costs.image_handler_costs ? std::max(calls, image) : calls;
}
// DATA_OUT changes at most one platform call, the entry and five calls after
// the rising edge; the host samples half a period after it. Twice that
// latency is the shortest clock period a host can read, unless the edge
// before still holds the handler: then the period is that edge's handler
// and this latency (about 188 kHz with the image's clock handler).
Cycles fastest_readable_period(const CostModel &costs) {
    const Cycles latency = costs.platform_call + costs.exception_entry + 5 * costs.platform_call;
    return std::max(2 * latency, clock_branch_cycles(costs) + latency);
}

// A periodic input toggled by one self-rescheduling stimulus, so a storm of
// any length holds one queue entry. `toggle(level)` drives the pin.
class Storm {
public:
    Storm(Board &board, Cycles high_time, Cycles low_time, std::function<void(bool)> toggle)
        : board_(board), high_(high_time), low_(low_time), toggle_(std::move(toggle)) {}

    void start(Cycles at) {
        running_ = std::make_shared<bool>(true);
        step(at, true, running_);
    }
    void stop() {
        *running_ = false;
        toggle_(false);
    }
    uint64_t edges() const { return edges_; }

private:
    void step(Cycles at, bool level, const std::shared_ptr<bool> &running) {
        board_.schedule(at, [this, level, running](Cycles now) {
            if (!*running) {
                return;
            }
            toggle_(level);
            ++edges_;
            step(now + (level ? high_ : low_), !level, running);
        });
    }

    Board &board_;
    Cycles high_;
    Cycles low_;
    std::function<void(bool)> toggle_;
    std::shared_ptr<bool> running_;
    uint64_t edges_ = 0;
};

class StormTest : public ::testing::Test {
protected:
    StormTest() {
        board.record_pins(false);
        store_record(board, kRecord);
        board.set_sensor(pattern_codes(kPattern));
        board.power_on();
        board.run_for(kBootTime);
        watch.forget_worst_gap();
    }

    // Runs `duration` in 10 ms slices, checking the invariants after each.
    // The storms run as boardsim runs them, the skip of repeating passes on
    // (the idle loop sleeps in every pass: there is none to skip).
    void TearDown() override { EXPECT_FALSE(board.mcu().has_access_listener()); }

    // Runs `duration` in 10 ms slices, checking the invariants after each.
    void run_checked(Cycles duration) {
        const Cycles end = board.now() + duration;
        while (board.now() < end) {
            board.run_until(std::min(end, board.now() + ms(10)));
            ASSERT_TRUE(invariants_hold(board, true)) << "at " << to_ms(board.now()) << " ms";
        }
    }

    // After the storm: the host pauses just over 1 ms and reads three frames.
    void expect_reads(uint8_t expected) {
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(board.read_byte(ReadOptions{.clock_hz = 100'000, .edges = 8, .pause = ms(1) + us(10)}), expected)
                << "frame " << frame;
        }
    }

    void report(const char *storm, Cycles duration, uint64_t edges) {
        std::printf("%s: %.0f s simulated, %llu input edges, %llu loop passes, worst gap between passes %.3f ms\n",
                    storm, to_ms(duration) / 1000.0, static_cast<unsigned long long>(edges),
                    static_cast<unsigned long long>(watch.passes()), to_ms(watch.worst_gap()));
    }

    Board board;
    LoopWatch watch{board};
};

Cycles storm_time() { return scaled(seconds(600), seconds(5)); }

TEST_F(StormTest, KeyBounceBurstsLeaveTheStateIdleAndTheLoopRunning) {
    // 50 edges within 5 ms every 100 ms; each burst ends with the key up.
    uint64_t edges = 0;
    Storm bursts(board, ms(50), ms(50), [&](bool burst) {
        for (int e = 0; burst && e < 50; ++e) {
            const bool down = e % 2 == 0;
            board.schedule(board.now() + us(100) * static_cast<Cycles>(e), [&, down](Cycles) {
                down ? board.key_down() : board.key_up();
                ++edges;
            });
        }
    });
    bursts.start(board.now());
    const Cycles duration = storm_time();
    run_checked(duration);
    bursts.stop();
    board.run_for(ms(10));
    board.key_up();

    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_LT(watch.worst_gap(), ms(100));
    report("key bounce storm", duration, edges);
    expect_reads(kPattern);
}

struct ClockStorm {
    const char *name;
    Cycles period;         // cycles per clock cycle
    bool foreground_runs;  // slower than the clock branch's service time
};

class ClockStormTest : public StormTest, public ::testing::WithParamInterface<ClockStorm> {};

// Faster than the clock branch can serve, the port interrupt tail-chains and
// the foreground (and SysTick) get no cycle until the clock stops: the branch
// has constant work and no figure for the host's rate. The board must come
// back by itself the moment the storm ends.
TEST_P(ClockStormTest, BoardStaysValidAndReadsRightOnceTheClockStops) {
    const ClockStorm &storm_case = GetParam();
    Storm clock(board, storm_case.period / 2, storm_case.period - storm_case.period / 2, [&](bool high) {
        board.mcu().gpio().set_external(pins::CLK_IN, high ? Drive::kHigh : Drive::kLow, board.now());
    });
    const Cycles duration = scaled(seconds(600), seconds(1));
    const uint64_t passes = watch.passes();
    clock.start(board.now());
    run_checked(duration);
    clock.stop();
    const uint64_t storm_passes = watch.passes() - passes;
    board.run_for(ms(20));
    const Cycles gap = std::max(watch.worst_gap(), storm_passes == 0 ? duration : 0);
    std::printf("clock storm, period %llu cycles (%.0f kHz): %llu loop passes during the storm, worst gap %.3f ms\n",
                static_cast<unsigned long long>(storm_case.period), 32'000.0 / static_cast<double>(storm_case.period),
                static_cast<unsigned long long>(storm_passes), to_ms(gap));

    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_GT(watch.passes(), passes + storm_passes) << "the loop runs again after the storm";
    if (storm_case.foreground_runs) {
        EXPECT_LT(watch.worst_gap(), ms(100));
        EXPECT_GT(storm_passes, duration / ms(100));
    }
    expect_reads(kPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, ClockStormTest,
    ::testing::Values(ClockStorm{"FastestReadableRate", fastest_readable_period(CostModel{}), true},
                      ClockStorm{"FastestServedRate", clock_branch_cycles(CostModel{}), false},
                      ClockStorm{"TenTimesTheReadableRate", fastest_readable_period(CostModel{}) / 10, false}),
    [](const ::testing::TestParamInfo<ClockStorm> &info) { return std::string(info.param.name); });

TEST_F(StormTest, HostReadsRightAtTheFastestReadableClock) {
    const uint32_t hz = static_cast<uint32_t>(kCpuHz / fastest_readable_period(CostModel{}));
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(board.read_byte(ReadOptions{.clock_hz = hz, .edges = 8, .pause = ms(2)}), kPattern);
    }
}

TEST_F(StormTest, ErrorInputChatteringAt10kHzKeepsTheLoopRunning) {
    Storm chatter(board, us(50), us(50), [&](bool high) { board.set_err_in(high); });
    const Cycles duration = storm_time();
    chatter.start(board.now());
    run_checked(duration);
    chatter.stop();
    board.run_for(ms(50));

    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_FALSE(board.err_led()) << "the error LED follows ERR_IN once it rests low";
    EXPECT_LT(watch.worst_gap(), ms(100));
    report("ERR_IN chatter storm", duration, chatter.edges());
    expect_reads(kPattern);
}

struct ExtremeInput {
    const char *name;
    Channels codes;
    uint8_t expected;
};

class ExtremeInputTest : public StormTest, public ::testing::WithParamInterface<ExtremeInput> {};

TEST_P(ExtremeInputTest, PassesContinueWithReadingsInRange) {
    const ExtremeInput &input = GetParam();
    board.set_sensor(input.codes);
    board.run_for(ms(50));
    const uint64_t passes = watch.passes();
    run_checked(seconds(2));

    EXPECT_GT(watch.passes(), passes + 20);
    EXPECT_LT(watch.worst_gap(), ms(100));
    const auto &sensor = firmware::sensor(board);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(sensor.Analog_value[k], input.codes[k]) << "channel " << k;
        EXPECT_LE(sensor.Normal_value[k], 4096) << "channel " << k;
    }
    EXPECT_EQ(board.read_byte(), input.expected);
}

Channels one_dead_channel() {
    Channels codes = pattern_codes(0xFF);
    codes[3] = 0;
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Reliability, ExtremeInputTest,
                         ::testing::Values(ExtremeInput{"ZeroVoltChannel", one_dead_channel(), 0xF7},
                                           ExtremeInput{"EveryChannelAtFullScale", uniform(4095), 0xFF},
                                           ExtremeInput{"EveryChannelAtZero", uniform(0), 0x00}),
                         [](const ::testing::TestParamInfo<ExtremeInput> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
