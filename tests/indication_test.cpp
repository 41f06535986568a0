// LED driver and the key and error LED blinkers, driven one function at a
// time on a configured board, watched at the port's registers and pins.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Driver/led.h"
#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "host_build_only.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"
#include "regs/scs.h"

namespace {

using namespace vboard;

constexpr uint32_t kAllLedPins = 0x71FC0u;  // PA6..PA12 and PA16..PA18

// One write to the GPIOA block. The defaulted equality lets whole vectors of writes be compared,
// so the tests check the number, order and value of writes in a single expectation.
struct PortWrite {
    uint32_t reg;  // offset in the GPIOA block
    uint32_t value;
    bool operator==(const PortWrite &) const = default;
};

// GoogleTest prints a mismatching PortWrite through this. The stream goes back to decimal at the
// end, or later numbers in the same message would come out in hex.
std::ostream &operator<<(std::ostream &os, const PortWrite &w) {
    return os << "{0x" << std::hex << w.reg << ", 0x" << w.value << std::dec << "}";
}

// The expected writes to the port's set, clear and toggle registers. A 1 bit acts on its pin and a
// 0 bit leaves its pin alone, so no read of the latch is needed.
constexpr PortWrite set(uint32_t pins) { return {mspm0::gpio::DOUTSET31_0, pins}; }
constexpr PortWrite clear(uint32_t pins) { return {mspm0::gpio::DOUTCLR31_0, pins}; }
constexpr PortWrite toggle(uint32_t pins) { return {mspm0::gpio::DOUTTGL31_0, pins}; }

// Runs `steps` on the firmware's stack after the board configuration, with
// SysTick stopped so that `Tick` is the test's to set. Port writes made by
// the steps are collected in `writes`.
class LedDriver : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_HOST_BUILD(); }
    void onBoard(const std::function<void()> &steps) {
        // Stores offsets from GPIOA_BASE, to match the register constants. Reads are passed over,
        // and so are writes made while `recording` is false, such as those of the board
        // configuration.
        board.mcu().subscribe(mspm0::GPIOA_BASE, mspm0::GPIOA_BASE + 0x2000u, [this](const Mcu::Access &access) {
            if (recording && access.is_write) {
                writes.push_back({access.address - mspm0::GPIOA_BASE, access.value});
            }
        });
        // The lambda holds `steps` by reference, which stays valid because the run below ends
        // before this function returns.
        board.power_on_running([&] {
            fn<void()>("SYSCFG_DL_init")();
            board.mcu().write32(mspm0::scs::SYST_CSR, 0);
            steps();
        });
        board.run_for(ms(5));
        // Without this check, steps that hung or needed more than the 5 ms could leave
        // expectations unevaluated and the test would still pass.
        ASSERT_TRUE(board.cpu().body_finished());
        ASSERT_FALSE(board.halted()) << board.halt_reason();
    }
    // Collects the port writes of `action` alone.
    std::vector<PortWrite> writesOf(const std::function<void()> &action) {
        // Emptying the list first makes each result independent of earlier calls, so an empty
        // vector means that this action wrote nothing to the port.
        writes.clear();
        recording = true;
        action();
        recording = false;
        return writes;
    }
    template <typename F>
    F *fn(const char *name) {
        return board.fn<F>(name);
    }
    void setTick(uint32_t value) { firmware::tick(board) = value; }
    // LEDs 0..9 as LED_setAll takes them: bit i = LED i lit.
    uint16_t ledLevels() {
        // Indexed by LED number, not by pin order: LED_3 is on PA10, and entries 8 and 9 are the
        // key and error LEDs. Levels are read at the pins, so they show the effect of a write and
        // not just its value.
        const int pins[10] = {18, 17, 16, 10, 9, 8, 7, 6, pins::LED_KEY, pins::LED_ERR};
        uint16_t levels = 0;
        for (int i = 0; i < 10; ++i) {
            levels = static_cast<uint16_t>(levels | (board.pin(pins[i]) << i));
        }
        return levels;
    }

    Board board;
    bool recording = false;
    std::vector<PortWrite> writes;
};

