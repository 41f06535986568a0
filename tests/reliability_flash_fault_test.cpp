// Flash failures during the save of a calibration. Every failed write is
// tried exactly once more. A failure that outlasts the retry must end in
// KEY_LOCKED_ERROR with the error LED on, the key ignored and the sensor still
// running on the new calibration; one the retry recovers must read back whole.
// No failure may end in KEY_WHITE_DONE over a record that does not read back.
#include <gtest/gtest.h>

#include "firmware_view/firmware_objects.h"
#include "reliability_support.h"

namespace {

using namespace reliability;
using Kind = FlashFault::Kind;

// Even values: the unprogrammed-bits fault leaves bit 0 of two channels at 1,
// which must show in the record.
const Record kOld = {{3000, 3010, 3020, 3030, 3040, 3050, 3060, 3070},
                     {1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070}};
const Channels kFirst = {600, 610, 620, 630, 640, 650, 660, 670};
const Channels kSecond = {3600, 3610, 3620, 3630, 3640, 3650, 3660, 3670};
const Record kNew = calibrated_from(kFirst, kSecond);
// Below every old lower threshold, inside every new band: the bits keep the
// 1 of the white surface under the new calibration and drop to 0 under the old.
const Channels kProbe = {1630, 1640, 1650, 1660, 1670, 1680, 1690, 1700};

struct FaultCase {
    const char *name;
    FlashFault fault;
    bool outlasts_retry;
};

// A write is one erase and four programs; the retry repeats all five.
const FaultCase kCases[] = {
    {"FirstEraseFails", {Kind::kFailErase, 0, 1, 0}, false},
    {"EveryEraseFails", {Kind::kFailErase, 0, -1, 0}, true},
    {"BothErasesFail", {Kind::kFailErase, 0, 2, 0}, true},
    {"FirstProgramFails", {Kind::kFailProgram, 0, 1, 0}, false},
    {"SecondProgramFails", {Kind::kFailProgram, 1, 1, 0}, false},
    {"LastProgramFails", {Kind::kFailProgram, 3, 1, 0}, false},
    {"EveryProgramFails", {Kind::kFailProgram, 0, -1, 0}, true},
    {"LastProgramOfBothAttemptsFails", {Kind::kFailProgram, 3, 5, 0}, true},
    {"ThirdWordKeepsBitsOnce", {Kind::kUnprogrammedBits, 2, 1, 0x0000000100000001}, false},
    {"EveryWordKeepsBits", {Kind::kUnprogrammedBits, 0, -1, 0x0000000100000001}, true},
    {"LastWordKeepsBitsTwice", {Kind::kUnprogrammedBits, 3, 5, 0x0000000100000001}, true},
    {"HighBitStaysSetInEveryWord", {Kind::kUnprogrammedBits, 0, -1, 0x8000000000000000}, true},
};

class FlashFaultDuringSave : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FlashFaultDuringSave, EndsLockedWhenTheRecordCannotBeSavedAndNeverReportsABadSave) {
    const FaultCase &c = GetParam();
    Board board;
    board.record_pins(false);
    LoopWatch watch(board);
    store_record(board, kOld);
    board.power_on();
    board.run_for(kBootTime);
    board.inject_flash_fault(c.fault);
    int erases = 0;
    board.mcu().flash().add_observer([&](const FlashEvent &event) {
        erases += event.command == FlashCommand::kErase && event.phase == FlashEvent::Phase::kStarted ? 1 : 0;
    });
    bool reported_saved = false;
    watch.on_pass([&](Cycles) { reported_saved = reported_saved || firmware::state(board).value == KEY_WHITE_DONE; });

    calibrate(board, kFirst, kSecond);
    EXPECT_GT(watch.passes_skipped(), 0u) << "the calibration runs as in boardsim, repeating passes skipped";
    const uint64_t passes = watch.passes();
    board.run_for(ms(500) + save_stretch(board));  // the retry's write

    const int state = firmware::state(board).value;
    EXPECT_TRUE(invariants_hold(board, true));
    EXPECT_GT(watch.passes(), passes + 10) << "the sensor keeps running";
    EXPECT_EQ(erases, 2) << "one write and one retry";
    EXPECT_EQ(firmware::white(board), kNew.white);
    EXPECT_EQ(firmware::black(board), kNew.black);
    board.set_sensor(kProbe);
    board.run_for(ms(100));
    EXPECT_EQ(board.read_byte(), 0xFF) << "the new calibration is in force either way";
    if (c.outlasts_retry) {
        EXPECT_EQ(state, KEY_LOCKED_ERROR);
        EXPECT_FALSE(reported_saved);
        EXPECT_EQ(firmware::long_err_flag(board), 1u);
        EXPECT_TRUE(board.err_led());
        EXPECT_FALSE(board.key_led());
        board.key_down();
        board.run_for(seconds(5));
        board.key_up();
        board.run_for(ms(500));
        EXPECT_EQ(firmware::state(board).value, KEY_LOCKED_ERROR) << "the key is ignored until reset";
    } else {
        EXPECT_EQ(state, KEY_IDLE);
        EXPECT_TRUE(reported_saved);
        EXPECT_FALSE(board.err_led());
    }
    if (reported_saved) {
        EXPECT_EQ(stored_record(board), kNew) << describe(stored_record(board));
    }
    // No program goes over a sector whose erase failed: it would leave the AND
    // of both records.
    const bool never_erased = c.outlasts_retry && c.fault.kind == Kind::kFailErase;
    if (never_erased) {
        EXPECT_EQ(stored_record(board), kOld) << describe(stored_record(board));
    }
    EXPECT_EQ(record_sector(board.flash())[32], 0xFF) << "the rest of the sector stays erased";

    // What the next power-up finds is what the board said: saved, or not.
    board.clear_flash_faults();
    board.power_cycle();
    board.run_for(kBootTime);
    EXPECT_TRUE(invariants_hold(board, true));
    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    if (reported_saved) {
        EXPECT_EQ(stored_record(board), kNew);
    } else {
        EXPECT_NE(stored_record(board), kNew);
    }
    if (never_erased) {
        EXPECT_FALSE(board.err_led()) << "the old record is whole";
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, FlashFaultDuringSave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

}  // namespace
