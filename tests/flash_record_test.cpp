// The calibration record in flash: layout, loading, the write with interrupts
// masked, power loss at each step of the write, and a write the flash refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BSP/flash.h"
#include "calibration_fixture.h"
#include "firmware_view/firmware_objects.h"
#include "flash_timing_window.h"
#include "ti_msp_dl_config.h"

namespace {

using namespace calibration;

// A board whose firmware runs `body` right after the board configuration,
// in place of the main loop.
class FlashRecord : public ::testing::Test {
protected:
    // Boots the board with a body that configures it and then calls the test's own, and steps the
    // simulation until that must be over. Lambdas passed in may capture the caller's locals by
    // reference, because the whole run happens before this returns. The closing ASSERT leaves only
    // this helper: a caller such as write() still carries on and returns its initial value.
    void run_after_configuration(const std::function<void()> &body) {
        const auto configure = board.fn<decltype(SYSCFG_DL_init)>("SYSCFG_DL_init");
        board.power_on_running([configure, body] {
            configure();
            body();
        });
        board.run_for(ms(30) + 2 * save_stretch(board));  // a write may take two attempts
        ASSERT_TRUE(board.cpu().body_finished());
    }

    // Stores `white`/`black` through the firmware; true if it reported success.
    bool write(const Channels &white, const Channels &black) {
        const auto write_record = board.fn<decltype(writeToFlash)>("writeToFlash");
        // Starts as false, so a body that never gets to the call counts as a failed write.
        bool saved = false;
        // writeToFlash takes no arguments: the record comes from the firmware's own arrays, so
        // they are filled inside the body, after the power-up and just before the call.
        run_after_configuration([&] {
            firmware::white(board) = white;
            firmware::black(board) = black;
            saved = write_record();
        });
        return saved;
    }

    // Loads the record with the firmware's two readers and copies both arrays out while the body
    // still runs. Like write(), it powers the board on, so a test that calls both switches the
    // board off in between.
    std::pair<Channels, Channels> read() {
        const auto read_white = board.fn<decltype(readWhiteFromFlash)>("readWhiteFromFlash");
        const auto read_black = board.fn<decltype(readBlackFromFlash)>("readBlackFromFlash");
        std::pair<Channels, Channels> loaded;
        run_after_configuration([&] {
            read_white();
            read_black();
            loaded = {firmware::white(board), firmware::black(board)};
        });
        return loaded;
    }

    // sector() is a live view: tests fill flash through it and see later writes in it.
    // flash_record() copies the record's bytes out, so its result stays as it was when taken.
    std::span<uint8_t> sector() { return record_sector(board.flash()); }
    std::vector<uint8_t> flash_record() { return {sector().begin(), sector().begin() + kCalibrationRecordBytes}; }

