// The GPIO port and IOMUX model through their registers: output latch and
// enable with their set/clear/toggle registers, a pin's level from its PINCM
// cell, its drivers and pulls, edge detection per POLARITY field, and the
// CPU_INT block (IIDX serves the lowest pending pin first and acknowledges it).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcu/gpio_port.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "support/silent_input.h"

namespace {

using namespace mspm0::gpio;
using mspm0::GPIOA_BASE;
using mspm0::IOMUX_BASE;
using vboard::Cycles;
using vboard::Drive;
using vboard::GpioPort;
using vboard::Nvic;
namespace iomux = mspm0::iomux;
namespace gprcm = mspm0::gprcm;
namespace scs = mspm0::scs;

// Both the connect bit and the GPIO function are needed before an enabled output drives its latch;
// the level cases try a cell without each of them.
constexpr uint32_t kGpio = iomux::PINCM_PC | iomux::PINCM_PF_GPIO;
constexpr uint32_t kInput = iomux::PINCM_INENA;

class GpioModel : public ::testing::Test {
protected:
    GpioModel() {
        port.reset(0);
        port.write(GPIOA_BASE + gprcm::PWREN, gprcm::PWREN_KEY | gprcm::PWREN_ENABLE, 0);
        nvic.write(scs::NVIC_ISER, 1u << GpioPort::kIrq);
    }

    uint32_t rd(uint32_t offset) { return port.read(GPIOA_BASE + offset, now); }
    // Each change at the fixture's clock, which then moves past the input
    // synchroniser's delay with its events run, as the scheduler would.
    void settle() {
        now += GpioPort::kSyncCycles;
        while (port.next_event() <= now) {
            port.on_event(port.next_event());
        }
        ++now;
    }
    void wr(uint32_t offset, uint32_t value) {
        port.write(GPIOA_BASE + offset, value, now);
        settle();
    }
    void pincm(int pin, uint32_t value) {
        port.write(IOMUX_BASE + iomux::pincm_offset(static_cast<uint32_t>(pin)), value, now);
        settle();
    }
    void drive(int pin, Drive level) {
        port.set_external(pin, level, now);
        settle();
    }
    void stick(int pin, Drive level) {
        port.set_stuck(pin, level, now);
        settle();
    }
    void polarity(int pin, uint32_t edges) {
        const uint32_t offset = pin < 16 ? POLARITY15_0 : POLARITY31_16;
        const uint32_t shift = 2u * static_cast<uint32_t>(pin % 16);
        wr(offset, (rd(offset) & ~(3u << shift)) | (edges << shift));
    }
    // An input pin the board drives, interrupting on `edges`.
    void input_pin(int pin, uint32_t edges) {
        pincm(pin, kInput);
        polarity(pin, edges);
        drive(pin, Drive::kLow);
    }
    void pulse(int pin) {
        drive(pin, Drive::kHigh);
        drive(pin, Drive::kLow);
    }
    // The interrupt line's level: a cleared pending bit comes back while it is high.
    bool line_high() {
        nvic.write(scs::NVIC_ICPR, 1u << GpioPort::kIrq);
        return (nvic.read(scs::NVIC_ISPR) >> GpioPort::kIrq) & 1u;
    }

