// The two-surface calibration, driven as a user would: the key, the error
// input and the surfaces under the sensor; observed on the LEDs, the serial
// output and the flash record.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "calibration_fixture.h"
#include "firmware_view/firmware_objects.h"

namespace {

using namespace calibration;

// Walks one complete calibration and judges it afterwards. The first half steers the key and
// surfaces, giving each state change a limit a little above its nominal length, such as 1100 ms
// for a 1000 ms pause. The second half takes the entry time of every state passed and uses these
// as windows for the LED checks, so the order of the steps above sets what each window contains.
TEST_F(Calibration, TheFullCourseBlinksPublishesZeroSavesAndSurvivesAPowerCycle) {
    long_press(ms(1000));
    run(ms(1500));
    EXPECT_EQ(board.read_byte(), 0u);
    // The time is noted before the surface and key move, so the slow 500 ms blink is judged over
    // the waiting phase alone. Taken later, the window would run into the capture, which blinks at
    // 100 ms.
    const Cycles first_press = board.now();
    present_surface(kFirstSurface);
    run_to_state(KEY_BLACK_DONE, ms(100));
    EXPECT_EQ(firmware::black(board), kFirstSurface);
    EXPECT_EQ(board.read_byte(), 0u);
    run_to_state(KEY_WAIT_WHITE, ms(1100));
    run(ms(1500));
    EXPECT_EQ(board.read_byte(), 0u);
    const Cycles second_press = board.now();
    present_surface(kSecondSurface);
    run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
    EXPECT_EQ(board.read_byte(), 0u);
    run_to_state(KEY_IDLE, ms(1100));
    run(ms(2000));

    const Cycles long_held = entered(KEY_LONG_HELD);
    const Cycles wait_black = entered(KEY_WAIT_BLACK);
    const Cycles black_done = entered(KEY_BLACK_DONE);
    const Cycles wait_white = entered(KEY_WAIT_WHITE);
    const Cycles white_done = entered(KEY_WHITE_DONE);
    const Cycles idle = entered(KEY_IDLE);
    EXPECT_NEAR(to_ms(wait_white - black_done), 1000.0, 0.2);
    EXPECT_NEAR(to_ms(idle - white_done), 1000.0, 0.2);
    // The allowance here is a whole sensor pass, while the later windows allow 0.1 ms. Entry into
    // the too-long state is measured with the same wide allowance further down.
    expect_blinking(pins::LED_KEY, long_held, wait_black, 100.0, kSensorPassMs);
    expect_blinking(pins::LED_KEY, wait_black, first_press, 500.0, 0.1);
    expect_blinking(pins::LED_KEY, black_done, wait_white, 100.0, 0.1);
    expect_blinking(pins::LED_KEY, wait_white, second_press, 500.0, 0.1);
    // The window closes 1 ms before idle so that an edge made while the LED is being put out is
    // not judged as part of the 100 ms rhythm. The two checks that follow cover the time from idle
    // on: LED off, no further edge.
    expect_blinking(pins::LED_KEY, white_done, idle - ms(1), 100.0, 0.1);
    EXPECT_FALSE(board.key_led());
    EXPECT_EQ(edges(pins::LED_KEY, idle, board.now()), 0u);

    EXPECT_EQ(firmware::white(board), kNewWhite);
    EXPECT_EQ(firmware::black(board), kNewBlack);
    EXPECT_EQ(flash_record(), record_bytes(kNewWhite, kNewBlack));
    board.set_sensor(kProbe);
    run(ms(100));
    EXPECT_EQ(board.read_byte(), 0xFF);

    // After a power cycle the new record is in force from the first pass.
    board.power_cycle();
    ASSERT_TRUE(board.run_until([&] { return board.channel_leds() == 0xFF; }, ms(330)));
    EXPECT_EQ(firmware::white(board), kNewWhite);
    EXPECT_EQ(firmware::black(board), kNewBlack);
    EXPECT_EQ(board.read_byte(), 0xFF);
}

TEST_F(Calibration, TheLargerCaptureOfEachChannelBecomesWhiteWhicheverCameFirst) {
    // With the surfaces reversed, the first capture puts the brighter codes into black, as
    // captures are stored raw at first. The record can match the one from the usual order only if
    // the firmware exchanges the two values before saving.
    capture_both(kSecondSurface, kFirstSurface);
    run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));

    EXPECT_EQ(firmware::white(board), kNewWhite);
    EXPECT_EQ(firmware::black(board), kNewBlack);
    EXPECT_EQ(flash_record(), record_bytes(kNewWhite, kNewBlack));
}

