/*
 * Turns the client's byte stream into requests on the target and sends back framed replies. Bytes
 * from the transport go through the packet reader into a queue; serve_stopped takes packets from
 * it one at a time, has handle() pick the answer, and returns once a request resumes, detaches or
 * kills, or the client is gone. While the core runs, interrupted() feeds the same reader and
 * queue, so a packet that arrives early waits for the next stop. A resume leaves a stop reply
 * owed, which the next serve_stopped or exited() pays. After a client has gone, new_client() must
 * reset this shared state before serving another.
 */
#include "debug/gdb_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vboard::gdb {

namespace {

// An M-profile core as GDB's ARM support recognises it: the m-profile
// feature gives r0-r12, sp, lr, pc and xPSR; the m-system feature the two
// stack pointers it needs to unwind exception frames, with PRIMASK and
// CONTROL, the M0+'s other special registers.
constexpr const char *kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
<architecture>arm</architecture>
<feature name="org.gnu.gdb.arm.m-profile">
<reg name="r0" bitsize="32" regnum="0"/>
<reg name="r1" bitsize="32"/>
<reg name="r2" bitsize="32"/>
<reg name="r3" bitsize="32"/>
<reg name="r4" bitsize="32"/>
<reg name="r5" bitsize="32"/>
<reg name="r6" bitsize="32"/>
<reg name="r7" bitsize="32"/>
<reg name="r8" bitsize="32"/>
<reg name="r9" bitsize="32"/>
<reg name="r10" bitsize="32"/>
<reg name="r11" bitsize="32"/>
<reg name="r12" bitsize="32"/>
<reg name="sp" bitsize="32" type="data_ptr"/>
<reg name="lr" bitsize="32"/>
<reg name="pc" bitsize="32" type="code_ptr"/>
<reg name="xpsr" bitsize="32" regnum="25"/>
</feature>
<feature name="org.gnu.gdb.arm.m-system">
<reg name="msp" bitsize="32" regnum="26" type="data_ptr"/>
<reg name="psp" bitsize="32" regnum="27" type="data_ptr"/>
<reg name="primask" bitsize="32" regnum="28"/>
<reg name="control" bitsize="32" regnum="29"/>
</feature>
</target>
)";

// 4096 - 4 leaves 4092 characters of payload. Replies that carry hex spend two of them per byte,
// which is where the kMaxPayload / 2 limits below come from.
constexpr size_t kMaxPayload = Server::kPacketSize - 4;  // '$', '#' and the checksum
constexpr int kMaxNaks = 8;                              // resends of one reply before giving up on it
constexpr size_t kUnsupportedKept = 16;

// Gives -1 for a character that is not a hex digit, so callers must test the sign before they
// shift or combine the result.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number filling `text` completely.
std::optional<uint32_t> parse_hex(const std::string &text) {
    // Eight digits fill 32 bits, so the shifts below cannot push a set bit out. A ninth digit is
    // refused even if it is a leading zero.
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return value;
}

// Two digits make one byte, high half first. Empty text is valid and gives an empty string; an odd
// length or a bad digit gives nullopt.
std::optional<std::string> from_hex(const std::string &text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_digit(text[i]);
        const int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return bytes;
}

// Register values travel in target byte order: little-endian.
std::string le_hex(uint32_t value) {
    // Eight digits and the terminator. 0x20001000 becomes "00100020".
    char text[9];
    (void)std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFFu, value >> 8 & 0xFFu, value >> 16 & 0xFFu,
                        value >> 24);
    return text;
}

// The reverse of le_hex, for exactly four bytes: "00100020" is read from its last byte back to its
// first and gives 0x20001000.
std::optional<uint32_t> parse_le_hex(const std::string &text) {
    const auto bytes = from_hex(text);
    if (!bytes || bytes->size() != 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>((*bytes)[static_cast<size_t>(i)]);
    return value;
}

// Keeps empty fields: "a,,b" gives three parts and an empty text gives one empty part. Callers can
// therefore check the number of parts and leave an empty one for parse_hex to refuse.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool starts_with(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

const char *const kError = "E01";

}  // namespace

