// Firmware core on the virtual board: board configuration, the millisecond
// time base, channel acquisition, interrupt handling, determinism and the
// reset state of every power-up.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BSP/adc.h"
#include "BSP/delay.h"
#include "BSP/flash.h"
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor.h"
#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "host_build_only.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "sensor_surface.h"
#include "ti_msp_dl_config.h"

namespace {

using namespace vboard;

constexpr uint32_t bit(int pin) { return 1u << pin; }
// The pins the board's circuit drives from the MCU: the channel LEDs, the key
// and error LEDs, the serial data line and the sensor's address lines.
constexpr uint32_t kOutputs = [] {
    uint32_t pins = bit(pins::DATA_OUT) | bit(pins::LED_ERR) | bit(pins::LED_KEY) | bit(pins::ADDR0) |
                    bit(pins::ADDR1) | bit(pins::ADDR2);
    for (int led : pins::LED) pins |= bit(led);
    return pins;
}();
// The inputs whose edges the firmware serves: the host's clock and the key.
constexpr uint32_t kInterruptPins = bit(pins::CLK_IN) | bit(pins::KEY);

// Runs `body` on the firmware's stack after the board configuration.
void run_configured(Board &board, const std::function<void()> &body, Cycles limit = ms(500)) {
    board.power_on_running([&board, body] {
        board.fn<decltype(SYSCFG_DL_init)>("SYSCFG_DL_init")();
        body();
    });
    ASSERT_TRUE(board.run_until([&] { return board.cpu().body_finished(); }, limit)) << "body did not finish";
}

TEST(BoardConfiguration, LeavesPinsEdgesPrioritiesAndPeripheralsReadyButStopped) {
    SKIP_UNLESS_HOST_BUILD();
    Board board;
    run_configured(board, [] {});
    GpioPort &gpio = board.mcu().gpio();
    EXPECT_EQ(gpio.driven_pins(), kOutputs);
    EXPECT_EQ(gpio.levels() & kOutputs, 0u) << "every output low";
    EXPECT_TRUE(board.pin(pins::KEY)) << "KEY reads high through its pull-up";
    EXPECT_EQ(gpio.polarity(pins::CLK_IN), mspm0::gpio::POLARITY_RISE);
    EXPECT_EQ(gpio.polarity(pins::KEY), mspm0::gpio::POLARITY_FALL);
    EXPECT_EQ(gpio.interrupt_mask(), kInterruptPins);
    EXPECT_EQ(gpio.interrupt_status(), 0u);

    Nvic &nvic = board.mcu().nvic();
    EXPECT_EQ(nvic.priority_of(Nvic::kFirstIrq + 1), 0);
    EXPECT_EQ(nvic.priority_of(Nvic::kFirstIrq + 16), 0);
    EXPECT_EQ(nvic.priority_of(Nvic::kSysTick), 3);
    EXPECT_FALSE(nvic.is_enabled(1)) << "the GPIO interrupt is enabled by main, not here";
    EXPECT_FALSE(nvic.is_enabled(16));

    EXPECT_FALSE(board.mcu().timer().running());
    EXPECT_FALSE(board.mcu().adc().converting());
    EXPECT_FALSE(board.mcu().dma().enabled());
    EXPECT_EQ(board.mcu().systick().next_event() - board.now() <= ms(1), true) << "SysTick runs";
}

TEST(BoardConfiguration, StartupEnablesInterruptsTimerAndAcquisition) {
    Board board;
    board.power_on();
    board.run_for(ms(400));
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_TRUE(board.mcu().nvic().is_enabled(1));
    EXPECT_TRUE(board.mcu().nvic().is_enabled(16));
    EXPECT_TRUE(board.mcu().timer().running());
    EXPECT_TRUE(board.mcu().adc().converting());
    if (!board.emulated()) {  // the image places its code run from RAM first
        EXPECT_EQ(board.mcu().dma().destination_start(), mspm0::SRAM_BASE) << "the ring is the DMA's first RAM object";
    }
    EXPECT_EQ(board.channel_leds(), 0);
}

TEST(Tick, AdvancesOncePerMillisecond) {
    Board board;
    board.power_on();
    board.run_for(ms(50));
    auto &tick = firmware::tick(board);
    const uint32_t before = tick;
    board.run_for(ms(1000));
    EXPECT_EQ(tick - before, 1000u);
}

// A delay of t ends at the t-th increment of Tick after the call: more than
// t - 1 and at most t milliseconds, across the wrap of Tick as anywhere else.
TEST(Tick, DelayLastsItsTimeAlsoAcrossTheWrap) {
    SKIP_UNLESS_HOST_BUILD();
    struct Case {
        uint32_t start_tick;
        uint32_t t;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 100}, Case{0xFFFFFFFDu, 5}, Case{0xFFFFFFFFu, 2}}) {
        Board board;
        Cycles started = 0;
        Cycles ended = 0;
        uint32_t tick_after = 0;
        run_configured(board, [&] {
            auto &tick = firmware::tick(board);
            tick = c.start_tick;
            started = board.now();
            board.fn<decltype(Tick_delay)>("Tick_delay")(c.t);
            ended = board.now();
            tick_after = tick;
        });
        const Cycles elapsed = ended - started;
        EXPECT_EQ(tick_after - c.start_tick, c.t) << "start " << c.start_tick;
        if (c.t == 0) {
            EXPECT_LT(elapsed, us(5));
        } else {
            EXPECT_GT(elapsed, ms(c.t - 1));
            EXPECT_LE(elapsed, ms(c.t) + us(5));
        }
    }
}

