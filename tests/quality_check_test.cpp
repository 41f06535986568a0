// Power-up quality check: a fixture holding KEY and the LED_ERR pin high gets
// the LED test pattern; every power-up gives both pins back as configured.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "host_build_only.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"

namespace {

using namespace vboard;

constexpr uint32_t kLedErr = 1u << pins::LED_ERR;
constexpr uint32_t kKey = 1u << pins::KEY;

// How the port treats PA22 and PA11, compared before and after the check.
struct PinSetup {
    uint32_t key_pincm, err_pincm;
    uint32_t key_polarity;
    bool key_interrupt, key_pending;
    bool err_output, err_latch;
    bool operator==(const PinSetup &) const = default;
};

PinSetup pinSetup(const GpioPort &gpio) {
    return {gpio.pincm(pins::KEY),
            gpio.pincm(pins::LED_ERR),
            gpio.polarity(pins::KEY),
            (gpio.interrupt_mask() & kKey) != 0,
            (gpio.interrupt_status() & kKey) != 0,
            (gpio.output_enable() & kLedErr) != 0,
            (gpio.output_latch() & kLedErr) != 0};
}

class QualityCheck : public ::testing::Test {
protected:
    // Powers up with the board configuration and the check alone, as start-up
    // runs them, with the two pins held high from outside as asked.
    void runCheck(bool key_high, bool err_high) {
        board.mcu().subscribe(0, ~0u, [this](const Mcu::Access &) { watchLedErr(); });
        board.power_on_running([this] {
            board.fn<void()>("SYSCFG_DL_init")();
            configured = pinSetup(board.mcu().gpio());
            board.fn<void(uint32_t)>("Tick_delay")(100);
            started = board.now();
            board.fn<void()>("QualityCheck")();
            finished = board.now();
        });
        board.mcu().gpio().set_external(pins::KEY, key_high ? Drive::kHigh : Drive::kNone, board.now());
        board.mcu().gpio().set_external(pins::LED_ERR, err_high ? Drive::kHigh : Drive::kNone, board.now());
        board.run_for(seconds(3));
        watchLedErr();
        ASSERT_TRUE(board.cpu().body_finished());
    }
    // The MCU must never drive PA11 high while the check holds it as an input.
    void watchLedErr() {
        const GpioPort &gpio = board.mcu().gpio();
        if ((gpio.driven_pins() & gpio.output_latch() & kLedErr) != 0) {
            led_err_driven_high = true;
        }
    }
    std::vector<Cycles> edges(int pin) { return board.pin_edges(pin, started); }

    Board board;
    std::optional<PinSetup> configured;
    Cycles started = 0, finished = 0;
    bool led_err_driven_high = false;
};

TEST_F(QualityCheck, AFixtureOnBothPinsGetsTwentyCyclesOfAHundredMillisecondsWithLed7Flashing) {
    SKIP_UNLESS_HOST_BUILD();
    runCheck(true, true);
    EXPECT_NEAR(to_ms(finished - started), 2100.0, 1.0);
    const std::vector<Cycles> led7 = edges(pins::LED[7]);
    ASSERT_EQ(led7.size(), 20u);  // on in odd cycles, off in even ones
    for (size_t i = 1; i < led7.size(); ++i) {
        EXPECT_NEAR(to_ms(led7[i] - led7[i - 1]), 100.0, 0.01) << "cycle " << i + 1;
    }
    EXPECT_NEAR(to_ms(led7[0] - started), 100.0, 1.0);  // after the settling wait
    // The other channel LEDs and LED_KEY light with the first cycle and stay lit.
    for (int pin : {18, 17, 16, 10, 9, 8, 7, pins::LED_KEY}) {
        const std::vector<Cycles> lit = edges(pin);
        ASSERT_EQ(lit.size(), 1u) << "PA" << pin;
        EXPECT_LT(std::max(lit[0], led7[0]) - std::min(lit[0], led7[0]), us(5)) << "PA" << pin;
    }
    EXPECT_EQ(board.channel_leds(), 0x7F);
    EXPECT_EQ(firmware::digital(board), 0x7F);
    EXPECT_FALSE(led_err_driven_high);
    EXPECT_EQ(pinSetup(board.mcu().gpio()), configured);
}

struct PartialFixture {
    const char *name;
    bool key_high, err_high;
};

TEST_F(QualityCheck, OneHighPinOrNoneGivesNoPatternAndTakesAHundredMilliseconds) {
    SKIP_UNLESS_HOST_BUILD();
    for (const PartialFixture row : {PartialFixture{"LED_ERR pin only", false, true},
                                     PartialFixture{"KEY only", true, false}, PartialFixture{"none", false, false}}) {
        SCOPED_TRACE(row.name);
        board.power_off();
        runCheck(row.key_high, row.err_high);
        EXPECT_NEAR(to_ms(finished - started), 100.0, 1.0);
        EXPECT_EQ(board.channel_leds(), 0);
        EXPECT_FALSE(board.key_led());
        EXPECT_EQ(firmware::digital(board), 0);
        EXPECT_FALSE(led_err_driven_high);
        EXPECT_EQ(pinSetup(board.mcu().gpio()), configured);
        EXPECT_FALSE(board.err_led());  // driven low again
    }
}

struct KeyEdgeRow {
    const char *name;
    std::function<void(Board &)> during_check;
};

// Through the real start-up: the port interrupt is on before the loop starts.
TEST_F(QualityCheck, AKeyEdgeDuringTheCheckIsNeverTakenAsAPress) {
    const KeyEdgeRow rows[] = {
        {"key pressed and released",
         [](Board &b) {
             b.key_down();
             b.schedule(b.now() + ms(150), [&b](Cycles) { b.key_up(); });
         }},
        {"fixture removed", [](Board &b) { b.set_fixture(false); }},
        {"key held past the check", [](Board &b) { b.key_down(); }},
    };
    for (const KeyEdgeRow &row : rows) {
        SCOPED_TRACE(row.name);
        board.power_off();
        board.key_up();
        board.set_fixture(true);
        const Cycles powered = board.now();
        board.power_on();
        board.run_for(ms(1000));
        row.during_check(board);
        board.run_for(ms(1500));                                        // past the check and into the loop
        EXPECT_EQ(board.pin_edges(pins::LED[7], powered).size(), 20u);  // the pattern ran in full
        EXPECT_EQ(firmware::key_pressed(board), 0u);
        EXPECT_EQ(firmware::last_key_time(board), 0u);
        EXPECT_EQ(firmware::state(board).value, 0);  // KEY_IDLE
        EXPECT_FALSE(board.halted()) << board.halt_reason();
        board.set_fixture(false);
        board.key_up();
    }
}

}  // namespace
