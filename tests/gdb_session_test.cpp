// GDB on the virtual board: boardsim --gdb with Debian's gdb-multiarch as the
// client, and a bare protocol client for what a batch GDB cannot do (Ctrl-C,
// hostile packets, going away).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/elf_file.h"
#include "cpu/emulated_cpu.h"

namespace {

namespace fs = std::filesystem;

// A line under the sensor, two reads, the sensor changes between them.
constexpr const char *kScenario = R"(name: gdb session
version: 1
board:
  sensor: [3000, 3000, 300, 300, 3000, 3000, 3000, 3000]
  flash: {white: [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000], black: [300, 300, 300, 300, 300, 300, 300, 300]}
steps:
  - wait: 400ms
  - read: {}
  - expect: {byte: 0xF3}
  - sensor: [300, 300, 3000, 3000, 3000, 3000, 3000, 3000]
  - wait: 50ms
  - read: {}
  - expect: {byte: 0xFC}
)";

// Binary mode and no parsing, because the traces are compared byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory for one test's scripts and output, removed with everything in it. As a fixture
// member it outlives the Boardsim objects local to a test, whose destructors wait for the child,
// so nothing is still writing when it goes.
class TempDir {
public:
    TempDir() {
        // A writable array, not a pointer to a literal: mkdtemp puts the name it has chosen in
        // place of the six X characters.
        char pattern[] = "/tmp/gdb_session_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// boardsim as a child process: stdout to a file, stderr read here.
class Boardsim {
public:
    // Starts the child and returns without waiting for it. The parent keeps only the reading end
    // of the stderr pipe; port() and wait() read from it and collect the text.
    Boardsim(const std::vector<std::string> &args, const fs::path &out) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(pipe_fds[1], 2);
            close(pipe_fds[0]);
            std::vector<char *> argv;
            std::string program = BOARDSIM_BIN;
            argv.push_back(program.data());
            // execv wants pointers to writable characters, so the arguments are copied first. The
            // pointers lead into these strings, which must not change again before the call.
            std::vector<std::string> copies = args;
            for (std::string &a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv failed. _exit leaves at once, without running the exit
            // handlers or flushing the buffers inherited from the test process; 127 is what a
            // shell reports for a program it could not start.
            _exit(127);
        }
        // The parent has to give up its copy of the writing end. Otherwise the pipe would never
        // report its end, and wait() would block after the child had gone.
        close(pipe_fds[1]);
        err_ = pipe_fds[0];
    }
    ~Boardsim() {
        // status_ is negative until wait() has collected the child, so a child that a test has
        // already waited for is not waited for twice.
        if (pid_ > 0 && status_ < 0) wait();
        if (err_ >= 0) close(err_);
    }
    // The port of "waiting for GDB on 127.0.0.1:PORT"; 0 if boardsim ended first.
    uint16_t port() {
        std::smatch match;
        const std::regex waiting("waiting for GDB on 127\\.0\\.0\\.1:([0-9]+)");
        // Searches everything gathered so far and blocks for more until the line turns up. The
        // text stays in stderr_text_, where later checks find it. The tests pass --gdb 0 and learn
        // the real port number here.
        while (!std::regex_search(stderr_text_, match, waiting)) {
            if (!read_some()) return 0;
        }
        return static_cast<uint16_t>(std::stoi(match[1]));
    }
    int wait() {
        // Reads stderr to its end before collecting the child. Waiting first could hang: a child
        // that fills the pipe blocks in its write and never exits.
        while (read_some()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        // Follows the shell's convention, so death by a signal cannot look like a normal status of
        // 0 or 1: signal 11 gives 139. The value is never negative, which the destructor relies
        // on.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    const std::string &stderr_text() const { return stderr_text_; }

private:
    bool read_some() {
        char buffer[4096];
        const ssize_t n = read(err_, buffer, sizeof buffer);
        // The end of the pipe and a read error are treated alike: no more text will come.
        if (n <= 0) return false;
        stderr_text_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string stderr_text_;
};

// Runs a program to its end; its stdout and stderr together.
std::string run_program(const std::vector<std::string> &args, int &status) {
    // The same arrangement as in Boardsim, except that both output streams share one pipe, which
    // keeps them in the order they were written, and that the call returns only once the program
    // has ended.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        std::vector<std::string> copies = args;
        std::vector<char *> argv;
        for (std::string &a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The first argument must be a path, since execv does not search PATH.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // As long as the parent held this end open, the reading loop below would never see the end of
    // the output.
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return out;
}

std::string image() { return vboard::EmulatedCpu::default_image_path(); }

// The timeline without the lines that measure the host (wall time).
std::string timeline_of(const fs::path &json) {
    std::istringstream in(read_file(json));
    std::string line;
    std::string kept;
    while (std::getline(in, line)) {
        if (line.find("\"stats\"") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// Every number after "MARK" in GDB's output, in order.
std::vector<long long> marks(const std::string &output, const std::string &mark) {
    std::vector<long long> values;
    // The pattern is not tied to the start of a word, so a mark called AFTER would also pick up
    // the number in "PIN_AFTER 1". Marks used within one session must not end in one another.
    const std::regex pattern(mark + " (-?[0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern); it != std::sregex_iterator(); ++it) {
        values.push_back(std::stoll((*it)[1]));
    }
    return values;
}

// Seconds of "started"/"t" fields of the timeline's events of one kind.
std::vector<double> event_times(const std::string &timeline, const std::string &kind, const std::string &field) {
    std::vector<double> times;
    const std::regex event("\"event\":\"" + kind + "\"");
    const std::regex value("\"" + field + "\":([0-9.]+)");
    std::istringstream in(timeline);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        // The timeline has one event per line, so both patterns are applied to the same line, and
        // an event without the field is passed over. The match points into line; its number is
        // converted before the next getline replaces the text.
        if (std::regex_search(line, event) && std::regex_search(line, match, value)) {
            times.push_back(std::stod(match[1]));
        }
    }
    return times;
}

// For tests that need both the real GDB and the firmware image; without one of them they are
// skipped, not failed. Every test gets its own directory and scenario file.
class GdbSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(GDB_MULTIARCH).empty() || !fs::exists(GDB_MULTIARCH)) {
            GTEST_SKIP() << "gdb-multiarch is not installed (scripts/setup.sh installs it)";
        }
        if (!fs::exists(image()))
            GTEST_SKIP() << "no target image at " << image() << " (cmake --build --preset target)";
        scenario_ = dir_.path() / "session.yaml";
        // The stream is a temporary and is closed at the end of the statement, so the scenario is
        // completely on disk before boardsim is started.
        std::ofstream(scenario_) << kScenario;
    }

    // The same scenario without a debugger: its timeline and trace.
    void run_without_gdb() {
        // Takes the same options as the debugged run except --gdb, so that any difference in the
        // output comes from the debugger. Waiting for the exit also makes sure that both files are
        // finished before they are read.
        Boardsim plain(
            {"--image", image(), "--json", "--vcd", (dir_.path() / "plain.vcd").string(), scenario_.string()},
            dir_.path() / "plain.json");
        ASSERT_EQ(plain.wait(), 0) << plain.stderr_text();
    }

    TempDir dir_;
    fs::path scenario_;
};

// The script stops at the clock interrupt, looks at the frame's bit, steps
// to the store that drives DATA_OUT, checks the pin, watches Digtal until the
// new sensor reaches it, and lets the run finish.
constexpr const char *kGdbScript = R"gdb(set pagination off
set confirm off
target remote 127.0.0.1:@PORT@
info registers
break GROUP1_IRQHandler
python
import gdb, re
def mark(name, value):
    print("%s %d" % (name, value))
def now_ns():
    text = gdb.execute("monitor time", to_string=True)
    m = re.search(r"simulated time ([0-9]+)\.([0-9]{9}) s", text)
    return int(m.group(1)) * 1000000000 + int(m.group(2))
def data_out():
    text = gdb.execute("monitor pins", to_string=True)
    return int(re.search(r"DATA_OUT +([01])", text).group(1))
# Clock edges until one whose bit changes DATA_OUT.
for edge in range(20):
    gdb.execute("continue")
    mark("EDGE_NS", now_ns())
    index = int(gdb.parse_and_eval("index"))
    digital = int(gdb.parse_and_eval("reg.Digital"))
    expected = (digital >> index) & 1 if 0 <= index < 8 else 0
    if expected != data_out():
        break
gdb.execute("print index")
gdb.execute("print reg")
mark("INDEX", index)
mark("REG", digital)
mark("EXPECTED", expected)
# Step to the store into GPIOA's DOUTSET or DOUTCLR.
for step in range(64):
    pc = int(gdb.parse_and_eval("$pc"))
    insn = gdb.selected_frame().architecture().disassemble(pc)[0]["asm"]
    m = re.match(r"str\s+r\d+, \[(r\d+)(?:, #(\d+))?\]", insn)
    if m:
        target = int(gdb.parse_and_eval("$" + m.group(1))) + int(m.group(2) or 0)
        if target in (0x400A1290, 0x400A12A0):
            break
    gdb.execute("stepi")
mark("STORE_PC", pc)
mark("PIN_BEFORE", data_out())
gdb.execute("stepi")
mark("PIN_AFTER", data_out())
mark("IPSR", int(gdb.parse_and_eval("$xpsr")) & 0x3F)
gdb.execute("delete")
mark("DIGTAL_BEFORE", int(gdb.parse_and_eval("Digtal")))
gdb.execute("watch Digtal")
gdb.execute("continue")
mark("WATCH_NS", now_ns())
mark("DIGTAL_AFTER", int(gdb.parse_and_eval("Digtal")))
gdb.execute("delete")
end
continue
)gdb";

TEST_F(GdbSession, BatchGdbStopsStepsWatchesAndLeavesTheTraceAsWithoutIt) {
    // The plain run comes first and is the reference. In the second run the script prints marks
    // with numbers, which are checked afterwards against the times of the plain timeline, and at
    // the end the two runs' files are compared with each other.
    run_without_gdb();
    Boardsim debugged(
        {"--image", image(), "--json", "--vcd", (dir_.path() / "gdb.vcd").string(), "--gdb", "0", scenario_.string()},
        dir_.path() / "gdb.json");
    // Blocks until boardsim is listening, so GDB cannot try to connect too early.
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    std::string script = kGdbScript;
    script.replace(script.find("@PORT@"), 6, std::to_string(port));
    std::ofstream(dir_.path() / "session.gdb") << script;
    int gdb_status = -1;
    // -nx keeps the user's own GDB start-up files out of the test, and -batch makes GDB leave
    // after the script.
    const std::string out = run_program(
        {GDB_MULTIARCH, "-nx", "-batch", "-x", (dir_.path() / "session.gdb").string(), image()}, gdb_status);
    // The script's last continue has let the scenario run to its end, so a status of 0 also covers
    // the expected bytes of both reads.
    ASSERT_EQ(debugged.wait(), 0) << debugged.stderr_text() << out;
    EXPECT_EQ(gdb_status, 0) << out;

    // The target description: M-profile registers with the system ones.
    for (const char *name : {"xpsr", "msp", "psp", "primask", "control"}) {
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("\n") + name + " +0x")))
            << name << " missing from info registers:\n"
            << out;
    }
    const std::string plain = timeline_of(dir_.path() / "plain.json");
    const std::vector<double> read_started = event_times(plain, "read", "started");
    const std::vector<double> sensor_changed = event_times(plain, "input", "t");
    // These counts follow from the scenario, with its two read steps and one change of the sensor
    // between them.
    ASSERT_EQ(read_started.size(), 2u);
    ASSERT_EQ(sensor_changed.size(), 1u);

