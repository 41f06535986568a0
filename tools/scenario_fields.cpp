/*
 * Turns the text of a scenario file into checked values. The text is read under a byte limit, then
 * parsed into a node tree while the written steps are counted. The typed readers then work on
 * single nodes: each takes its text through scalar, directly or by way of choice, and converts it
 * strictly. Failures end in a ScenarioError, placed at the node or parser mark through
 * Parser::fail, or at 0:0 while there is only a path to name.
 */
#include "scenario_fields.h"

#include <yaml-cpp/depthguard.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

namespace boardsim::fields {

namespace {

// 100 Hz, 4 MHz: a limit as the messages name it.
std::string hz_text(uint32_t hz) {
    // A larger unit is used only when it divides evenly, so no limit is shown rounded: 400000
    // gives "400 kHz", 1500000 gives "1500 kHz" and 1500 gives "1500 Hz".
    if (hz >= 1'000'000 && hz % 1'000'000 == 0) return fmt::format("{} MHz", hz / 1'000'000);
    if (hz >= 1'000 && hz % 1'000 == 0) return fmt::format("{} kHz", hz / 1'000);
    return fmt::format("{} Hz", hz);
}

}  // namespace

std::string read_scenario_text(const std::string &path, const Limits &limits) {
    std::error_code error;
    // With the error_code overload a missing path does not throw here: it counts as no directory
    // and is reported by the failed open below.
    if (std::filesystem::is_directory(path, error)) {
        throw ScenarioError(path, SourcePos{0, 0}, "is a directory, not a scenario file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError(path, SourcePos{0, 0}, "cannot read the file");
    }
    // Read in blocks up to one byte past the limit, so that an endless file
    // (/dev/zero) ends too and memory follows the file, not the limit.
    std::string text;
    std::vector<char> block(64 * 1024);
    while (in && text.size() <= limits.file_bytes) {
        // The one byte extra separates a file exactly at the limit from a longer one: with a limit
        // of 10 the first read asks for up to 11 bytes, and only a text of 11 is refused.
        const uint64_t room = limits.file_bytes + 1 - text.size();
        in.read(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), room)));
        // The last read usually comes up short and sets the stream's fail bit, yet its bytes
        // count, so gcount decides how much is kept.
        text.append(block.data(), static_cast<size_t>(in.gcount()));
    }
    // Tests bad() and not fail(), since reaching the end of the file also sets the fail bit.
    if (in.bad()) {
        throw ScenarioError(path, SourcePos{0, 0}, "cannot read the file");
    }
    if (text.size() > limits.file_bytes) {
        throw ScenarioError(
            path, SourcePos{0, 0},
            fmt::format("the file is larger than {} bytes (--max-file-size raises the limit)", limits.file_bytes));
    }
    return text;
}

namespace {

// YAML takes no tab in indentation, and the parser's own words for it
// ("illegal block entry", "end of map not found") do not say so: a syntax
// error at or after a line indented with a tab names the tab.
void fail_on_tab_before(const Parser &p, const std::string &text, const YAML::Mark &error) {
    int line = 1;
    for (size_t at = 0; at < text.size() && (error.is_null() || line <= error.line + 1); ++line) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const size_t content = text.find_first_not_of(" \t", at);
        const size_t tab = text.find('\t', at);
        // Both searches may run on into later lines. Content must lie before this line's end,
        // which skips blank lines, and a tab after the content is no indentation.
        if (content != std::string::npos && content < end && tab < content) {
            YAML::Mark mark;
            mark.line = line - 1;
            mark.column = static_cast<int>(tab - at);
            p.fail(mark, "a tab in the indentation: YAML does not allow tabs for indentation, indent with spaces");
        }
        // Without a final newline, end is the text's size, so this steps past it and ends the
        // loop.
        at = end + 1;
    }
}

}  // namespace

Node load_yaml(const Parser &p, const std::string &text) {
    try {
        // The steps the file writes out are refused as the parser reaches the
        // one beyond the limit (those parsed later count every repeat and
        // alias too: at least these), before the rest of the file is read.
        uint64_t written = 0;
        return YamlNode::read(text, [&](const YAML::Mark &step) {
            if (++written > p.step_limit()) p.fail_on_steps(step);
        });
    } catch (const YAML::DeepRecursion &e) {
        // DeepRecursion derives from ParserException, so its handler has to come first to be
        // reached.
        p.fail(e.mark, fmt::format("the YAML nests deeper than {} levels, more than the parser takes", e.depth()));
    } catch (const YAML::ParserException &e) {
        // Returns only when no tab was found; then the parser's own message is used.
        fail_on_tab_before(p, text, e.mark);
        p.fail(e.mark, e.msg);
    }
}

std::string scalar(const Parser &p, const Node &node, std::string_view what) {
    if (!node.IsScalar()) {
        p.fail(node, fmt::format("{} must be a single value", what));
    }
    return node.Scalar();
}

