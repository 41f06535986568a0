// GDB's remote serial protocol for a Cortex-M0+ target, over any byte stream.
//
// The server knows the protocol and the register layout GDB expects of an
// M-profile core; what it debugs is behind `gdb::Target` and where the bytes
// travel is behind `gdb::Transport`, so the packet layer is tested without
// sockets or a processor.
//
// All-stop, one thread. The owner of the processor calls `serve_stopped`
// whenever the processor stops; it answers the client until the client
// resumes, detaches or kills. While the processor runs, `interrupted` polls
// for the client's Ctrl-C without blocking.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vboard::gdb {

// The bytes exchanged with one client.
class Transport {
public:
    virtual ~Transport() = default;
    // Blocks until at least one byte arrives; 0 once the client has gone.
    virtual size_t read(char *buffer, size_t size) = 0;
    // Never blocks: true when `read` would return at once.
    virtual bool readable() = 0;
    // False once the client has gone.
    virtual bool write(const std::string &bytes) = 0;
    // Makes the next client the one this transport serves, once the last has
    // gone or detached: with `wait`, blocks until one connects; without, takes
    // only one that is connecting now. False when none came, and always for a
    // transport that serves one client in its life.
    virtual bool next_client(bool wait) {
        (void)wait;
        return false;
    }
};

enum class WatchKind { kWrite, kRead, kAccess };

// Register numbers as the target description gives them to GDB.
enum Register : int {
    kR0 = 0,
    kSp = 13,
    kLr = 14,
    kPc = 15,
    kXpsr = 25,  // GDB's fixed number for the status register of ARM cores
    kMsp = 26,
    kPsp = 27,
    kPrimask = 28,
    kControl = 29,
};

// The registers of a `g` packet, in order.
inline constexpr int kGRegisters[] = {0,  1,  2,  3,  4,  5,     6,    7,    8,        9,       10,
                                      11, 12, 13, 14, 15, kXpsr, kMsp, kPsp, kPrimask, kControl};

// Why the target stopped, as the stop reply tells it.
struct StopReason {
    int signal = 5;  // SIGTRAP: breakpoint, step, watchpoint, attach
    std::optional<uint32_t> watch_address;
    WatchKind watch_kind = WatchKind::kWrite;
};

inline constexpr int kSigInt = 2;
inline constexpr int kSigTrap = 5;
inline constexpr int kSigSegv = 11;

// What the server needs of the processor it debugs.
class Target {
public:
    virtual ~Target() = default;
    // False for a register number the target does not have.
    virtual bool read_register(int number, uint32_t &value) = 0;
    virtual bool write_register(int number, uint32_t value) = 0;
    // Copies bytes from `address` on until one cannot be read; returns how many.
    virtual size_t read_memory(uint32_t address, uint8_t *out, size_t size) = 0;
    // All or nothing.
    virtual bool write_memory(uint32_t address, const uint8_t *data, size_t size) = 0;
    // Software and hardware breakpoints are one kind here: no code is patched.
    virtual bool set_breakpoint(uint32_t address, bool insert) = 0;
    virtual bool set_watchpoint(uint32_t address, uint32_t length, WatchKind kind, bool insert) = 0;
    // A `monitor` command: the text to show the user.
    virtual std::string monitor(const std::string &command) = 0;
};

// Splits the client's byte stream into packets, acknowledgements and Ctrl-C.
class PacketReader {
public:
    enum class Item { kNone, kPacket, kBadChecksum, kOversized, kInterrupt, kAck, kNak };

    explicit PacketReader(size_t max_payload) : max_payload_(max_payload) {}
    // Takes one byte; tells what, if anything, it completed. A packet's
    // payload is in `payload()` until the next call.
    Item feed(char c);
    const std::string &payload() const { return payload_; }

private:
    enum class State { kIdle, kData, kChecksum1, kChecksum2 };
    size_t max_payload_;
    State state_ = State::kIdle;
    std::string payload_;
    bool overflow_ = false;
    uint8_t sum_ = 0;
    uint8_t given_ = 0;
};

// `$payload#xx` with the characters the protocol reserves escaped.
std::string frame_packet(const std::string &payload);
std::string to_hex(const std::string &bytes);

class Server {
public:
    enum class Resume { kContinue, kStep, kDetach, kKill, kGone };
    // The largest packet either side sends, payload and framing.
    static constexpr size_t kPacketSize = 4096;

    Server(Target &target, Transport &transport);

    // Answers the client while the target is stopped; returns what it asked
    // for next. The first call waits for the client to ask why; later calls
    // first send the stop reply the client waits for since it resumed.
    Resume serve_stopped(const StopReason &why);
    // While the target runs: true once the client sent Ctrl-C (or went away).
    bool interrupted();
    bool gone() const { return gone_; }
    // Tells a client waiting for the running target that it ended.
    void exited(int status);
    // Forgets the client that went: the next one starts a session of its own,
    // in acknowledgement mode, and is answered as a debugger attaching.
    void new_client();

    // The last packets the client sent whose command the server does not
    // know, for reports (a few at most).
    const std::vector<std::string> &unsupported() const { return unsupported_; }

private:
    struct Reply {
        std::optional<std::string> text;  // nullopt: no reply (k)
        std::optional<Resume> resume;
    };

    bool next_packet(std::string &packet);
    void pump(const char *bytes, size_t count);
    void send(const std::string &payload);
    Reply handle(const std::string &packet);
    std::string stop_reply() const;
    std::string query(const std::string &packet);
    std::string read_registers();
    std::string write_registers(const std::string &hex);
    std::string read_memory(const std::string &args);
    std::string write_memory(const std::string &args, bool binary);
    std::string breakpoint(const std::string &packet);
    std::string features(const std::string &args);
    std::optional<Resume> resume(const std::string &packet, std::string &error);
    void note_unsupported(const std::string &packet);

    Target &target_;
    Transport &transport_;
    PacketReader reader_;
    std::deque<std::optional<std::string>> queued_;  // nullopt: an oversized packet
    StopReason stop_;
    std::string last_sent_;
    int naks_ = 0;
    bool ack_mode_ = true;
    bool no_ack_after_reply_ = false;
    bool client_waits_ = false;  // a stop reply is owed
    bool interrupt_seen_ = false;
    bool gone_ = false;
    std::vector<std::string> unsupported_;
};

}  // namespace vboard::gdb
