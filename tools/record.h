// The calibration record as boardsim reports it: the shared codec
// (calibration_record.h) reads the sector; this adds the record's state and
// the text the timeline and the expectations show.
#pragma once
#include <optional>
#include <string>

#include "firmware_view/calibration_record.h"
#include "mcu/flash_ctl.h"

namespace boardsim {

// What the record's values are as they lie: all erased, none erased, or some
// of each (a write cut short, or a sector written by something else).
enum class RecordState { kErased, kCalibrated, kPartial };

struct StoredRecord {
    RecordState state = RecordState::kErased;
    vboard::CalibrationRecord values;  // erased values read 65535
};

StoredRecord read_record(const vboard::MainFlash &flash);
const char *record_state_name(RecordState state);
// "[v0, v1, ..., v7]".
std::string channels_text(const vboard::Channels &values);
// "erased", or the state and the values.
std::string record_text(const StoredRecord &record);
// The form `expect: {flash: ...}` compares: "erased" or the values.
std::string record_values_text(const std::optional<vboard::CalibrationRecord> &record);

}  // namespace boardsim
