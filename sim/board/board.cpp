/*
 * Builds the whole simulated sensor board around the MCU and lets a caller act as its
 * surroundings: sensor codes, key, error input, fixture, serial host, power and flash faults.
 * Either the host CPU or the instruction emulator runs the firmware, behind one interface, and
 * simulated time advances by running that CPU. Input setters store their state and then reapply
 * the pin drives, which a power-on does as well. Pin and power changes flow back out to registered
 * listeners, and flash events can trigger a power cut.
 */
#include "board/board.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace vboard {

// The image is loaded on the first call and then shared by every later caller in the process.
FirmwareImage &Board::image() {
    static FirmwareImage image(FirmwareImage::default_path());
    return image;
}

namespace {
std::string image_from_environment() {
    const char *path = std::getenv("VBOARD_RUN_IMAGE");
    return path != nullptr ? path : "";
}

// An unset or empty variable means the latch; an unknown name throws, so a typing error cannot
// quietly run with the default.
GroupLine group_line_from_environment() {
    const char *name = std::getenv("VBOARD_GROUP_LINE");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "latch") == 0) {
        return GroupLine::kEventLatch;
    }
    if (std::strcmp(name, "level") == 0) {
        return GroupLine::kPortLevel;
    }
    throw std::invalid_argument("VBOARD_GROUP_LINE must be latch or level, not " + std::string(name));
}

FlashTiming flash_timing_from_environment() {
    const char *name = std::getenv("VBOARD_FLASH_TIMING");
    if (name == nullptr || *name == '\0') {
        return FlashTiming::kTypical;
    }
    if (const std::optional<FlashTiming> timing = flash_timing_named(name)) {
        return *timing;
    }
    throw std::invalid_argument("VBOARD_FLASH_TIMING must be typical, maximum or aged, not " + std::string(name));
}
}  // namespace

// Only this constructor consults the environment; the one taking BoardOptions uses exactly what it
// is given.
Board::Board(const CostModel &costs)
    : Board(BoardOptions{.image_path = image_from_environment(),
                         .costs = costs,
                         .emulated_costs = {},
                         .group_line = group_line_from_environment(),
                         .flash_timing = flash_timing_from_environment()}) {}

Board::Board(const BoardOptions &options) : mcu_(flash_, sensor_), reader_(mcu_.stimuli(), mcu_.gpio()) {
    if (!options.image_path.empty()) {
        auto cpu = std::make_unique<EmulatedCpu>(mcu_, options.image_path, options.emulated_costs);
        // cpu_ owns the object. The raw pointer keeps the concrete type within reach and is set
        // before the move empties the local one.
        emulated_cpu_ = cpu.get();
        cpu_ = std::move(cpu);
    } else {
        auto cpu = std::make_unique<HostCpu>(mcu_, image(), options.costs);
        host_cpu_ = cpu.get();
        cpu_ = std::move(cpu);
    }
    mcu_.cpuss().set_group_line(options.group_line);
    mcu_.flash().set_timing(options.flash_timing);
    sensor_.bind(mcu_.gpio());
    // The sensor changes only through set_sensor and set_noise, which sync
    // the ADC first, and with the multiplexer's address pins.
    mcu_.adc().defer_unseen(true);
    mcu_.flash().add_observer([this](const FlashEvent &event) { flash_event(event); });
    connect_pin_listeners();
    apply_external_drives();
}

Board::~Board() = default;

void *Board::fw_address(const char *name) { return cpu_->object_address(name); }

size_t Board::fw_size(const char *name) { return cpu_->object_size(name); }

// Guards against the caller's type differing from the firmware's: reading a 2-byte object as 4
// bytes throws and names both sizes.
void Board::require_size(const char *name, size_t bytes) {
    const size_t size = fw_size(name);
    if (size != bytes) {
        throw std::logic_error("firmware object " + std::string(name) + " has " + std::to_string(size) +
                               " bytes, read as " + std::to_string(bytes));
    }
}

void Board::fw_read(const char *name, void *out, size_t bytes) { cpu_->read_object(name, out, bytes); }

void Board::record_pins(bool on) {
    record_ = on;
    connect_pin_listeners();
}

void Board::on_pin_change(std::function<void(Cycles, uint32_t, uint32_t)> listener) {
    pin_listeners_.push_back(std::move(listener));
    connect_pin_listeners();
}

