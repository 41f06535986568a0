// A bare MSPM0L1306: the MCU with any Cortex-M0+ image on the instruction
// emulator and nothing around it. What is wired to the pins is whatever the
// caller drives (a level, or edges it schedules); every ADC input sits at a
// code the caller sets. `boardsim --bare` runs programs that are not the
// sensor firmware, TI's examples among them, on it.
//
//   vboard::BareBoard board("blink.elf");
//   board.power_on();
//   board.run_until(vboard::ms(500));
//   bool led = board.pin(0);
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/emulated_cpu.h"
#include "mcu/flash_ctl.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"

namespace vboard {

// Each ADC input channel at its own code, the same at every conversion.
class FixedAnalogInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t channel, uint64_t) override { return codes_[channel & 31u]; }
    bool steady() const override { return true; }
    void set_code(uint32_t channel, uint16_t code) { codes_[channel & 31u] = code > 4095 ? 4095 : code; }

private:
    std::array<uint16_t, 32> codes_{};
};

// While it lives, an access that a model refuses (a register no model
// implements, a setting of one it does) halts the board's CPU naming it: on a bare MCU the program is unknown, and
// a run that went on reading 0 would show something the chip never does.
class BareBoard {
public:
    static constexpr int kPins = 32;  // port A's pin bits (the package bonds PA0..PA27)

    // Throws std::runtime_error for an image the emulator cannot load.
    explicit BareBoard(const std::string &image_path);
    ~BareBoard();
    BareBoard(const BareBoard &) = delete;
    BareBoard &operator=(const BareBoard &) = delete;

    void power_on() { cpu_->power_on(); }
    Cycles now() const { return mcu_.now(); }
    void run_until(Cycles t) {
        if (t > now()) cpu_->run_until(t);
    }

    // What the outside world does to a pin: drives it high or low, or lets go.
    void drive(int pin, Drive drive) { mcu_.gpio().set_external(pin, drive, now()); }
    Drive driven(int pin) const { return mcu_.gpio().external(pin); }
    // From `first` on, `periods` periods of a square wave on `pin`: high for
    // the first half of each, low for the second.
    void clock(int pin, Cycles first, Cycles period, uint32_t periods);
    void set_analog(uint32_t channel, uint16_t code);

    bool pin(int n) const { return mcu_.gpio().level(n); }
    uint32_t levels() const { return mcu_.gpio().levels(); }
    // Called with every change of the port's levels; any number of listeners.
    void on_pin_change(std::function<void(Cycles, uint32_t, uint32_t)> listener) {
        listeners_.push_back(std::move(listener));
    }

    bool halted() const { return cpu_->halted(); }
    const std::string &halt_reason() const { return cpu_->halt_reason(); }
    // The program stopped at a BKPT (a halt that is not a failure), and where.
    std::optional<uint32_t> breakpoint() const { return cpu_->breakpoint(); }

    EmulatedCpu &cpu() { return *cpu_; }
    Mcu &mcu() { return mcu_; }

private:
    void unimplemented(const UnimplementedAccess &access);

    MainFlash flash_;
    FixedAnalogInput analog_;
    Mcu mcu_;
    std::unique_ptr<EmulatedCpu> cpu_;
    std::vector<std::function<void(Cycles, uint32_t, uint32_t)>> listeners_;
    UnimplementedHandler previous_handler_;
};

}  // namespace vboard