    // The interrupt came with the host's clock, not before.
    const auto edges = marks(out, "EDGE_NS");
    ASSERT_FALSE(edges.empty()) << out;
    // The marks are in nanoseconds of simulated time, the timeline in seconds.
    EXPECT_GE(static_cast<double>(edges.front()) / 1e9, read_started[0]) << out;
    const auto index = marks(out, "INDEX");
    const auto reg = marks(out, "REG");
    ASSERT_EQ(index.size(), 1u) << out;
    // Sensor i gives bit i, set for 3000 and clear for 300. The first pattern has its low values
    // at 2 and 3, which makes 11110011, or 0xF3, the 243 that GDB prints below.
    EXPECT_EQ(reg, std::vector<long long>{0xF3}) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\\$[0-9]+ = \\{Digital = 243")))
        << "print reg shows the structure:\n"
        << out;
    // Stepping over the store changed the pin to the frame's bit, inside the handler.
    const auto expected = marks(out, "EXPECTED");
    ASSERT_EQ(expected.size(), 1u);
    // The script's loop ends at the first edge whose bit differs from the pin, so before the store
    // the pin must show the opposite. With a bit equal to the pin, the store would change nothing
    // that could be seen.
    EXPECT_EQ(marks(out, "PIN_BEFORE"), std::vector<long long>{1 - expected[0]}) << out;
    EXPECT_EQ(marks(out, "PIN_AFTER"), expected) << out;
    // The low six bits of xPSR hold the exception number, which is 0 only outside any handler.
    EXPECT_NE(marks(out, "IPSR"), std::vector<long long>{0}) << out;
    // The watchpoint fired once the new sensor reached the digital byte.
    EXPECT_TRUE(out.find("atchpoint 2: Digtal") != std::string::npos) << out;
    // The watchpoint has number 2 because the breakpoint on the interrupt handler was the first
    // one; deleting that does not free its number.
    const auto watch = marks(out, "WATCH_NS");
    ASSERT_EQ(watch.size(), 1u) << out;
    EXPECT_GT(static_cast<double>(watch[0]) / 1e9, sensor_changed[0]) << out;
    EXPECT_EQ(marks(out, "DIGTAL_BEFORE"), std::vector<long long>{0xF3}) << out;
    const auto after = marks(out, "DIGTAL_AFTER");
    ASSERT_EQ(after.size(), 1u);
    // The watchpoint stops at the first change of the variable, so the test asks only for a
    // different value and not for the final 0xFC.
    EXPECT_NE(after[0], 0xF3) << out;
    // GDB prints this when the server reports an exit with status 0, so the session ended with the
    // program and not with a lost connection.
    EXPECT_TRUE(out.find("exited normally") != std::string::npos) << out;

    // Simulated time stood still while stopped: the same reads, the same trace.
    const std::string debugged_timeline = timeline_of(dir_.path() / "gdb.json");
    // The whole timelines are compared next anyway, but if the read times have moved, this shows
    // it as two short lists of seconds.
    EXPECT_EQ(event_times(debugged_timeline, "read", "t"), event_times(plain, "read", "t"));
    EXPECT_EQ(debugged_timeline, plain);
    EXPECT_EQ(read_file(dir_.path() / "gdb.vcd"), read_file(dir_.path() / "plain.vcd"));
}

// --- A bare client of the remote protocol.
class RawClient {
public:
    // Connects to the local machine only. A refused connection throws, which fails the test at
    // once.
    explicit RawClient(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            throw std::runtime_error("connect");
        }
    }
    ~RawClient() { close_connection(); }
    // May be called more than once: after the first call fd_ is -1, so the destructor does not
    // close a number that may by then belong to another file.
    void close_connection() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void send_raw(const std::string &bytes) {
        // MSG_NOSIGNAL turns a connection closed by the other side into a failed check here;
        // without it SIGPIPE would end the whole test program.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Escapes nothing, so it suits only payloads without the reserved characters '$', '#', '}' and
    // '*'.
    static std::string framed(const std::string &payload) {
        unsigned sum = 0;
        for (char c : payload) sum += static_cast<uint8_t>(c);
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        return "$" + payload + tail;
    }
    char byte() {
        char c = 0;
        // Blocks until a byte arrives. The end of the connection throws, so the loops in packet()
        // cannot spin on a dead socket.
        if (recv(fd_, &c, 1, 0) != 1) throw std::runtime_error("connection closed");
        return c;
    }
    // The next packet's payload; acknowledgement bytes before it are kept in acks().
    std::string packet() {
        char c;
        while ((c = byte()) != '$') acks_.push_back(c);
        std::string payload;
        while ((c = byte()) != '#') payload.push_back(c);
        // The two checksum digits are read but not checked. They have to be taken off the stream,
        // or they would be counted among the acknowledgements before the next packet.
        byte();
        byte();
        send_raw("+");
        return payload;
    }
    // Sends one request and waits for one packet. For c and s that packet is the next stop reply,
    // so the call returns only when the core has stopped. It does not suit k, which gets no reply.
    std::string command(const std::string &payload) {
        send_raw(framed(payload));
        return packet();
    }
    std::string take_acks() { return std::exchange(acks_, std::string()); }

private:
    int fd_ = -1;
    std::string acks_;
};

// Reads the word at the given index from a string of eight hex digits per word, low byte first. It
// goes from the last byte to the first: 0f100000 gives 0x0000100F. An error reply such as E01 is
// too short and throws, which fails the test.
uint32_t le_word(const std::string &hex, size_t index = 0) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) {
        value = value << 8 |
                static_cast<uint32_t>(std::stoul(hex.substr(index * 8 + static_cast<size_t>(b) * 2, 2), nullptr, 16));
    }
    return value;
}