struct OutOfRange {
    const char *function;
    uint8_t number;
};

TEST_F(LedDriver, OutOfRangeNumbersChangeNoPin) {
    // 10 is the first number past the last LED, and 255 the largest that fits the type.
    const OutOfRange calls[] = {
        {"LED_on", 10}, {"LED_on", 255}, {"LED_off", 10}, {"LED_off", 200}, {"LED_toggle", 10}, {"LED_toggle", 255},
    };
    onBoard([&] {
        // Every second LED is lit (0, 2, 4, 6, 8), so a stray set and a stray clear would both
        // have LEDs to change.
        fn<decltype(LED_setAll)>("LED_setAll")(0x155);
        const uint16_t before = ledLevels();
        for (const OutOfRange &call : calls) {
            SCOPED_TRACE(::testing::Message() << call.function << "(" << int{call.number} << ")");
            // The three functions are called through the one signature of LED_on.
            auto op = fn<decltype(LED_on)>(call.function);
            EXPECT_TRUE(writesOf([&] { op(static_cast<LED_Number>(call.number)); }).empty());
            EXPECT_EQ(ledLevels(), before);
        }
    });
}

TEST_F(LedDriver, SingleLedOperationsWriteOnlyThatLedsPin) {
    onBoard([&] {
        EXPECT_EQ(writesOf([&] { fn<decltype(LED_on)>("LED_on")(LED_3); }), (std::vector{set(1u << 10)}));
        EXPECT_EQ(writesOf([&] { fn<decltype(LED_toggle)>("LED_toggle")(LED_ERR); }), (std::vector{toggle(1u << 11)}));
        EXPECT_EQ(writesOf([&] { fn<decltype(LED_off)>("LED_off")(LED_3); }), (std::vector{clear(1u << 10)}));
        // LED_3 was lit and put out again, so only the toggled LED_ERR remains. This also relies
        // on all LEDs being dark after the configuration.
        EXPECT_EQ(ledLevels(), 1u << 9);
    });
}

struct SetAllRow {
    uint16_t state;
    uint32_t cleared, set;
    uint16_t lit;
};

TEST_F(LedDriver, SetAllMakesOneClearWriteThenOneSetWrite) {
    // LED 0 is PA18 (0x40000), and LEDs 8 and 9 together are PA11 and PA12 (0x1800). A mask of 0
    // is still written, so the first two rows expect two writes as well.
    const SetAllRow rows[] = {
        {0x3FF, 0, kAllLedPins, 0x3FF},
        {0xFC00, kAllLedPins, 0, 0x000},  // bits 10..15 are ignored
        {0xFC01, kAllLedPins & ~0x40000u, 0x40000u, 0x001},
        {0x0300, kAllLedPins & ~0x1800u, 0x1800u, 0x300},
    };
    onBoard([&] {
        for (const SetAllRow &row : rows) {
            SCOPED_TRACE(::testing::Message() << "state 0x" << std::hex << row.state);
            // Presets the complement, so every LED has to change: for lit 0x001 the start is
            // 0x3FE. This call is outside writesOf and is not recorded.
            fn<decltype(LED_setAll)>("LED_setAll")(static_cast<uint16_t>(~row.lit & 0x3FF));
            EXPECT_EQ(writesOf([&] { fn<decltype(LED_setAll)>("LED_setAll")(row.state); }),
                      (std::vector{clear(row.cleared), set(row.set)}));
            EXPECT_EQ(ledLevels(), row.lit);
        }
    });
}

