#include "BSP/flash.h"

#include "driverlib.h"
#include "empty.h"

namespace {

constexpr uint32_t WHITE_WORD0 = CALIBRATION_RECORD_ADDRESS + CALIBRATION_RECORD_WHITE_OFFSET;
constexpr uint32_t WHITE_WORD1 = WHITE_WORD0 + 8u;
constexpr uint32_t BLACK_WORD0 = CALIBRATION_RECORD_ADDRESS + CALIBRATION_RECORD_BLACK_OFFSET;
constexpr uint32_t BLACK_WORD1 = BLACK_WORD0 + 8u;
constexpr unsigned WRITE_ATTEMPTS = 2u;

// Copies four channel values (8 bytes) from the read view at `view`.
void copyFromRecord(uint32_t view, unsigned short *values) {
    for (uint32_t word = 0; word < 2u; ++word) {
        const uint32_t bytes = hw_read32(view + 4u * word);
        values[2u * word] = static_cast<unsigned short>(bytes & 0xFFFFu);
        values[2u * word + 1u] = static_cast<unsigned short>(bytes >> 16);
    }
}

void readHalf(uint32_t view, unsigned short *values) {
    __disable_irq();
    copyFromRecord(view, values);
    copyFromRecord(view + 8u, values + 4);
    __enable_irq();
}

// Each command starts from a cleared status, as TI's flash examples for this
// part do: the controller may refuse a command while the previous one's status
// stands. The clear also protects every sector again, so it comes before the
// unprotect. The command itself returns once the controller reports it done.
bool programWord(uint32_t address, uint32_t unprotect_address, const unsigned short *values) {
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    DL_FlashCTL_unprotectSector(FLASHCTL, unprotect_address, DL_FLASHCTL_REGION_SELECT_MAIN);
    return DL_FlashCTL_programMemoryFromRAM64(FLASHCTL, address, reinterpret_cast<const uint32_t *>(values)) ==
           DL_FLASHCTL_COMMAND_STATUS_PASSED;
}

// The record's write: erase the sector, then the four words in order, each
// command after its own clear-status and unprotect. Interrupts are masked
// throughout. A program can only clear bits: over a sector whose erase did not
// pass, each word would end as the AND of the old and the new record, which is
// neither. So a failed erase issues no program and the sector keeps what it
// held.
bool writeRecord(void) {
    __disable_irq();
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    DL_FlashCTL_unprotectSector(FLASHCTL, CALIBRATION_RECORD_ADDRESS, DL_FLASHCTL_REGION_SELECT_MAIN);
    bool passed = DL_FlashCTL_eraseMemoryFromRAM(FLASHCTL, CALIBRATION_RECORD_ADDRESS,
                                                 DL_FLASHCTL_COMMAND_SIZE_SECTOR) == DL_FLASHCTL_COMMAND_STATUS_PASSED;
    if (passed) {
        passed = programWord(WHITE_WORD0, WHITE_WORD0, &white[0]) && passed;
        passed = programWord(WHITE_WORD1, WHITE_WORD0, &white[4]) && passed;
        passed = programWord(BLACK_WORD0, BLACK_WORD0, &black[0]) && passed;
        passed = programWord(BLACK_WORD1, BLACK_WORD0, &black[4]) && passed;
    }
    __enable_irq();
    return passed;
}

bool recordHoldsCalibration(void) {
    unsigned short stored[8];
    readHalf(CALIBRATION_RECORD_READ_VIEW, stored);
    for (unsigned i = 0; i < 8u; ++i) {
        if (stored[i] != white[i]) {
            return false;
        }
    }
    readHalf(CALIBRATION_RECORD_READ_VIEW + CALIBRATION_RECORD_BLACK_OFFSET, stored);
    for (unsigned i = 0; i < 8u; ++i) {
        if (stored[i] != black[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

void readWhiteFromFlash(void) { readHalf(CALIBRATION_RECORD_READ_VIEW, white); }

void readBlackFromFlash(void) { readHalf(CALIBRATION_RECORD_READ_VIEW + CALIBRATION_RECORD_BLACK_OFFSET, black); }

unsigned recordErasedValues(void) {
    unsigned erased = 0u;
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        erased += (white[i] == CALIBRATION_RECORD_ERASED_VALUE ? 1u : 0u) +
                  (black[i] == CALIBRATION_RECORD_ERASED_VALUE ? 1u : 0u);
    }
    return erased;
}

bool writeToFlash(void) {
    for (unsigned attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt) {
        const bool commands_passed = writeRecord();
        if (commands_passed && recordHoldsCalibration()) {
            return true;
        }
    }
    return false;
}

}  // extern "C"