std::string hex_of(const std::string &text) {
    std::string out;
    char two[3];
    for (char c : text) {
        std::snprintf(two, sizeof two, "%02x", static_cast<uint8_t>(c));
        out += two;
    }
    return out;
}

// Speaks the protocol directly, so it needs the firmware image but no installed GDB.
class RawSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(image())) GTEST_SKIP() << "no target image at " << image();
        scenario_ = dir_.path() / "session.yaml";
        std::ofstream(scenario_) << kScenario;
        vboard::ElfFile elf(image());
        // The symbol of a Thumb function has bit 0 set, while the program counter never shows it.
        // Without the mask the comparison with pc would fail by one. The image must contain the
        // symbol.
        handler_ = elf.find("GROUP1_IRQHandler")->address & ~1u;
    }
    uint32_t reg(RawClient &client, int number) {
        char text[8];
        // Register numbers are hexadecimal in the packet: 25, the xPSR, is asked for as p19 and
        // 15, the pc, as pf.
        std::snprintf(text, sizeof text, "p%x", number);
        return le_word(client.command(text));
    }
    TempDir dir_;
    fs::path scenario_;
    uint32_t handler_ = 0;
};

TEST_F(RawSession, StepsIntoAndOutOfTheClockInterruptAsOnAChip) {
    Boardsim debugged({"--image", image(), "--gdb", "0", scenario_.string()}, dir_.path() / "out.txt");
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    RawClient client(port);
    EXPECT_EQ(client.command("?").substr(0, 3), "T05");
    // Just before the first clock edge of the first read (at 402 ms).
    EXPECT_NE(client.command("qRcmd," + hex_of("run-until 401.99ms")), "");
    EXPECT_EQ(client.command("c").substr(0, 3), "T05");
    uint32_t pc = 0;
    int steps = 0;
    // Single steps until the exception number in xPSR is no longer 0, that is, until the core has
    // entered a handler. The limit keeps the test finite if the interrupt never comes.
    for (; steps < 20000 && (reg(client, 25) & 0x3Fu) == 0; ++steps) {
        ASSERT_EQ(client.command("s").substr(0, 3), "T05");
    }
    pc = reg(client, 15);
    // Entering: the step ends on the handler's first instruction, with the
    // frame stacked and EXC_RETURN in LR.
    EXPECT_EQ(pc, handler_);
    // This value in LR means a return to thread mode on the main stack with the basic frame of
    // eight words.
    EXPECT_EQ(reg(client, 14), 0xFFFFFFF9u);
    // Read at the handler's first instruction, before it can push anything, so it points exactly
    // at the stacked frame.
    const uint32_t sp = reg(client, 13);
    const std::string frame = client.command("m" + [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%x,20", sp);
        return std::string(text);
    }());
    // Hex 20 bytes are 32, or eight words: r0 to r3, r12, lr, pc and xPSR. As text that makes 64
    // digits, and the pc is word 6.
    ASSERT_EQ(frame.size(), 64u) << frame;
    const uint32_t stacked_pc = le_word(frame, 6);
    // Leaving: the step after the handler's return ends where the thread
    // was interrupted, the frame popped.
    for (steps = 0; steps < 200 && (reg(client, 25) & 0x3Fu) != 0; ++steps) {
        ASSERT_EQ(client.command("s").substr(0, 3), "T05");
    }
    EXPECT_EQ(reg(client, 15), stacked_pc);
    // The return takes the eight words off again, 32 bytes in all.
    EXPECT_EQ(reg(client, 13), sp + 32u);

    // Ctrl-C stops a running target.
    client.send_raw(RawClient::framed("c"));
    // Ctrl-C is one bare byte outside any packet. The resume before it was sent without waiting
    // for an answer, because the stop reply read next belongs to both.
    client.send_raw("\x03");
    EXPECT_EQ(client.packet().substr(0, 3), "T02");
    // Sent raw because a kill has no reply to wait for. The run then ends with status 1, so it
    // cannot be taken for a passed scenario.
    client.send_raw(RawClient::framed("k"));
    EXPECT_EQ(debugged.wait(), 1);
    EXPECT_NE(debugged.stderr_text().find("killed by the debugger"), std::string::npos) << debugged.stderr_text();
}