TEST(Tick, LosesTicksWhileInterruptsAreMaskedForAFlashWrite) {
    SKIP_UNLESS_HOST_BUILD();
    Board board;
    uint32_t ticks = 0;
    Cycles elapsed = 0;
    run_configured(board, [&] {
        auto &tick = firmware::tick(board);
        const uint32_t before = tick;
        const Cycles started = board.now();
        board.fn<decltype(writeToFlash)>("writeToFlash")();
        elapsed = board.now() - started;
        ticks = tick - before;
    });
    EXPECT_GE(elapsed, ms(4)) << "a sector erase alone takes 4 ms";
    EXPECT_LE(ticks, 2u) << "a SysTick held off stays pending once";
}

// Each channel presents its own code; the record comes back in channel order.
TEST(Acquisition, ReadsEveryChannelAtItsOwnIndex) {
    Board board;
    const std::array<uint16_t, 8> codes = {100, 600, 1100, 1600, 2100, 2600, 3100, 4000};
    board.set_sensor(codes);
    board.power_on();
    board.run_for(ms(600));
    const auto &anolog = firmware::analog(board);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(anolog[k], codes[static_cast<size_t>(k)]) << "channel " << k;
    }
}

// Addresses 7 down to 0, each put on the lines ADDR0, ADDR1, ADDR2 in that
// order with one set or clear write per line; the lines end at 0.
TEST(Acquisition, StepsTheAddressLinesFromSevenToZeroLineByLine) {
    Board board;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (register, mask)
    board.power_on();
    board.run_for(ms(400));
    const int watch =
        board.mcu().subscribe(mspm0::GPIOA_BASE, mspm0::GPIOA_BASE + 0x2000u, [&](const Mcu::Access &access) {
            const uint32_t reg = access.address - mspm0::GPIOA_BASE;
            const uint32_t value = access.value;
            const bool address_line = value == PIN_ADDR0 || value == PIN_ADDR1 || value == PIN_ADDR2;
            if (access.is_write && address_line &&
                (reg == mspm0::gpio::DOUTSET31_0 || reg == mspm0::gpio::DOUTCLR31_0)) {
                writes.emplace_back(reg, value);
            }
        });
    // Run until one whole acquisition (24 writes) has been seen from its start.
    board.run_until([&] { return writes.size() >= 48; }, ms(200));
    board.mcu().unsubscribe(watch);
    size_t start = 0;
    while (start < writes.size() &&
           !(writes[start].second == PIN_ADDR0 && writes[start].first == mspm0::gpio::DOUTSET31_0 &&
             writes[start + 1].first == mspm0::gpio::DOUTSET31_0 &&
             writes[start + 2].first == mspm0::gpio::DOUTSET31_0)) {
        ++start;
    }
    ASSERT_LE(start + 24, writes.size());
    const uint32_t lines[3] = {PIN_ADDR0, PIN_ADDR1, PIN_ADDR2};
    for (int step = 0; step < 8; ++step) {
        const int address = 7 - step;
        for (int bit = 0; bit < 3; ++bit) {
            const auto &[reg, mask] = writes[start + static_cast<size_t>(3 * step + bit)];
            EXPECT_EQ(mask, lines[bit]) << "address " << address << " line " << bit;
            EXPECT_EQ(reg, ((address >> bit) & 1) ? mspm0::gpio::DOUTSET31_0 : mspm0::gpio::DOUTCLR31_0)
                << "address " << address << " line " << bit;
        }
    }
}