std::optional<int64_t> parse_integer(const std::string &text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The sign is already removed, so "-0x10" gives -16. A bare "0x" stays decimal and fails at
    // the x, and "010" is decimal 10.
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        base = 2;
        s.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The whole text must be consumed, so "12ab" is refused. The magnitude may not exceed 2^63-1,
    // which keeps the negation below from overflowing but also refuses the lowest int64_t.
    if (s.empty() || error != std::errc() || end != s.data() + s.size() ||
        value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int64_t integer(const Parser &p, const Node &node, std::string_view what, int64_t min, int64_t max) {
    const std::string text = scalar(p, node, what);
    const auto value = parse_integer(text);
    if (!value) {
        p.fail(node, fmt::format("{} must be an integer, not '{}'", what, text));
    }
    if (*value < min || *value > max) {
        p.fail(node, fmt::format("{} must be between {} and {}, not {}", what, min, max, *value));
    }
    return *value;
}

uint64_t unsigned64(const Parser &p, const Node &node, std::string_view what) {
    const std::string text = scalar(p, node, what);
    // parse_integer ends at 2^63-1, so the full unsigned range needs parse_seed.
    const auto value = parse_seed(text);
    if (!value) {
        p.fail(node, fmt::format("{} must be an integer from 0 to 2^64-1 (decimal or 0x hex), not '{}'", what, text));
    }
    return *value;
}

Cycles duration(const Parser &p, const Node &node, std::string_view what, Cycles max) {
    const std::string text = scalar(p, node, what);
    static const std::regex pattern(R"(^\s*([0-9]+(\.[0-9]+)?)\s*(us|ms|s)\s*$)");
    static const std::regex bare(R"(^\s*[0-9]+(\.[0-9]+)?\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        // A number without a unit is refused as well; it is matched only to give a more helpful
        // message.
        if (std::regex_match(text, bare)) {
            p.fail(node, fmt::format("{} '{}' needs a unit: us, ms or s", what, text));
        }
        p.fail(node, fmt::format("{} must be a duration such as 250ms, 1.5s or 100us, not '{}'", what, text));
    }
    const Cycles unit = m[3] == "us" ? vboard::us(1) : m[3] == "ms" ? vboard::ms(1) : vboard::seconds(1);
    const long double value = std::stold(m[1].str()) * static_cast<long double>(unit);
    // Compared before the cast, because converting a floating value that Cycles cannot hold is
    // undefined.
    if (value > static_cast<long double>(max)) {
        p.fail(node, fmt::format("{} must be at most {} s, not {}", what, max / vboard::kCpuHz, text));
    }
    // Rounds to the nearest cycle, so a duration under half a cycle becomes 0.
    return static_cast<Cycles>(value + 0.5L);
}

size_t choice(const Parser &p, const Node &node, std::string_view what, const Names &words) {
    const std::string text = scalar(p, node, what);
    size_t i = 0;
    for (std::string_view w : words) {
        if (text == w) {
            return i;
        }
        ++i;
    }
    p.fail(node, fmt::format("{} must be one of: {} (not '{}')", what, join(words), text));
}

vboard::FlashTiming flash_timing(const Parser &p, const Node &node, std::string_view what) {
    (void)choice(p, node, what, {"typical", "maximum", "aged"});  // any other word is refused here
    // The result is dereferenced unchecked, so each word accepted above must be one that
    // flash_timing_named knows.
    return *vboard::flash_timing_named(scalar(p, node, what));
}

bool on_off(const Parser &p, const Node &node, std::string_view what) {
    // Relies on the word order: off and false sit at 0 and 2, on and true at 1 and 3, so an odd
    // position means on.
    return choice(p, node, what, {"off", "on", "false", "true"}) % 2 == 1;
}

uint32_t frequency(const Parser &p, const Node &node, std::string_view what, uint32_t min_hz, uint32_t max_hz) {
    const std::string text = scalar(p, node, what);
    static const std::regex pattern(R"(^\s*([0-9]+(\.[0-9]+)?)\s*(Hz|kHz|MHz)?\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        p.fail(node, fmt::format("{} must be a frequency such as 100kHz or 400000, not '{}'", what, text));
    }
    // A missing unit leaves m[3] empty and the scale at 1, so "400000" and "400kHz" give the same
    // value.
    const long double scale = m[3] == "kHz" ? 1e3L : m[3] == "MHz" ? 1e6L : 1.0L;
    const long double hz = std::stold(m[1].str()) * scale;
    // The range applies before rounding: with a minimum of 100, "99.6" is refused although it
    // would round to 100.
    if (hz < min_hz || hz > max_hz) {
        p.fail(node, fmt::format("{} must be between {} and {}, not {}", what, hz_text(min_hz), hz_text(max_hz), text));
    }
    return static_cast<uint32_t>(hz + 0.5L);
}

}  // namespace boardsim::fields
