// The virtual sensor interface board: the MCU running the firmware, the
// grayscale sensor, the key, the error input, the quality-check fixture and a
// host on the serial clock. This is the API tests and the board simulator use.
//
// Example:
//   vboard::Board board;                    // powered off, flash erased
//   board.power_on();
//   board.run_for(vboard::ms(500));
//   board.key_down(); board.run_for(vboard::seconds(5)); board.key_up();
//   auto byte = board.read_byte();          // a host frame, run to its end
//
// Only one Board running the host build may exist at a time in a process: the
// firmware module's statics are one set. Boards running the Cortex-M0+ image
// on the instruction emulator (BoardOptions::image_path) carry their own
// memory and have no such limit:
//   vboard::BoardOptions options;
//   options.image_path = "build/target/firmware.elf";
//   vboard::Board board(options);
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_pins.h"
#include "board/flash_fault.h"
#include "board/host_reader.h"
#include "board/sensor_input.h"
#include "cpu/cpu.h"
#include "cpu/emulated_cpu.h"
#include "cpu/firmware_image.h"
#include "cpu/host_cpu.h"
#include "mcu/flash_ctl.h"
#include "mcu/mcu.h"

namespace vboard {

struct PinChange {
    Cycles time;
    uint32_t levels;  // all 32 pin levels after the change
};

// The board's supply switching on or off, and why it went off.
struct PowerChange {
    Cycles time;
    bool on;
    std::string cause;  // off: empty for an ordinary power-off, else what cut it
};

// How long power_cycle() keeps the board off unless told otherwise.
inline constexpr Cycles kPowerCycleOffTime = ms(10);

struct BoardOptions {
    std::string image_path;            // empty: the host build; else the ELF image, run on the instruction emulator
    CostModel costs;                   // host build
    EmulatedCostModel emulated_costs;  // image
    GroupLine group_line = GroupLine::kEventLatch;     // which reading of the GPIO group's flag the chip follows
    FlashTiming flash_timing = FlashTiming::kTypical;  // how long flash erase and program take
};

class Board {
public:
    // With $VBOARD_RUN_IMAGE set to an ELF path, this board runs that image on
    // the instruction emulator instead: whole suites can be run against it.
    // $VBOARD_GROUP_LINE (`latch` or `level`) likewise picks the reading of the
    // GPIO group's flag, and $VBOARD_FLASH_TIMING (`typical`, `maximum` or
    // `aged`) the flash timing, so that whole suites run on each.
    explicit Board(const CostModel &costs = {});
    explicit Board(const BoardOptions &options);
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // --- Power. The flash array survives; every firmware static restarts.
    void power_on();
    // Powers up with `body` running on the firmware's stack in place of the
    // reset handler (the firmware's statics reset as usual).
    void power_on_running(std::function<void()> body);
    void power_off();
    void power_cycle(Cycles off_time = kPowerCycleOffTime);
    bool powered() const { return cpu_->powered(); }
    bool halted() const { return cpu_->halted(); }
    const std::string &halt_reason() const { return cpu_->halt_reason(); }

    // --- Time.
    Cycles now() const { return mcu_.now(); }
    void run_until(Cycles t);
    void run_for(Cycles d) { run_until(now() + d); }
    // Runs in steps of `step` until `done()` holds or `limit` has passed; true if it held.
    bool run_until(const std::function<bool()> &done, Cycles limit, Cycles step = us(100));
    // Runs `action` at time `at` (board and host stimuli).
    void schedule(Cycles at, std::function<void(Cycles)> action);

    // --- The board's inputs.
    void set_sensor(int channel, uint16_t code);
    void set_sensor(const std::array<uint16_t, 8> &codes);
    void set_noise(uint16_t amplitude, uint64_t seed);
    void key_down();
    void key_up();
    void set_err_in(bool high);
    void set_fixture(bool present);
    // Forces a pin high or low whatever drives it; nullopt lifts the fault.
    void set_stuck(int pin, std::optional<bool> level);
    // Flash faults: a command reports FAILED (and does nothing), or a program
    // leaves some bits unprogrammed while reporting success.
    void inject_flash_fault(const FlashFault &fault);
    void clear_flash_faults();
    // Cuts power when flash command number `command` (1 = the first from now)
    // starts (finished = false) or completes (finished = true). One cut is
    // armed at a time: a later call replaces an earlier one still waiting.
    void cut_power_at_flash_command(int command, bool finished);
    // Every power-up and power-off, after it took effect; any number of listeners.
    void on_power_change(std::function<void(const PowerChange &)> listener) {
        power_listeners_.push_back(std::move(listener));
    }

