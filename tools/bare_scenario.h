// A scenario for a bare MCU (`boardsim --bare --image ELF`): any program,
// no sensor board. Read as strictly as the board's scenarios (scenario.h):
// one action key per step plus an optional `name`, unknown keys refused at
// file:line:column, durations with units.
//
//   name: blink
//   version: 1
//   board: {pins: {PA18: low}, analog: {2: 1000}}   # before the first instruction
//                                                   # (and flash_timing: typical | maximum | aged)
//   steps:
//     - wait: 1s
//     - expect: {pin: PA0, toggles-every: 500ms, over: 800ms}  # the edges of the last 800 ms
//     - drive: {pin: PA18, level: high}             # high, low or none (let go)
//     - pulse: {pin: PA18, level: low, width: 10ms}
//     - clock: {pin: PA10, frequency: 1kHz, cycles: 20}
//     - analog: {channel: 2, code: 3000}
//     - wait-breakpoint: 2s                         # until a BKPT stops the program
//     - expect: {variable: gVerifyResult, value: 1}
//     - expect: {variable: gSamples, index: 3, bytes: 2, value: 3000}
//     - expect: {address: 0x1000, bytes: 4, value: 0xFFFFFF11}
//     - expect: {stopped: breakpoint}               # breakpoint, running or halted
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mcu/gpio_port.h"
#include "scenario.h"

namespace boardsim {

// Port A's pins by the data sheet's names, PA0 to PA27.
inline constexpr int kBarePins = 28;
std::optional<int> bare_pin(std::string_view name);
const char *bare_pin_name(int pin);

struct BareSetup {
    std::vector<std::pair<int, vboard::Drive>> pins;  // driven from power-up
    std::vector<std::pair<uint32_t, uint16_t>> analog;
    vboard::FlashTiming flash_timing = vboard::FlashTiming::kTypical;
};

namespace bare {
struct Wait {
    Cycles duration;
};
struct WaitBreakpoint {
    Cycles timeout;
};
struct Drive {
    int pin;
    vboard::Drive level;
};
struct Pulse {
    int pin;
    vboard::Drive level;
    Cycles width;
};
struct Clock {
    int pin;
    uint32_t hz;
    uint32_t cycles;
};
struct Analog {
    uint32_t channel;
    uint16_t code;
};
enum class Stopped { kRunning, kBreakpoint, kHalted };
struct Expect {
    std::optional<int> pin;
    std::optional<bool> level;
    std::optional<Cycles> toggles_every;
    double tolerance = 0.01;     // of toggles_every
    std::optional<Cycles> over;  // toggles: the edges of this last stretch; nullopt: since the pin's last such look
    std::string variable;        // an ELF symbol; empty: none
    std::optional<uint32_t> address;  // instead of a symbol: flash or SRAM at this address
    uint32_t index = 0;               // of an array's elements
    uint32_t bytes = 0;               // of one element; 0: the whole symbol is the variable
    int64_t value = 0;
    std::optional<Stopped> stopped;
};
struct Log {
    std::string text;
};
struct Step;
struct Repeat {
    int times;
    std::vector<Step> steps;
};
using Action = std::variant<Wait, WaitBreakpoint, Drive, Pulse, Clock, Analog, Expect, Log, Repeat>;
struct Step {
    SourcePos pos;
    std::string name;
    Action action;
};
const char *stopped_name(Stopped s);
}  // namespace bare

struct BareScenario {
    std::string file;
    std::string name;
    BareSetup board;
    std::vector<bare::Step> steps;
    Cycles time = 0;  // an upper bound of the simulated time its steps take, repeats expanded
};

// Throws ScenarioError, also for a scenario beyond `limits`.
BareScenario parse_bare_scenario(const std::string &text, const std::string &file, const Limits &limits = {});
BareScenario load_bare_scenario(const std::string &path, const Limits &limits = {});

}  // namespace boardsim