TEST_F(Calibration, AKeyHeldElevenSecondsAfterRecognitionLocksTheProcedure) {
    board.key_down();
    const Cycles long_held = run_to_state(KEY_LONG_HELD, ms(4100));
    // 10900 ms stops 100 ms short of the 11 s limit to show that nothing happens early. The next
    // step allows 200 ms more, so the lock has to come by 11.1 s after the long press was
    // recognised.
    board.run_for(ms(10900));
    EXPECT_EQ(state(), KEY_LONG_HELD);
    EXPECT_FALSE(board.err_led());
    const Cycles locked = run_to_state(KEY_LOCKED_ERROR, ms(200));
    board.run_for(ms(100));

    const Cycles too_long = entered(KEY_HELD_TOO_LONG);
    // The too-long state is left again within one pass, so its time is looked up afterwards
    // instead of being waited for. The assertion ends the test before a zero time is used in the
    // differences below.
    ASSERT_NE(too_long, 0u);
    EXPECT_NEAR(to_ms(too_long - long_held), 11000.0, kSensorPassMs);
    EXPECT_LT(to_ms(locked - too_long), 2.0);  // the passing state lasts one pass
    // That one pass published 0; the sensor passes resumed with the next.
    const std::vector<Cycles> led0 = board.pin_edges(pins::LED[0], too_long);
    // Two edges mean that the LED went off once and came back once. As the pin is high at the end,
    // the first edge is the published 0 and the second is the next sensor pass restoring the
    // channel.
    ASSERT_EQ(led0.size(), 2u);
    EXPECT_LT(to_ms(led0[1] - led0[0]), kSensorPassMs);
    EXPECT_TRUE(board.pin(pins::LED[0]));

    board.key_up();
    run(ms(500));
    board.key_down();
    // Five seconds is longer than the four that start a calibration from idle, so this hold shows
    // that the lock ignores even a valid long press.
    run(seconds(5));
    board.key_up();
    // Changing to a dark surface and back proves that the channel LEDs still follow the sensor
    // while the procedure is locked. Without the change, a frozen output would look the same as a
    // live one.
    board.set_sensor(kDark);
    run(ms(100));
    EXPECT_EQ(board.channel_leds(), 0u);
    board.set_sensor(kIdleSurface);
    run(ms(1000));

    EXPECT_EQ(state(), KEY_LOCKED_ERROR);
    EXPECT_EQ(firmware::long_err_flag(board), 1u);
    EXPECT_FALSE(board.key_led());
    EXPECT_EQ(edges(pins::LED_KEY, locked + ms(1), board.now()), 0u);
    EXPECT_TRUE(board.err_led());
    // One edge since the too-long state, together with a lit LED, means it was switched on once
    // and stayed on. A capture error blinks the same LED, so this is what tells the two errors
    // apart.
    EXPECT_EQ(edges(pins::LED_ERR, too_long, board.now()), 1u);
    EXPECT_EQ(board.read_byte(), kIdleByte);
    EXPECT_EQ(flash_record(), record_bytes(kOldWhite, kOldBlack));
}

struct CaptureErrorCase {
    const char *name;
    // False raises the error input before the first capture, when the firmware's black still holds
    // the old values. True raises it before the second, when black has already been overwritten by
    // the first surface; the expectation on black below depends on this.
    bool at_second_capture;
};

class CaptureError : public Calibration, public ::testing::WithParamInterface<CaptureErrorCase> {};

