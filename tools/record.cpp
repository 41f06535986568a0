#include "record.h"

#include <fmt/format.h>

#include "BSP/flash.h"

namespace boardsim {

namespace {

std::string channel_text(const Channels &values) { return fmt::format("[{}]", fmt::join(values, ", ")); }

uint16_t value_at(const vboard::FlashSector &sector, uint32_t offset) {
    return static_cast<uint16_t>(sector.bytes[offset] | sector.bytes[offset + 1] << 8);
}

void store_value(vboard::FlashSector &sector, uint32_t offset, uint16_t value) {
    sector.bytes[offset] = static_cast<uint8_t>(value);
    sector.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

static_assert(CALIBRATION_RECORD_CHANNELS == std::tuple_size_v<Channels>);

}  // namespace

StoredRecord read_record(const vboard::FlashSector &sector) {
    StoredRecord record;
    size_t erased = 0;
    for (uint32_t k = 0; k < CALIBRATION_RECORD_CHANNELS; ++k) {
        record.values.white[k] = value_at(sector, CALIBRATION_RECORD_WHITE_OFFSET + 2 * k);
        record.values.black[k] = value_at(sector, CALIBRATION_RECORD_BLACK_OFFSET + 2 * k);
        erased += (record.values.white[k] == CALIBRATION_RECORD_ERASED_VALUE ? 1u : 0u) +
                  (record.values.black[k] == CALIBRATION_RECORD_ERASED_VALUE ? 1u : 0u);
    }
    record.state = erased == 0                                 ? RecordState::kCalibrated
                   : erased == 2 * CALIBRATION_RECORD_CHANNELS ? RecordState::kErased
                                                               : RecordState::kPartial;
    return record;
}

void write_record(vboard::FlashSector &sector, const FlashRecord &record) {
    for (uint32_t k = 0; k < CALIBRATION_RECORD_CHANNELS; ++k) {
        store_value(sector, CALIBRATION_RECORD_WHITE_OFFSET + 2 * k, record.white[k]);
        store_value(sector, CALIBRATION_RECORD_BLACK_OFFSET + 2 * k, record.black[k]);
    }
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

std::string record_text(const StoredRecord &record) {
    if (record.state == RecordState::kErased) {
        return "erased";
    }
    return fmt::format("{}: white {} black {}", record_state_name(record.state), channel_text(record.values.white),
                       channel_text(record.values.black));
}

std::string record_values_text(const std::optional<FlashRecord> &record) {
    return record ? fmt::format("white {} black {}", channel_text(record->white), channel_text(record->black))
                  : "erased";
}

}  // namespace boardsim