// A state machine that keeps its place between calls, so a packet may arrive split over several
// reads. The payload is stored as it was sent, escapes included; write_memory undoes them for
// binary data.
PacketReader::Item PacketReader::feed(char c) {
    switch (state_) {
        case State::kIdle:
            if (c == '$') {
                state_ = State::kData;
                payload_.clear();
                overflow_ = false;
                sum_ = 0;
                return Item::kNone;
            }
            // Ctrl-C is a bare byte outside packets. Inside one, 0x03 is ordinary payload, as
            // binary memory writes may contain it, so it is looked for in the idle state alone.
            if (c == '\x03') return Item::kInterrupt;
            if (c == '+') return Item::kAck;
            if (c == '-') return Item::kNak;
            return Item::kNone;  // line noise between packets
        case State::kData:
            if (c == '#') {
                state_ = State::kChecksum1;
                return Item::kNone;
            }
            // The sum is modulo 256 over the bytes as sent, before escapes are undone.
            sum_ = static_cast<uint8_t>(sum_ + static_cast<uint8_t>(c));
            // The sum and the search for '#' go on past the limit so that an intact long packet
            // ends as kOversized. If it ended as a bad checksum, the client would be asked to send
            // the same long packet again.
            if (payload_.size() < max_payload_) {
                payload_.push_back(c);
            } else {
                overflow_ = true;  // keep counting to the end, keep nothing more
            }
            return Item::kNone;
        case State::kChecksum1:
        case State::kChecksum2: {
            const int digit = hex_digit(c);
            // A character that is not a hex digit ends the packet at once, and the reader goes
            // back to looking for '$'.
            if (digit < 0) {
                state_ = State::kIdle;
                return Item::kBadChecksum;
            }
            if (state_ == State::kChecksum1) {
                given_ = static_cast<uint8_t>(digit << 4);
                state_ = State::kChecksum2;
                return Item::kNone;
            }
            state_ = State::kIdle;
            given_ = static_cast<uint8_t>(given_ | digit);
            // The checksum is judged before the overflow flag, so kOversized too means that the
            // packet arrived intact.
            if (given_ != sum_) return Item::kBadChecksum;
            return overflow_ ? Item::kOversized : Item::kPacket;
        }
    }
    return Item::kNone;
}

// "OK" sums to 0x4f + 0x4b = 0x9a and is framed as "$OK#9a".
std::string frame_packet(const std::string &payload) {
    std::string out = "$";
    uint8_t sum = 0;
    for (char c : payload) {
        // '$' and '#' would break the framing, '}' is the escape itself, and '*' would be read as
        // run-length encoding in a reply. Each becomes '}' and the character with bit 0x20
        // flipped, so '#' (0x23) is sent as 0x7d 0x03. Both bytes count in the sum.
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            out.push_back('}');
            sum = static_cast<uint8_t>(sum + '}');
            c = static_cast<char>(c ^ 0x20);
        }
        out.push_back(c);
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    char tail[4];
    (void)std::snprintf(tail, sizeof tail, "#%02x", sum);
    return out + tail;
}

std::string to_hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // The cast to unsigned matters: a negative char shifted right would index outside the
        // digits.
        out.push_back(digits[static_cast<uint8_t>(c) >> 4]);
        out.push_back(digits[static_cast<uint8_t>(c) & 15]);
    }
    return out;
}

Server::Server(Target &target, Transport &transport) : target_(target), transport_(transport), reader_(kMaxPayload) {}

// Acknowledges and queues, but does not answer, so it can also run while the core executes. One
// read may complete several packets, and they are queued in order.
void Server::pump(const char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        switch (reader_.feed(bytes[i])) {
            case PacketReader::Item::kPacket:
                // An intact packet shows that the client has moved on, so the resend count starts
                // again.
                naks_ = 0;
                if (ack_mode_) transport_.write("+");
                queued_.push_back(reader_.payload());
                break;
            case PacketReader::Item::kOversized:
                // Intact but longer than the client was told it may send:
                // acknowledged, and answered as an error.
                if (ack_mode_) transport_.write("+");
                queued_.push_back(std::nullopt);
                break;
            case PacketReader::Item::kBadChecksum:
                // Asks the client to send the packet again. Without acknowledgements it is dropped
                // without a word.
                if (ack_mode_) transport_.write("-");
                break;
            case PacketReader::Item::kInterrupt:
                interrupt_seen_ = true;
                break;
            case PacketReader::Item::kNak:
                // Eight refusals in a row bring eight resends and the ninth is ignored, so a line
                // that garbles each copy cannot keep the server resending for ever.
                if (ack_mode_ && !last_sent_.empty() && naks_++ < kMaxNaks) transport_.write(last_sent_);
                break;
            case PacketReader::Item::kAck:
            case PacketReader::Item::kNone:
                break;
        }
    }
}

