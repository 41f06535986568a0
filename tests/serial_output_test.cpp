// Clocked serial output as a host sees it: SPI mode 1, least significant bit
// first, frames delimited by a pause, read while the main loop runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"
#include "regs/timer.h"
#include "sensor_surface.h"

namespace {

using namespace vboard;
using namespace vboard::testing;

using Bits = std::vector<int>;

Bits bitsOf(uint8_t byte, int first = 0, int count = 8) {
    Bits bits;
    for (int i = 0; i < count; ++i) {
        bits.push_back((byte >> ((first + i) % 8)) & 1);
    }
    return bits;
}

ReadOptions frame(int edges, Cycles pause = ms(2), uint32_t clock_hz = 100'000) {
    ReadOptions options;
    options.edges = edges;
    options.pause = pause;
    options.clock_hz = clock_hz;
    return options;
}

constexpr uint32_t kTimerIidx = mspm0::TIMG0_BASE + mspm0::timer::IIDX;
constexpr uint32_t kPortIidx = mspm0::GPIOA_BASE + mspm0::gpio::IIDX;

// A running board whose loop publishes what the sensor shows. Every clock
// edge ends the acquisition's sleeps early, and a reading taken after too
// short a sleep averages in entries the DMA has not rewritten yet; codes far
// outside a 10/200 calibration keep such readings on their side of the band,
// so that the published byte stays the one shown.
class SerialOutput : public ::testing::Test {
protected:
    void SetUp() override {
        storeCalibration(board, all(200), all(10));
        show(0xB4);
    }
    void show(uint8_t byte) {
        for (int k = 0; k < 8; ++k) {
            board.set_sensor(k, ((byte >> k) & 1u) ? 4095 : 10);
        }
    }
    void bootToLoop() {
        board.power_on();
        ASSERT_TRUE(acquisitions.run_to_pass(2));
        ASSERT_EQ(reg(), 0xB4);
    }
    unsigned char &reg() { return firmware::reg(board); }
    // The fastest clock users are told each front end serves: the image runs
    // the clock branch's real instructions, slower than the host build's
    // charged platform calls (docs/serial-output.md).
    uint32_t fastestClockHz() const { return board.emulated() ? 115'000u : 200'000u; }
    volatile int8_t &index() { return firmware::index(board); }
    // From here on `restarted_` keeps when the firmware last restarted the
    // time-out's count, which it does after the last edge of every frame.
    void watchRestarts() {
        constexpr uint32_t kCtr = mspm0::TIMG0_BASE + mspm0::timer::CTR;
        board.mcu().subscribe(kCtr, kCtr + 4u, [this](const Mcu::Access &access) {
            if (access.is_write) restarted_ = access.now;
        });
    }
    // Reads one frame at `hz`: how long after its last rising edge the count restarted.
    Cycles restartLatency(uint32_t hz) {
        const ReadResult read = board.read_frame(frame(8, us(1500), hz));
        return restarted_ - (read.started + 7 * (kCpuHz / hz));
    }
    // The count restarts at 0 and raises LOAD a millisecond of counts minus one later.
    static constexpr Cycles kRestartToTimeout = ms(1) - 1;
    Cycles restarted_ = 0;