// While no history is kept, the board's only pin listener is the port's own,
// which calls it itself: pins_changed() would do nothing else. It comes back
// to the board's list, first, when another joins or the history starts.
void Board::connect_pin_listeners() {
    GpioPort &gpio = mcu_.gpio();
    // The port's listener must be taken back before set_listener() below replaces it. Putting it
    // first keeps the order of registration: with A in the port and B just added, the list becomes
    // A, B.
    if (listener_in_port_) {
        pin_listeners_.insert(pin_listeners_.begin(), gpio.take_listener());
        listener_in_port_ = false;
    }
    if (!record_ && pin_listeners_.size() == 1) {
        gpio.set_listener(std::move(pin_listeners_.front()));
        // The moved-from entry has to go, or it would still stand in the list when the next
        // listener joins.
        pin_listeners_.clear();
        listener_in_port_ = true;
        return;
    }
    gpio.set_listener(
        [this](Cycles t, uint32_t old_levels, uint32_t new_levels) { pins_changed(t, old_levels, new_levels); });
}

// The history is extended first, so a listener already finds the change in it. A listener must not
// add another one while this loop runs, as that can reallocate the list being walked.
void Board::pins_changed(Cycles t, uint32_t old_levels, uint32_t new_levels) {
    if (record_) {
        history_.push_back(PinChange{t, new_levels});
    }
    for (const auto &listener : pin_listeners_) {
        listener(t, old_levels, new_levels);
    }
}

// Every drive is worked out again from the stored flags, so a setter only changes its flag and
// calls this. A pressed key wins over the fixture's high level.
void Board::apply_external_drives() {
    GpioPort &gpio = mcu_.gpio();
    const Cycles t = now();
    // The fixture holds KEY and the LED_ERR pin high; a pressed key shorts KEY to ground.
    gpio.set_external(pins::KEY, key_down_ ? Drive::kLow : (fixture_ ? Drive::kHigh : Drive::kNone), t);
    gpio.set_external(pins::LED_ERR, fixture_ ? Drive::kHigh : Drive::kNone, t);
    gpio.set_external(pins::ERR_IN, err_in_ ? Drive::kHigh : Drive::kLow, t);
    // Low is only the idle level for an undriven clock; a level someone else already drives on
    // CLK_IN is left alone.
    if (gpio.external(pins::CLK_IN) == Drive::kNone) {
        gpio.set_external(pins::CLK_IN, Drive::kLow, t);
    }
}

void Board::power_on() { power_on_running(nullptr); }

void Board::power_on_running(std::function<void()> body) {
    if (body && !cpu_->runs_bodies()) {
        // Refused before the reset and the listeners: nothing has happened.
        throw std::logic_error("this front end starts the firmware only at its reset vector");
    }
    // Powering a running board again does nothing, and the given body is dropped.
    if (cpu_->powered()) {
        return;
    }
    // The order matters: the outside levels are applied to the freshly reset port, and the
    // listeners hear of the power before the CPU is started.
    mcu_.reset();
    apply_external_drives();
    power_changed(true, "");
    cpu_->power_on_running(std::move(body));
}

void Board::power_off() {
    if (!cpu_->powered()) {
        return;
    }
    mcu_.power_cut();
    cpu_->power_off();
    mcu_.reset();  // outputs stop driving; the flash array keeps its contents
    std::string cause;
    // Swapping takes the cause and leaves it empty, so a later ordinary power_off() does not
    // report an old one.
    cause.swap(pending_cause_);
    power_changed(false, cause);
}

void Board::power_cycle(Cycles off_time) {
    power_off();
    // Time goes on while the power is off, so scheduled stimuli and the clock advance by off_time.
    run_for(off_time);
    power_on();
}

void Board::run_until(Cycles t) {
    if (t > now()) {
        cpu_->run_until(t);
    }
}

// The condition is tested before time moves and then after each step, so the stop may come up to
// one step late. The last step is shortened: limit 250 and step 100 test at 0, 100, 200 and 250.
// The step must be above 0, or time would stand still.
bool Board::run_until(const std::function<bool()> &done, Cycles limit, Cycles step) {
    const Cycles end = now() + limit;
    while (!done()) {
        if (now() >= end) {
            return false;
        }
        run_until(std::min(end, now() + step));
    }
    return true;
}

void Board::schedule(Cycles at, std::function<void(Cycles)> action) { mcu_.stimuli().schedule(at, std::move(action)); }

// The conversions so far saw the old codes: the ADC leaves the ones nothing
// has seen yet for later (Adc12::defer_unseen), so it catches up first.
void Board::set_sensor(int channel, uint16_t code) {
    mcu_.adc().input_changing(now());
    sensor_.set_code(channel, code);
}

// Going through the single-channel setter makes the ADC catch up before any code changes.
void Board::set_sensor(const std::array<uint16_t, 8> &codes) {
    for (int k = 0; k < 8; ++k) {
        set_sensor(k, codes[static_cast<size_t>(k)]);
    }
}

