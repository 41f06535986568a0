/*
 * Judges the calibration record by counting its erased values, and turns it into text. read_record
 * decodes the record's sector and derives the state from that count. record_text shows the state
 * with the values, while record_values_text leaves the state out, so that two records compare by
 * their values alone.
 */
#include "record.h"

#include <fmt/format.h>
#include <algorithm>

#include "BSP/flash.h"

namespace boardsim {

namespace {

// The count goes by value: a channel written with the erased value itself cannot be told from one
// never written.
size_t erased_values(const vboard::Channels &values) {
    return static_cast<size_t>(std::count(values.begin(), values.end(), CALIBRATION_RECORD_ERASED_VALUE));
}

}  // namespace

StoredRecord read_record(const vboard::MainFlash &flash) {
    StoredRecord record{RecordState::kErased, vboard::decode_record(vboard::record_sector(flash))};
    const size_t erased = erased_values(record.values.white) + erased_values(record.values.black);
    // White and black together hold 16 values: a count of 0 is calibrated, 16 is erased, and 1 to
    // 15 is partial, so a sector with white written and black still blank counts 8.
    record.state = erased == 0                                 ? RecordState::kCalibrated
                   : erased == 2 * CALIBRATION_RECORD_CHANNELS ? RecordState::kErased
                                                               : RecordState::kPartial;
    return record;
}

const char *record_state_name(RecordState state) {
    switch (state) {
        case RecordState::kCalibrated:
            return "calibrated";
        case RecordState::kPartial:
            return "partial";
        case RecordState::kErased:
        default:
            return "erased";
    }
}

std::string channels_text(const vboard::Channels &values) { return fmt::format("[{}]", fmt::join(values, ", ")); }

std::string record_text(const StoredRecord &record) {
    if (record.state == RecordState::kErased) {
        return "erased";
    }
    return fmt::format("{}: white {} black {}", record_state_name(record.state), channels_text(record.values.white),
                       channels_text(record.values.black));
}

// Sixteen erased values are the erased record's bytes, however they were
// written down: the two spellings compare equal.
std::string record_values_text(const std::optional<vboard::CalibrationRecord> &record) {
    const bool erased =
        !record || erased_values(record->white) + erased_values(record->black) == 2 * CALIBRATION_RECORD_CHANNELS;
    return erased ? "erased"
                  : fmt::format("white {} black {}", channels_text(record->white), channels_text(record->black));
}

}  // namespace boardsim
