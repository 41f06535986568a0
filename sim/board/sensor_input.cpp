/*
 * Answers a conversion on ADC channel 0 with the code of the sensor channel the address pins
 * select at that moment, plus repeatable noise.
 */
#include "board/sensor_input.h"

#include "board/board_pins.h"

namespace vboard {

namespace {
// SplitMix64 finaliser: a well-mixed value from (seed, index).
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
}  // namespace

int SensorInput::selected_channel() const {
    return static_cast<int>(gpio_->level(pins::ADDR0)) | (static_cast<int>(gpio_->level(pins::ADDR1)) << 1) |
           (static_cast<int>(gpio_->level(pins::ADDR2)) << 2);
}

uint16_t SensorInput::convert(uint32_t adc_channel, uint64_t index) {
    if (adc_channel != 0) {
        return 0;  // nothing else is wired to the ADC
    }
    int value = codes_[static_cast<size_t>(selected_channel())];
    if (noise_ != 0) {
        // Amplitude 3 gives a span of 7, so the remainder 0..6 becomes an offset of -3..+3.
        const uint64_t span = 2u * noise_ + 1u;
        value += static_cast<int>(mix(seed_ ^ mix(index)) % span) - noise_;
    }
    // Noise can carry a code past either end; without the clamp, -1 would wrap to 65535.
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 4095 ? 4095 : value));
}

}  // namespace vboard
