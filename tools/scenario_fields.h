// The strict YAML reading every boardsim scenario format shares: a mapping's
// keys checked against those it may hold, typed values with their ranges,
// durations with units, one action key per step chosen from a table of step
// kinds, and every error at the file, line and column of its node.
#pragma once
#include <fmt/format.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario.h"
#include "yaml_tree.h"

namespace boardsim::fields {

using Node = YamlNode;
using Names = std::vector<std::string_view>;

// "a, b, c", or with `last` "a, b or c".
inline std::string join(const Names &names, std::string_view last = ", ") {
    std::string out;
    for (size_t i = 0; i != names.size(); ++i) {
        out += i == 0 ? "" : i + 1 == names.size() ? last : ", ";
        out += names[i];
    }
    return out;
}

// Parsing state shared by every helper: the file name for error positions,
// and how many steps and how deep a nesting of repeats the file has so far.
class Parser {
public:
    Parser(std::string file, const Limits &limits) : file_(std::move(file)), limits_(limits) {}

    [[noreturn]] void fail(const YAML::Mark &mark, const std::string &message) const {
        const SourcePos pos = mark.is_null() ? SourcePos{1, 1} : SourcePos{mark.line + 1, mark.column + 1};
        throw ScenarioError(file_, pos, message);
    }
    [[noreturn]] void fail(const Node &node, const std::string &message) const { fail(node.Mark(), message); }

    const std::string &file() const { return file_; }

    // A YAML alias is a reference, but every use of it becomes steps of its
    // own: counting them bounds what a small file can expand to.
    void count_step(const Node &node) const {
        if (++steps_ > limits_.steps) fail_on_steps(node.Mark());
    }
    [[noreturn]] void fail_on_steps(const YAML::Mark &mark) const {
        fail(mark, fmt::format("the scenario expands to more than {} steps (every use of a YAML alias counts; "
                               "--max-steps raises the limit)",
                               limits_.steps));
    }
    uint64_t step_limit() const { return limits_.steps; }
    void enter_repeat(const Node &node) const {
        if (++depth_ > limits_.depth) {
            fail(node, fmt::format("repeats nest deeper than {} levels (--max-depth raises the limit)", limits_.depth));
        }
    }
    void leave_repeat() const { --depth_; }

private:
    std::string file_;
    const Limits &limits_;
    mutable uint64_t steps_ = 0;
    mutable int depth_ = 0;
};

// The entries of one mapping, checked against the keys it may hold.
class Fields {
public:
    Fields(const Parser &p, const Node &node, std::string_view what, const Names &allowed) : p_(p), node_(node) {
        if (!node.IsMap()) {
            p.fail(node, fmt::format("{} must be a mapping", what));
        }
        for (const auto &entry : node) {
            const Node &key = entry.first;
            if (!key.IsScalar()) {
                p.fail(key, fmt::format("keys of {} must be plain names", what));
            }
            const std::string name = key.Scalar();
            if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
                p.fail(key, fmt::format("unknown key '{}' in {} (expected one of: {})", name, what, join(allowed)));
            }
            if (entries_.count(name) != 0) {
                p.fail(key, fmt::format("duplicate key '{}' in {}", name, what));
            }
            entries_.emplace(name, Entry{key.Mark(), entry.second});
        }
    }

    bool has(const std::string &key) const { return entries_.count(key) != 0; }
    std::optional<Node> get(const std::string &key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? std::nullopt : std::optional<Node>(it->second.value);
    }
    Node require(const std::string &key, std::string_view what) const {
        auto value = get(key);
        if (!value) {
            p_.fail(node_, fmt::format("{} needs '{}'", what, key));
        }
        return *value;
    }
    YAML::Mark key_mark(const std::string &key) const { return entries_.at(key).key_mark; }
    // Keys present, in file order.
    std::vector<std::string> keys_in_order() const {
        std::vector<std::string> keys;
        for (const auto &entry : node_) {
            keys.push_back(entry.first.Scalar());
        }
        return keys;
    }

private:
    struct Entry {
        YAML::Mark key_mark;
        Node value;
    };
    const Parser &p_;
    Node node_;
    std::map<std::string, Entry> entries_;
};

// A scenario file's text, refused (ScenarioError) when it is not a readable
// file or is larger than the limit.
std::string read_scenario_text(const std::string &path, const Limits &limits);
// The YAML document of `text`; a syntax error is the parser's failure.
Node load_yaml(const Parser &p, const std::string &text);

std::string scalar(const Parser &p, const Node &node, std::string_view what);
// A decimal, 0x hexadecimal or 0b binary integer.
std::optional<int64_t> parse_integer(const std::string &text);
int64_t integer(const Parser &p, const Node &node, std::string_view what, int64_t min, int64_t max);
uint64_t unsigned64(const Parser &p, const Node &node, std::string_view what);
// A duration with its unit: 250ms, 1.5s, 100us.
Cycles duration(const Parser &p, const Node &node, std::string_view what, Cycles max = vboard::seconds(3600 * 1000));
// One of a fixed set of words; returns its position in `words`.
size_t choice(const Parser &p, const Node &node, std::string_view what, const Names &words);
bool on_off(const Parser &p, const Node &node, std::string_view what);
// typical, maximum or aged: the data sheet's flash erase and program times.
vboard::FlashTiming flash_timing(const Parser &p, const Node &node, std::string_view what);
// A frequency in Hz, kHz or MHz (a bare number is in Hz), from `min_hz` to `max_hz`.
uint32_t frequency(const Parser &p, const Node &node, std::string_view what, uint32_t min_hz, uint32_t max_hz);

// --- A table of step kinds, one row each: the key that names the action in
// a step and the parser of its value. The keys a step may hold and the
// messages that list them come from the table.
template <typename Action>
struct StepKind {
    std::string_view key;
    Action (*parse)(const Parser &, const Node &);
};

template <typename Action, size_t N>
Names keys_of(const std::array<StepKind<Action>, N> &kinds) {
    Names keys;
    for (const StepKind<Action> &kind : kinds) keys.push_back(kind.key);
    return keys;
}

// A step: one action key of `kinds` plus an optional `name`, counted against
// the step limit. Returns the parsed action; the name goes to `name`.
template <typename Action, size_t N>
Action step_action(const Parser &p, const Node &node, const std::array<StepKind<Action>, N> &kinds, std::string &name) {
    const Names actions = keys_of(kinds);
    Names keys = actions;
    keys.push_back("name");
    p.count_step(node);
    const Fields f(p, node, "a step", keys);
    if (auto n = f.get("name")) name = scalar(p, *n, "step name");
    size_t chosen = N;
    for (const std::string &key : f.keys_in_order()) {
        for (size_t k = 0; k != N; ++k) {
            if (kinds[k].key != key) continue;
            if (chosen != N) {
                p.fail(f.key_mark(key),
                       fmt::format("one action per step: '{}' and '{}' must be two steps", kinds[chosen].key, key));
            }
            chosen = k;
        }
    }
    if (chosen == N) {
        p.fail(node, "a step needs one action: " + join(actions, " or "));
    }
    return kinds[chosen].parse(p, *f.get(std::string(kinds[chosen].key)));
}

}  // namespace boardsim::fields