TEST_F(LedDriver, SetByDigitalWritesTheEightChannelLedsInOrderAndLeavesKeyAndErrorLeds) {
    onBoard([&] {
        fn<decltype(LED_setAll)>("LED_setAll")(0x35A);  // channel LEDs 0x5A, LED_KEY and LED_ERR lit
        // 0xA5 is the complement of the 0x5A shown before, so all eight channel LEDs change. Bit 0
        // goes first: 1 sets PA18, then bit 1, a 0, clears PA17, and so on to bit 7 on PA6.
        const auto written = writesOf([&] { fn<decltype(LED_setByDigital)>("LED_setByDigital")(0xA5); });
        EXPECT_EQ(written, (std::vector{set(1u << 18), clear(1u << 17), set(1u << 16), clear(1u << 10), clear(1u << 9),
                                        set(1u << 8), clear(1u << 7), set(1u << 6)}));
        EXPECT_EQ(board.channel_leds(), 0xA5);
        EXPECT_TRUE(board.key_led());
        EXPECT_TRUE(board.err_led());
    });
}

// Both blinkers share one behaviour; each runs through its own functions.
struct Blinker {
    // The firmware symbols are held by name, as they are looked up on the board at run time;
    // `control` names the controller record that lastToggleTime reads.
    const char *name;
    const char *set_interval, *start, *update, *control;
    int pin;
};

void PrintTo(const Blinker &blinker, std::ostream *os) { *os << blinker.name << " blinker"; }

const Blinker kBlinkers[] = {
    {"key", "LED_KEY_Blink_SetInterval", "LED_KEY_Blink_Start", "LED_KEY_Blink_Update", "keyBlinkCtrl", pins::LED_KEY},
    {"error", "LED_ERR_Blink_SetInterval", "LED_ERR_Blink_Start", "LED_ERR_Blink_Update", "errBlinkCtrl",
     pins::LED_ERR},
};

class BlinkerTiming : public LedDriver, public ::testing::WithParamInterface<Blinker> {
protected:
    void setInterval(uint32_t ms) { fn<void(uint32_t)>(GetParam().set_interval)(ms); }
    void start() { fn<void()>(GetParam().start)(); }
    // One step at `tick`; true if it toggled the LED (and nothing else).
    bool stepAt(uint32_t tick) {
        setTick(tick);
        const auto written = writesOf([&] { fn<void()>(GetParam().update)(); });
        if (written.empty()) {
            return false;
        }
        // A due step must make exactly one write, the toggle of its own pin. Anything else fails
        // here, although the step still counts as a toggle.
        EXPECT_EQ(written, (std::vector{toggle(1u << GetParam().pin)}));
        return true;
    }
    // The first field of both controller records.
    uint32_t lastToggleTime() { return *static_cast<const uint32_t *>(board.fw_address(GetParam().control)); }
};

struct DueRow {
    uint32_t start, early, due;
};

TEST_P(BlinkerTiming, TogglesOneIntervalAfterStartAlsoAcrossTheTickWrap) {
    // The second row wraps: 0xFFFFFFF0 is 16 ticks before zero, so 100 ticks later Tick is 84.
    // Elapsed time must come from an unsigned difference; comparing against a stored due time
    // would go wrong here.
    const DueRow rows[] = {{5000, 5099, 5100}, {0xFFFFFFF0u, 83, 84}};
    onBoard([&] {
        setInterval(100);
        for (const DueRow &row : rows) {
            SCOPED_TRACE(::testing::Message() << "started at Tick " << row.start);
            setTick(row.start);
            start();
            const bool lit = board.pin(GetParam().pin);
            EXPECT_FALSE(stepAt(row.early));
            EXPECT_TRUE(stepAt(row.due));
            // The toggle's own tick becomes the reference for the next interval.
            EXPECT_EQ(lastToggleTime(), row.due);
            EXPECT_NE(board.pin(GetParam().pin), lit);
        }
    });
}