    Board board;
    AcquisitionCounter acquisitions{board};
};

TEST_F(SerialOutput, AFrameAfterAPauseCarriesTheByteLeastSignificantBitFirst) {
    bootToLoop();
    EXPECT_EQ(board.read_frame(frame(8)).bits, (Bits{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST_F(SerialOutput, TwelveEdgesWithoutAPauseStartTheByteAgainAfterBit7) {
    bootToLoop();
    EXPECT_EQ(board.read_frame(frame(12)).bits, (Bits{0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0}));
}

struct PauseRow {
    Cycles pause;  // from the end of a three-edge burst
    int first_bit;
};

TEST_F(SerialOutput, APauseOfMoreThanOneMillisecondResynchronisesAShorterOneDoesNot) {
    bootToLoop();
    const PauseRow rows[] = {{us(500), 3}, {us(950), 3}, {us(1100), 0}, {ms(5), 0}};
    for (const PauseRow &row : rows) {
        SCOPED_TRACE(::testing::Message() << "pause " << to_ms(row.pause) << " ms");
        board.read_frame(frame(3));
        EXPECT_EQ(board.read_frame(frame(8, row.pause)).bits, bitsOf(0xB4, row.first_bit));
    }
}

TEST_F(SerialOutput, AByteChangedBetweenTheFourthAndFifthEdgeTakesEffectMidFrame) {
    show(0x00);
    board.power_on();
    ASSERT_TRUE(acquisitions.run_to_pass(3));  // reg was just published and holds until the pass ends
    ASSERT_EQ(reg(), 0x00);
    const ReadOptions options = frame(8);
    const Cycles period = kCpuHz / options.clock_hz;
    const Cycles first_edge = board.now() + options.pause;
    board.schedule(first_edge + 3 * period + 3 * period / 4, [this](Cycles) { reg() = 0xFF; });
    ReadResult result;
    board.host().read(board.now(), options, [&](const ReadResult &r) { result = r; });
    board.run_until(first_edge + 8 * period);
    EXPECT_EQ(result.bits, (Bits{0, 0, 0, 0, 1, 1, 1, 1}));

    ASSERT_TRUE(acquisitions.run_to_next_pass());
    EXPECT_EQ(reg(), 0x00);  // the loop publishes its own byte again
}

TEST_F(SerialOutput, AClockRunningSinceBeforeStartUpGetsALeadingZeroThenTheByteOverAndOver) {
    std::vector<int> sent;  // DATA_OUT per served edge, from the clock branch's port writes
    board.mcu().subscribe(mspm0::GPIOA_BASE, mspm0::GPIOA_BASE + 0x2000u, [&](const Mcu::Access &access) {
        if (access.is_write && access.value == (1u << pins::DATA_OUT)) {
            if (access.address == mspm0::GPIOA_BASE + mspm0::gpio::DOUTSET31_0) sent.push_back(1);
            if (access.address == mspm0::GPIOA_BASE + mspm0::gpio::DOUTCLR31_0) sent.push_back(0);
        }
    });
    std::ranges::fill(record_sector(board.flash()),
                      0xFF);  // erased calibration: the loop publishes 0, from about 300 ms on
    board.power_on();
    ReadResult result;
    const ReadOptions options = frame(2400, 0, 10'000);  // 240 ms without a pause
    const Cycles start = board.now();
    board.host().read(start, options, [&](const ReadResult &r) { result = r; });
    // As if published before the port interrupt is enabled: once the start-up
    // code has set up the port, so that the image's own clearing of its
    // statics comes before.
    const auto port_set_up = [&] { return (board.mcu().gpio().interrupt_mask() & (1u << pins::CLK_IN)) != 0u; };
    ASSERT_TRUE(board.run_until(port_set_up, ms(5), us(1)));
    reg() = 0xB4;
    board.run_until(start + ms(241));
    ASSERT_EQ(result.bits.size(), 2400u);

    ASSERT_GT(sent.size(), 300u);
    Bits expected{0};
    while (expected.size() < sent.size()) {
        const Bits byte = bitsOf(0xB4);
        expected.insert(expected.end(), byte.begin(), byte.end());
    }
    expected.resize(sent.size());
    EXPECT_EQ(sent, expected);
    // Every edge after the first one served reached the host as sent.
    const Bits tail(result.bits.end() - static_cast<long>(sent.size() - 1), result.bits.end());
    EXPECT_EQ(tail, Bits(sent.begin() + 1, sent.end()));
}

TEST_F(SerialOutput, ATimeOutWhileIdleLeavesDataOutAndRestartsAtBitZeroOncePerMillisecond) {
    bootToLoop();
    const ReadResult result = board.read_frame(frame(8));  // bit 7 of 0xB4 leaves DATA_OUT high
    ASSERT_TRUE(board.pin(pins::DATA_OUT));
    std::vector<Cycles> timeouts;
    board.mcu().subscribe(kTimerIidx, kTimerIidx + 4u, [&](const Mcu::Access &access) {
        if (!access.is_write) timeouts.push_back(access.now);
    });
    index() = 5;
    const auto ticks = firmware::reg_tick(board);

    board.run_for(ms(10));
    EXPECT_EQ(index(), 0);
    EXPECT_TRUE(board.pin(pins::DATA_OUT));
    EXPECT_EQ(firmware::reg_tick(board) - ticks, 10u);
    ASSERT_EQ(timeouts.size(), 10u);
    const Cycles last_edge = result.finished - (kCpuHz / 100'000) / 2;
    EXPECT_GE(timeouts[0] - last_edge, ms(1));
    EXPECT_LT(timeouts[0] - last_edge, ms(1) + us(3));
}

TEST_F(SerialOutput, AnInterruptOfAnotherPinChangesNothing) {
    bootToLoop();
    board.read_frame(frame(3));  // DATA_OUT shows bit 2 (1); bit 3 is next
    const bool data_out = board.pin(pins::DATA_OUT);
    std::vector<uint32_t> pending;
    board.mcu().subscribe(kPortIidx, kPortIidx + 4u, [&](const Mcu::Access &access) {
        if (!access.is_write) pending.push_back(access.value);
    });

    constexpr uint32_t kErrIn = 1u << pins::ERR_IN;
    board.mcu().write32(mspm0::GPIOA_BASE + mspm0::gpio::IMASK, board.mcu().gpio().interrupt_mask() | kErrIn);
    board.mcu().write32(mspm0::GPIOA_BASE + mspm0::gpio::ISET, kErrIn);
    board.run_for(us(50));

    // Taken once; the handler then finds nothing else pending and returns.
    EXPECT_EQ(pending, (std::vector<uint32_t>{pins::ERR_IN + 1u, 0u}));
    EXPECT_EQ(index(), 3);
    EXPECT_EQ(board.pin(pins::DATA_OUT), data_out);
    EXPECT_EQ(reg(), 0xB4);
    EXPECT_EQ(firmware::key_pressed(board), 0u);
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    // The frame carries on where it was.
    EXPECT_EQ(board.read_frame(frame(5, us(100))).bits, bitsOf(0xB4, 3, 5));
}

// The loop sleeps and senses while the host clocks.
TEST_F(SerialOutput, EveryPublishedByteReadsCorrectlyFromTenKilohertzToTheFastestClock) {
    bootToLoop();
    for (uint8_t byte : {0x00, 0xFF, 0xB4, 0x55, 0xAA, 0x81, 0x7E, 0x01, 0x80}) {
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int{byte});
        show(byte);
        ASSERT_TRUE(board.run_until([&] { return reg() == byte; }, ms(100)));
        for (uint32_t hz : {10'000u, 100'000u, fastestClockHz()}) {
            for (int f = 0; f < 4; ++f) {
                SCOPED_TRACE(::testing::Message() << std::dec << hz << " Hz, frame " << f);
                EXPECT_EQ(board.read_byte(frame(8, us(1500) + us(97) * f, hz)), byte);
            }
        }
    }
}

// The slowest path to DATA_OUT: a first edge right after a time-out, whose
// handler the port interrupt must wait for at the same priority (on the host
// build about 87 cycles from the edge, with the check for a time-out already
// due; 184 kHz is the fastest clock that gets past it there). The time-out is
// kept half a millisecond from SysTick, so that only its own handler stands
// between the edge and the clock branch.
TEST_F(SerialOutput, AFirstEdgeJustAfterATimeOutStillReadsCorrectlyAtTheFastestClock) {
    show(0x55);  // every bit differs from the one before
    watchRestarts();
    board.power_on();
    ASSERT_TRUE(acquisitions.run_to_pass(2));
    const uint32_t hz = std::min(fastestClockHz(), 180'000u);
    const Cycles period = kCpuHz / hz;
    const Cycles latency = restartLatency(hz);
    for (Cycles after = 1; after <= 48; ++after) {
        SCOPED_TRACE(::testing::Message() << "first edge " << after << " cycles after the time-out");
        const Cycles tick = board.mcu().systick().next_event();
        const Cycles due = board.now() + us(1500) + 7 * period + latency + kRestartToTimeout;
        const Cycles pause = us(1500) + (tick + kCpuHz / 2000 + ms(1) - due % ms(1)) % ms(1);
        board.read_frame(frame(8, pause, hz));
        const Cycles timeout = restarted_ + kRestartToTimeout;
        EXPECT_EQ(board.read_byte(frame(8, timeout + after - board.now(), hz)), 0x55);
    }
}

// A host whose idle time is not under its control: the first edge of a frame
// lands anywhere against the time-out that recurs every 1 ms after the last
// edge, also right before it, while it waits to be served, and while it waits
// behind SysTick's handler. The time-out belongs to the pause the edge ends,
// so every frame starts at bit 0 and sends it once.
TEST_F(SerialOutput, AFirstEdgeAtAnyCycleAroundATimeOutStartsTheFrameAtBitZeroOnce) {
    show(0x55);  // bit 0 twice reads 0xAB
    watchRestarts();
    board.power_on();
    ASSERT_TRUE(acquisitions.run_to_pass(2));
    constexpr Cycles kPeriod = kCpuHz / 100'000;
    const Cycles latency = restartLatency(100'000);
    struct Row {
        const char *what;
        Cycles after_tick;  // the time-out placed this far after a SysTick; 0: wherever it falls
    };
    for (const Row row : {Row{"anywhere", 0}, Row{"2 cycles behind a SysTick", 2}, Row{"20 cycles behind", 20}}) {
        for (long offset = -80; offset <= 60; ++offset) {
            SCOPED_TRACE(::testing::Message()
                         << "time-out " << row.what << ", first edge " << offset << " cycles from it");
            Cycles pause = us(1500);
            if (row.after_tick != 0) {
                const Cycles tick = board.mcu().systick().next_event();
                const Cycles due = board.now() + pause + 7 * kPeriod + latency + kRestartToTimeout;
                pause += (row.after_tick + 2 * ms(1) - (due - tick % ms(1)) % ms(1)) % ms(1);
            }
            board.read_frame(frame(8, pause));
            const Cycles timeout = restarted_ + kRestartToTimeout;
            const auto first_edge = static_cast<Cycles>(static_cast<long>(timeout) + offset);
            ASSERT_EQ(board.read_byte(frame(8, first_edge - board.now())), 0x55);
        }
    }
}

}  // namespace