// Reads from the transport, which blocks, only when the queue is empty. False means that the
// client has gone.
bool Server::next_packet(std::string &packet) {
    while (queued_.empty()) {
        if (gone_) return false;
        char buffer[1024];
        const size_t got = transport_.read(buffer, sizeof buffer);
        if (got == 0) {
            gone_ = true;
            return false;
        }
        pump(buffer, got);
        // Ctrl-C is dropped only if no packet is waiting. If a "c" and a Ctrl-C arrive in one
        // read, the flag outlives the resume and interrupted() stops the core again at its first
        // poll.
        if (interrupt_seen_ && queued_.empty()) {
            interrupt_seen_ = false;  // the target is stopped already
        }
    }
    // An oversized packet is answered as an error: an empty packet stands for it.
    packet = queued_.front().value_or(std::string(1, '\0'));
    // The zero byte that replaces an oversized packet is recognised at the top of handle().
    queued_.pop_front();
    return true;
}

void Server::send(const std::string &payload) {
    // Kept in framed form, so a refused reply is sent again byte for byte.
    last_sent_ = frame_packet(payload);
    naks_ = 0;
    if (!transport_.write(last_sent_)) gone_ = true;
}

bool Server::interrupted() {
    // Reads only when the transport says it would return at once, so the running core is not held
    // up. It stops at the first Ctrl-C and leaves further bytes in the transport.
    while (!gone_ && !interrupt_seen_ && transport_.readable()) {
        char buffer[256];
        const size_t got = transport_.read(buffer, sizeof buffer);
        if (got == 0) {
            gone_ = true;
            break;
        }
        pump(buffer, got);
    }
    // A lost client counts as an interruption too. The core's owner then stops, and serve_stopped
    // returns kGone.
    return interrupt_seen_ || gone_;
}

Server::Resume Server::serve_stopped(const StopReason &why) {
    stop_ = why;
    // This stop already answers a Ctrl-C seen while running; left set, the flag would interrupt
    // the next run as well.
    interrupt_seen_ = false;
    // A stop reply may be sent unasked only after a continue or step. At any other time the client
    // would take it for the answer to its next request.
    if (client_waits_) {
        client_waits_ = false;
        send(stop_reply());
    }
    std::string packet;
    while (!gone_ && next_packet(packet)) {
        const Reply reply = handle(packet);
        if (reply.text) send(*reply.text);
        // Switched only after the "OK" has gone out, because that exchange still uses
        // acknowledgements.
        if (no_ack_after_reply_) {
            no_ack_after_reply_ = false;
            ack_mode_ = false;
        }
        if (reply.resume) {
            // After a detach or kill nobody waits for a stop reply, so none is owed.
            client_waits_ = *reply.resume == Resume::kContinue || *reply.resume == Resume::kStep;
            return *reply.resume;
        }
    }
    return Resume::kGone;
}

void Server::new_client() {
    // A fresh reader also drops a packet the last client left half sent, which would otherwise
    // swallow the start of the new session.
    reader_ = PacketReader(kMaxPayload);
    queued_.clear();
    last_sent_.clear();
    naks_ = 0;
    ack_mode_ = true;
    no_ack_after_reply_ = false;
    client_waits_ = false;
    interrupt_seen_ = false;
    gone_ = false;
}

void Server::exited(int status) {
    // Sends nothing unless a continue or step is still unanswered. Status 3 is reported as "W03";
    // only the low eight bits are sent.
    if (client_waits_ && !gone_) {
        char text[8];
        (void)std::snprintf(text, sizeof text, "W%02x", status & 0xFF);
        send(text);
        client_waits_ = false;
    }
}

std::string Server::stop_reply() const {
    char text[64];
    // A write watchpoint hit at 0x20000010 with signal 5 gives "T05watch:20000010;thread:1;". The
    // address is written as a plain number, not in target byte order like register values.
    if (stop_.watch_address) {
        const char *kind = stop_.watch_kind == WatchKind::kWrite  ? "watch"
                           : stop_.watch_kind == WatchKind::kRead ? "rwatch"
                                                                  : "awatch";
        (void)std::snprintf(text, sizeof text, "T%02x%s:%08x;thread:1;", stop_.signal & 0xFF, kind,
                            *stop_.watch_address);
    } else {
        (void)std::snprintf(text, sizeof text, "T%02xthread:1;", stop_.signal & 0xFF);
    }
    return text;
}