void Board::set_noise(uint16_t amplitude, uint64_t seed) {
    mcu_.adc().input_changing(now());
    sensor_.set_noise(amplitude, seed);
}

void Board::key_down() {
    key_down_ = true;
    apply_external_drives();
}

void Board::key_up() {
    key_down_ = false;
    apply_external_drives();
}

void Board::set_err_in(bool high) {
    err_in_ = high;
    apply_external_drives();
}

void Board::set_fixture(bool present) {
    fixture_ = present;
    apply_external_drives();
}

// No value releases the pin from being stuck; true and false hold it high or low.
void Board::set_stuck(int pin, std::optional<bool> level) {
    mcu_.gpio().set_stuck(pin, level ? (*level ? Drive::kHigh : Drive::kLow) : Drive::kNone, now());
}

ReadResult Board::read_frame(const ReadOptions &options) {
    ReadResult result;
    bool done = false;
    // The callback writes to locals of this function, so the frame has to end within the run
    // below; frame_time() must cover all of it.
    reader_.read(now(), options, [&](const ReadResult &r) {
        result = r;
        done = true;
    });
    run_until(now() + frame_time(options));
    if (!done) {
        throw std::logic_error("host frame did not complete");
    }
    return result;
}

uint8_t Board::channel_leds() const {
    uint8_t leds = 0;
    for (int k = 0; k < 8; ++k) {
        leds = static_cast<uint8_t>(leds | (pin(pins::LED[static_cast<size_t>(k)]) << k));
    }
    return leds;
}

// Works from the recorded history, so record_pins(true) must have been on during the time of
// interest.
std::vector<Cycles> Board::pin_edges(int pin_number, Cycles since) const {
    std::vector<Cycles> edges;
    bool level = false;  // every pin is low at reset
    for (const PinChange &change : history_) {
        const bool now_level = (change.levels >> pin_number) & 1u;
        if (now_level != level && change.time >= since) {
            edges.push_back(change.time);
        }
        // The level is followed through changes before `since` too. A pin that rises at 100 and
        // falls at 200 gives only 200 for since = 150, and changes of other pins give nothing.
        level = now_level;
    }
    return edges;
}

}  // namespace vboard

namespace vboard {

void Board::inject_flash_fault(const FlashFault &fault) {
    // The hook may be copied as a std::function; the shared counter keeps one count for all
    // copies.
    auto seen = std::make_shared<int>(0);
    mcu_.flash().set_fault_hook([fault, seen](FlashCommand command, uint32_t) {
        const bool erase = command == FlashCommand::kErase;
        // Every kind other than kFailErase acts on the commands that are not erases.
        const bool matches = fault.kind == FlashFault::Kind::kFailErase ? erase : !erase;
        FlashOutcome outcome;
        if (!matches) {
            return outcome;
        }
        const int index = (*seen)++;
        // Only matching commands are numbered, from 0. With after = 2 and count = 3, numbers 2, 3
        // and 4 fail; a negative count has no end.
        if (index < fault.after || (fault.count >= 0 && index >= fault.after + fault.count)) {
            return outcome;
        }
        if (fault.kind == FlashFault::Kind::kUnprogrammedBits) {
            outcome.keep_bits_set = fault.bits;
        } else {
            outcome.report_failed = true;
            outcome.skip_effect = true;
        }
        return outcome;
    });
}

void Board::clear_flash_faults() { mcu_.flash().set_fault_hook(nullptr); }

void Board::cut_power_at_flash_command(int command, bool finished) { armed_cut_ = ArmedCut{command, finished}; }

void Board::flash_event(const FlashEvent &event) {
    if (!armed_cut_ || event.phase == FlashEvent::Phase::kCut) {
        return;
    }
    const bool done = event.phase == FlashEvent::Phase::kFinished;
    // Only events of the wanted phase reach the decrement. Armed with 3, the counter goes 2, 1, 0
    // and the third such event cuts the power.
    if (done != armed_cut_->finished || --armed_cut_->remaining > 0) {
        return;
    }
    // Disarmed before the cut is scheduled, so one call leads to one cut at most.
    armed_cut_.reset();
    const std::string cause = done ? "cut as a flash command completed" : "cut as a flash command started";
    // Cut at the next scheduler step, outside the controller's own call.
    schedule(event.time, [this, cause](Cycles) {
        // The power may have gone off between the event and this step; the cause must then not be
        // kept for a later power_off().
        if (powered()) {
            pending_cause_ = cause;
            power_off();
        }
    });
}

void Board::power_changed(bool on, const std::string &cause) {
    const PowerChange change{now(), on, cause};
    for (const auto &listener : power_listeners_) {
        listener(change);
    }
}

}  // namespace vboard
