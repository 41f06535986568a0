// A boardsim scenario: the board at the first power-up and the steps that
// drive it, read from YAML and validated completely before anything runs.
//
// Parsing is strict in the manner of Wokwi's automation scenarios: one action
// key per step (plus an optional `name`), unknown keys, wrong types and values
// out of range are errors that carry the file, line and column of the
// offending node, and durations need a unit (us, ms or s).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host_reader.h"
#include "sim_time.h"

namespace boardsim {

using vboard::Cycles;

// 1-based position in the scenario file.
struct SourcePos {
    int line = 0;
    int column = 0;
};

// A scenario the tool cannot run; what() reads "file:line:column: message".
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(const std::string &file, SourcePos pos, const std::string &message);
    SourcePos pos() const { return pos_; }

private:
    SourcePos pos_;
};

using Channels = std::array<uint16_t, 8>;

// The calibration record as white and black channel values.
struct FlashRecord {
    Channels white{};
    Channels black{};
    bool operator==(const FlashRecord &) const = default;
};

struct BoardSetup {
    Channels sensor = {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048};
    uint16_t noise = 0;
    std::optional<uint64_t> seed;
    std::optional<FlashRecord> flash;  // nullopt: erased
    bool fixture = false;
    bool err_in = false;
};

enum class LedMode { kOff, kOn, kBlinking };
const char *led_mode_name(LedMode mode);

// --- Steps.
struct WaitStep {
    Cycles duration;
};
struct SensorStep {
    std::array<std::optional<uint16_t>, 8> codes;  // channels left out keep their code
};
struct KeyStep {
    bool down;
};
struct TapStep {
    Cycles duration;
};
struct ErrInStep {
    bool high;
};
struct FixtureStep {
    bool present;
};
struct PowerStep {
    enum class Action { kOff, kOn, kCycle };
    Action action;
};
struct ReadStep {
    vboard::ReadOptions options;
};
struct NoiseStep {
    uint16_t amplitude;
    std::optional<uint64_t> seed;
};
struct ExpectStep {
    std::optional<uint8_t> byte;
    std::optional<uint8_t> leds;
    std::optional<LedMode> key_led;
    std::optional<LedMode> err_led;
    std::optional<int> state;
    bool check_flash = false;
    std::optional<FlashRecord> flash;  // with check_flash: nullopt means erased
    std::optional<bool> halted;
};
struct LogStep {
    std::string text;
};
struct FlashFaultStep {
    enum class Kind { kNone, kFailErase, kFailProgram, kUnprogrammedBits };
    Kind kind;
    int after = 0;
    int count = 1;  // -1: every matching command from then on
    uint64_t bits = 0x0000000100000001;
};
struct PinFaultStep {
    int pin;
    std::string pin_name;
    std::optional<bool> level;  // nullopt: the fault is lifted
};
struct PowerCutStep {
    int command;    // 1 = the first flash command from now
    bool finished;  // cut when it completes rather than when it starts
};

struct Step;
struct RepeatStep {
    int times;
    std::vector<Step> steps;
};

using StepAction = std::variant<WaitStep, SensorStep, KeyStep, TapStep, ErrInStep, FixtureStep, PowerStep, ReadStep,
                                NoiseStep, ExpectStep, LogStep, FlashFaultStep, PinFaultStep, PowerCutStep, RepeatStep>;

struct Step {
    SourcePos pos;
    std::string name;  // optional, shown in failure reports
    StepAction action;
};

struct Scenario {
    std::string file;  // as given, for reports
    std::string name;
    BoardSetup board;
    std::vector<Step> steps;
};

// Parses scenario text; `file` names it in error messages. Throws ScenarioError.
Scenario parse_scenario(const std::string &text, const std::string &file);
// Reads and parses a scenario file. Throws ScenarioError.
Scenario load_scenario(const std::string &path);

// Calibration state names, indexed by value (KEY_IDLE = 0 .. KEY_LOCKED_ERROR = 8).
inline constexpr std::array<const char *, 9> kStateNames = {
    "KEY_IDLE",       "KEY_LONG_HELD",     "KEY_WAIT_BLACK",    "KEY_BLACK_DONE",   "KEY_WAIT_WHITE",
    "KEY_WHITE_DONE", "KEY_HELD_TOO_LONG", "KEY_CAPTURE_ERROR", "KEY_LOCKED_ERROR",
};
std::string state_name(int value);

}  // namespace boardsim
