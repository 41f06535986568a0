// The board's calibration record as the firmware keeps it at the start of its
// flash sector: the eight white codes, then the eight black codes, each 16-bit
// little-endian, 32 bytes in all; an erased record reads 0xFF throughout.
// Tests, benches and the board simulator write and read the sector through
// this one codec, so a change of layout is one edit. Where the record lies is
// the firmware's to say (BSP/flash.h); the flash model knows nothing of it.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "BSP/flash.h"
#include "mcu/flash_ctl.h"

namespace vboard {

// Eight channels of 12-bit codes, in channel order.
using Channels = std::array<uint16_t, 8>;

struct CalibrationRecord {
    Channels white{};
    Channels black{};
    bool operator==(const CalibrationRecord &) const = default;
};

inline constexpr size_t kCalibrationRecordBytes = 32;
static_assert(kCalibrationRecordBytes == CALIBRATION_RECORD_BYTES);
static_assert(CALIBRATION_RECORD_ADDRESS % MainFlash::kSectorSize == 0, "the record starts its sector");

// The sector of main flash the record starts.
inline std::span<uint8_t> record_sector(MainFlash &flash) { return flash.sector(CALIBRATION_RECORD_ADDRESS); }
inline std::span<const uint8_t> record_sector(const MainFlash &flash) {
    return flash.sector(CALIBRATION_RECORD_ADDRESS);
}

// Writes the record into the first 32 bytes of `bytes`.
constexpr void encode_record(std::span<uint8_t> bytes, const CalibrationRecord &record) {
    for (size_t k = 0; k < 8; ++k) {
        bytes[2 * k] = static_cast<uint8_t>(record.white[k]);
        bytes[2 * k + 1] = static_cast<uint8_t>(record.white[k] >> 8);
        bytes[16 + 2 * k] = static_cast<uint8_t>(record.black[k]);
        bytes[16 + 2 * k + 1] = static_cast<uint8_t>(record.black[k] >> 8);
    }
}

// The record in the first 32 bytes of `bytes` (an erased one reads 0xFFFF).
constexpr CalibrationRecord decode_record(std::span<const uint8_t> bytes) {
    CalibrationRecord record;
    for (size_t k = 0; k < 8; ++k) {
        record.white[k] = static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        record.black[k] = static_cast<uint16_t>(bytes[16 + 2 * k] | bytes[16 + 2 * k + 1] << 8);
    }
    return record;
}

// The shared codec lays the record out as the firmware declares it.
inline constexpr bool codec_matches_firmware() {
    std::array<uint8_t, kCalibrationRecordBytes> bytes{};
    CalibrationRecord record;
    record.white[1] = 0x1234;
    record.black[7] = 0xABCD;
    encode_record(bytes, record);
    const uint32_t white1 = CALIBRATION_RECORD_WHITE_OFFSET + 2;
    const uint32_t black7 = CALIBRATION_RECORD_BLACK_OFFSET + 2 * (CALIBRATION_RECORD_CHANNELS - 1);
    return bytes[white1] == 0x34 && bytes[white1 + 1] == 0x12 && bytes[black7] == 0xCD && bytes[black7 + 1] == 0xAB;
}
static_assert(std::tuple_size_v<Channels> == CALIBRATION_RECORD_CHANNELS);
static_assert(codec_matches_firmware());

// True while all 32 bytes of the record are erased.
constexpr bool record_erased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.begin() + kCalibrationRecordBytes, [](uint8_t b) { return b == 0xFFu; });
}

}  // namespace vboard
