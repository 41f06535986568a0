// No input crashes boardsim, hangs it or destroys a file: what a scenario may
// expand to is bounded and checked before the run, outputs are never inputs,
// write errors are errors, the JSON is UTF-8, seeds follow one rule, and each
// refusal says what is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <streambuf>

#include "boardsim_support.h"
#include "cpu/emulated_cpu.h"
#include "runner.h"
#include "scenario.h"
#include "support/scratch_file.h"
#include "timeline.h"

namespace {

namespace fs = std::filesystem;
using namespace boardsim_test;

const fs::path kSource = BOARDSIM_SOURCE_DIR;

// Binary mode keeps the bytes as they are, which the ELF damage and the untouched-file checks rely
// on. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One command line that must be turned down. The message is a fragment of the expected error text,
// so the wording around it may change freely.
struct RefusedRun {
    const char *name;
    std::vector<std::string> args;  // "@" stands for the scenario file
    std::string scenario;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const RefusedRun &r, std::ostream *os) { *os << r.name; }

class Refused : public ::testing::TestWithParam<RefusedRun> {};

// Status 2 alone would not show when the refusal came; the empty standard output shows that no
// timeline had begun.
TEST_P(Refused, EndsWithStatusTwoNamingTheLimitBeforeAnythingRuns) {
    const RefusedRun &r = GetParam();
    const std::string path = write_temp(std::string(r.name) + ".yaml", r.scenario);
    std::vector<std::string> args;
    // Each "@" is replaced, so {"@", "--vcd", "@"} names one file as both input and output.
    for (const std::string &a : r.args) args.push_back(a == "@" ? path : a);
    const CliRun run = boardsim_cli(args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Each level runs its body once, so the depth grows while the step count stays tiny: depth 17
// exceeds the default limit of 16 and comes nowhere near the step limit.
std::string nested_repeats(int depth) {
    std::string text = "steps:\n";
    std::string indent = "  ";
    for (int i = 0; i < depth; ++i) {
        text += indent + "- repeat:\n" + indent + "    times: 1\n" + indent + "    steps:\n";
        // The next repeat is an item of the steps list just opened, which sits four columns in;
        // six more columns put it safely inside that list.
        indent += "      ";
    }
    return text + indent + "- wait: 1ms\n";
}

// A short text with a huge expansion: a0 holds 10 logs and each level lists the one before 10
// times, so a1 stands for 100 logs and a8 for 1000000000. The outer repeat runs 0 times, so the
// refusal must come from the size of the expansion, not from the steps that would run. Repeats
// nest only 10 deep here, which keeps the depth limit out of the way.
std::string alias_levels() {
    std::string text =
        "steps:\n  - repeat:\n      times: 0\n      steps:\n        - repeat:\n            times: 1\n"
        "            steps: &a0 [{log: x}, {log: x}, {log: x}, {log: x}, {log: x}, {log: x}, {log: x}, "
        "{log: x}, {log: x}, {log: x}]\n";
    for (int level = 1; level <= 8; ++level) {
        // YAML needs an anchor before its alias, so the levels are written from the smallest up.
        const std::string prev = "*a" + std::to_string(level - 1);
        std::string list;
        for (int k = 0; k < 10; ++k) {
            list += std::string(k == 0 ? "" : ", ") + "{repeat: {times: 1, steps: " + prev + "}}";
        }
        text += "        - repeat:\n            times: 1\n            steps: &a" + std::to_string(level) + " [" + list +
                "]\n";
    }
    return text;
}

// Limits are inclusive: two waits of 1800 s make exactly 3600 s and pass, and the 1 ms after them
// is the step named. A repeat counts as a step itself, so 3 rounds of one wait make 1 + 3 = 4
// steps. The huge repeats multiply to 10^16, beyond 32 bits, and must still be reported as too
// many. Rows without "@" pass a path of their own and leave the written scenario unused.
const RefusedRun kRefused[] = {
    {"alias_bomb", {"@"}, alias_levels(), "expands to more than 1000000 steps"},
    {"nested_too_deep", {"@"}, nested_repeats(17), "repeats nest deeper than 16 levels (--max-depth"},
    {"repeats_multiply",
     {"@"},
     "steps:\n  - repeat:\n      times: 100000000\n      steps:\n        - repeat: {times: 100000000, steps: [{wait: "
     "1s}]}\n",
     "more than 1000000 (--max-steps"},
    {"long_wait", {"@"}, "steps:\n  - wait: 3600000s\n", "more than 3600 s (--max-time"},
    {"long_wait_lowered", {"@", "--max-time", "1"}, "steps:\n  - wait: 2s\n", "more than 1 s (--max-time"},
    // Refused while the YAML is read, before a node tree of the whole file
    // is built: the syntax error after the step beyond the limit is never reached.
    {"steps_refused_while_reading",
     {"@", "--max-steps", "3"},
     "steps:\n  - wait: 1ms\n  - wait: 1ms\n  - wait: 1ms\n  - wait: 1ms\n  - wait: [1ms\n",
     ":5:5: the scenario expands to more than 3 steps"},
    // Added up as the steps are read: the step past the limit is named, and
    // the unknown key after it is never reached.
    {"time_refused_at_its_step",
     {"@"},
     "steps:\n  - wait: 1800s\n  - wait: 1800s\n  - wait: 1ms\n  - wiat: 1ms\n",
     ":4:5: the scenario runs up to 3600.001 s of simulated time with its repeats, more than 3600 s"},
    {"just_over_the_time_limit",
     {"@"},
     "steps:\n  - wait: 3600460ms\n",
     "runs up to 3600.46 s of simulated time with its repeats, more than 3600 s"},
    {"steps_lowered",
     {"@", "--max-steps", "3"},
     "steps:\n  - repeat: {times: 3, steps: [{wait: 1ms}]}\n",
     "runs 4 steps with its repeats, more than 3 (--max-steps"},
    {"file_too_large",
     {"@", "--max-file-size", "100"},
     "steps:\n" + std::string(200, '#') + "\n  - wait: 1ms\n",
     "larger than 100 bytes (--max-file-size"},
    {"endless_file", {"/dev/zero"}, "", "/dev/zero: the file is larger than 1048576 bytes (--max-file-size"},
    {"directory", {"/tmp"}, "", "/tmp: is a directory, not a scenario file"},
    {"yaml_nested_deep",
     {"@"},
     "steps:\n  - log: " + std::string(3000, '[') + std::string(3000, ']') + "\n",
     "the YAML nests deeper than"},
    {"unprogrammed_bits_without_bits",
     {"@"},
     "steps:\n  - fault: {flash: unprogrammed-bits}\n",
     "'flash: unprogrammed-bits' needs 'bits'"},
    {"vcd_is_the_scenario", {"@", "--vcd", "@"}, "steps:\n  - wait: 1ms\n", "is an input of this run"},
    {"vcd_empty", {"@", "--vcd", ""}, "steps:\n  - wait: 1ms\n", "--vcd needs a file name"},
    {"image_missing",
     {"@", "--image", "/nonexistent/fw.elf"},
     "steps:\n  - wait: 1ms\n",
     "--image /nonexistent/fw.elf: no such file"},
    {"image_not_elf",
     {"@", "--image", "/etc/hostname"},
     "steps:\n  - wait: 1ms\n",
     "not a 32-bit little-endian ARM ELF file"},
    {"image_directory", {"@", "--image", "/tmp"}, "steps:\n  - wait: 1ms\n", "is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

// The image users flash, damaged as a file can be: each is refused before the
// run with what is wrong, never run into a lockup or called a foreign format.
struct CorruptImage {
    // Names the test, the damaged copy and the scenario beside it.
    const char *name;
    // Damages the image's bytes; the 32-bit header fields are read little-endian.
    void (*damage)(std::string &bytes);
    const char *message;
};

void PrintTo(const CorruptImage &c, std::ostream *os) { *os << c.name; }

// memcpy because a field may lie at an address not aligned for a 32-bit read. The caller must keep
// offset + 4 within the bytes.
uint32_t header_u32(const std::string &bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
// The casts to uint8_t stop sign extension: where char is signed, the bytes FF 01 would otherwise
// give 0xFFFF instead of 0x01FF.
uint16_t header_u16(const std::string &bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

class CorruptImageRefused : public ::testing::TestWithParam<CorruptImage> {};

// Works on a copy, so the built image stays as it was. The target image comes from a separate
// build, and the test is skipped where that has not been run.
TEST_P(CorruptImageRefused, EndsWithStatusTwoNamingTheDamage) {
    const std::string image = vboard::EmulatedCpu::default_image_path();
    if (!fs::exists(image)) GTEST_SKIP() << "no target image at " << image << " (cmake --build --preset target)";
    std::string bytes = read_file(image);
    GetParam().damage(bytes);
    const std::string damaged = write_temp(std::string(GetParam().name) + ".elf", bytes);
    const std::string scenario = write_temp(std::string(GetParam().name) + ".yaml", "steps:\n  - wait: 1ms\n");
    const CliRun run = boardsim_cli({scenario, "--image", damaged});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// The first two rows keep the ELF header intact, so the refusal must come from what the segments
// load. The last cuts the file to 40 bytes, less than the 52 of a 32-bit ELF header, so it no
// longer counts as an ELF file at all.
const CorruptImage kCorruptImages[] = {
    {"program_headers_zeroed",
     [](std::string &bytes) {
         // In a 32-bit ELF header, offset 28 holds the position of the program header table, 42
         // the size of one entry and 44 the number of entries. Zeroed entries have type PT_NULL,
         // which loads nothing.
         const size_t table = header_u32(bytes, 28);
         std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(table), header_u16(bytes, 42) * header_u16(bytes, 44),
                     '\0');
     },
     "nothing is loaded at the vector table (address 0x00000000)"},
    {"segments_moved_off_address_0",
     [](std::string &bytes) {
         for (size_t i = 0; i < header_u16(bytes, 44); ++i) {
             // Offset 12 of a program header is the physical address, where the segment is placed
             // in flash. The virtual address is left alone.
             const size_t paddr = header_u32(bytes, 28) + i * header_u16(bytes, 42) + 12;
             // A segment meant for address 0 now starts at 0x100, which leaves the vector table
             // empty although every segment is still present.
             const uint32_t moved = header_u32(bytes, paddr) + 0x100u;
             std::memcpy(bytes.data() + paddr, &moved, 4);
         }
     },
     "nothing is loaded at the vector table"},
    {"truncated_to_half", [](std::string &bytes) { bytes.resize(bytes.size() / 2); }, "file truncated at byte "},
    {"truncated_inside_the_header", [](std::string &bytes) { bytes.resize(40); },
     "not a 32-bit little-endian ARM ELF file"},
};

INSTANTIATE_TEST_SUITE_P(Images, CorruptImageRefused, ::testing::ValuesIn(kCorruptImages),
                         [](const auto &info) { return std::string(info.param.name); });

// The time bound --max-time checks is what the run then takes: each kind of
// step that takes time costs what the runner spends on it, a host frame to its
// last edge and a power cycle its time off.
struct TimedSteps {
    const char *name;
    // List items only; the test puts the "steps:" line in front, so the two-space indent matters.
    const char *steps;
};

void PrintTo(const TimedSteps &t, std::ostream *os) { *os << t.name; }

class TimeBound : public ::testing::TestWithParam<TimedSteps> {};

// Equality is the point: a total above the real time would refuse scenarios that fit the limit,
// and one below it would let a run go past it.
TEST_P(TimeBound, IsTheSimulatedTimeTheStepsRun) {
    const boardsim::Scenario scenario =
        boardsim::parse_scenario(std::string("steps:\n") + GetParam().steps, "timed.yaml");
    std::ostringstream out;
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kText, true);
    const boardsim::RunResult result = boardsim::run_scenario(scenario, timeline);
    EXPECT_EQ(result.status, 0) << out.str();
    EXPECT_EQ(result.simulated, boardsim::totals(scenario).time);
}

// The rows combine steps as well as trying them alone: "repeated" must cost three times a 1 ms
// wait plus a frame, and "read_then_wait" must start its wait where the frame ends.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TimeBound,
    ::testing::Values(TimedSteps{"wait", "  - wait: 25ms\n"}, TimedSteps{"tap", "  - tap: 40ms\n"},
                      TimedSteps{"power_cycle", "  - wait: 5ms\n  - power: cycle\n"},
                      TimedSteps{"power_off_and_on", "  - power: off\n  - power: on\n  - wait: 1ms\n"},
                      TimedSteps{"read", "  - wait: 300ms\n  - read: {}\n"},
                      TimedSteps{"slow_long_read", "  - read: {clock: 10kHz, edges: 12, pause: 3ms}\n"},
                      TimedSteps{"read_then_wait", "  - read: {clock: 250kHz}\n  - wait: 2ms\n"},
                      TimedSteps{"repeated", "  - repeat: {times: 3, steps: [{wait: 1ms}, {read: {}}]}\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of nested_too_deep: the same 17 levels pass once the limit is 17, so the limit
// itself is allowed.
TEST(Limits, ARaisedLimitLetsTheScenarioRun) {
    const std::string path = write_temp("raised.yaml", nested_repeats(17));
    EXPECT_EQ(boardsim_cli({path, "--max-depth", "17", "--quiet"}).status, 0);
}

TEST(Outputs, AVcdNamingTheScenarioLeavesItUntouched) {
    const std::string text = "steps:\n  - wait: 1ms\n";
    const std::string path = write_temp("kept.yaml", text);
    // The extra "." makes the path differ as text while naming the same file, so a plain string
    // comparison would miss it.
    const std::string other_spelling = (fs::path(path).parent_path() / "." / "kept.yaml").string();
    EXPECT_EQ(boardsim_cli({path, "--vcd", other_spelling}).status, 2);
    EXPECT_EQ(read_file(path), text);
    const std::string image = write_temp("image.elf", "not an image");
    EXPECT_EQ(boardsim_cli({path, "--image", image, "--vcd", image}).status, 2);
    // The contents matter more than the status here, since a file that is not an ELF image ends
    // with status 2 anyway.
    EXPECT_EQ(read_file(image), "not an image");
}

// Two different failures: /dev/full opens but refuses each write for lack of space, so the error
// comes from the run and gives status 1; a path in a directory that does not exist cannot be
// opened and gives status 2.
TEST(Outputs, ATraceThatCannotBeWrittenIsAnError) {
    const std::string path = write_temp("full.yaml", "steps:\n  - wait: 100ms\n");
    const CliRun full = boardsim_cli({path, "--quiet", "--vcd", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("writing /dev/full failed"), std::string::npos) << full.err;
    const CliRun unwritable = boardsim_cli({path, "--quiet", "--vcd", "/nonexistent/dir/trace.vcd"});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("cannot write /nonexistent/dir/trace.vcd"), std::string::npos) << unwritable.err;
}

// The size must land above 61440 and at most 65536 bytes: the trace is used up to its limit but
// never passes it. The STOPPED line is expected on standard output even with --quiet.
TEST(Outputs, ATraceReachingItsLimitStopsTheRunNamingTheLimit) {
    const std::string vcd = vboard::testing::scratch_file("limited.vcd");
    const CliRun run = boardsim_cli({"--quiet", "--vcd", vcd, "--max-trace-size", "64KB"});
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.err.find("--max-trace-size"), std::string::npos) << run.err;
    EXPECT_LE(fs::file_size(vcd), uint64_t{64} << 10);
    EXPECT_GT(fs::file_size(vcd), uint64_t{60} << 10);
    EXPECT_NE(run.out.find("STOPPED"), std::string::npos) << run.out;
}

// --- UTF-8.

bool valid_utf8(const std::string &s) {
    // At the top of each round i stands on the first byte of a character.
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3; 0xF0
        // >> 3 is 30, so 4. A continuation byte such as 0x80, or 0xFF, matches none and gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also rejects a character cut off by the end of the text, which keeps the inner loop
        // within bounds, and the lead bytes C0 and C1, which could only encode ASCII in two bytes.
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Bad bytes in a log text are not a scenario error: the run still ends with status 0, and only the
// output is repaired. FF FE must come out as two replacement characters, with the valid text
// beside them unchanged.
TEST(Output, JsonIsValidUtf8WhateverBytesTheScenarioHolds) {
    const std::string path =
        write_temp("bytes.yaml",
                   "steps:\n  - log: \"caf\xC3\xA9 \xE2\x97\x8F\"\n  - log: \"raw \xFF\xFE \xC0\xAF "
                   "\xED\xA0\x80 \xF4\x90\x80\x80 end \xE2\x97\"\n");
    const CliRun run = boardsim_cli({path, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(valid_utf8(run.out)) << run.out;
    EXPECT_NE(run.out.find("caf\xC3\xA9 \xE2\x97\x8F"), std::string::npos) << "valid text is kept";
    EXPECT_NE(run.out.find("raw \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << run.out;
}

// Replacement goes by byte, not by sequence: the cut-off E2 97 gives two marks, the surrogate ED
// A0 80 three, and F4 90 80 80, beyond U+10FFFF, four.
TEST(Output, TheUtf8FilterKeepsValidTextAndReplacesEachBadByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    for (const Case &c : std::vector<Case>{{"plain", "plain"},
                                           {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
                                           {"\xFF", r},
                                           {"\xC0\xAF", r + r},
                                           {"a\xE2\x97", "a" + r + r},
                                           {"\xED\xA0\x80", r + r + r},
                                           {"\xF4\x90\x80\x80", r + r + r + r}}) {
        // The qualifier is needed: the unqualified name is the checker above, which returns a
        // bool.
        EXPECT_EQ(boardsim::valid_utf8(c.in), c.out);
    }
}

// --- Seeds.

struct SeedCase {
    // Kept as text, because the rejected values include some that no 64-bit integer can hold.
    const char *seed;
    bool accepted;
};

void PrintTo(const SeedCase &c, std::ostream *os) { *os << c.seed; }

class Seed : public ::testing::TestWithParam<SeedCase> {};

// Runs each seed through both routes and holds them to one expected status, so the option and the
// YAML key cannot drift apart.
TEST_P(Seed, TheCommandLineAndTheScenarioTakeTheSameSeeds) {
    const SeedCase &c = GetParam();
    const std::string plain = write_temp("plain.yaml", "steps:\n  - wait: 1ms\n");
    const CliRun cli = boardsim_cli({plain, "--quiet", "--seed", c.seed});
    // The quotes hand the seed over as the same text the command line gets.
    const std::string in_file =
        write_temp("seeded.yaml", std::string("board: {seed: \"") + c.seed + "\"}\nsteps:\n  - wait: 1ms\n");
    const CliRun file = boardsim_cli({in_file, "--quiet"});
    EXPECT_EQ(cli.status, c.accepted ? 0 : 2) << cli.err;
    EXPECT_EQ(file.status, c.accepted ? 0 : 2) << file.err;
}

// 18446744073709551615 is 2^64 - 1, the largest accepted, and the next number is refused. Tests
// are named by index because "-1" or "+5" cannot be part of a test name.
INSTANTIATE_TEST_SUITE_P(Cases, Seed,
                         ::testing::Values(SeedCase{"0", true}, SeedCase{"18446744073709551615", true},
                                           SeedCase{"0x10", true}, SeedCase{"-1", false},
                                           SeedCase{"18446744073709551616", false}, SeedCase{"+5", false},
                                           SeedCase{"seven", false}),
                         [](const auto &info) { return "case_" + std::to_string(info.index); });

// --- Lines reach the reader as they are written.

class CountingBuffer : public std::stringbuf {
public:
    // Each entry is the whole text written so far, not just the part added since the last flush.
    std::vector<std::string> synced;

protected:
    // Flushing a stream ends up here through pubsync. Returning 0 reports success; -1 would put
    // the stream in a failed state.
    int sync() override {
        synced.push_back(str());
        return 0;
    }
};

// Three events must give exactly three flushes, the first already holding one complete line. Were
// the lines held back, the first snapshot would be missing or hold more.
TEST(Timeline, EveryLineIsFlushedAsItIsWritten) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    boardsim::Timeline timeline(out, boardsim::Timeline::Format::kJson, /*quiet=*/false);
    for (int i = 0; i < 3; ++i) timeline.emit(boardsim::Event{vboard::ms(i), "log", "x", {}});
    // ASSERT, because the lines below index into the snapshots.
    ASSERT_EQ(buffer.synced.size(), 3u);
    EXPECT_EQ(lines_of(buffer.synced[0]).size(), 1u);
    EXPECT_EQ(lines_of(buffer.synced[2]).size(), 3u);
}

// --- The scripts.

std::pair<int, std::string> shell(const std::string &command) {
    std::string output;
    // The redirection is appended to the text, so in a chain joined by && it covers the last
    // command only.
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    // pclose gives a wait status, not an exit code, so callers compare it with 0 only. The output
    // has been read to its end by now, so the child is not left blocked on a full pipe.
    return {pclose(pipe), output};
}

// The scenario is named without a directory, so it is found only if the script resolves it against
// the caller's directory and not its own.
TEST(Scripts, BoardsimTakesAScenarioPathRelativeToTheUsersDirectory) {
    const auto [status, output] =
        shell("cd '" + (kSource / "examples").string() + "' && BOARDSIM='" BOARDSIM_BINARY "' bash '" +
              (kSource / "scripts/boardsim.sh").string() + "' power_cycle.yaml --quiet");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("PASS power cycle"), std::string::npos) << output;
}

TEST(Scripts, TheSimulatorsPackagesLeaveOutTheTestToolchain) {
    const auto [sim_status, sim] = shell("bash '" + (kSource / "scripts/setup.sh").string() + "' --list sim");
    const auto [test_status, all] = shell("bash '" + (kSource / "scripts/setup.sh").string() + "' --list test");
    ASSERT_EQ(sim_status, 0) << sim;
    ASSERT_EQ(test_status, 0) << all;
    const auto sim_packages = lines_of(sim);
    const auto test_packages = lines_of(all);
    for (const char *needed : {"cmake", "ninja-build", "g++", "libyaml-cpp-dev", "libcli11-dev", "libfmt-dev",
                               "libunicorn-dev", "pkgconf"}) {
        EXPECT_NE(std::find(sim_packages.begin(), sim_packages.end(), needed), sim_packages.end()) << needed;
        EXPECT_NE(std::find(test_packages.begin(), test_packages.end(), needed), test_packages.end()) << needed;
    }
    for (const char *test_only :
         {"libgtest-dev", "libbenchmark-dev", "gcc-arm-none-eabi", "clang", "clang-tidy", "cppcheck", "clang-format"}) {
        EXPECT_EQ(std::find(sim_packages.begin(), sim_packages.end(), test_only), sim_packages.end()) << test_only;
        EXPECT_NE(std::find(test_packages.begin(), test_packages.end(), test_only), test_packages.end()) << test_only;
    }
}

// regex_match must cover the entire output, so extra text or a missing newline fails. The tool
// version may be any three numbers, while the scenario format is held to 1.
TEST(Options, VersionPrintsTheToolAndScenarioFormatVersions) {
    const CliRun run = boardsim_cli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(boardsim \d+\.\d+\.\d+ \(scenario format version 1\)\n)")))
        << run.out;
}

}  // namespace