TEST_F(RawSession, HostilePacketsGetErrorAnswersAndADetachLetsTheRunEnd) {
    Boardsim debugged({"--image", image(), "--gdb", "0", scenario_.string()}, dir_.path() / "out.txt");
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    RawClient client(port);
    client.take_acks();
    const std::string refused = "qRcmd," + hex_of("refused");
    client.send_raw("$g#00");  // wrong checksum
    // Read as a single byte, since a bad checksum is answered with '-' alone and command() would
    // wait for a packet that never comes.
    EXPECT_EQ(client.byte(), '-');
    EXPECT_EQ(client.command(std::string(6000, 'm')), "E01");  // longer than PacketSize
    EXPECT_EQ(client.command("Qnonsense:1"), "");
    EXPECT_EQ(client.command("j"), "");
    EXPECT_EQ(client.command("m20000000,zz"), "E01");
    // The range would also run past the end of the address space: 0xFFFFFFF0 plus 0x40 does not
    // fit into 32 bits.
    EXPECT_EQ(client.command("mfffffff0,40"), "E01");  // nothing answers there
    // Still none, although two reads have just failed: a malformed request and an address where
    // nothing answers do not count as refused register accesses.
    EXPECT_EQ(client.command(refused), hex_of("no register access of the debugger has been refused\n"));
    EXPECT_EQ(client.command("m400a1ff0,4"), "E01");  // in GPIOA's block, before the firmware powers it
    EXPECT_EQ(client.command(refused),
              hex_of("last refused: a read of 0x400A1FF0 in GPIOA, a register of an unpowered peripheral\n"));
    EXPECT_EQ(client.command("Z2,00001000,4"), "E01");  // watchpoints are for SRAM
    EXPECT_EQ(client.command("M100,2:0000"), "E01");    // flash changes through its controller only
    // Control bytes, a run of escape characters, a checksum that is not hex, a stray Ctrl-C and
    // loose text, all in one piece. Any '-' this brings back stands before the next '$', where
    // packet() sets it aside, so the following command still gets its own reply.
    client.send_raw(std::string("$\x01\x02\xff}}}#") + "zz\x03junk");
    EXPECT_EQ(client.command("?").substr(0, 3), "T05");
    EXPECT_EQ(client.command("D"), "OK");
    // Status 0 means that the firmware, once detached, still passed both expect steps after all
    // these requests.
    EXPECT_EQ(debugged.wait(), 0) << debugged.stderr_text();
    // The refused read was the debugger's, not the firmware's: no warning.
    EXPECT_EQ(debugged.stderr_text().find("warning"), std::string::npos) << debugged.stderr_text();
}