void Server::note_unsupported(const std::string &packet) {
    // Once the list is full, later commands are dropped, so the first ones seen are kept.
    if (unsupported_.size() >= kUnsupportedKept) return;
    // Keeps the command without its arguments, cut at 32 characters, so one command with different
    // arguments is listed once.
    const std::string head = packet.substr(0, std::min<size_t>(packet.find_first_of(":,;"), 32));
    if (std::find(unsupported_.begin(), unsupported_.end(), head) == unsupported_.end()) unsupported_.push_back(head);
}

// An empty text is itself a reply and tells GDB that the command is not supported; a missing text
// sends nothing. A Reply may carry both a text and a resume, and the text goes out first.
Server::Reply Server::handle(const std::string &packet) {
    if (packet.size() == 1 && packet[0] == '\0') return {kError, std::nullopt};  // oversized, see next_packet
    // Must come before the first character is taken off: substr(1) on an empty string throws.
    if (packet.empty()) {
        return {std::string(), std::nullopt};
    }
    const std::string args = packet.substr(1);
    switch (packet[0]) {
        case '?':
            return {stop_reply(), std::nullopt};
        case 'g':
            return {read_registers(), std::nullopt};
        case 'G':
            return {write_registers(args), std::nullopt};
        case 'p': {
            const auto number = parse_hex(args);
            uint32_t value = 0;
            // Register numbers are hexadecimal: "p19" asks for 25, the xPSR.
            if (!number || !target_.read_register(static_cast<int>(*number), value)) return {kError, std::nullopt};
            return {le_hex(value), std::nullopt};
        }
        case 'P': {
            const auto parts = split(args, '=');
            if (parts.size() != 2) return {kError, std::nullopt};
            const auto number = parse_hex(parts[0]);
            const auto value = parse_le_hex(parts[1]);
            if (!number || !value || !target_.write_register(static_cast<int>(*number), *value)) {
                return {kError, std::nullopt};
            }
            return {std::string("OK"), std::nullopt};
        }
        case 'm':
            return {read_memory(args), std::nullopt};
        case 'M':
            return {write_memory(args, false), std::nullopt};
        case 'X':
            return {write_memory(args, true), std::nullopt};
        case 'Z':
        case 'z':
            return {breakpoint(packet), std::nullopt};
        case 'c':
        case 's':
        case 'C':
        case 'S':
        case 'v': {
            // The exact names are tested before the general 'v' case, which would record them as
            // unsupported.
            if (packet == "vCont?") return {std::string("vCont;c;C;s;S"), std::nullopt};
            if (packet == "vMustReplyEmpty") return {std::string(), std::nullopt};
            if (starts_with(packet, "vKill")) return {std::string("OK"), Resume::kKill};
            if (packet[0] == 'v' && !starts_with(packet, "vCont;")) {
                note_unsupported(packet);
                return {std::string(), std::nullopt};
            }
            std::string error;
            const auto how = resume(packet, error);
            // A refused resume is answered and the target stays stopped. An accepted one gets no
            // reply now; the next stop is its answer.
            if (!how) return {error, std::nullopt};
            return {std::nullopt, how};
        }
        case 'D':
            // GDB waits for this "OK", while 'k' below expects no reply at all.
            return {std::string("OK"), Resume::kDetach};
        case 'k':
            return {std::nullopt, Resume::kKill};
        case 'H':
        case 'T':
            // There is one thread, so selecting it or asking whether it is alive succeeds without
            // looking at the arguments.
            return {std::string("OK"), std::nullopt};
        case 'q':
        case 'Q':
            return {query(packet), std::nullopt};
        default:
            note_unsupported(packet);
            return {std::string(), std::nullopt};
    }
}