TEST_P(BlinkerTiming, WithoutAnIntervalTogglesAtEveryStep) {
    onBoard([&] {
        EXPECT_FALSE(stepAt(10));  // stopped: nothing
        start();
        // No time has passed since the start, yet the step toggles: with no interval set, zero
        // elapsed ticks are enough, even twice at the same tick.
        EXPECT_TRUE(stepAt(10));
        EXPECT_TRUE(stepAt(10));
        EXPECT_TRUE(stepAt(11));
    });
}

TEST_P(BlinkerTiming, ANewIntervalCountsFromTheLastToggleAndStartRestartsIt) {
    onBoard([&] {
        setTick(1000);
        setInterval(100);
        start();
        ASSERT_TRUE(stepAt(1100));
        setTick(1150);
        setInterval(500);
        // The last toggle was at 1100, so 500 ticks end at 1600. Counting from the interval's
        // change at 1150 would give 1650.
        EXPECT_FALSE(stepAt(1599));
        EXPECT_TRUE(stepAt(1600));

        setTick(1900);
        const auto restart = writesOf([&] { start(); });
        EXPECT_TRUE(restart.empty());  // the LED keeps its level
        // 2100 would be due counting from the toggle at 1600; the start at 1900 moves it to 2400.
        EXPECT_FALSE(stepAt(2100));
        EXPECT_TRUE(stepAt(2400));
    });
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(BothBlinkers, BlinkerTiming, ::testing::ValuesIn(kBlinkers),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LedDriver, StoppingTheKeyBlinkerLeavesItsLedOffForGood) {
    onBoard([&] {
        auto update = fn<decltype(LED_KEY_Blink_Update)>("LED_KEY_Blink_Update");
        setTick(0);
        fn<decltype(LED_KEY_Blink_SetInterval)>("LED_KEY_Blink_SetInterval")(100);
        fn<decltype(LED_KEY_Blink_Start)>("LED_KEY_Blink_Start")();
        setTick(100);
        update();
        // The LED must be lit here, or the clear by Stop would have nothing to show.
        ASSERT_TRUE(board.key_led());

        EXPECT_EQ(writesOf([&] { fn<decltype(LED_KEY_Blink_Stop)>("LED_KEY_Blink_Stop")(); }),
                  (std::vector{clear(1u << pins::LED_KEY)}));
        EXPECT_FALSE(board.key_led());
        // 200 is one interval after the last toggle, so a blinker still running would toggle at
        // the first of these steps.
        for (uint32_t tick : {200u, 300u, 100000u}) {
            setTick(tick);
            EXPECT_TRUE(writesOf([&] { update(); }).empty());
        }
        EXPECT_FALSE(board.key_led());
    });
}

// The port interrupt drives DATA_OUT at any moment, so a read-modify-write
// of the output latch anywhere could undo it.
TEST(PortOutputs, NoCodePathRewritesTheWholeOutputLatch) {
    Board board;
    int latch_writes = 0;
    // Only the four bytes of DOUT31_0 are watched; writes to the set, clear and toggle registers
    // do not count.
    constexpr uint32_t kDout = mspm0::GPIOA_BASE + mspm0::gpio::DOUT31_0;
    board.mcu().subscribe(kDout, kDout + 4u,
                          [&](const Mcu::Access &access) { latch_writes += access.is_write ? 1 : 0; });
    board.set_fixture(true);  // the quality check's pattern
    // The subscription is already in place, so writes during start-up count too.
    board.power_on();
    board.run_for(ms(1500));
    board.set_fixture(false);
    board.run_for(ms(1500));
    board.key_down();  // a long press, then the two captures
    board.run_for(ms(4500));
    board.key_up();
    for (int capture = 0; capture < 2; ++capture) {
        board.run_for(ms(1500));
        board.key_down();
        board.run_for(ms(200));
        board.key_up();
    }
    board.set_err_in(true);
    for (int frame = 0; frame < 20; ++frame) {
        board.read_byte();
    }
    board.run_for(ms(3000));
    // A halted core writes nothing, which would make the zero count below meaningless.
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_EQ(latch_writes, 0);
}

}  // namespace
