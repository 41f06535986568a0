// Grayscale sensor driver: calibration thresholds and factors, the digital
// byte with hysteresis, normalization, and the sensor pass of the main loop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "Driver/No_Mcu_Vexa_Grayscale_Sensor.h"
#include "Driver/key.h"
#include "board/board.h"
#include "firmware_view/firmware_objects.h"
#include "host_build_only.h"
#include "sensor_surface.h"

namespace {

using namespace vboard;
using namespace vboard::testing;

// The pure driver functions make no platform call, so the test thread may
// run them directly in the loaded firmware module.
class SensorMath : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_HOST_BUILD(); }
    // Takes the arrays by non-const reference because the init exchanges a pair given out of order
    // in the caller's own arrays, and the first test checks them afterwards.
    No_MCU_Sensor initialised(Channels &white, Channels &black) {
        No_MCU_Sensor record;
        // Starting from a non-zero pattern makes a field that the init leaves unwritten show up,
        // where a zeroed record would hide it behind the zeros expected below.
        std::memset(&record, 0xA5, sizeof record);
        board.fn<decltype(No_MCU_Vexa_Sensor_Init)>("No_MCU_Vexa_Sensor_Init")(&record, white.data(), black.data());
        return record;
    }
    Board board;
};

// The expected thresholds lie at two thirds and one third of the span, truncated: 3000/300 gives
// (2 * 3000 + 300) / 3 = 2100 and (3000 + 2 * 300) / 3 = 1200, and 2000/1000 gives 5000 / 3 = 1666
// and 4000 / 3 = 1333. For 65535 the sum before the division is 196605, more than 16 bits hold.
// The factor is 4096 / (white - black), or 0.0 where the two are equal.
struct InitRow {
    unsigned short white, black;  // as passed
    unsigned short gray_white, gray_black;
    double factor;
};

// One row per channel, so the eight channels are also checked to stay apart.
constexpr InitRow kInitRows[8] = {
    {3000, 300, 2100, 1200, 1.517037037037037},  // 4096 / 2700
    {300, 3000, 2100, 1200, 1.517037037037037},  // out of order: exchanged
    {2000, 1000, 1666, 1333, 4.096},
    {149, 100, 132, 116, 83.59183673469387},  // 4096 / 49
    {101, 100, 100, 100, 4096.0},
    {1000, 1000, 1000, 1000, 0.0},
    {0, 0, 0, 0, 0.0},
    {65535, 65535, 65535, 65535, 0.0},
};

TEST_F(SensorMath, InitDerivesTheWorkedThresholdsAndExactFactorsAndOrdersTheCallersArrays) {
    Channels white, black;
    for (int k = 0; k < 8; ++k) {
        white[k] = kInitRows[k].white;
        black[k] = kInitRows[k].black;
    }
    const No_MCU_Sensor record = initialised(white, black);

    for (int k = 0; k < 8; ++k) {
        const InitRow &row = kInitRows[k];
        SCOPED_TRACE(::testing::Message() << "channel " << k << ": white " << row.white << ", black " << row.black);
        // The expected order is worked out here because the rows hold the values as passed:
        // channel 1 goes in as 300/3000 and must come out as 3000/300, in the caller's arrays as
        // well as in the record.
        const unsigned short w = std::max(row.white, row.black);
        const unsigned short b = std::min(row.white, row.black);
        EXPECT_EQ(white[k], w);
        EXPECT_EQ(black[k], b);
        EXPECT_EQ(record.Calibrated_white[k], w);
        EXPECT_EQ(record.Calibrated_black[k], b);
        EXPECT_EQ(record.Gray_white[k], row.gray_white);
        EXPECT_EQ(record.Gray_black[k], row.gray_black);
        EXPECT_EQ(record.Normal_factor[k], row.factor);  // bit for bit, not nearly
        EXPECT_EQ(record.Analog_value[k], 0u);
        EXPECT_EQ(record.Normal_value[k], 0u);
    }
    EXPECT_EQ(record.bits, 4096.0);
    EXPECT_EQ(record.Digtal, 0u);
    EXPECT_EQ(record.Time_out, 1u);
    EXPECT_EQ(record.Tick, 0u);
    EXPECT_EQ(record.ok, 1u);
}