TEST_P(CaptureError, ErrInHighAtACaptureRefusesItAndBlinksTheErrorLed) {
    // This has to be a copy. The reference taken after the refusal shows the live record, and
    // comparing that with another reference would compare the record with itself and pass whatever
    // had changed.
    const No_MCU_Sensor record_before = firmware::sensor(board);
    long_press();
    if (GetParam().at_second_capture) {
        present_surface(kFirstSurface);
        run_to_state(KEY_WAIT_WHITE, ms(1200));
    }
    board.set_err_in(true);
    run(ms(50));
    present_surface(GetParam().at_second_capture ? kSecondSurface : kFirstSurface);
    const Cycles refused = run_to_state(KEY_CAPTURE_ERROR, ms(100));
    board.set_err_in(false);  // the error stays until reset whatever ERR_IN does
    run(ms(1000));

    EXPECT_EQ(state(), KEY_CAPTURE_ERROR);
    expect_blinking(pins::LED_ERR, refused, board.now(), 100.0, 0.1);
    EXPECT_FALSE(board.key_led());
    EXPECT_EQ(edges(pins::LED_KEY, refused + ms(1), board.now()), 0u);
    EXPECT_EQ(board.read_byte(), 0u);
    EXPECT_EQ(flash_record(), record_bytes(kOldWhite, kOldBlack));
    // Counting commands is stricter than comparing bytes: an erase followed by programming the
    // same old values would leave an identical record but would still have put it at risk.
    EXPECT_EQ(board.mcu().flash().commands_started(), 0u);
    EXPECT_EQ(firmware::white(board), kOldWhite);
    // The first capture writes straight into black in RAM, so a refusal at the second leaves the
    // first surface there. Flash and the sensor's working record, checked next, must still hold
    // the old calibration.
    EXPECT_EQ(firmware::black(board), GetParam().at_second_capture ? kFirstSurface : kOldBlack);
    const No_MCU_Sensor &record = firmware::sensor(board);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(record.Calibrated_white[i], record_before.Calibrated_white[i]);
        EXPECT_EQ(record.Calibrated_black[i], record_before.Calibrated_black[i]);
        EXPECT_EQ(record.Gray_white[i], record_before.Gray_white[i]);
        EXPECT_EQ(record.Gray_black[i], record_before.Gray_black[i]);
    }
}