// Fills the ring as a DMA would, at `at`, after adc_getValue has cleared it.
void fill_ring(Board &board, Cycles at, int first, uint16_t value, uint16_t last_value) {
    board.schedule(at, [&board, first, value, last_value](Cycles) {
        auto &ring = firmware::adc_value(board);
        for (int i = first; i < 40; ++i) {
            ring[i] = i == 39 ? last_value : value;
        }
    });
}

TEST(Acquisition, MeanTruncatesAndCountsUntouchedEntriesAsZero) {
    SKIP_UNLESS_HOST_BUILD();
    struct Case {
        int first_written;
        uint16_t value;
        uint16_t last_value;
        unsigned expected;
    };
    for (const Case c : {Case{0, 1000, 1039, 1000}, Case{10, 1000, 1000, 750}, Case{0, 4095, 4095, 4095}}) {
        Board board;
        unsigned mean = 0;
        fill_ring(board, us(500), c.first_written, c.value, c.last_value);
        run_configured(board, [&] { mean = board.fn<decltype(adc_getValue)>("adc_getValue")(40); });
        EXPECT_EQ(mean, c.expected) << "first written " << c.first_written;
    }
}

// What main does before its loop: the DMA from the ADC's result to the ring,
// the converter started. Called from a body on the firmware's stack.
void start_converter(Board &board) {
    HostCpu &mcu = *board.host_cpu();
    const uint32_t ring = mcu.bus_address(&firmware::adc_value(board));
    mcu.write32(mspm0::DMA_BASE + mspm0::dma::DMASA0, mspm0::ADC0_SVT_BASE + mspm0::adc12::SVT_MEMRES0);
    mcu.write32(mspm0::DMA_BASE + mspm0::dma::DMADA0, ring);
    mcu.write32(mspm0::DMA_BASE + mspm0::dma::DMACTL0,
                mcu.read32(mspm0::DMA_BASE + mspm0::dma::DMACTL0) | mspm0::dma::DMACTL_DMAEN);
    mcu.write32(mspm0::ADC0_BASE + mspm0::adc12::CTL1,
                mcu.read32(mspm0::ADC0_BASE + mspm0::adc12::CTL1) | mspm0::adc12::CTL1_SC);
}

// The converter has long finished its first block (and cleared its DMA
// enable) when the reading starts: the reading sets it again, the DMA writes
// one fresh block, and the call returns after two SysTick wake-ups, whatever
// the code, 0 V included.
TEST(Acquisition, ReArmsTheDmaAndAveragesOneFreshBlockAfterTwoWakeUps) {
    SKIP_UNLESS_HOST_BUILD();
    for (const uint16_t code : {uint16_t{1234}, uint16_t{0}, uint16_t{4095}}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        Board board;
        board.set_sensor(std::array<uint16_t, 8>{7, 7, 7, 7, 7, 7, 7, 7});
        unsigned mean = 1;
        Cycles elapsed = 0;
        bool rearmed_before = true;
        run_configured(board, [&] {
            start_converter(board);
            board.fn<decltype(Tick_delay)>("Tick_delay")(2);  // the first block is written and done long before
            rearmed_before =
                (board.host_cpu()->read32(mspm0::ADC0_BASE + mspm0::adc12::CTL2) & mspm0::adc12::CTL2_DMAEN) != 0;
            board.set_sensor(std::array<uint16_t, 8>{code, code, code, code, code, code, code, code});
            const Cycles started = board.now();
            mean = board.fn<decltype(adc_getValue)>("adc_getValue")(40);
            elapsed = board.now() - started;
        });
        EXPECT_FALSE(rearmed_before) << "the ADC clears DMAEN at the end of a block";
        EXPECT_EQ(mean, code);
        EXPECT_GT(elapsed, ms(1)) << "two SysTick wake-ups";
        EXPECT_LE(elapsed, ms(2) + us(10));
        auto &ring = firmware::adc_value(board);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(ring[i], code) << "entry " << i;
        }
    }
}

// No DMA block ever completes (the converter stopped): the wait is bounded.
TEST(Acquisition, AStoppedConverterReturnsZeroWithinTheWaitBound) {
    SKIP_UNLESS_HOST_BUILD();
    Board board;
    unsigned mean = 1;
    Cycles elapsed = 0;
    run_configured(board, [&] {
        const Cycles started = board.now();
        mean = board.fn<decltype(adc_getValue)>("adc_getValue")(40);
        elapsed = board.now() - started;
    });
    EXPECT_EQ(mean, 0u);
    EXPECT_LE(elapsed, ms(ADC_FILL_WAIT_LIMIT_MS + 2) + us(10));
}