TEST_F(SensorMath, InitFristClearsReadingsAndFlagsButLeavesThresholdsAndBits) {
    No_MCU_Sensor record;
    std::memset(&record, 0xA5, sizeof record);
    // The copy keeps the fill pattern, so that fields the function must not touch can be compared
    // with what they held before the call.
    const No_MCU_Sensor before = record;
    board.fn<decltype(No_MCU_Vexa_Sensor_Init_Frist)>("No_MCU_Vexa_Sensor_Init_Frist")(&record);

    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(record.Analog_value[k], 0u);
        EXPECT_EQ(record.Normal_value[k], 0u);
        EXPECT_EQ(record.Calibrated_white[k], 0u);
        EXPECT_EQ(record.Calibrated_black[k], 0u);
        EXPECT_EQ(record.Normal_factor[k], 0.0);
        EXPECT_EQ(record.Gray_white[k], before.Gray_white[k]);
        EXPECT_EQ(record.Gray_black[k], before.Gray_black[k]);
    }
    // Compares the bytes of the double, so the untouched pattern is checked exactly and not as a
    // number.
    EXPECT_EQ(std::memcmp(&record.bits, &before.bits, sizeof record.bits), 0);
    // The OR is 0 only if none of the four fields has a bit set.
    EXPECT_EQ(record.Digtal | record.Time_out | record.Tick | record.ok, 0);
}

// Bit k of `before` and `after` belongs to `readings[k]`; one pair of thresholds serves the eight
// channels of a row.
struct ConvertRow {
    const char *name;
    unsigned short gray_white, gray_black;
    unsigned char before;
    Channels readings;
    unsigned char after;
};

// In the first row 0x5A has bits 1, 3, 4 and 6 set. 2101 and 65535 set bits 0 and 5; 1199, 5 and 0
// clear bits 3, 4 and 6; 2100, 1200 and 1500 keep bits 1, 2 and 7. That leaves bits 0, 1 and 5,
// which is 0x23. A reading equal to a threshold therefore changes nothing, which is also why a
// reading of 100 keeps its bit where both thresholds are 100.
const ConvertRow kConvertRows[] = {
    {"hysteresis", 2100, 1200, 0x5A, {2101, 2100, 1200, 1199, 5, 65535, 0, 1500}, 0x23},
    {"coinciding thresholds from 0x00", 100, 100, 0x00, {101, 99, 100, 101, 99, 100, 100, 100}, 0x09},
    {"coinciding thresholds from 0xFF", 100, 100, 0xFF, {101, 99, 100, 101, 99, 100, 100, 100}, 0xED},
    {"erased calibration clears every bit", 65535, 65535, 0xFF, {0, 1, 2047, 2048, 4094, 4095, 300, 3000}, 0x00},
    {"thresholds at 0 set on any non-zero reading", 0, 0, 0x00, {0, 1, 0, 4095, 0, 0, 0, 2}, 0x8A},
};

TEST_F(SensorMath, ConversionSetsAboveClearsBelowAndKeepsInBetween) {
    auto convert = board.fn<decltype(convertAnalogToDigital)>("convertAnalogToDigital");
    for (const ConvertRow &row : kConvertRows) {
        SCOPED_TRACE(row.name);
        Channels readings = row.readings, upper = all(row.gray_white), lower = all(row.gray_black);
        unsigned char byte = row.before;
        convert(readings.data(), upper.data(), lower.data(), &byte);
        EXPECT_EQ(byte, row.after);
    }
}