// One debugger at a time. A second one is answered at once that the first is
// attached (GDB prints the error and gives up); the first goes on as before.
// A debugger that goes away without detaching leaves the core stopped, and
// the next one attaches to it there: the same instruction, the same memory,
// the same simulated time.
TEST_F(RawSession, ASecondClientIsRefusedAtOnceAndTheNextAttachesWhereTheFirstWentAway) {
    Boardsim debugged({"--image", image(), "--gdb", "0", scenario_.string()}, dir_.path() / "out.txt");
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    // The address of a variable, used as it stands; only function symbols carry the Thumb bit.
    const uint32_t tick = vboard::ElfFile(image()).find("Tick")->address;
    const std::string read_tick = "m" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%x,4", tick);
        return std::string(text);
    }();
    const std::string time = "qRcmd," + hex_of("time");
    std::string pc_before;
    std::string tick_before;
    std::string time_before;
    {
        RawClient first(port);
        EXPECT_EQ(first.command("?").substr(0, 3), "T05");
        // Stops in the middle of the run, so that a core which had restarted or run on would show
        // up in the pc, the tick or the time.
        EXPECT_NE(first.command("qRcmd," + hex_of("run-until 123.4ms")), "");
        EXPECT_EQ(first.command("c").substr(0, 3), "T05");
        // The three replies are kept as text and compared unparsed with those the later client
        // gets.
        pc_before = first.command("pf");
        tick_before = first.command(read_tick);
        time_before = first.command(time);

        RawClient second(port);
        second.send_raw("+");
        // Connects while the first is still attached. An error in the form "E." carries a readable
        // text, and the refusal is given to every request, even to vMustReplyEmpty, which
        // otherwise gets an empty reply.
        EXPECT_EQ(second.command("qSupported:multiprocess+"), "E.a debugger is already attached");
        EXPECT_EQ(second.command("vMustReplyEmpty"), "E.a debugger is already attached");
        second.close_connection();
        EXPECT_EQ(first.command("pf"), pc_before) << "the first is still served";
        // Closes the socket without a D, which is what a crashed debugger looks like to the
        // server; a detach would have let the core run on.
        first.close_connection();
    }
    RawClient next(port);
    EXPECT_EQ(next.command("?").substr(0, 3), "T05");
    EXPECT_EQ(next.command("pf"), pc_before);
    EXPECT_EQ(next.command(read_tick), tick_before);
    EXPECT_EQ(next.command(time), time_before);
    EXPECT_EQ(next.command("D"), "OK");
    EXPECT_EQ(debugged.wait(), 0) << debugged.stderr_text();
    EXPECT_NE(debugged.stderr_text().find("the debugger went away; the core stays stopped"), std::string::npos)
        << debugged.stderr_text();
}