TEST(Acquisition, LoopKeepsRunningWithAZeroVoltChannel) {
    Board board;
    board.set_sensor({0, 3000, 3000, 3000, 3000, 3000, 3000, 3000});
    board.power_on();
    board.run_for(ms(500));
    auto &tick = firmware::tick(board);
    auto &anolog = firmware::analog(board);
    anolog[1] = 0;
    const uint32_t before = tick;
    board.run_for(ms(300));
    EXPECT_EQ(tick - before, 300u);
    EXPECT_EQ(anolog[0], 0);
    EXPECT_EQ(anolog[1], 3000) << "passes still complete";
}

TEST(Faults, AnInterruptNobodyServesHaltsTheBoardWithAReport) {
    Board board;
    board.power_on();
    board.run_for(ms(300));
    board.mcu().write32(mspm0::scs::NVIC_ISER, 1u << 2);  // TIMG1, as a stray bit flip would
    board.mcu().write32(mspm0::scs::NVIC_ISPR, 1u << 2);
    board.run_for(ms(10));
    ASSERT_TRUE(board.halted());
    EXPECT_NE(board.halt_reason().find("IRQ 2"), std::string::npos) << board.halt_reason();
    const uint32_t tick = firmware::tick(board);
    board.run_for(ms(100));
    EXPECT_EQ(firmware::tick(board), tick) << "a halted CPU runs no handler";
}

TEST(Faults, AHardFaultEndsInItsHandlersLoop) {
    Board board;
    board.power_on();
    board.run_for(ms(300));
    board.mcu().nvic().pend(Nvic::kHardFault);
    board.run_for(ms(1));
    ASSERT_TRUE(board.halted());
    EXPECT_NE(board.halt_reason().find("HardFault_Handler"), std::string::npos) << board.halt_reason();
}

// A firmware access that nothing answers (neither memory nor any block of
// the memory map) is a bus error: the core takes a HardFault and halts in
// its handler's loop, naming the address.
TEST(Faults, AnAccessNothingAnswersEndsInTheHardFaultHandlerNamingItsAddress) {
    SKIP_UNLESS_HOST_BUILD();
    for (const bool write : {false, true}) {
        Board board;
        board.power_on_running([&board, write] {
            if (write) {
                board.host_cpu()->write32(0x50000000u, 1u);
            } else {
                (void)board.host_cpu()->read32(0x50000000u);
            }
        });
        board.run_for(ms(1));
        ASSERT_TRUE(board.halted()) << (write ? "write" : "read");
        EXPECT_NE(board.halt_reason().find("HardFault_Handler"), std::string::npos) << board.halt_reason();
        EXPECT_NE(board.halt_reason().find("a bus error at 0x50000000"), std::string::npos) << board.halt_reason();
    }
}

// The same stimuli give the same pin trace, bit for bit.
TEST(Determinism, SameRunTwiceGivesIdenticalPinTraces) {
    auto run = [] {
        Board board;
        board.set_sensor({3000, 3000, 3000, 300, 300, 3000, 3000, 3000});
        board.set_noise(40, 7);
        board.power_on();
        board.run_for(ms(300));
        board.key_down();
        board.run_for(ms(120));
        board.key_up();
        for (int i = 0; i < 5; ++i) {
            board.read_frame();
            board.set_sensor(i, 300);
        }
        board.run_for(ms(200));
        return board.pin_history();
    };
    const std::vector<PinChange> first = run();
    const std::vector<PinChange> second = run();
    ASSERT_GT(first.size(), 100u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].time, second[i].time) << "change " << i;
        ASSERT_EQ(first[i].levels, second[i].levels) << "change " << i;
    }
}

// Every pin listener hears each change of the pins once, in order, as the
// history has it, whether or not the board keeps the history, however many
// listen and whenever one joins or the history is switched on or off.
struct ListenerCase {
    const char *name;
    bool history;  // from the start, or from halfway with `late`
    int listeners;
    bool late;  // the history is switched, and the second listener joins, halfway
};

const ListenerCase kListenerCases[] = {
    {"one_listener_with_the_history", true, 1, false},
    {"one_listener_without_the_history", false, 1, false},
    {"two_listeners_without_the_history", false, 2, false},
    {"a_second_listener_joins_halfway", false, 2, true},
    {"the_history_starts_halfway", true, 1, true},
    {"the_history_and_a_second_listener_start_halfway", true, 2, true},
};

