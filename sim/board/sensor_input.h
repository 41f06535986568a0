// The eight-channel grayscale sensor: one analog output, selected by the
// 3-bit multiplexer address on ADDR0..2, wired to ADC input channel 0.
// Each channel presents a fixed ADC code, optionally with seeded uniform
// noise that depends only on the seed and the conversion number.
#pragma once
#include <array>
#include <cstdint>

#include "mcu/adc12.h"
#include "mcu/gpio_port.h"

namespace vboard {

class SensorInput final : public AnalogInput {
public:
    SensorInput() { codes_.fill(2048); }
    // The port whose address lines select the channel.
    void bind(const GpioPort &gpio) { gpio_ = &gpio; }

    void set_code(int channel, uint16_t code) { codes_[static_cast<size_t>(channel)] = code > 4095 ? 4095 : code; }
    uint16_t code(int channel) const { return codes_[static_cast<size_t>(channel)]; }
    void set_noise(uint16_t amplitude, uint64_t seed) {
        noise_ = amplitude;
        seed_ = seed;
    }
    // The channel the address lines select now.
    int selected_channel() const;

    uint16_t convert(uint32_t adc_channel, uint64_t index) override;
    bool steady() const override { return noise_ == 0; }

private:
    const GpioPort *gpio_ = nullptr;
    std::array<uint16_t, 8> codes_{};
    uint16_t noise_ = 0;
    uint64_t seed_ = 0;
};

}  // namespace vboard