// The lambda makes each case's name the suffix of its test name. GoogleTest needs these suffixes
// to be unique within the list and free of spaces and punctuation, which also holds for the other
// suites below.
INSTANTIATE_TEST_SUITE_P(Captures, CaptureError,
                         ::testing::Values(CaptureErrorCase{"first", false}, CaptureErrorCase{"second", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The second capture is refused, as an error input at a capture is, unless at
// least half of the channels differ between the two surfaces by the minimum
// contrast: a pair without contrast would replace a good calibration by one
// that reads noise.
struct ContrastCase {
    const char *name;
    Channels first;
    Channels second;
    uint16_t noise;  // +- ADC codes per sample
    bool accepted;
};

// GoogleTest finds this function through the argument's namespace, so it must stay beside the
// struct. It makes a failure report show the case's name instead of a dump of the struct's bytes.
void PrintTo(const ContrastCase &c, std::ostream *out) { *out << c.name; }

class ContrastCheck : public Calibration, public ::testing::WithParamInterface<ContrastCase> {};

TEST_P(ContrastCheck, APairWithoutContrastOnHalfTheChannelsIsRefusedAndTheOldCalibrationKept) {
    const ContrastCase &c = GetParam();
    const No_MCU_Sensor record_before = firmware::sensor(board);
    board.set_noise(c.noise, 7);
    capture_both(c.first, c.second);
    if (c.accepted) {
        run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
        run_to_state(KEY_IDLE, ms(1100));
        EXPECT_FALSE(passed_through(KEY_CAPTURE_ERROR));
        EXPECT_FALSE(board.err_led());
        EXPECT_NE(flash_record(), record_bytes(kOldWhite, kOldBlack));
        // Without noise each captured value equals the surface code, so the exact record can be
        // worked out here. With noise the averages may be off by some codes, and the test settles
        // for a record that differs from the old one.
        if (c.noise == 0) {
            Channels white = c.second, black = c.first;
            for (size_t i = 0; i < 8; ++i) {
                // Repeats the firmware's rule channel by channel. For a first surface of 2200 and
                // a second of 2000, white starts as 2000 and black as 2200, and the exchange
                // yields the expected 2200 and 2000. Equal channels stay as they are.
                if (white[i] < black[i]) std::swap(white[i], black[i]);
            }
            EXPECT_EQ(flash_record(), record_bytes(white, black));
        }
        return;
    }
    const Cycles refused = run_to_state(KEY_CAPTURE_ERROR, ms(400));
    run(ms(1000));
    EXPECT_EQ(state(), KEY_CAPTURE_ERROR);
    EXPECT_FALSE(passed_through(KEY_WHITE_DONE));
    expect_blinking(pins::LED_ERR, refused, board.now(), 100.0, 0.1);
    EXPECT_FALSE(board.key_led());
    EXPECT_EQ(board.read_byte(), 0u);
    EXPECT_EQ(board.mcu().flash().commands_started(), 0u);
    EXPECT_EQ(flash_record(), record_bytes(kOldWhite, kOldBlack));
    // The second surface has been sampled by the time the contrast is judged, so this makes sure
    // that the refused values do not remain in white.
    EXPECT_EQ(firmware::white(board), kOldWhite);
    const No_MCU_Sensor &record = firmware::sensor(board);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(record.Calibrated_white[i], record_before.Calibrated_white[i]);
        EXPECT_EQ(record.Gray_white[i], record_before.Gray_white[i]);
        EXPECT_EQ(record.Gray_black[i], record_before.Gray_black[i]);
    }
    // After a reset the old calibration reads as before.
    board.set_noise(0, 0);
    // The noise is switched off before the restart because the idle byte is compared exactly. The
    // power cycle is what ends the error state and brings the record back from flash.
    board.power_cycle();
    board.set_sensor(kIdleSurface);
    run(ms(400));
    EXPECT_EQ(board.read_byte(), kIdleByte);
    EXPECT_FALSE(board.err_led());
}

constexpr Channels kPaper = {3000, 3010, 2990, 3005, 2995, 3000, 3020, 2980};
// Against kPaper the gap runs from 2510 codes on channel 7 to 2600 on channels 0 and 1, far enough
// above the minimum of 200 for the pair to pass with noise as well.
constexpr Channels kLine = {400, 410, 420, 430, 440, 450, 460, 470};
// Contrasts from 250 to 3200 codes: every channel its own sensitivity.
constexpr Channels kUnevenDark = {300, 900, 1500, 250, 600, 1200, 200, 800};
// The narrowest gap is on channel 2, 1750 - 1500 = 250, so all eight channels count as having
// contrast although their codes differ widely.
constexpr Channels kUnevenLight = {3500, 1400, 1750, 1900, 3200, 3600, 2600, 1100};
// Channels 2, 5, 6, 7 and 0 show the same code on both surfaces (blind, or
// saturated); the first k of them are dead in the pair "k dead".
constexpr Channels kOneDead = {400, 410, 420, 430, 440, 3000, 460, 470};
// Channels 2, 5, 6 and 7 equal kPaper. That leaves channels 0, 1, 3 and 4 with contrast, four of
// eight, which is exactly half and is therefore accepted.
constexpr Channels kFourDead = {400, 410, 2990, 430, 440, 3000, 3020, 2980};
// Channel 0 now equals kPaper too, so three channels are left with contrast, one fewer than the
// half required, and the pair is refused.
constexpr Channels kFiveDead = {3000, 410, 2990, 430, 440, 3000, 3020, 2980};
// Two greys 150 codes apart: below the minimum contrast on every channel.
constexpr Channels kGrey = {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000};
constexpr Channels kLighterGrey = {2150, 2150, 2150, 2150, 2150, 2150, 2150, 2150};
// The minimum contrast is 200 codes: 199 apart on every channel is not enough, 200 is.
constexpr Channels kGreyJustTooClose = {2199, 2199, 2199, 2199, 2199, 2199, 2199, 2199};
constexpr Channels kGreyJustFarEnough = {2200, 2200, 2200, 2200, 2200, 2200, 2200, 2200};

// With noise of 100 codes either way, two single samples of one surface can lie 200 apart, which
// is the minimum contrast itself. The noisy cases with one surface shown twice therefore rely on
// each reading being an average of many samples.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ContrastCheck,
    ::testing::Values(ContrastCase{"SamePaperTwice", kPaper, kPaper, 0, false},
                      ContrastCase{"SamePaperTwiceWithNoise", kPaper, kPaper, 100, false},
                      ContrastCase{"BlackTwice", kLine, kLine, 0, false},
                      ContrastCase{"BlackTwiceWithNoise", kLine, kLine, 100, false},
                      ContrastCase{"TwoGreysTooAlike", kGrey, kLighterGrey, 0, false},
                      ContrastCase{"OneCodeShortOfTheMinimum", kGrey, kGreyJustTooClose, 0, false},
                      ContrastCase{"ExactlyTheMinimum", kGrey, kGreyJustFarEnough, 0, true},
                      ContrastCase{"ExactlyTheMinimumTheOtherWay", kGreyJustFarEnough, kGrey, 0, true},
                      ContrastCase{"RealPairWithUnevenChannels", kUnevenDark, kUnevenLight, 0, true},
                      ContrastCase{"RealPairWithNoise", kLine, kPaper, 100, true},
                      ContrastCase{"OneDeadChannel", kOneDead, kPaper, 0, true},
                      ContrastCase{"FourDeadChannels", kFourDead, kPaper, 0, true},
                      ContrastCase{"FiveDeadChannels", kFiveDead, kPaper, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A damaged record: the error LED is on steadily from power-up, the sensor
// runs and the key starts a calibration at once. Only a saved calibration puts
// the LED out; a refused one blinks it, and the next power-up finds the same
// record again.
struct DamagedRecordCase {
    const char *name;
    std::vector<uint8_t> record;
    Channels second;  // the second surface: kSecondSurface is saved, kFirstSurface refused
    bool saved;
};

void PrintTo(const DamagedRecordCase &c, std::ostream *out) { *out << c.name; }

class DamagedRecord : public Calibration, public ::testing::WithParamInterface<DamagedRecordCase> {};

TEST_P(DamagedRecord, LightsTheErrorLedSteadilyUntilACalibrationIsSaved) {
    // The bytes go straight into the sector without any flash command. The firmware judges its
    // record at power-up, so the power cycle has to come after the copy.
    std::ranges::copy(GetParam().record, record_sector(board.flash()).begin());
    board.power_cycle();
    run(ms(400));
    // The mark is set 400 ms after power-up so that the edge which switches the LED on lies
    // outside the window. From here on, a lit LED with no edges means steady light.
    const Cycles booted = board.now();
    run(ms(1000));
    EXPECT_TRUE(board.err_led());
    EXPECT_EQ(edges(pins::LED_ERR, booted, board.now()), 0u) << "steady, not blinking";
    EXPECT_EQ(state(), KEY_IDLE);
    EXPECT_NE(board.read_byte(), 0u) << "the sensor runs on the record it found";

    capture_both(kFirstSurface, GetParam().second);
    // Marks the end of the steady phase as soon as both captures have been requested. The window
    // must not reach further, since a save puts the LED out and a refusal makes it blink.
    const Cycles second_press = board.now();
    if (GetParam().saved) {
        run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
        EXPECT_TRUE(passed_through(KEY_WAIT_WHITE));
        EXPECT_EQ(edges(pins::LED_ERR, booted, second_press), 0u) << "steady through the procedure";
        run_to_state(KEY_IDLE, ms(1100));
        EXPECT_FALSE(board.err_led());
        EXPECT_EQ(flash_record(), record_bytes(kNewWhite, kNewBlack));
    } else {
        const Cycles refused = run_to_state(KEY_CAPTURE_ERROR, ms(400));
        run(ms(1000));
        expect_blinking(pins::LED_ERR, refused, board.now(), 100.0, 0.1);
    }
    board.power_cycle();
    run(ms(400));
    const Cycles restarted = board.now();
    run(ms(500));
    // A refused calibration ends in a blinking LED before the restart, yet here the LED must be
    // steady again. That shows the blinking state is not kept and the damage is found anew in the
    // record.
    EXPECT_EQ(board.err_led(), !GetParam().saved);
    EXPECT_EQ(edges(pins::LED_ERR, restarted, board.now()), 0u);
}

// What a power cut during a save leaves: the new white, the old black's first
// half, its second half still erased.
std::vector<uint8_t> half_written_record() {
    std::vector<uint8_t> bytes = record_bytes(kNewWhite, kOldBlack);
    // White takes 8 channels of 2 bytes, so black starts at byte 16 and black[4] at byte 24; the 8
    // bytes from there to the end are black[4..7].
    std::fill_n(bytes.begin() + 24, 8, 0xFF);  // black[4..7] erased
    return bytes;
}

// Programs over a sector that was not erased: the old record (300 white, 3000
// black, exchanged) AND the new (3500, 200) is 300 and 136, which is neither.
const Channels kAndWhite = {300, 300, 300, 300, 300, 300, 300, 300};
// 3000 is 1011 1011 1000 and 200 is 0000 1100 1000 in binary; the bits they share make 136. All
// bits of 300 also occur in 3500, so white stays 300. The gap of 164 is below the minimum of 200
// on every channel.
const Channels kAndBlack = {136, 136, 136, 136, 136, 136, 136, 136};

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecord,
    ::testing::Values(
        DamagedRecordCase{"HalfWrittenThenSaved", half_written_record(), kSecondSurface, true},
        DamagedRecordCase{"HalfWrittenThenRefusedForWantOfContrast", half_written_record(), kFirstSurface, false},
        DamagedRecordCase{"AndOfTwoRecordsThenSaved", record_bytes(kAndWhite, kAndBlack), kSecondSurface, true},
        DamagedRecordCase{"AndOfTwoRecordsThenRefused", record_bytes(kAndWhite, kAndBlack), kFirstSurface, false}),
    [](const auto &info) { return std::string(info.param.name); });

// At power-up a written record is judged by the rule every capture is held
// to: at least half the channels KEY_MIN_CONTRAST apart, whichever of the two
// values is the larger. A record that passes is used without a word.
struct LoadedRecordCase {
    const char *name;
    Channels white;
    Channels black;
    bool damaged;
};

void PrintTo(const LoadedRecordCase &c, std::ostream *out) { *out << c.name; }

class LoadedRecord : public Calibration, public ::testing::WithParamInterface<LoadedRecordCase> {};

TEST_P(LoadedRecord, IsShownDamagedOnlyWhenItLacksTheContrastOfACapture) {
    const LoadedRecordCase &c = GetParam();
    store_record(board.flash(), c.white, c.black);
    board.power_cycle();
    run(ms(600));
    EXPECT_EQ(board.err_led(), c.damaged);
    EXPECT_EQ(firmware::record_damaged(board), c.damaged ? 1u : 0u);
    EXPECT_EQ(state(), KEY_IDLE);
    // Sorting white and black happens in RAM, and a load must not write it back. In the case
    // exchanged on some channels, channel 1 stays in flash as 1000 and 3000, while the firmware
    // runs with white 3000 and black 1000.
    EXPECT_EQ(flash_record(), record_bytes(c.white, c.black)) << "the record is left as it lies";
    // The board runs on it, each channel's larger value as white.
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(firmware::white(board)[k], std::max(c.white[k], c.black[k])) << "channel " << k;
        EXPECT_EQ(firmware::black(board)[k], std::min(c.white[k], c.black[k])) << "channel " << k;
    }
}

// Taking the firmware's own constant keeps the boundary cases on the boundary if the minimum
// changes. It has to be constexpr so that sums such as 1000 + kApart are accepted in the braced
// lists of 16-bit values.
constexpr uint16_t kApart = KEY_MIN_CONTRAST;

// In the two half-the-channels cases, channels 0, 1, 3 and 6 carry the contrast. Four of eight
// pass; taking one code from channel 6 leaves three, and the record counts as damaged.
INSTANTIATE_TEST_SUITE_P(Records, LoadedRecord,
                         ::testing::Values(LoadedRecordCase{"AsSaved", kOldWhite, kOldBlack, false},
                                           LoadedRecordCase{"Exchanged", kOldBlack, kOldWhite, false},
                                           LoadedRecordCase{"HalfTheChannelsJustApart",
                                                            {1000 + kApart, 1000 + kApart, 1000, 1000 + kApart, 1000,
                                                             1000, 1000 + kApart, 1000},
                                                            {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
                                                            false},
                                           LoadedRecordCase{"ExchangedOnSomeChannels",
                                                            {3000, 1000, 3000, 1000, 3000, 3000, 3000, 3000},
                                                            {1000, 3000, 1000, 3000, 1000, 1000, 1000, 1000},
                                                            false},
                                           LoadedRecordCase{"HalfTheChannelsOneCodeShort",
                                                            {1000 + kApart, 1000 + kApart, 1000, 1000 + kApart, 1000,
                                                             1000, 1000 + kApart - 1, 1000},
                                                            {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
                                                            true},
                                           LoadedRecordCase{"AndOfTwoRecords", kAndWhite, kAndBlack, true},
                                           LoadedRecordCase{"OneSurfaceTwice", kOldWhite, kOldWhite, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// An erase that never passes: programs over the unerased sector would leave
// the AND of both records, so none is issued, the sector keeps the old record
// and the next power-up runs on it as before.
TEST_F(Calibration, AnEraseThatNeverPassesIssuesNoProgramAndKeepsTheRecord) {
    // The fault strikes from the first erase and does not run out, so the retry fails like the
    // first attempt. It is cleared again before the restart.
    board.inject_flash_fault({.kind = FlashFault::Kind::kFailErase, .after = 0, .count = -1});
    capture_both(kFirstSurface, kSecondSurface);
    run_to_state(KEY_LOCKED_ERROR, ms(400) + 2 * save_stretch(board));
    // Both commands are used up by the erase attempts, so a program command would raise the count
    // to three. That is checked separately because the record comparison alone does not show which
    // commands were issued.
    EXPECT_EQ(board.mcu().flash().commands_started(), 2u) << "the erase and its retry, no program";
    EXPECT_EQ(flash_record(), record_bytes(kOldWhite, kOldBlack));
    EXPECT_TRUE(board.err_led());

    board.clear_flash_faults();
    board.power_cycle();
    board.set_sensor(kIdleSurface);
    run(ms(600));
    EXPECT_EQ(board.read_byte(), kIdleByte);
    EXPECT_FALSE(board.err_led());
    EXPECT_EQ(state(), KEY_IDLE);
}

TEST_F(Calibration, AWhollyErasedRecordIsABoardNeverCalibratedAndShowsNoError) {
    // Erased flash reads as 0xFFFF for white and black alike, so the contrast is zero and the
    // ordinary rule would call the record damaged. The firmware has to recognise this pattern as a
    // case of its own.
    std::ranges::fill(record_sector(board.flash()), 0xFF);
    board.power_cycle();
    run(ms(1000));
    EXPECT_FALSE(board.err_led());
    EXPECT_EQ(board.read_byte(), 0u);
    EXPECT_EQ(firmware::record_damaged(board), 0u);
}

TEST_F(Calibration, AShortTapWhileWaitingForTheFirstSurfaceCapturesNothing) {
    long_press();
    // The surface is changed before the tap so that an unwanted capture would show up in black. If
    // the old surface were still in place, it could go unnoticed.
    board.set_sensor(kFirstSurface);
    tap();
    run(ms(500));

    EXPECT_EQ(state(), KEY_WAIT_BLACK);
    // The tap must also be used up. If it stayed pending, it could trigger a capture later without
    // a new press. The proper press that follows shows that the procedure still accepts one.
    EXPECT_EQ(firmware::key_pressed(board), 0u);
    EXPECT_EQ(firmware::black(board), kOldBlack);

    present_surface(kFirstSurface);
    run_to_state(KEY_BLACK_DONE, ms(100));
    EXPECT_EQ(firmware::black(board), kFirstSurface);
}

TEST_F(Calibration, APressHeldThroughThePauseAfterTheFirstCaptureTakesTheSecondAtOnce) {
    long_press();
    present_surface(kFirstSurface);
    run_to_state(KEY_BLACK_DONE, ms(100));
    run(ms(500));
    board.set_sensor(kSecondSurface);
    board.key_down();
    // The key goes down 500 ms into the 1000 ms pause, which leaves 500 ms to wait plus 100 ms of
    // margin. It stays down until the save is over, so no new press can be what starts the second
    // capture.
    const Cycles wait_white = run_to_state(KEY_WAIT_WHITE, ms(600));
    const Cycles white_done = run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
    board.key_up();

    EXPECT_LT(white_done - wait_white, ms(300) + save_stretch(board));
    EXPECT_EQ(flash_record(), record_bytes(kNewWhite, kNewBlack));
}

TEST_F(Calibration, APressReleasedDuringThePauseIsConsumedWithoutACapture) {
    long_press();
    present_surface(kFirstSurface);
    run_to_state(KEY_BLACK_DONE, ms(100));
    run(ms(500));
    board.set_sensor(kSecondSurface);
    tap();
    // The tap is over before the pause ends. The full second of waiting afterwards gives a
    // remembered press time to cause a capture or a flash command, and neither may happen.
    run_to_state(KEY_WAIT_WHITE, ms(600));
    run(ms(1000));

    EXPECT_EQ(state(), KEY_WAIT_WHITE);
    EXPECT_EQ(firmware::key_pressed(board), 0u);
    EXPECT_EQ(board.mcu().flash().commands_started(), 0u);
}

// A key timeline from the first press: it goes down at 0, and at each
// listed moment it changes level.
struct LongPressCase {
    const char *name;
    std::vector<uint64_t> changes_ms;
    int state_at_4100ms;
};

class LongPress : public Calibration, public ::testing::WithParamInterface<LongPressCase> {};

TEST_P(LongPress, TheFourSecondsCountFromTheLastAcceptedPressAndTheKeyMustStillBeDown) {
    const Cycles start = board.now();
    board.key_down();
    bool down = true;
    for (uint64_t at : GetParam().changes_ms) {
        down = !down;
        // The level is captured by value, so every event keeps the one that was current when it
        // was scheduled. By reference, all of them would use the last level. For {5, 12} the key
        // goes up at 5 ms and down again at 12 ms.
        board.schedule(start + ms(at), [this, down](Cycles) { down ? board.key_down() : board.key_up(); });
    }
    run(ms(4100));

    // 4100 ms is 100 ms past the threshold for a key held from the start. Pressed again at 2000
    // ms, it has been down for just 2100 ms and the state is still idle, although the first press
    // was more than four seconds ago.
    EXPECT_EQ(state(), GetParam().state_at_4100ms);
    if (state() == KEY_IDLE) {
        EXPECT_EQ(firmware::key_pressed(board), 1u);  // left pending
        EXPECT_FALSE(board.key_led());
    }
}

INSTANTIATE_TEST_SUITE_P(Timelines, LongPress,
                         ::testing::Values(LongPressCase{"held", {}, KEY_LONG_HELD},
                                           LongPressCase{"released_at_3900ms", {3900}, KEY_IDLE},
                                           LongPressCase{"bounce_within_20ms", {5, 12}, KEY_LONG_HELD},
                                           LongPressCase{"pressed_again_at_2000ms", {1000, 2000}, KEY_IDLE}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Calibration, AStateOutsideTheTableIsLeftAlone) {
    firmware::state(board).value = 9;
    board.key_down();
    // 4500 ms is beyond the four seconds that start a calibration from idle, so the key handling
    // gets every chance to replace the unknown state.
    run(ms(4500));
    board.key_up();
    run(ms(500));

    EXPECT_EQ(state(), 9);
    EXPECT_EQ(board.read_byte(), 0u);
    EXPECT_FALSE(board.key_led());
}

struct AfterSaveCase {
    const char *name;
    Cycles hold;  // how long the press made during the pause after saving lasts
    int outcome;
};

class PressAfterSave : public Calibration, public ::testing::WithParamInterface<AfterSaveCase> {};

TEST_P(PressAfterSave, APressDuringThePauseAfterSavingStartsAgainOnlyWhenHeldFourSeconds) {
    capture_both(kFirstSurface, kSecondSurface);
    run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
    run(ms(500));

    board.key_down();
    run(GetParam().hold);
    board.key_up();
    // The hold is subtracted so that every case is judged 6000 ms after its press, which means a
    // hold must not exceed that. The press comes 500 ms before the pause ends; a hold of 4100 ms
    // has only about 3600 ms left in idle and still counts, so the four seconds run from the press
    // itself.
    run(ms(6000) - GetParam().hold);

    EXPECT_EQ(state(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Holds, PressAfterSave,
                         ::testing::Values(AfterSaveCase{"tap", ms(100), KEY_IDLE},
                                           AfterSaveCase{"held_3900ms", ms(3900), KEY_IDLE},
                                           AfterSaveCase{"held_4100ms", ms(4100), KEY_WAIT_BLACK}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
