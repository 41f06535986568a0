// An analog input that converts 0 on every channel, for the model tests whose
// MCU needs an input but never looks at what it converts.
#pragma once
#include <cstdint>

#include "mcu/adc12.h"

namespace vboard::testing {

class SilentInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return 0; }
    bool steady() const override { return true; }  // the same 0 at every conversion
};

}  // namespace vboard::testing