// 1650 lies between 1200 and 2100, so the same reading must give 0xFF after a crossing upwards and
// 0x00 after one downwards: the result depends on the byte passed back in, not on the reading
// alone.
TEST_F(SensorMath, RepeatedReadingsInsideTheBandKeepWhateverTheLastCrossingLeft) {
    auto convert = board.fn<decltype(convertAnalogToDigital)>("convertAnalogToDigital");
    Channels upper = all(2100), lower = all(1200);
    unsigned char byte = 0;
    Channels up = all(2101), inside = all(1650), down = all(1199);
    convert(up.data(), upper.data(), lower.data(), &byte);
    for (int pass = 0; pass < 3; ++pass) {
        convert(inside.data(), upper.data(), lower.data(), &byte);
    }
    EXPECT_EQ(byte, 0xFF);
    convert(down.data(), upper.data(), lower.data(), &byte);
    for (int pass = 0; pass < 3; ++pass) {
        convert(inside.data(), upper.data(), lower.data(), &byte);
    }
    EXPECT_EQ(byte, 0x00);
}

// The expected value is (reading - black) * factor, truncated and limited to 4096, and 0 for a
// reading at or below black. For 3000/300, a reading of 1650 gives 1350 * 4096 / 2700 = 2048.
struct NormalizeRow {
    unsigned short white, black, reading;
    unsigned short normalized;
};

const NormalizeRow kNormalizeRows[] = {
    {3000, 300, 299, 0},     {3000, 300, 300, 0},     {3000, 300, 1650, 2048}, {3000, 300, 3000, 4096},
    {3000, 300, 3001, 4096}, {3000, 300, 4095, 4096}, {149, 100, 149, 4095},  // 49 * factor = 4095.9999999999995
    {149, 100, 99, 0},       {101, 100, 101, 4096},   {101, 100, 102, 4096},  // product 8192
    {101, 100, 116, 4096},                                                    // product 65536: limit before narrowing
    {101, 100, 4095, 4096},  {1000, 1000, 1000, 0},   {1000, 1000, 4095, 0},  // factor 0.0
    {0, 0, 4095, 0},         {65535, 65535, 4095, 0},                         // erased calibration
};

TEST_F(SensorMath, NormalizationTruncatesTheProductWithTheStoredFactorAndLimitsItToBits) {
    auto normalize = board.fn<decltype(normalizeAnalogValues)>("normalizeAnalogValues");
    for (const NormalizeRow &row : kNormalizeRows) {
        SCOPED_TRACE(::testing::Message()
                     << "white " << row.white << ", black " << row.black << ", reading " << row.reading);
        Channels white = all(row.white), black = all(row.black);
        // Factor and ordered black values come from the real init, so this test covers the two
        // functions as a chain and fails if either changes its rounding.
        No_MCU_Sensor record = initialised(white, black);
        Channels readings = all(row.reading);
        // No row expects 0xBEEF, so a channel that the function skips fails the comparison.
        Channels result = all(0xBEEF);
        normalize(readings.data(), record.Normal_factor, record.Calibrated_black, result.data(), record.bits);
        EXPECT_EQ(result, all(row.normalized));
    }
}

// --- The sensor pass on the running board.

class SensorPass : public ::testing::Test {
protected:
    // `n` counts passes since power-up, not from the current position. A failed ASSERT leaves only
    // this helper; the calling test carries on with its next line.
    void runToPass(int n) { ASSERT_TRUE(acquisitions.run_to_pass(n)) << "pass " << n << " never started"; }
    uint8_t digtal() { return firmware::digital(board); }
    Channels anolog() { return firmware::analog(board); }

    Board board;
    // Declared after `board` because its constructor registers a pin callback there; being a
    // fixture member, it is attached before a test calls power_on().
    AcquisitionCounter acquisitions{board};
};