class PinListeners : public ::testing::TestWithParam<ListenerCase> {
protected:
    // A key press, then host frames: the address lines, LEDs, clock and data move.
    static void first_half(Board &board) {
        board.set_sensor({3000, 3000, 3000, 300, 300, 3000, 3000, 3000});
        board.power_on();
        board.run_for(ms(300));
        board.key_down();
        board.run_for(ms(120));
        board.key_up();
    }
    static void second_half(Board &board) {
        for (int i = 0; i < 3; ++i) {
            board.read_frame();
        }
        board.run_for(ms(50));
    }
    void listen(Board &board, size_t k) {
        board.on_pin_change([this, k](Cycles t, uint32_t old_levels, uint32_t new_levels) {
            EXPECT_EQ(old_levels, last_[k]) << "listener " << k << " at " << t;
            last_[k] = new_levels;
            heard_[k].push_back(PinChange{t, new_levels});
            order_.push_back(k);
        });
    }
    static void expect_same(const std::vector<PinChange> &actual, const std::vector<PinChange> &expected, size_t from,
                            const char *what) {
        ASSERT_EQ(actual.size(), expected.size() - from) << what;
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].time, expected[from + i].time) << what << ", change " << i;
            ASSERT_EQ(actual[i].levels, expected[from + i].levels) << what << ", change " << i;
        }
    }

    std::array<std::vector<PinChange>, 2> heard_;
    std::vector<size_t> order_;  // which listener heard, call by call
    std::array<uint32_t, 2> last_{};
};

TEST_P(PinListeners, HearEveryChangeOnceAsTheHistoryHasIt) {
    const ListenerCase &c = GetParam();
    const std::vector<PinChange> expected = [] {
        Board reference;  // one board at a time
        first_half(reference);
        second_half(reference);
        return reference.pin_history();
    }();
    ASSERT_GT(expected.size(), 100u);

    Board board;
    board.record_pins(c.history && !c.late);
    listen(board, 0);
    if (c.listeners == 2 && !c.late) listen(board, 1);
    first_half(board);
    const size_t halfway = heard_[0].size();
    if (c.late) {
        board.record_pins(c.history);
        last_[1] = last_[0];
        if (c.listeners == 2) listen(board, 1);
    }
    second_half(board);

    expect_same(heard_[0], expected, 0, "the first listener");
    if (c.listeners == 2) {
        expect_same(heard_[1], expected, c.late ? halfway : 0, "the second listener");
        std::vector<size_t> in_turn;  // at each change the first listener, then the second once it listens
        for (size_t i = 0; i < expected.size(); ++i) {
            in_turn.push_back(0);
            if (i >= (c.late ? halfway : 0)) in_turn.push_back(1);
        }
        EXPECT_EQ(order_, in_turn);
    }
    expect_same(board.pin_history(), expected, c.history ? (c.late ? halfway : 0) : expected.size(), "the history");
}

INSTANTIATE_TEST_SUITE_P(Board, PinListeners, ::testing::ValuesIn(kListenerCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PowerUp, EveryPowerUpStartsFromResetValues) {
    Board board;
    board.set_sensor({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000});
    board.power_on();
    board.run_for(ms(400));
    board.read_frame();
    firmware::digital(board) = 0x5A;
    firmware::long_err_flag(board) = 1;
    ASSERT_NE(firmware::index(board), -1);
    ASSERT_NE(firmware::tick(board), 0u);

    board.power_cycle();
    board.run_for(us(100));  // the image's start-up code sets its statics first
    EXPECT_EQ(firmware::index(board), -1);
    EXPECT_EQ(firmware::tick(board), 0u);
    EXPECT_EQ(firmware::digital(board), 0);
    EXPECT_EQ(firmware::long_err_flag(board), 0);
    EXPECT_EQ(firmware::analog(board)[0], 0);
    board.run_for(ms(400));
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_EQ(firmware::white(board)[0], 0xFFFF) << "loaded from the erased record";
}

}  // namespace

namespace {

// A host that reads back to back wakes the processor at every clock edge; the
// readings, and so the published byte, must not suffer from it.
TEST(Acquisition, HostClockingDoesNotDisturbTheReadings) {
    Board board;
    vboard::testing::storeCalibration(board, vboard::testing::all(vboard::testing::kWhite),
                                      vboard::testing::all(vboard::testing::kBlack));
    board.set_sensor({3000, 3000, 3000, 300, 300, 3000, 3000, 3000});
    board.power_on();
    board.run_for(ms(400));
    int wrong = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const uint8_t byte = board.read_byte(ReadOptions{100'000, 8, us(1500)});
        wrong += byte != 0xE7 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "frames read wrong out of 300";
}

}  // namespace
