// sigrok's own SPI decoder reads boardsim's value-change dumps: every byte it
// decodes from CLK_IN and DATA_OUT must be the byte the run's timeline says
// the host read. A tool we did not write checks what we claim is on the pins.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/emulated_cpu.h"

namespace {

namespace fs = std::filesystem;

// Mode 1, least significant bit first, eight-bit words. The dump's
// nanosecond steps are downsampled to 100 ns (the board answers an edge
// microseconds later) and idle stretches compressed, which keeps a demo's
// twelve seconds to a fraction of a second of decoding.
constexpr const char *kDecoder = "spi:clk=CLK_IN:miso=DATA_OUT:cpol=0:cpha=1:bitorder=lsb-first:wordsize=8";
constexpr const char *kInput = "vcd:downsample=100:compress=1000";

std::string run(const std::string &command, int &status) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string shell_quoted(const std::string &text) { return "'" + text + "'"; }

// The bytes of the timeline's read events, in order. Only the event name and
// its byte field are relied on, wherever they stand in the line.
std::vector<int> json_read_bytes(const std::string &timeline) {
    std::vector<int> bytes;
    const std::regex read_event(R"re("event"\s*:\s*"read")re");
    const std::regex byte_field(R"re("byte"\s*:\s*([0-9]+))re");
    std::istringstream in(timeline);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, read_event) && std::regex_search(line, match, byte_field)) {
            bytes.push_back(std::stoi(match[1]));
        }
    }
    return bytes;
}

std::vector<int> decoded_bytes(const std::string &annotations) {
    std::vector<int> bytes;
    const std::regex word(R"(spi-1: ([0-9A-Fa-f]{2})\b)");
    for (auto it = std::sregex_iterator(annotations.begin(), annotations.end(), word); it != std::sregex_iterator();
         ++it) {
        bytes.push_back(std::stoi((*it)[1], nullptr, 16));
    }
    return bytes;
}

// Reads at random phases against the firmware's loop and the sensor's
// averaging: random waits to the microsecond, the surface changing under
// half of them; seeded, so every run makes the same scenario.
std::string random_phase_scenario(int reads) {
    std::mt19937 random(20240917u);
    std::ostringstream yaml;
    yaml << "name: reads at random phases\nversion: 1\nboard:\n"
            "  sensor: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]\n"
            "  flash: {white: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000], "
            "black: [300, 300, 300, 300, 300, 300, 300, 300]}\n"
            "steps:\n  - wait: 400ms\n";
    for (int i = 0; i < reads; ++i) {
        if (random() % 2 == 0) {
            yaml << "  - sensor: [";
            for (int k = 0; k < 8; ++k) yaml << (k ? ", " : "") << (random() % 2 ? 3000 : 300);
            yaml << "]\n";
        }
        yaml << "  - wait: " << 1000 + random() % 15000 << "us\n  - read: {}\n";
    }
    return yaml.str();
}

struct Case {
    const char *name;
    bool image;
    bool demo;  // else the random-phase scenario
};

class SigrokDecode : public ::testing::TestWithParam<Case> {};

TEST_P(SigrokDecode, EveryDecodedByteIsTheByteTheHostRead) {
    if (std::string(SIGROK_CLI).empty() || !fs::exists(SIGROK_CLI)) {
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/setup.sh installs it)";
    }
    const Case c = GetParam();
    const std::string image = vboard::EmulatedCpu::default_image_path();
    if (c.image && !fs::exists(image)) GTEST_SKIP() << "no target image at " << image;

    char pattern[] = "/tmp/sigrok_decode_XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    std::string scenario = std::string(BOARDSIM_EXAMPLES_DIR) + "/demo.yaml";
    if (!c.demo) {
        scenario = (dir / "random.yaml").string();
        std::ofstream(scenario) << random_phase_scenario(150);
    }
    const fs::path vcd = dir / "trace.vcd";
    int status = -1;
    const std::string timeline =
        run(shell_quoted(BOARDSIM_BIN) + (c.image ? " --image " + shell_quoted(image) : std::string()) +
                " --json --vcd " + shell_quoted(vcd.string()) + " " + shell_quoted(scenario),
            status);
    ASSERT_EQ(status, 0) << timeline;
    const std::string annotations = run(std::string(SIGROK_CLI) + " -i " + shell_quoted(vcd.string()) + " -I " +
                                            kInput + " -P " + kDecoder + " -A spi=miso-data 2>&1",
                                        status);
    fs::remove_all(dir);
    ASSERT_EQ(status, 0) << annotations;

    const std::vector<int> read = json_read_bytes(timeline);
    ASSERT_GE(read.size(), c.demo ? 6u : 150u);
    EXPECT_EQ(decoded_bytes(annotations), read) << annotations;
    // Not one byte over and over: the surfaces show up in the bytes.
    EXPECT_GE(std::set<int>(read.begin(), read.end()).size(), c.demo ? 5u : 40u);
}

INSTANTIATE_TEST_SUITE_P(Traces, SigrokDecode,
                         ::testing::Values(Case{"DemoOnTheHostBuild", false, true},
                                           Case{"RandomPhasesOnTheHostBuild", false, false},
                                           Case{"DemoOnTheImage", true, true},
                                           Case{"RandomPhasesOnTheImage", true, false}),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