    Board board;
};

struct RecordCase {
    const char *name;
    Channels white;
    Channels black;
};

// FlashRecord already is a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RecordValues : public FlashRecord, public ::testing::WithParamInterface<RecordCase> {};

// The raw bytes are compared as well as the values read back, since a layout mistake made alike in
// writing and reading would cancel out in the round trip.
TEST_P(RecordValues, WhatIsWrittenReadsBackUnchanged) {
    EXPECT_TRUE(write(GetParam().white, GetParam().black));
    EXPECT_EQ(flash_record(), record_bytes(GetParam().white, GetParam().black));
    board.power_off();
    const auto [white, black] = read();
    EXPECT_EQ(white, GetParam().white);
    EXPECT_EQ(black, GetParam().black);
}

// "all_ones" gives the same bytes as an erased sector, and "mixed" has pairs such as 0x00FF and
// 0xFF00 that would show swapped bytes. "black_above_white" passes the old pair exchanged: the
// write must store it as given, without ordering it.
INSTANTIATE_TEST_SUITE_P(Values, RecordValues,
                         ::testing::Values(RecordCase{"all_zero", {}, {}},
                                           RecordCase{"all_ones",
                                                      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                                      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                                           RecordCase{"mixed",
                                                      {0x0102, 0xFFFF, 0x0000, 0x8000, 0x7FFF, 0x00FF, 0xFF00, 0x1234},
                                                      {0x0000, 0xFFFF, 0x0001, 0xFFFE, 0x0FFF, 0xA5A5, 0x5A5A, 0xA1B2}},
                                           RecordCase{"black_above_white", kOldBlack, kOldWhite}),
                         [](const auto &info) { return std::string(info.param.name); });

// Only the first and the last value are set, to pin down both ends of the record: white[0] lies at
// offsets 0 and 1, black[7] at 16 + 7 * 2 = 30 and 31. The low byte comes first, so 0x0102 is
// stored as 02 01.
TEST_F(FlashRecord, ValuesAreStoredLittleEndianWhiteThenBlack) {
    Channels white{};
    Channels black{};
    white[0] = 0x0102;
    black[7] = 0xA1B2;
    write(white, black);

    EXPECT_EQ(sector()[0], 0x02);
    EXPECT_EQ(sector()[1], 0x01);
    EXPECT_EQ(sector()[30], 0xB2);
    EXPECT_EQ(sector()[31], 0xA1);
}

TEST_F(FlashRecord, AWriteErasesTheRestOfTheSector) {
    // A pattern that differs from erased flash nearly everywhere: offset 32 gets 224 (0xE0), and
    // only one offset in 256 happens to get 0xFF, such as 73 (511 cut to a byte).
    for (size_t i = 32; i < sector().size(); ++i) {
        sector()[i] = static_cast<uint8_t>(i * 7u);
    }
    write(kNewWhite, kNewBlack);

    for (size_t i = 32; i < sector().size(); ++i) {
        ASSERT_EQ(sector()[i], 0xFF) << "offset " << i;
    }
}

TEST_F(FlashRecord, AnErasedSectorLoadsAllOnesAndKeepsTheByteAtZero) {
    // The highest raw reading on every channel still lies below the thresholds that a pair of
    // 0xFFFF gives, so no bit of the byte may be set.
    board.set_sensor({4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095});
    board.power_on();
    board.run_for(ms(500));

    EXPECT_EQ(firmware::white(board), (Channels{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(firmware::black(board), (Channels{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(board.read_byte(), 0u);
    EXPECT_EQ(board.channel_leds(), 0u);
}

TEST_F(FlashRecord, ARecordWithBlackAboveWhiteLoadsUnchangedAndIsNotRewritten) {
    store_record(board.flash(), kOldBlack, kOldWhite);
    const auto [white, black] = read();
    EXPECT_EQ(white, kOldBlack);
    EXPECT_EQ(black, kOldWhite);

    board.power_off();
    board.set_sensor(kIdleSurface);
    board.power_on();
    board.run_for(ms(500));
    EXPECT_EQ(board.read_byte(), kIdleByte);  // the pair is ordered for the thresholds only
    EXPECT_EQ(flash_record(), record_bytes(kOldBlack, kOldWhite));
    // Comparing bytes would not notice the same record being written again; the count of started
    // commands does.
    EXPECT_EQ(board.mcu().flash().commands_started(), 0u);
}

TEST_F(FlashRecord, InterruptsAreMaskedThroughEveryFlashOperation) {
    std::vector<bool> masked_at_commands;
    board.mcu().flash().add_observer([&](const FlashEvent &event) {
        if (event.phase != FlashEvent::Phase::kCut) masked_at_commands.push_back(board.cpu().primask());
    });
    std::vector<bool> masked_at_reads;
    // The range is the 32 bytes of the record at the address the firmware reads it through; writes
    // are filtered out below.
    board.mcu().subscribe(CALIBRATION_RECORD_READ_VIEW, CALIBRATION_RECORD_READ_VIEW + 32u,
                          [&](const Mcu::Access &access) {
                              if (!access.is_write) masked_at_reads.push_back(board.cpu().primask());
                          });
    const auto write_record = board.fn<decltype(writeToFlash)>("writeToFlash");
    const auto read_white = board.fn<decltype(readWhiteFromFlash)>("readWhiteFromFlash");
    const auto read_black = board.fn<decltype(readBlackFromFlash)>("readBlackFromFlash");
    volatile uint32_t &tick = firmware::tick(board);
    uint32_t ticks_during_write = 0;
    Cycles write_time = 0;
    // Starts as true, so the check that interrupts are enabled again fails unless the body has
    // really got to its last line.
    bool masked_after = true;

    run_after_configuration([&] {
        const uint32_t tick_before = tick;
        const Cycles start = board.now();
        write_record();
        write_time = board.now() - start;
        ticks_during_write = tick - tick_before;
        read_white();
        read_black();
        masked_after = board.cpu().primask();
    });

    EXPECT_EQ(masked_at_commands, std::vector<bool>(10, true));  // start and end of erase and 4 programs
    // Without this the next comparison would pass on two empty vectors when no read was seen at
    // all.
    ASSERT_FALSE(masked_at_reads.empty());
    EXPECT_EQ(masked_at_reads, std::vector<bool>(masked_at_reads.size(), true));
    EXPECT_FALSE(masked_after);
    // SysTick was held off: only the one tick left pending is counted.
    EXPECT_GT(write_time, record_write_commands(board.mcu().flash().times()));
    EXPECT_LE(ticks_during_write, 1u);
}

// Where the power goes: at the start or the end of the n-th flash command of
// the write (1 = the erase), or halfway through the erase.
struct CutCase {
    const char *name;
    // Commands 2 to 5 program the four words in the order of `words`: white 0-3, white 4-7, black
    // 0-3, black 4-7. With `mid_erase` set, `command` and `finished` are not used.
    int command;
    bool finished;
    bool mid_erase;
    // What each of the record's four words holds at the next power-up.
    enum Word { kOld, kNew, kErased };
    std::array<Word, 4> words;
    // What kProbe (1800 on every channel) then reads. A channel reads 1 only
    // where both its white and its black are new (thresholds 1466 to 1583);
    // the old pair's threshold is 2333, and an erased half puts it above 40000.
    uint8_t byte;
};

class PowerCut : public FlashRecord, public ::testing::WithParamInterface<CutCase> {};

// Gives the four channels that one 8-byte flash word holds, at their own places in the array: half
// 1 fills channels 4 to 7. The other four stay zero, so the caller has to join two results.
Channels word_values(CutCase::Word word, const Channels &old_values, const Channels &new_values, size_t half) {
    Channels values{};
    for (size_t i = 0; i < 4; ++i) {
        const size_t k = 4 * half + i;
        values[k] = word == CutCase::kOld ? old_values[k] : word == CutCase::kNew ? new_values[k] : 0xFFFF;
    }
    return values;
}

TEST_P(PowerCut, TheNextPowerUpRunsWithTheOldTheNewOrADegradedRecord) {
    const CutCase &cut = GetParam();
    store_record(board.flash(), kOldWhite, kOldBlack);
    int cut_mid_erase = -1;
    if (cut.mid_erase) {
        cut_mid_erase = board.mcu().flash().add_observer([this](const FlashEvent &event) {
            if (event.command == FlashCommand::kErase && event.phase == FlashEvent::Phase::kStarted) {
                // The power goes at half the erase time of the board's current flash timing,
                // counted from the start event.
                board.schedule(event.time + board.mcu().flash().times().erase / 2,
                               [this](Cycles) { board.power_off(); });
            }
        });
    } else {
        board.cut_power_at_flash_command(cut.command, cut.finished);
    }
    const auto write_record = board.fn<decltype(writeToFlash)>("writeToFlash");
    // run_after_configuration() cannot serve here, as it asserts that the body finished, and this
    // one is cut off inside writeToFlash.
    board.power_on_running([&] {
        board.fn<decltype(SYSCFG_DL_init)>("SYSCFG_DL_init")();
        firmware::white(board) = kNewWhite;
        firmware::black(board) = kNewBlack;
        write_record();
    });
    board.run_for(ms(30) + save_stretch(board));
    // Proves that the cut took place; after a complete write the expectations below would describe
    // the wrong case.
    ASSERT_FALSE(board.powered());
    // Left in place, the observer would cut the power again in any later erase.
    board.mcu().flash().remove_observer(cut_mid_erase);

    Channels white = word_values(cut.words[0], kOldWhite, kNewWhite, 0);
    const Channels white_high = word_values(cut.words[1], kOldWhite, kNewWhite, 1);
    Channels black = word_values(cut.words[2], kOldBlack, kNewBlack, 0);
    const Channels black_high = word_values(cut.words[3], kOldBlack, kNewBlack, 1);
    // Joins the halves: for "white1_start" white becomes the new values in channels 0 to 3 and
    // 0xFFFF in 4 to 7.
    std::copy(white_high.begin() + 4, white_high.end(), white.begin() + 4);
    std::copy(black_high.begin() + 4, black_high.end(), black.begin() + 4);
    EXPECT_EQ(flash_record(), record_bytes(white, black));

    board.set_sensor(kProbe);
    board.power_on();
    board.run_for(ms(500));
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_EQ(firmware::state(board).value, KEY_IDLE);
    EXPECT_EQ(board.read_byte(), cut.byte);
    EXPECT_EQ(board.channel_leds(), cut.byte);
    // Erased words beside written ones: the save was cut short, and the error LED says so.
    const auto erased = std::count(cut.words.begin(), cut.words.end(), CutCase::kErased);
    // Four erased words look like a board never calibrated, so the LED stays off: "erase_end" has
    // four and expects it dark, "white0_end" has three and expects it lit.
    EXPECT_EQ(board.err_led(), erased != 0 && erased != 4);
}

using W = CutCase::Word;
// A cut at the start of a command leaves what the command before it finished, so each "start" row
// after the first repeats the words of the row above. In "black0_end" only channels 0 to 3 have
// both values new, hence 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Steps, PowerCut,
    ::testing::Values(CutCase{"erase_start", 1, false, false, {W::kOld, W::kOld, W::kOld, W::kOld}, 0x00},
                      CutCase{"erase_half", 1, false, true, {W::kErased, W::kErased, W::kErased, W::kErased}, 0x00},
                      CutCase{"erase_end", 1, true, false, {W::kErased, W::kErased, W::kErased, W::kErased}, 0x00},
                      CutCase{"white0_start", 2, false, false, {W::kErased, W::kErased, W::kErased, W::kErased}, 0x00},
                      CutCase{"white0_end", 2, true, false, {W::kNew, W::kErased, W::kErased, W::kErased}, 0x00},
                      CutCase{"white1_start", 3, false, false, {W::kNew, W::kErased, W::kErased, W::kErased}, 0x00},
                      CutCase{"white1_end", 3, true, false, {W::kNew, W::kNew, W::kErased, W::kErased}, 0x00},
                      CutCase{"black0_start", 4, false, false, {W::kNew, W::kNew, W::kErased, W::kErased}, 0x00},
                      CutCase{"black0_end", 4, true, false, {W::kNew, W::kNew, W::kNew, W::kErased}, 0x0F},
                      CutCase{"black1_start", 5, false, false, {W::kNew, W::kNew, W::kNew, W::kErased}, 0x0F},
                      CutCase{"black1_end", 5, true, false, {W::kNew, W::kNew, W::kNew, W::kNew}, 0xFF}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