    // --- The host on CLK_IN/DATA_OUT.
    HostReader &host() { return reader_; }
    // Schedules a frame now and runs until it is read.
    ReadResult read_frame(const ReadOptions &options = {});
    uint8_t read_byte(const ReadOptions &options = {}) { return read_frame(options).byte(); }

    // --- Outputs.
    bool pin(int n) const { return mcu_.gpio().level(n); }
    uint8_t channel_leds() const;  // bit k = LED_k
    bool key_led() const { return pin(pins::LED_KEY); }
    bool err_led() const { return pin(pins::LED_ERR); }
    // What the board's own inputs are set to (not the pin levels the MCU sees).
    bool key_is_down() const { return key_down_; }
    bool fixture_fitted() const { return fixture_; }
    bool err_in_high() const { return err_in_; }
    // Every change of the port's pin levels since power-up of the simulation.
    void record_pins(bool on);
    const std::vector<PinChange> &pin_history() const { return history_; }
    void clear_pin_history() { history_.clear(); }
    // Times at which `pin` changed level, from the recorded history.
    std::vector<Cycles> pin_edges(int pin, Cycles since = 0) const;
    void on_pin_change(std::function<void(Cycles, uint32_t, uint32_t)> listener);

    // --- Inside looks, for tests and the board simulator.
    // A reference to the firmware object `name`: into the firmware module, or
    // into the emulated SRAM (and flash) of the image, live on both. On the
    // image, T must have the layout the 32-bit target gives it. A T whose size
    // is not the symbol's throws std::logic_error.
    template <typename T>
    T &fw(const char *name) {
        require_size(name, sizeof(T));
        return *static_cast<T *>(fw_address(name));
    }
    void *fw_address(const char *name);
    // Either front end: a copy of the firmware object `name` as it is now.
    template <typename T>
    T fw_value(const char *name) {
        require_size(name, sizeof(T));
        T value;
        fw_read(name, &value, sizeof value);
        return value;
    }
    void fw_read(const char *name, void *out, size_t bytes);
    // Size in bytes of the firmware object `name`, from the symbol table.
    size_t fw_size(const char *name);
    // A firmware function by name: fn<decltype(LED_on)>("LED_on")(LED_KEY).
    // Only the host build runs firmware functions natively; the image throws.
    template <typename F>
    F *fn(const char *name) {
        return reinterpret_cast<F *>(cpu_->function_address(name));
    }
    MainFlash &flash() { return flash_; }
    Mcu &mcu() { return mcu_; }
    Cpu &cpu() { return *cpu_; }
    // The front end itself, for what only it offers: the host build's CPU
    // (null on an image board) and the instruction emulator (null on a host board).
    HostCpu *host_cpu() { return host_cpu_; }
    EmulatedCpu *emulator() { return emulated_cpu_; }
    bool emulated() const { return emulated_cpu_ != nullptr; }
    // Read only: its codes change through set_sensor and set_noise.
    const SensorInput &sensor() const { return sensor_; }
    static FirmwareImage &image();

private:
    void apply_external_drives();
    void require_size(const char *name, size_t bytes);
    void pins_changed(Cycles now, uint32_t old_levels, uint32_t new_levels);
    void connect_pin_listeners();
    void power_changed(bool on, const std::string &cause);
    void flash_event(const FlashEvent &event);

    MainFlash flash_;
    SensorInput sensor_;
    Mcu mcu_;
    std::unique_ptr<Cpu> cpu_;
    HostCpu *host_cpu_ = nullptr;          // cpu_, when it runs the host build
    EmulatedCpu *emulated_cpu_ = nullptr;  // cpu_, when it runs the image
    HostReader reader_;
    bool key_down_ = false;
    bool err_in_ = false;
    bool fixture_ = false;
    bool record_ = true;
    std::vector<PinChange> history_;
    std::vector<std::function<void(Cycles, uint32_t, uint32_t)>> pin_listeners_;
    bool listener_in_port_ = false;  // the only listener, the port's (connect_pin_listeners)
    std::vector<std::function<void(const PowerChange &)>> power_listeners_;
    struct ArmedCut {
        int remaining;  // commands still to see, this one included
        bool finished;
    };
    std::optional<ArmedCut> armed_cut_;
    std::string pending_cause_;
};

}  // namespace vboard