    Nvic nvic;
    GpioPort port{nvic};
    // Register accesses come once the port is powered up.
    Cycles now = vboard::GprcmBlock::kPowerUpDelay;
};

TEST_F(GpioModel, ResetLeavesEveryRegisterAndPinCellZero) {
    for (uint32_t offset : {DOUT31_0, DOE31_0, DIN31_0, POLARITY15_0, POLARITY31_16, IMASK, RIS, MIS, IIDX}) {
        EXPECT_EQ(rd(offset), 0u) << std::hex << offset;
    }
    for (uint32_t pin = 0; pin < iomux::PIN_COUNT; ++pin) {
        EXPECT_EQ(port.read(IOMUX_BASE + iomux::pincm_offset(pin), 0), 0u) << "PA" << pin;
    }
    EXPECT_EQ(port.levels(), 0u);
    EXPECT_FALSE(line_high());
}

TEST_F(GpioModel, PinCellsStartAtPincm1AndEndAfterTheLastPin) {
    EXPECT_FALSE(port.owns_iomux(IOMUX_BASE));
    EXPECT_TRUE(port.owns_iomux(IOMUX_BASE + 4u));
    EXPECT_TRUE(port.owns_iomux(IOMUX_BASE + iomux::pincm_offset(iomux::PIN_COUNT - 1u)));
    EXPECT_FALSE(port.owns_iomux(IOMUX_BASE + iomux::pincm_offset(iomux::PIN_COUNT)));
    pincm(0, kGpio);  // PA0 is PINCM1 at +4
    EXPECT_EQ(port.pincm(0), kGpio);
    EXPECT_EQ(port.read(IOMUX_BASE + 4u, 0), kGpio);
}

// The SET/CLR/TGL registers change only the bits written as 1.
struct LatchCase {
    const char *name;
    uint32_t offset;
    uint32_t value;
    uint32_t dout;
    uint32_t doe;
};

// Ones and zeros side by side let a write hit both: toggling 0x0000FF00 with 0x0000F00F gives
// 0x00000F0F, and clearing with the same value gives 0x00000F00.
constexpr uint32_t kBefore = 0x0000FF00u;

const LatchCase kLatch[] = {
    {"dout_replaces", DOUT31_0, 0x00F0000Fu, 0x00F0000Fu, kBefore},
    {"doutset_sets", DOUTSET31_0, 0x000F0F00u, 0x000FFF00u, kBefore},
    {"doutclr_clears", DOUTCLR31_0, 0x0000F00Fu, 0x00000F00u, kBefore},
    {"douttgl_toggles", DOUTTGL31_0, 0x0000F00Fu, 0x00000F0Fu, kBefore},
    {"doe_replaces", DOE31_0, 0x80000001u, kBefore, 0x80000001u},
    {"doeset_sets", DOESET31_0, 0x80000001u, kBefore, 0x8000FF01u},
    {"doeclr_clears", DOECLR31_0, 0x00000F01u, kBefore, 0x0000F000u},
};

class GpioLatch : public GpioModel, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(GpioLatch, ChangesOnlyTheBitsWrittenAsOne) {
    const LatchCase &c = GetParam();
    wr(DOUT31_0, kBefore);
    wr(DOE31_0, kBefore);
    wr(c.offset, c.value);
    EXPECT_EQ(rd(DOUT31_0), c.dout);
    EXPECT_EQ(rd(DOE31_0), c.doe);
}

INSTANTIATE_TEST_SUITE_P(Registers, GpioLatch, ::testing::ValuesIn(kLatch),
                         [](const auto &info) { return std::string(info.param.name); });

// A store to a pin register (DOUT, DOE and their set, clear, toggle
// registers) moves the pin at once; read back through its input buffer, the
// move reaches DIN and latches its edge at once too, and the edge of an
// unmasked pin raises the port's line. Stores that move nothing leave DIN,
// the status and the line alone. PA6 starts with its latch `dout` and its
// output enable `doe`.
struct PinStoreCase {
    const char *name;
    bool dout;
    bool doe;
    uint32_t offset;
    uint32_t value;
    bool level;  // PA6 after the store
};

constexpr uint32_t kPa6 = 1u << 6;

const PinStoreCase kPinStores[] = {
    {"dout_drives_an_enabled_pin_high", false, true, DOUT31_0, kPa6, true},
    {"doutset_drives_an_enabled_pin_high", false, true, DOUTSET31_0, kPa6, true},
    {"douttgl_drives_an_enabled_pin_high", false, true, DOUTTGL31_0, kPa6, true},
    {"doutclr_drives_an_enabled_pin_low", true, true, DOUTCLR31_0, kPa6, false},
    {"dout_of_other_pins_drives_it_low", true, true, DOUT31_0, ~kPa6, false},
    {"doe_enables_a_high_latch", true, false, DOE31_0, kPa6, true},
    {"doeset_enables_a_high_latch", true, false, DOESET31_0, kPa6, true},
    {"doeclr_releases_a_high_pin", true, true, DOECLR31_0, kPa6, false},
    {"doutset_of_a_disabled_pin_moves_nothing", false, false, DOUTSET31_0, kPa6, false},
    {"doeset_of_a_low_latch_moves_nothing", false, false, DOESET31_0, kPa6, false},
    {"doutset_of_another_pin_moves_nothing", false, true, DOUTSET31_0, 1u << 7, false},
};

class GpioPinStore : public GpioModel, public ::testing::WithParamInterface<PinStoreCase> {};

TEST_P(GpioPinStore, MovesThePinAndItsInputEdgeAndLineAtOnce) {
    const PinStoreCase &c = GetParam();
    pincm(6, kGpio | kInput);
    polarity(6, POLARITY_RISE | POLARITY_FALL);
    wr(DOUT31_0, c.dout ? kPa6 : 0u);
    wr(DOE31_0, c.doe ? kPa6 : 0u);
    wr(ICLR, ~0u);
    wr(IMASK, kPa6);
    const bool before = port.level(6);
    int heard = 0;
    port.set_listener([&heard](Cycles, uint32_t, uint32_t) { ++heard; });
    const uint64_t changes = port.changes();
    port.write(GPIOA_BASE + c.offset, c.value, now);  // no time passes
    const bool moved = c.level != before;
    EXPECT_EQ(port.level(6), c.level);
    EXPECT_EQ(heard, moved ? 1 : 0);
    EXPECT_EQ(rd(DIN31_0) & kPa6, c.level ? kPa6 : 0u);
    EXPECT_EQ(rd(RIS), moved ? kPa6 : 0u);
    EXPECT_EQ(line_high(), moved);
    EXPECT_GT(port.changes(), changes);  // every case changes a register
}

INSTANTIATE_TEST_SUITE_P(Registers, GpioPinStore, ::testing::ValuesIn(kPinStores),
                         [](const auto &info) { return std::string(info.param.name); });

// A pin's level and what DIN reads of it, from its cell, drivers and faults.
struct LevelCase {
    const char *name;
    uint32_t cell;
    bool output_enabled;
    bool latch;
    Drive board;
    Drive stuck;
    bool level;
    bool din;
};

const LevelCase kLevels[] = {
    {"gpio_output_drives_its_latch_high", kGpio | kInput, true, true, Drive::kNone, Drive::kNone, true, true},
    {"gpio_output_drives_its_latch_low", kGpio | kInput | iomux::PINCM_PIPU, true, false, Drive::kNone, Drive::kNone,
     false, false},
    {"unconnected_output_does_not_drive", iomux::PINCM_PF_GPIO | kInput, true, true, Drive::kNone, Drive::kNone, false,
     false},
    {"own_drive_wins_over_the_board", kGpio | kInput, true, false, Drive::kHigh, Drive::kNone, false, false},
    {"board_drives_an_input", kInput, false, false, Drive::kHigh, Drive::kNone, true, true},
    {"pull_up_holds_a_floating_input_high", kInput | iomux::PINCM_PIPU, false, false, Drive::kNone, Drive::kNone, true,
     true},
    {"floating_input_without_pull_reads_low", kInput, false, true, Drive::kNone, Drive::kNone, false, false},
    {"board_drive_beats_the_pull_up", kInput | iomux::PINCM_PIPU, false, false, Drive::kLow, Drive::kNone, false,
     false},
    {"input_buffer_off_reads_zero", iomux::PINCM_PIPU, false, false, Drive::kNone, Drive::kNone, true, false},
    {"inverted_input_reads_the_complement", kInput | iomux::PINCM_INV, false, false, Drive::kHigh, Drive::kNone, true,
     false},
    {"stuck_low_beats_own_drive", kGpio | kInput, true, true, Drive::kNone, Drive::kLow, false, false},
    {"stuck_high_beats_the_board", kInput, false, false, Drive::kLow, Drive::kHigh, true, true},
    // HIZ1: an open-drain output drives its lows and lets go of its highs.
    {"open_drain_high_is_released_to_the_pull_up", kGpio | kInput | iomux::PINCM_HIZ1 | iomux::PINCM_PIPU, true, true,
     Drive::kNone, Drive::kNone, true, true},
    {"open_drain_high_floats_low_without_a_pull", kGpio | kInput | iomux::PINCM_HIZ1, true, true, Drive::kNone,
     Drive::kNone, false, false},
    {"open_drain_high_follows_the_board", kGpio | kInput | iomux::PINCM_HIZ1, true, true, Drive::kLow, Drive::kNone,
     false, false},
    {"open_drain_low_is_driven_against_the_board", kGpio | kInput | iomux::PINCM_HIZ1, true, false, Drive::kHigh,
     Drive::kNone, false, false},
    // INV inverts the output as well as the input: DIN reads the latch back.
    {"inverted_output_drives_the_complement", kGpio | kInput | iomux::PINCM_INV, true, true, Drive::kNone, Drive::kNone,
     false, true},
    {"inverted_open_drain_releases_a_low_latch",
     kGpio | kInput | iomux::PINCM_INV | iomux::PINCM_HIZ1 | iomux::PINCM_PIPU, true, false, Drive::kNone, Drive::kNone,
     true, false},
};

class GpioLevel : public GpioModel, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(GpioLevel, LevelAndInputFollowTheCellAndDrivers) {
    const LevelCase &c = GetParam();
    for (int pin : {5, 21}) {
        SCOPED_TRACE(pin);
        const uint32_t bit = 1u << pin;
        pincm(pin, c.cell);
        wr(c.output_enabled ? DOESET31_0 : DOECLR31_0, bit);
        wr(c.latch ? DOUTSET31_0 : DOUTCLR31_0, bit);
        drive(pin, c.board);
        stick(pin, c.stuck);
        EXPECT_EQ(port.level(pin), c.level);
        EXPECT_EQ((rd(DIN31_0) & bit) != 0, c.din);
        EXPECT_EQ(port.levels() & ~bit, 0u);  // no other pin moves
        pincm(pin, 0);
        drive(pin, Drive::kNone);
        stick(pin, Drive::kNone);
        wr(DOECLR31_0, bit);
    }
}

INSTANTIATE_TEST_SUITE_P(Pins, GpioLevel, ::testing::ValuesIn(kLevels),
                         [](const auto &info) { return std::string(info.param.name); });

// Edges latch RIS per the pin's POLARITY field (0 none, 1 rise, 2 fall, 3 both).
struct EdgeCase {
    const char *name;
    uint32_t edges;
    bool rise_latches;
    bool fall_latches;
};

const EdgeCase kEdges[] = {
    {"polarity_off_latches_nothing", 0, false, false},
    {"rise_latches_only_rising", POLARITY_RISE, true, false},
    {"fall_latches_only_falling", POLARITY_FALL, false, true},
    {"both_latch_both", POLARITY_RISE | POLARITY_FALL, true, true},
};

// A pin-control value the port does not model is reported with its address
// and value: another function than GPIO, both pulls at once, a bit of no field.
struct PincmRefusal {
    const char *name;
    uint32_t cell;
};

const PincmRefusal kPincmRefusals[] = {
    {"comparator_output_function", iomux::PINCM_PC | 2u},  // PA7: COMP0_OUT
    {"a_function_the_pin_lacks", iomux::PINCM_PC | 5u},
    {"pull_up_and_pull_down", kGpio | iomux::PINCM_PIPU | iomux::PINCM_PIPD},
    {"a_bit_of_no_field", kGpio | (1u << 8)},
};

class GpioPincmRefusal : public GpioModel, public ::testing::WithParamInterface<PincmRefusal> {};

TEST_P(GpioPincmRefusal, ReportsTheCellAndValue) {
    std::vector<vboard::UnimplementedAccess> seen;
    const vboard::UnimplementedHandler previous =
        vboard::set_unimplemented_handler([&seen](const vboard::UnimplementedAccess &a) { seen.push_back(a); });
    pincm(7, GetParam().cell);
    pincm(7, kGpio | kInput | iomux::PINCM_HIZ1 | iomux::PINCM_INV | iomux::PINCM_DRV | iomux::PINCM_HYSTEN |
                 iomux::PINCM_WUEN | iomux::PINCM_WCOMP | iomux::PINCM_PIPD);  // every modelled field: accepted
    vboard::set_unimplemented_handler(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, mspm0::IOMUX_BASE + iomux::pincm_offset(7));
    EXPECT_EQ(seen[0].value, GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(Cells, GpioPincmRefusal, ::testing::ValuesIn(kPincmRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

class GpioEdge : public GpioModel, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(GpioEdge, LatchesOnlyTheSelectedEdges) {
    const EdgeCase &c = GetParam();
    for (int pin : {3, 15, 16, 26}) {
        SCOPED_TRACE(pin);
        const uint32_t bit = 1u << pin;
        input_pin(pin, c.edges);
        wr(ICLR, ~0u);
        drive(pin, Drive::kHigh);
        EXPECT_EQ(rd(RIS), c.rise_latches ? bit : 0u);
        wr(ICLR, ~0u);
        drive(pin, Drive::kLow);
        EXPECT_EQ(rd(RIS), c.fall_latches ? bit : 0u);
        polarity(pin, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Polarity, GpioEdge, ::testing::ValuesIn(kEdges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioModel, AnEdgeOnAPinWithoutItsInputBufferIsNotSeen) {
    pincm(4, 0);
    polarity(4, POLARITY_RISE);
    drive(4, Drive::kHigh);
    EXPECT_EQ(rd(RIS), 0u);
}

// The pins are pulsed in the order 22, 3, 11, so serving 3, 11, 22 shows that the pin number
// decides and not the arrival.
TEST_F(GpioModel, IidxServesTheLowestPendingPinFirstAndAcknowledgesIt) {
    for (int pin : {22, 3, 11}) {
        input_pin(pin, POLARITY_RISE);
        pulse(pin);
    }
    // Unmasking comes after the pulses: edges latch in RIS whatever the mask, and MIS is RIS
    // limited to the mask.
    wr(IMASK, (1u << 3) | (1u << 11) | (1u << 22));
    EXPECT_EQ(rd(MIS), (1u << 3) | (1u << 11) | (1u << 22));
    // IIDX returns the pin number plus one, 4 for pin 3, which keeps 0 free for nothing pending.
    // The read itself clears that pin in RIS.
    EXPECT_EQ(rd(IIDX), 4u);
    EXPECT_EQ(rd(RIS), (1u << 11) | (1u << 22));
    // Two pins are still pending, so the acknowledge must not lower the line; it falls once the
    // last one is read.
    EXPECT_TRUE(line_high());
    EXPECT_EQ(rd(IIDX), 12u);
    EXPECT_EQ(rd(IIDX), 23u);
    EXPECT_EQ(rd(IIDX), 0u);
    EXPECT_FALSE(line_high());
}

TEST_F(GpioModel, IidxPassesOverMaskedPinsAndLeavesThemLatched) {
    input_pin(2, POLARITY_RISE);
    input_pin(9, POLARITY_RISE);
    pulse(2);
    pulse(9);
    // Pin 2 has the lower number but is masked: IIDX goes straight to 9 + 1 = 10, then 0, and the
    // line is low although RIS still holds a bit.
    wr(IMASK, 1u << 9);
    EXPECT_EQ(rd(MIS), 1u << 9);
    EXPECT_EQ(rd(IIDX), 10u);
    EXPECT_EQ(rd(IIDX), 0u);
    EXPECT_EQ(rd(RIS), 1u << 2);
    EXPECT_FALSE(line_high());
}

// The reset's key and the interrupt block are the same in every model
// (model_register_blocks_test.cpp); here what a reset does to the pins.
TEST_F(GpioModel, AKeyedResetReleasesThePinsThePortDrove) {
    pincm(6, kGpio | kInput);
    wr(DOUT31_0, 1u << 6);
    wr(DOE31_0, 1u << 6);
    ASSERT_TRUE(port.level(6));
    wr(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT);
    EXPECT_FALSE(port.level(6));
    EXPECT_EQ(port.pincm(6), kGpio | kInput) << "the pin cells are the IOMUX's, not the port's";
}

TEST_F(GpioModel, TheListenerHearsEachLevelChangeOnce) {
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    port.set_listener(
        [&](Cycles, uint32_t old_levels, uint32_t new_levels) { heard.emplace_back(old_levels, new_levels); });
    // Connecting the pin and enabling its output while the latch is 0 leaves the level low, so
    // neither write is heard.
    pincm(8, kGpio);
    wr(DOE31_0, 1u << 8);
    wr(DOUTSET31_0, 1u << 8);
    wr(DOUTSET31_0, 1u << 8);  // no change, nothing heard
    wr(DOUTCLR31_0, 1u << 8);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], std::make_pair(0u, 1u << 8));
    EXPECT_EQ(heard[1], std::make_pair(1u << 8, 0u));
}

// An output observer hears every store to an output data register that
// addresses one of its pins, a store that changes nothing included, and no
// other store; a store to DOUT itself addresses every pin.
TEST_F(GpioModel, AnOutputObserverHearsEveryStoreAddressingItsPinsAndNoOther) {
    // Pairs the observer's pin with the mask it was given, so one list shows who heard a store and
    // in what order.
    std::vector<std::pair<int, uint32_t>> heard;
    port.add_output_observer(1u << 8, [&](Cycles, uint32_t pins) { heard.emplace_back(8, pins); });
    port.add_output_observer(1u << 3, [&](Cycles, uint32_t pins) { heard.emplace_back(3, pins); });
    wr(DOUTSET31_0, 1u << 8);
    wr(DOUTSET31_0, 1u << 8);         // the level is already high: heard all the same
    wr(DOUTCLR31_0, 1u << 5);         // neither observer's pin
    wr(DOUTTGL31_0, (1u << 3) | 1u);  // pin 3 among others
    wr(DOE31_0, 1u << 8);             // not an output data register
    wr(DOUT31_0, 0);                  // every pin
    // An observer gets the whole mask written, not the part it asked for: the toggle of pins 3 and
    // 0 arrives as 0x9. The DOUT store arrives as all ones although its value is 0, and reaches
    // the observers in the order they were added.
    const std::vector<std::pair<int, uint32_t>> expected{
        {8, 1u << 8}, {8, 1u << 8}, {3, (1u << 3) | 1u}, {8, ~0u}, {3, ~0u}};
    EXPECT_EQ(heard, expected);
}

// The input synchroniser, through the MCU's scheduler: DIN and an edge's
// interrupt status change kSyncCycles after a pin the board moves, at once
// for one the port's own output moves (read back through its input), and a
// pulse the synchroniser never samples (ended at the instant it began)
// leaves nothing.
using vboard::testing::SilentInput;

void power_up(vboard::Mcu &mcu) {
    mcu.write32(GPIOA_BASE + gprcm::PWREN, gprcm::PWREN_KEY | gprcm::PWREN_ENABLE);
    mcu.advance_to(vboard::GprcmBlock::kPowerUpDelay);
}

struct SyncCase {
    const char *name;
    bool by_own_output;  // PA5 driven by the port itself, read back
    Cycles delay;
};

class GpioSynchroniser : public ::testing::TestWithParam<SyncCase> {
protected:
    GpioSynchroniser() {
        power_up(mcu);
        mcu.write32(IOMUX_BASE + iomux::pincm_offset(5), kGpio | kInput);
        mcu.write32(GPIOA_BASE + POLARITY15_0, POLARITY_RISE << 10);
        mcu.advance_to(100);
    }
    void raise_pin() {
        if (GetParam().by_own_output) {
            mcu.write32(GPIOA_BASE + DOESET31_0, 1u << 5);
            mcu.write32(GPIOA_BASE + DOUTSET31_0, 1u << 5);
        } else {
            mcu.gpio().set_external(5, Drive::kHigh, mcu.now());
        }
    }
    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
};

TEST_P(GpioSynchroniser, DinAndTheEdgeFollowThePinAfterTheirDelay) {
    const Cycles delay = GetParam().delay;
    raise_pin();
    const Cycles at = mcu.now();
    EXPECT_TRUE(mcu.gpio().level(5)) << "the pin itself moves at once";
    if (delay != 0) {
        EXPECT_EQ(mcu.next_event_bound(), at + delay) << "the scheduler is told";
        mcu.advance_to(at + delay - 1);
        EXPECT_EQ(mcu.read32(GPIOA_BASE + DIN31_0) & (1u << 5), 0u);
        EXPECT_EQ(mcu.read32(GPIOA_BASE + RIS), 0u);
        mcu.advance_to(at + delay);
    }
    EXPECT_EQ(mcu.read32(GPIOA_BASE + DIN31_0) & (1u << 5), 1u << 5);
    EXPECT_EQ(mcu.read32(GPIOA_BASE + RIS), 1u << 5);
}

INSTANTIATE_TEST_SUITE_P(Sources, GpioSynchroniser,
                         ::testing::Values(SyncCase{"board", false, GpioPort::kSyncCycles},
                                           SyncCase{"own_output", true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GpioSynchroniserPulses, OneCyclePassesAndNoneOfNoWidthDoes) {
    vboard::MainFlash flash;
    SilentInput input;
    vboard::Mcu mcu{flash, input};
    power_up(mcu);
    mcu.write32(IOMUX_BASE + iomux::pincm_offset(5), kInput);
    mcu.write32(GPIOA_BASE + POLARITY15_0, POLARITY_RISE << 10);
    mcu.advance_to(100);
    mcu.gpio().set_external(5, Drive::kHigh, 100);
    mcu.gpio().set_external(5, Drive::kLow, 100);
    mcu.advance_to(200);
    EXPECT_EQ(mcu.read32(GPIOA_BASE + RIS), 0u) << "a pulse of no width is never sampled";
    mcu.gpio().set_external(5, Drive::kHigh, 200);
    mcu.advance_to(201);
    mcu.gpio().set_external(5, Drive::kLow, 201);
    mcu.advance_to(200 + GpioPort::kSyncCycles);
    EXPECT_EQ(mcu.read32(GPIOA_BASE + DIN31_0) & (1u << 5), 1u << 5) << "a one-cycle pulse, delayed";
    mcu.advance_to(201 + GpioPort::kSyncCycles);
    EXPECT_EQ(mcu.read32(GPIOA_BASE + DIN31_0) & (1u << 5), 0u);
    EXPECT_EQ(mcu.read32(GPIOA_BASE + RIS), 1u << 5);
}

}  // namespace
