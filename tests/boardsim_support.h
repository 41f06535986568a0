// Running boardsim in-process as a user runs it, and reading its JSON Lines.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace boardsim_test {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

inline CliRun boardsim_cli(std::vector<std::string> args) {
    args.insert(args.begin(), "boardsim");
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = boardsim::run_cli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

inline std::string write_temp(const std::string &name, const std::string &text) {
    // One folder per process: ctest runs the cases of a suite side by side.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("boardsim-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One JSON Lines event, its fields as the raw JSON text of each value.
struct JsonEvent {
    double t = 0;
    std::string kind;
    std::string line;
    // The raw value of `key` ("\"text\"", 12, true, [1,2]), if present.
    std::optional<std::string> field(const std::string &key) const {
        const std::regex pattern("\"" + key + R"(":("(?:[^"\\]|\\.)*"|\[[^\]]*\]|[^,}]+))");
        std::smatch m;
        if (!std::regex_search(line, m, pattern)) return std::nullopt;
        return m[1].str();
    }
};

inline std::vector<JsonEvent> json_events(const std::string &out) {
    std::vector<JsonEvent> events;
    const std::regex head(R"re(^\{"t":(\d+\.\d+),"event":"([a-z_]+)")re");
    for (const std::string &line : lines_of(out)) {
        std::smatch m;
        if (!std::regex_search(line, m, head)) continue;
        events.push_back(JsonEvent{std::stod(m[1]), m[2], line});
    }
    return events;
}

inline std::vector<JsonEvent> events_of(const std::vector<JsonEvent> &events, const std::string &kind) {
    std::vector<JsonEvent> out;
    for (const JsonEvent &e : events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

}  // namespace boardsim_test