// After a detach the board runs on, and a debugger that connects while it
// does stops the core as attaching does.
TEST_F(RawSession, AClientConnectingAfterADetachStopsTheRunningCore) {
    const fs::path hour = dir_.path() / "hour.yaml";
    // An hour of simulated time, so that the run is still going when the second client connects.
    std::ofstream(hour) << "steps:\n  - wait: 3600s\n";
    Boardsim debugged({"--image", image(), "--gdb", "0", hour.string()}, dir_.path() / "out.txt");
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    {
        RawClient first(port);
        EXPECT_EQ(first.command("?").substr(0, 3), "T05");
        // Only the detach sets the core running; the connection itself is closed when first goes
        // out of scope right after.
        EXPECT_EQ(first.command("D"), "OK");
    }
    RawClient next(port);
    EXPECT_EQ(next.command("?").substr(0, 3), "T05");
    EXPECT_NE(next.command("pf"), "");
    // Ends the run here, as nothing more is to be checked and the simulated hour need not be
    // played out.
    next.send_raw(RawClient::framed("k"));
    EXPECT_EQ(debugged.wait(), 1);
    EXPECT_NE(debugged.stderr_text().find("killed by the debugger"), std::string::npos) << debugged.stderr_text();
}

// A BKPT under GDB stops the core for it as a halting debugger's does: a
// SIGTRAP at the BKPT with the program's state as it left it; stepping PC
// past it lets the program go on (tests/images/bare_blink.cpp, run bare).
TEST_F(GdbSession, ABreakpointInstructionStopsForGdbAndPastItTheProgramRunsOn) {
    const fs::path program = fs::path(VBOARD_TEST_IMAGES_DIR) / "bare_blink.elf";
    if (!fs::exists(program)) GTEST_SKIP() << "no test image at " << program << " (cmake --build --preset target)";
    const fs::path scenario = dir_.path() / "bare.yaml";
    // The scenario itself proves that the program got past the BKPT: the variable must be 1 after
    // three seconds, and boardsim's exit status reports whether it was.
    std::ofstream(scenario) << "name: bare gdb\nsteps:\n  - wait: 3s\n"
                               "  - expect: {variable: after_breakpoint, value: 1}\n";
    Boardsim debugged({"--bare", "--image", program.string(), "--gdb", "0", scenario.string()},
                      dir_.path() / "bare.txt");
    const uint16_t port = debugged.port();
    ASSERT_NE(port, 0) << debugged.stderr_text();
    const vboard::ElfFile elf(program.string());
    int gdb_status = -1;
    // BKPT is a 16-bit instruction, so adding 2 to pc moves to the one behind it; continuing
    // without that would run into the same BKPT again. The printf commands use %u so that marks()
    // can read the values as decimal numbers.
    const std::string out = run_program({GDB_MULTIARCH,
                                         "-nx",
                                         "-batch",
                                         "-ex",
                                         "set confirm off",
                                         "-ex",
                                         "target remote 127.0.0.1:" + std::to_string(port),
                                         "-ex",
                                         "continue",
                                         "-ex",
                                         "printf \"STOP_PC %u\\n\", $pc",
                                         "-ex",
                                         "printf \"CHECKSUM %u\\n\", checksum",
                                         "-ex",
                                         "printf \"AFTER %u\\n\", after_breakpoint",
                                         "-ex",
                                         "set $pc = $pc + 2",
                                         "-ex",
                                         "continue",
                                         program.string()},
                                        gdb_status);
    EXPECT_EQ(debugged.wait(), 0) << debugged.stderr_text() << read_file(dir_.path() / "bare.txt") << out;
    EXPECT_NE(out.find("Program received signal SIGTRAP"), std::string::npos) << out;
    const auto pc = marks(out, "STOP_PC");
    ASSERT_EQ(pc.size(), 1u) << out;
    // Looks up the function containing the stop address, so the test does not depend on where the
    // compiler placed the BKPT.
    const vboard::ElfSymbol *function = elf.function_at(static_cast<uint32_t>(pc[0]));
    ASSERT_NE(function, nullptr) << out;
    EXPECT_EQ(function->name, "main");
    EXPECT_EQ(marks(out, "CHECKSUM"), std::vector<long long>{338350}) << out;
    // Still 0 at the stop, while the scenario asks for 1 at the end: the core halted at the BKPT
    // and not somewhere after it.
    EXPECT_EQ(marks(out, "AFTER"), std::vector<long long>{0}) << out;
}

}  // namespace