std::string Server::query(const std::string &packet) {
    if (starts_with(packet, "qSupported")) {
        // The size is sent in hex, so 4096 goes out as "PacketSize=1000".
        char text[128];
        (void)std::snprintf(text, sizeof text, "PacketSize=%zx;qXfer:features:read+;QStartNoAckMode+", kPacketSize);
        return text;
    }
    if (packet == "QStartNoAckMode") {
        no_ack_after_reply_ = true;  // this reply is the last one acknowledged
        return "OK";
    }
    if (starts_with(packet, "qXfer:features:read:")) return features(packet.substr(20));
    if (packet == "qC") return "QC1";
    if (packet == "qfThreadInfo") return "m1";
    if (packet == "qsThreadInfo") return "l";
    // Tells GDB that it joined a target already there, so that on quitting it detaches instead of
    // killing it.
    if (starts_with(packet, "qAttached")) return "1";
    if (packet == "qSymbol::") return "OK";
    if (starts_with(packet, "qRcmd,")) {
        const auto command = from_hex(packet.substr(6));
        if (!command) return kError;
        std::string text = target_.monitor(*command);
        // An empty reply would read as "unsupported", so a command with no output is answered with
        // "OK".
        if (text.empty()) return "OK";
        if (text.back() != '\n') text.push_back('\n');
        // Longer output goes ahead in console packets; the reply ends it.
        const size_t chunk = (kMaxPayload - 1) / 2;
        // A chunk is (4092 - 1) / 2 = 2045 bytes, or 4090 hex digits after the 'O'. What the loop
        // leaves fits one packet and is never empty, as text of exactly one chunk is not split.
        while (text.size() > chunk) {
            std::string console(1, 'O');
            console += to_hex(text.substr(0, chunk));
            send(console);
            text.erase(0, chunk);
        }
        return to_hex(text);
    }
    note_unsupported(packet);
    return "";
}

std::string Server::features(const std::string &args) {
    // annex:offset,length
    const size_t colon = args.find(':');
    if (colon == std::string::npos) return kError;
    if (args.substr(0, colon) != "target.xml") return "E00";
    const auto range = split(args.substr(colon + 1), ',');
    if (range.size() != 2) return kError;
    const auto offset = parse_hex(range[0]);
    const auto length = parse_hex(range[1]);
    if (!offset || !length) return kError;
    const std::string xml = kTargetXml;
    // Reading at or past the end is not an error: 'l' with no data ends the transfer.
    if (*offset >= xml.size()) return "l";
    const size_t n = std::min<size_t>({*length, xml.size() - *offset, kMaxPayload / 2});
    // 'l' marks the last slice, 'm' says that more follows, and GDB then asks again from a higher
    // offset.
    std::string reply(1, *offset + n >= xml.size() ? 'l' : 'm');
    reply.append(xml, *offset, n);
    return reply;
}

// The values carry no numbers, so their order must match kGRegisters and the target description.
// One unreadable register fails the whole request, as a gap would shift those after it.
std::string Server::read_registers() {
    std::string out;
    for (int number : kGRegisters) {
        uint32_t value = 0;
        if (!target_.read_register(number, value)) return kError;
        out += le_hex(value);
    }
    return out;
}

std::string Server::write_registers(const std::string &hex) {
    // The 21 registers need 21 * 8 = 168 digits. Digits beyond that are ignored.
    if (hex.size() < 8 * std::size(kGRegisters)) return kError;
    for (size_t i = 0; i < std::size(kGRegisters); ++i) {
        const auto value = parse_le_hex(hex.substr(8 * i, 8));
        if (!value) return kError;
        if (!target_.write_register(kGRegisters[i], *value)) return kError;
    }
    return "OK";
}

std::string Server::read_memory(const std::string &args) {
    const auto parts = split(args, ',');
    if (parts.size() != 2) return kError;
    const auto address = parse_hex(parts[0]);
    const auto length = parse_hex(parts[1]);
    if (!address || !length) return kError;
    // A longer request gets what fits; GDB asks again for the rest.
    const size_t n = std::min<size_t>(*length, kMaxPayload / 2);
    if (n == 0) return "";
    std::vector<uint8_t> bytes(n);
    const size_t got = target_.read_memory(*address, bytes.data(), n);
    // A read that runs into unreadable memory returns the bytes before it; it is an error only if
    // the first byte fails.
    if (got == 0) return kError;
    return to_hex(std::string(bytes.begin(), bytes.begin() + static_cast<long>(got)));
}