TEST_F(SensorPass, ALineOverChannels3And4GivesE7WithinTwoPassesAndMovingItShowsHysteresis) {
    storeCalibration(board, all(kWhite), all(kBlack));
    board.set_sensor(surface(0xFF));
    board.power_on();
    // The start of pass 2 means that pass 1 is complete and its byte published.
    runToPass(2);
    ASSERT_EQ(digtal(), 0xFF);

    board.run_for(ms(3));  // the line arrives in the middle of pass 2
    board.set_sensor(surface(0xE7));
    // Pass 2 may have seen both surfaces, but pass 3 sees only the line, so its byte is there once
    // pass 4 starts.
    runToPass(4);
    EXPECT_EQ(digtal(), 0xE7);
    EXPECT_EQ(board.channel_leds(), 0xE7);
    EXPECT_EQ(firmware::reg(board), 0xE7);

    // Channels 2 and 3 into the band keep their bits; 4 above and 5 below the band switch.
    board.set_sensor(2, 1650);
    board.set_sensor(3, 1650);
    board.set_sensor(4, 2101);
    board.set_sensor(5, 1199);
    runToPass(6);
    // From 0xE7, bit 2 stays 1 and bit 3 stays 0 inside the band, bit 4 is set and bit 5 cleared:
    // 0xD7.
    EXPECT_EQ(digtal(), 0xD7);
}

TEST_F(SensorPass, AnologHoldsTheSecondAcquisitionAndDigtalTheFirst) {
    storeCalibration(board, all(kWhite), all(kBlack));
    board.set_sensor(surface(0xFF));
    board.power_on();
    ASSERT_TRUE(acquisitions.run_to_acquisition(4));  // the second acquisition of pass 2
    // Both new codes are below the lower threshold of 1200, so a byte made from the second
    // acquisition would read 0xE7 and not 0xFF.
    board.set_sensor(3, kBlack);
    board.set_sensor(4, 1000);
    runToPass(3);

    EXPECT_EQ(digtal(), 0xFF);
    EXPECT_EQ(anolog(), (Channels{kWhite, kWhite, kWhite, kBlack, 1000, kWhite, kWhite, kWhite}));
    const auto &record = firmware::sensor(board);
    EXPECT_EQ(std::memcmp(record.Analog_value, anolog().data(), sizeof record.Analog_value), 0);
    // The white code 3000 normalizes to 4096; the second acquisition's 300 would have given 0.
    EXPECT_EQ(record.Normal_value[3], 4096u);  // normalized from the first acquisition
}

// No calibration is stored here, so both thresholds load as 65535. Even the reading of 4095 on
// channel 0 lies below them and clears its bit, and equal white and black values make the factor
// 0.0.
TEST_F(SensorPass, AnErasedCalibrationKeepsTheByteAtZero) {
    board.set_sensor(surface(0xFF));
    board.set_sensor(0, 4095);
    board.power_on();
    runToPass(4);
    EXPECT_EQ(digtal(), 0x00);
    const auto &record = firmware::sensor(board);
    EXPECT_EQ(record.Gray_white[0], 65535u);
    EXPECT_EQ(record.Normal_value[0], 0u);
    EXPECT_EQ(record.ok, 1u);
}

struct GateRow {
    Key_State_Value state;
    bool senses;
};

// The rows alternate between states that do not sense and states that do, so the byte has to drop
// to 0x00 and come back to 0xB4 within one run. The surface uses only codes outside the band, so
// the byte returns whatever it held before.
TEST_F(SensorPass, OnlyIdleAndLockedErrorStatesThatStayPutRunSensorPasses) {
    storeCalibration(board, all(kWhite), all(kBlack));
    board.set_sensor(surface(0xB4));
    board.power_on();
    runToPass(2);
    ASSERT_EQ(firmware::reg(board), 0xB4);

    // States that hold without a key press or the passage of time.
    const GateRow rows[] = {{KEY_WAIT_BLACK, false},
                            {KEY_IDLE, true},
                            {KEY_WAIT_WHITE, false},
                            {KEY_LOCKED_ERROR, true},
                            {KEY_CAPTURE_ERROR, false}};
    for (const GateRow &row : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << row.state);
        // Writes the firmware's state variable directly, which reaches a state without the key
        // presses that lead to it.
        firmware::state(board).value = row.state;
        board.run_for(ms(40));  // finishes the pass under way
        // Counted after the settling time, so that an acquisition left over from the previous
        // state is not taken for a new one.
        const int before = acquisitions.started();
        board.run_for(ms(100));
        EXPECT_EQ(acquisitions.started() > before, row.senses);
        EXPECT_EQ(digtal(), row.senses ? 0xB4 : 0x00);
        EXPECT_EQ(firmware::reg(board), digtal());
        EXPECT_EQ(board.channel_leds(), digtal());
    }
}

