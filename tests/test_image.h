// The project's own small Cortex-M0+ programs (tests/images/*.cpp, built by
// the target build into build/target/images/) run on the instruction
// emulator over a bare MCU: no board around it, every ADC input at a code
// the test sets. A test reads the program's variables by their ELF symbols
// and the port's pin levels, at simulated times of its choosing.
//
//   class DmaImage : public TestImage {
//   protected:
//       DmaImage() : TestImage("dma_transfers") {}
//   };
//   TEST_F(DmaImage, ...) { ASSERT_TRUE(run_until_equal("finished", 1, ms(1))); ... word("copied", 3) ... }
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu/emulated_cpu.h"
#include "mcu/flash_ctl.h"
#include "mcu/mcu.h"

namespace vboard {

// Every ADC input channel at its own code; the same at every conversion
// unless the test asks for a ramp.
class ChannelCodes final : public AnalogInput {
public:
    uint16_t convert(uint32_t channel, uint64_t index) override {
        return static_cast<uint16_t>(codes[channel & 31u] + ramp * index);
    }
    bool steady() const override { return ramp == 0; }

    std::array<uint16_t, 32> codes{};
    uint16_t ramp = 0;  // added per conversion index
};

class TestImage : public ::testing::Test {
protected:
    explicit TestImage(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        const std::filesystem::path path = std::filesystem::path(VBOARD_TEST_IMAGES_DIR) / (name_ + ".elf");
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "no image at " << path.string()
                         << "; build it first: cmake --preset target && cmake --build --preset target";
        }
        cpu_ = std::make_unique<EmulatedCpu>(mcu, path.string());
        cpu_->power_on();
    }

    EmulatedCpu &cpu() { return *cpu_; }
    void run_for(Cycles d) { cpu_->run_until(mcu.now() + d); }
    // Runs in steps of `step` until `done()` holds or `limit` has passed; true if it held.
    bool run_until(const std::function<bool()> &done, Cycles limit, Cycles step = us(10)) {
        const Cycles end = mcu.now() + limit;
        while (!done()) {
            if (mcu.now() >= end || cpu_->halted()) {
                return false;
            }
            cpu_->run_until(std::min(end, mcu.now() + step));
        }
        return true;
    }
    // Until the program's 32-bit variable `symbol` holds `value` (SRAM starts
    // painted, so a flag the program has not cleared yet is not 0).
    bool run_until_equal(const char *symbol, uint32_t value, Cycles limit) {
        return run_until([this, symbol, value] { return word(symbol) == value; }, limit);
    }

    // Element `index` of the program's array of 32-bit (or 16-bit) words `symbol`.
    uint32_t word(const char *symbol, uint32_t index = 0) const { return load(symbol, index, 4); }
    uint16_t half(const char *symbol, uint32_t index = 0) const {
        return static_cast<uint16_t>(load(symbol, index, 2));
    }
    std::vector<uint32_t> words(const char *symbol) const {
        std::vector<uint32_t> out(cpu_->object_size(symbol) / 4u);
        for (uint32_t i = 0; i < out.size(); ++i) {
            out[i] = word(symbol, i);
        }
        return out;
    }
    bool pin(int n) const { return mcu.gpio().level(n); }
    // Sets ADC input `channel` from now on (the conversions so far saw the old code).
    void set_code(uint32_t channel, uint16_t code) {
        mcu.adc().sync(mcu.now());
        input.codes[channel] = code;
    }
    // Why the program stopped, for a failure message.
    std::string halt_reason() const { return cpu_->halted() ? cpu_->halt_reason() : "running"; }

    MainFlash flash;
    ChannelCodes input;
    Mcu mcu{flash, input};

private:
    uint32_t load(const char *symbol, uint32_t index, unsigned bytes) const {
        const uint32_t address = cpu_->symbol_address(symbol) + index * bytes;
        uint32_t value = 0;
        cpu_->read_memory(address, &value, bytes);
        return value;
    }

    std::string name_;
    std::unique_ptr<EmulatedCpu> cpu_;
};

}  // namespace vboard
