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

#include "Driver/key.h"
#include "board/flash_fault.h"
#include "board/host_reader.h"
#include "firmware_view/calibration_record.h"
#include "mcu/flash_ctl.h"
#include "mcu/sim_time.h"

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

// How much a scenario may ask for. Each bound is a command-line option; a
// scenario beyond one is refused before anything runs, naming the option.
struct Limits {
    uint64_t file_bytes = 1u << 20;            // --max-file-size: bytes of the scenario file
    uint64_t steps = 1'000'000;                // --max-steps: steps run, every repeat and YAML alias expanded
    int depth = 16;                            // --max-depth: repeats nested inside repeats
    Cycles time = vboard::seconds(3600);       // --max-time: simulated time of all steps
    uint64_t trace_bytes = uint64_t{1} << 30;  // --max-trace-size: bytes of the --vcd file
};

using vboard::CalibrationRecord;
using vboard::Channels;

struct BoardSetup {
    Channels sensor = {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048};
    uint16_t noise = 0;
    std::optional<uint64_t> seed;
    std::optional<CalibrationRecord> flash;  // nullopt: erased
    bool fixture = false;
    bool err_in = false;
    vboard::FlashTiming flash_timing = vboard::FlashTiming::kTypical;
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
    std::optional<CalibrationRecord> flash;  // with check_flash: nullopt means erased
    std::optional<bool> halted;
};
struct LogStep {
    std::string text;
};
struct FlashFaultStep {
    std::optional<vboard::FlashFault> fault;  // nullopt: every flash fault cleared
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
Scenario parse_scenario(const std::string &text, const std::string &file, const Limits &limits = {});
// Reads and parses a scenario file. Throws ScenarioError.
Scenario load_scenario(const std::string &path, const Limits &limits = {});

// What running the scenario adds up to, every repeat expanded (saturating).
struct Totals {
    uint64_t steps = 0;
    Cycles time = 0;  // an upper bound: waits, taps, power cycles and whole host frames
};
Totals totals(const Scenario &scenario);
// Throws ScenarioError naming the limit the totals exceed.
void check_totals(const Scenario &scenario, const Limits &limits);

// The flash fault kinds by the names a scenario gives them (`fault: {flash: NAME}`).
struct FlashFaultName {
    const char *name;
    vboard::FlashFault::Kind kind;
};
inline constexpr std::array<FlashFaultName, 3> kFlashFaultNames = {{
    {"fail-erase", vboard::FlashFault::Kind::kFailErase},
    {"fail-program", vboard::FlashFault::Kind::kFailProgram},
    {"unprogrammed-bits", vboard::FlashFault::Kind::kUnprogrammedBits},
}};
const char *flash_fault_name(vboard::FlashFault::Kind kind);
// The word that clears every flash fault.
inline constexpr const char *kNoFlashFault = "none";

// A noise seed as both the scenario's `seed:` and --seed take it: decimal or
// 0x hexadecimal, 0 to 2^64-1, no sign.
std::optional<uint64_t> parse_seed(const std::string &text);

// Calibration state names, indexed by value, from the firmware's own list.
#define BOARDSIM_STATE_NAME(name, value, meaning) #name,
inline constexpr std::array<const char *, KEY_STATE_COUNT> kStateNames = {KEY_STATE_LIST(BOARDSIM_STATE_NAME)};
#undef BOARDSIM_STATE_NAME
#define BOARDSIM_STATE_VALUE(name, value, meaning) value,
inline constexpr std::array<int, KEY_STATE_COUNT> kStateValues = {KEY_STATE_LIST(BOARDSIM_STATE_VALUE)};
#undef BOARDSIM_STATE_VALUE
static_assert(
    [] {
        for (size_t i = 0; i != kStateValues.size(); ++i) {
            if (kStateValues[i] != static_cast<int>(i)) return false;
        }
        return true;
    }(),
    "the names are indexed by value: the list must run 0, 1, 2 ...");
std::string state_name(int value);
// `expect: {state: no power}`: the board is off, and has no state.
inline constexpr int kStateNoPower = -1;
inline constexpr const char *kNoPowerName = "no power";

}  // namespace boardsim