// The image's doubles are the runtime's software routines (conversion,
// division, multiplication, comparison, truncation); the host's are the FPU's.
// Both round to nearest, so the record must come out bit for bit the same.
TEST(TargetArithmetic, TheImagesSoftwareDoublesGiveTheHostsThresholdsFactorsAndNormalizedValues) {
    const std::string path = EmulatedCpu::default_image_path();
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no image at " << path
                     << "; build it first: cmake --preset target && cmake --build --preset target";
    }
    // Channel k calibrated as row k of the worked values, and read where they bite.
    const std::array<uint16_t, 8> readings = {1650, 3000, 1999, 149, 116, 4095, 5, 4095};
    // Channel 2 gives 999 * 4.096 = 4091.9, truncated to 4091; channel 3 stays just under 4096 and
    // truncates to 4095; channel 4 gives 16 * 4096 = 65536 and is limited to 4096. Channels 5 and
    // 6 have the factor 0.0, and channel 7 reads below its black value of 65535.
    const Channels normalized = {2048, 4096, 4091, 4095, 4096, 0, 0, 0};
    Channels white, black;
    for (size_t k = 0; k < 8; ++k) {
        white[k] = kInitRows[k].white;
        black[k] = kInitRows[k].black;
    }
    // The deduced return type is a plain value, so the record is copied out and outlives the board
    // it came from. The host board below needs this, as it is destroyed at the end of its
    // statement.
    auto firstPass = [&](Board &board) {
        storeCalibration(board, white, black);
        board.set_sensor(readings);
        // The pin callback refers to this local counter, so a board may be inspected but not run
        // once the lambda has returned.
        AcquisitionCounter acquisitions(board);
        board.power_on();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(acquisitions.run_to_pass(2));
        return firmware::sensor(board);
    };
    BoardOptions options;
    options.image_path = path;
    Board image(options);
    const No_MCU_Sensor target = firstPass(image);
    const No_MCU_Sensor host = firstPass(*std::make_unique<Board>());

    // Twice the size runs on from `Gray_white` into `Gray_black`, which relies on the two arrays
    // standing next to each other in that order in the record.
    EXPECT_EQ(std::memcmp(target.Gray_white, host.Gray_white, 2 * sizeof host.Gray_white), 0);  // both thresholds
    EXPECT_EQ(std::memcmp(target.Normal_factor, host.Normal_factor, sizeof host.Normal_factor), 0);
    EXPECT_EQ(std::memcmp(target.Normal_value, host.Normal_value, sizeof host.Normal_value), 0);
    // Checking against the worked values as well catches an error that both builds share, which
    // the comparison between them cannot show.
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(::testing::Message() << "channel " << k);
        EXPECT_EQ(target.Gray_white[k], kInitRows[k].gray_white);
        EXPECT_EQ(target.Gray_black[k], kInitRows[k].gray_black);
        EXPECT_EQ(target.Normal_factor[k], kInitRows[k].factor);
        EXPECT_EQ(target.Analog_value[k], readings[k]);
        EXPECT_EQ(target.Normal_value[k], normalized[k]);
    }
    EXPECT_EQ(firmware::white(image)[1], 3000);  // exchanged in the caller's array there too
}

}  // namespace
