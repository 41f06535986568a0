// The calibration record as the firmware lays it out in the flash sector
// (BSP/flash.h): reading it back as a tool reports it, and writing one.
#pragma once
#include <optional>
#include <string>

#include "flash_ctl.h"
#include "scenario.h"

namespace boardsim {

// What the record's values are as they lie: all erased, none erased, or some
// of each (a write cut short, or a sector written by something else).
enum class RecordState { kErased, kCalibrated, kPartial };

struct StoredRecord {
    RecordState state = RecordState::kErased;
    FlashRecord values;  // erased values read 65535
};

StoredRecord read_record(const vboard::FlashSector &sector);
void write_record(vboard::FlashSector &sector, const FlashRecord &record);
const char *record_state_name(RecordState state);
// "erased", or the state and the values.
std::string record_text(const StoredRecord &record);
// The form `expect: {flash: ...}` compares: "erased" or the values.
std::string record_values_text(const std::optional<FlashRecord> &record);

}  // namespace boardsim
