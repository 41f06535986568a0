// The calibration record in main flash: 32 bytes at 0xF000, white[0..7] then
// black[0..7], each little-endian 16-bit, no header or checksum.
#pragma once
#include <cstdint>

inline constexpr uint32_t CALIBRATION_RECORD_ADDRESS = 0xF000u;        // as the controller addresses it
inline constexpr uint32_t CALIBRATION_RECORD_READ_VIEW = 0x0040F000u;  // memory-mapped read view
inline constexpr uint32_t CALIBRATION_RECORD_BYTES = 32u;
inline constexpr uint32_t CALIBRATION_RECORD_CHANNELS = 8u;
inline constexpr uint32_t CALIBRATION_RECORD_WHITE_OFFSET = 0u;   // white[0..7], 2 bytes each
inline constexpr uint32_t CALIBRATION_RECORD_BLACK_OFFSET = 16u;  // black[0..7]
// What a value reads while its bytes are erased; no 12-bit reading comes near it.
inline constexpr uint16_t CALIBRATION_RECORD_ERASED_VALUE = 0xFFFFu;

extern "C" {
void readWhiteFromFlash(void);
void readBlackFromFlash(void);
// Replaces the record with the current white and black and reads it back.
// Returns true when the record holds them; a failed write is tried once more.
bool writeToFlash(void);
// How many of the sixteen values of white and black, as loaded, read erased
// (0xFFFF, which no 12-bit ADC code gives): all of them on a board never
// calibrated, some of them after a save that power loss cut short.
unsigned recordErasedValues(void);
}