// Serves M, with hex data, and X, with raw bytes. The target is not touched until the data has
// been decoded and its length checked.
std::string Server::write_memory(const std::string &args, bool binary) {
    // The first colon ends the header. Binary data may contain more colons, or commas, so only the
    // part before it is split.
    const size_t colon = args.find(':');
    if (colon == std::string::npos) return kError;
    const auto parts = split(args.substr(0, colon), ',');
    if (parts.size() != 2) return kError;
    const auto address = parse_hex(parts[0]);
    const auto length = parse_hex(parts[1]);
    if (!address || !length) return kError;
    std::string data;
    const std::string encoded = args.substr(colon + 1);
    if (binary) {
        for (size_t i = 0; i < encoded.size(); ++i) {
            char c = encoded[i];
            if (c == '}') {
                // An escape as the last byte has nothing to apply to, so the packet is refused.
                if (++i == encoded.size()) return kError;
                c = static_cast<char>(encoded[i] ^ 0x20);
            }
            data.push_back(c);
        }
    } else {
        const auto bytes = from_hex(encoded);
        if (!bytes) return kError;
        data = *bytes;
    }
    // The length counts decoded bytes: the two characters '}' and 0x03 count as one, '#'.
    if (data.size() != *length) return kError;
    if (data.empty()) return "OK";  // GDB's probe for X
    return target_.write_memory(*address, reinterpret_cast<const uint8_t *>(data.data()), data.size()) ? "OK" : kError;
}

std::string Server::breakpoint(const std::string &packet) {
    // Z<type>,<address>,<kind or length>[;conditions]
    const bool insert = packet[0] == 'Z';
    // Without a ';' the count wraps to a huge value and substr takes all the rest. For
    // "Z0,8000100,2" the parts are "0", "8000100" and "2".
    const auto parts = split(packet.substr(1, packet.find(';') - 1), ',');
    if (parts.size() != 3 || parts[0].size() != 1) return kError;
    const auto address = parse_hex(parts[1]);
    const auto length = parse_hex(parts[2]);
    if (!address || !length) return kError;
    switch (parts[0][0]) {
        case '0':
        case '1':
            // The third field must parse but is not passed on for a breakpoint; for a watchpoint
            // it is the length in bytes.
            return target_.set_breakpoint(*address, insert) ? "OK" : kError;
        case '2':
        case '3':
        case '4': {
            const WatchKind kind = parts[0][0] == '2'   ? WatchKind::kWrite
                                   : parts[0][0] == '3' ? WatchKind::kRead
                                                        : WatchKind::kAccess;
            if (*length == 0) return kError;
            return target_.set_watchpoint(*address, *length, kind, insert) ? "OK" : kError;
        }
        default:
            // An empty reply marks the type as unsupported, which GDB tells apart from a failed
            // insertion.
            return "";
    }
}

// Returns nullopt when the target must stay stopped, with the reply to send in `error`: E01 for a
// bad address or a refused pc, empty for an unsupported action.
std::optional<Server::Resume> Server::resume(const std::string &packet, std::string &error) {
    error = kError;
    char action = packet[0];
    std::string address;
    if (action == 'v') {
        // vCont;action[:thread][;action[:thread]]...: one thread, so the first
        // action that names it or all threads decides.
        const auto actions = split(packet.substr(6), ';');
        // Zero means that no action applied to this thread, and the check after the loop refuses
        // it. "vCont;s:1;c" steps, because the first match ends the search.
        action = 0;
        for (const std::string &a : actions) {
            if (a.empty()) continue;
            const size_t colon = a.find(':');
            const std::string thread = colon == std::string::npos ? "" : a.substr(colon + 1);
            if (thread.empty() || thread == "1" || thread == "-1" || thread == "p1.1" || thread == "p1.-1") {
                action = a[0];
                break;
            }
        }
        if (action != 'c' && action != 'C' && action != 's' && action != 'S') {
            error.clear();  // vCont;t and the like: not supported
            note_unsupported(packet);
            return std::nullopt;
        }
    } else if (action == 'c' || action == 's') {
        address = packet.substr(1);
    } else {
        // C sig[;addr], S sig[;addr]: the signal means nothing to a bare core.
        const size_t semi = packet.find(';');
        if (semi != std::string::npos) address = packet.substr(semi + 1);
    }
    if (!address.empty()) {
        const auto pc = parse_hex(address);
        // The new pc has to be in place before the caller is told to resume, since execution
        // carries on from it.
        if (!pc || !target_.write_register(kPc, *pc)) return std::nullopt;
    }
    return (action == 's' || action == 'S') ? Resume::kStep : Resume::kContinue;
}

}  // namespace vboard::gdb
