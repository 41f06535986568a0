// The remote protocol's packet layer without sockets or a processor: a
// scripted client on one side, a table-backed target on the other.
#include "debug/gdb_server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vboard::gdb::PacketReader;
using vboard::gdb::Server;
using vboard::gdb::StopReason;
using vboard::gdb::WatchKind;

// What the client sends, in chunks; what the server wrote back.
class ScriptedTransport : public vboard::gdb::Transport {
public:
    std::vector<std::string> incoming;
    std::string written;
    bool closed = false;  // a closed connection is readable: it reads as its end

    // Hands over at most one chunk per call, so chunk borders in a test are also read borders for
    // the server. A chunk longer than the buffer is given out in parts over several calls. Zero
    // bytes mean the end of the connection.
    size_t read(char *buffer, size_t size) override {
        if (incoming.empty()) return 0;  // the client has gone
        std::string &next = incoming.front();
        const size_t n = std::min(size, next.size());
        next.copy(buffer, n);
        next.erase(0, n);
        // A used-up chunk must go at once: left empty at the front, it would make the next read
        // return 0, which stands for a closed connection.
        if (next.empty()) incoming.erase(incoming.begin());
        return n;
    }
    bool readable() override { return !incoming.empty() || closed; }
    bool write(const std::string &bytes) override {
        written += bytes;
        return true;
    }
};

// A register or memory byte exists only if its map has an entry for it; everything else fails as
// on a target without it. Breakpoint, watchpoint and monitor requests change nothing here and are
// only noted in calls, in order of arrival.
class TableTarget : public vboard::gdb::Target {
public:
    std::map<int, uint32_t> registers;
    std::map<uint32_t, uint8_t> memory;
    std::vector<std::string> calls;

    bool read_register(int number, uint32_t &value) override {
        const auto it = registers.find(number);
        if (it == registers.end()) return false;
        value = it->second;
        return true;
    }
    bool write_register(int number, uint32_t value) override {
        if (registers.count(number) == 0) return false;
        registers[number] = value;
        return true;
    }
    size_t read_memory(uint32_t address, uint8_t *out, size_t size) override {
        size_t n = 0;
        // Stops at the first address without an entry and reports the bytes before it. With memory
        // up to 0x2000000F, a read of 8 from 0x2000000E gives 2.
        for (; n < size && memory.count(address + static_cast<uint32_t>(n)) != 0; ++n) {
            out[n] = memory[address + static_cast<uint32_t>(n)];
        }
        return n;
    }
    bool write_memory(uint32_t address, const uint8_t *data, size_t size) override {
        // All addresses are checked before the first byte is stored, so a refused write leaves
        // memory as it was.
        for (size_t i = 0; i < size; ++i) {
            if (memory.count(address + static_cast<uint32_t>(i)) == 0) return false;
        }
        for (size_t i = 0; i < size; ++i) memory[address + static_cast<uint32_t>(i)] = data[i];
        return true;
    }
    bool set_breakpoint(uint32_t address, bool insert) override {
        // The address is noted in decimal: the 1c6 of a Z0 packet appears as 454.
        calls.push_back((insert ? "break+ " : "break- ") + std::to_string(address));
        return true;
    }
    bool set_watchpoint(uint32_t address, uint32_t length, WatchKind kind, bool insert) override {
        calls.push_back((insert ? "watch+ " : "watch- ") + std::to_string(address) + " " + std::to_string(length) +
                        " " + std::to_string(static_cast<int>(kind)));
        return true;
    }
    std::string monitor(const std::string &command) override {
        calls.push_back("monitor " + command);
        return "said " + command;
    }
};

std::string packet(const std::string &payload) { return vboard::gdb::frame_packet(payload); }

// Framed as given: for payloads that carry their own escapes.
std::string raw_packet(const std::string &payload) {
    // The checksum is the sum of the payload bytes modulo 256. The cast matters where char is
    // signed, and the mask when printing keeps the result at two digits, which with '#' and the
    // terminator fill tail exactly.
    unsigned sum = 0;
    for (char c : payload) sum += static_cast<uint8_t>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFFu);
    return "$" + payload + tail;
}

// The acknowledgements in the server's output: what stands outside packets.
long acks(const std::string &written) {
    long count = 0;
    bool inside = false;
    for (size_t i = 0; i < written.size(); ++i) {
        if (inside) {
            if (written[i] == '#') {
                inside = false;
                // Steps over the two checksum digits; the loop's own increment then lands on the
                // first character after the packet.
                i += 2;
            }
        } else if (written[i] == '$') {
            inside = true;
        } else if (written[i] == '+') {
            ++count;
        }
    }
    return count;
}

// The payloads of every packet in the server's output, in order.
std::vector<std::string> replies(const std::string &written) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = written.find('$', at)) != std::string::npos) {
        const size_t end = written.find('#', at);
        std::string payload;
        for (size_t i = at + 1; i < end; ++i) {
            if (written[i] == '}') {
                // Undoes the protocol's escape: the character after '}' is the original with bit
                // 0x20 flipped, so '}' followed by 0x03 becomes '#' (0x23). Since a '#' in the
                // data is always sent this way, the first plain '#' ends the packet.
                payload.push_back(static_cast<char>(written[++i] ^ 0x20));
            } else {
                payload.push_back(written[i]);
            }
        }
        out.push_back(payload);
        at = end + 3;
    }
    return out;
}

// One server over a scripted client and a table target. The values are chosen so that each one
// tells where it came from, which lets a test spot a wrong register number, address or byte order
// from the reply alone.
class ServerTest : public ::testing::Test {
protected:
    ServerTest() {
        for (int r = 0; r <= 15; ++r) target.registers[r] = 0x1000u + static_cast<uint32_t>(r);
        // Numbers 16 to 24 are left out, so a request for one of them has to fail. Register 25
        // holds 0x2019, register 29 holds 0x201D.
        for (int r : {25, 26, 27, 28, 29}) target.registers[r] = 0x2000u + static_cast<uint32_t>(r);
        // Sixteen bytes, each holding the low byte of its own address: 0x2000000E holds 0x0E. The
        // table ends at 0x2000000F, which the short read depends on.
        for (uint32_t a = 0x20000000u; a < 0x20000010u; ++a) target.memory[a] = static_cast<uint8_t>(a & 0xFF);
    }
    // Serves one stop for the given client bytes; the replies to them.
    std::vector<std::string> serve(const std::vector<std::string> &client, Server::Resume expected) {
        // Replaces the client's script but keeps what the server has written. A test that serves
        // more than once clears transport.written in between, or the earlier replies are returned
        // again.
        transport.incoming = client;
        EXPECT_EQ(server.serve_stopped(StopReason{}), expected);
        return replies(transport.written);
    }
    ScriptedTransport transport;
    TableTarget target;
    // Must stay below the two objects it is built from: members are constructed in the order of
    // declaration and destroyed in reverse.
    Server server{target, transport};
};

TEST(PacketReaderTest, FramesChecksumsAndInterrupts) {
    struct Row {
        std::string bytes;
        std::vector<PacketReader::Item> items;
        std::string payload;
    };
    using I = PacketReader::Item;
    // The letter g is 0x67, so #67 fits, #68 does not, and #6z fails because z is no hex digit.
    // The last row carries its correct checksum, 20 times 0x61 modulo 256 = 0x94, so only its
    // length can be the reason for refusing it.
    const std::vector<Row> rows = {
        {"$g#67", {I::kPacket}, "g"},
        {"$g#68", {I::kBadChecksum}, ""},
        {"$g#6z", {I::kBadChecksum}, ""},
        {"noise$m0,4#fd", {I::kPacket}, "m0,4"},
        {"\x03", {I::kInterrupt}, ""},
        {"+-", {I::kAck, I::kNak}, ""},
        {"$" + std::string(20, 'a') + "#" +
             [] {
                 char hex[3];
                 std::snprintf(hex, sizeof hex, "%02x", (20 * 'a') & 0xFF);
                 return std::string(hex);
             }(),
         {I::kOversized},
         ""},
    };
    for (const Row &row : rows) {
        // A fresh reader for each row, so no state carries over. The limit of 16 lies between the
        // longest accepted payload in the table, 4 characters, and the 20 of the oversized one.
        PacketReader reader(16);
        std::vector<I> items;
        std::string payload;
        for (char c : row.bytes) {
            const I item = reader.feed(c);
            if (item != I::kNone) items.push_back(item);
            if (item == I::kPacket) payload = reader.payload();
        }
        EXPECT_EQ(items, row.items) << row.bytes;
        EXPECT_EQ(payload, row.payload) << row.bytes;
    }
}

TEST(FramePacketTest, EscapesTheReservedCharactersAndSumsWhatIsSent) {
    EXPECT_EQ(vboard::gdb::frame_packet("OK"), "$OK#9a");
    // Each of the four reserved characters becomes '}' and the character with bit 0x20 flipped, so
    // '*' (0x2A) turns into 0x0A. The checksum covers the escaped bytes: they add up to 0x3EC,
    // which leaves ec.
    EXPECT_EQ(vboard::gdb::frame_packet("a#b$c}d*"),
              "$a}\x03"
              "b}\x04"
              "c}]d}\x0a#ec");
}

TEST_F(ServerTest, AnswersTheQueriesGdbMakesOnConnecting) {
    const auto out = serve({packet("qSupported:multiprocess+;swbreak+") + packet("?") + packet("qC") +
                                packet("qfThreadInfo") + packet("qsThreadInfo") + packet("qAttached") +
                                packet("vCont?") + packet("qXfer:features:read:target.xml:0,40") + packet("Hg0"),
                            packet("vMustReplyEmpty") + packet("qTStatus") + packet("c")},
                           Server::Resume::kContinue);
    // Twelve packets but eleven replies: c resumes the target, and its answer is the stop reply of
    // the next stop.
    ASSERT_EQ(out.size(), 11u);
    EXPECT_NE(out[0].find("PacketSize="), std::string::npos);
    EXPECT_NE(out[0].find("qXfer:features:read+"), std::string::npos);
    EXPECT_EQ(out[1], "T05thread:1;");
    EXPECT_EQ(out[2], "QC1");
    EXPECT_EQ(out[3], "m1");
    EXPECT_EQ(out[4], "l");
    EXPECT_EQ(out[5], "1");
    EXPECT_EQ(out[6], "vCont;c;C;s;S");
    EXPECT_EQ(out[7].substr(0, 7), "m<?xml ");
    // The request's length is hexadecimal, so 40 asks for 64 characters. The extra one is the
    // leading m, which says that more follows.
    EXPECT_EQ(out[7].size(), 1u + 0x40u);
    EXPECT_EQ(out[8], "OK");
    EXPECT_EQ(out[9], "");
    EXPECT_EQ(out[10], "");
    // vMustReplyEmpty is answered with an empty packet too, but it is not listed among the
    // unsupported requests.
    EXPECT_EQ(server.unsupported(), std::vector<std::string>{"qTStatus"});
    // Every packet was acknowledged.
    EXPECT_EQ(acks(transport.written), 12);
}

TEST_F(ServerTest, TheTargetDescriptionReadsWholeInPiecesAndNamesTheMProfileRegisters) {
    std::string xml;
    // The bound ends the loop even if the server never marks a piece as the last; at 0x80
    // characters a piece it leaves room for 12800.
    for (int piece = 0; piece < 100; ++piece) {
        transport.written.clear();
        char request[64];
        std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,80", xml.size());
        // Each piece is a stop of its own on the same server, ended by k. The offset is the length
        // gathered so far, in hex, so the pieces join without gap or overlap.
        const auto out = serve({packet(request), packet("k")}, Server::Resume::kKill);
        ASSERT_EQ(out.size(), 1u);
        xml += out[0].substr(1);
        // The marker l means the last piece. It is tested after the text has been added, because
        // that piece carries data as well.
        if (out[0][0] == 'l') break;
        ASSERT_EQ(out[0][0], 'm');
    }
    EXPECT_NE(xml.find("org.gnu.gdb.arm.m-profile"), std::string::npos);
    EXPECT_NE(xml.find("org.gnu.gdb.arm.m-system"), std::string::npos);
    for (const char *reg : {"\"r0\"", "\"sp\"", "\"pc\"", "\"xpsr\" bitsize=\"32\" regnum=\"25\"", "\"msp\"", "\"psp\"",
                            "\"primask\"", "\"control\""}) {
        EXPECT_NE(xml.find(reg), std::string::npos) << reg;
    }
    EXPECT_EQ(xml.substr(xml.size() - 10), "</target>\n");
}

TEST_F(ServerTest, RegistersAndMemoryReadAndWriteInTargetByteOrder) {
    const auto out =
        serve({packet("p0f") + packet("P1=78563412") + packet("p1") + packet("p1b") + packet("p10") +
               packet("m20000002,4") + packet("M20000004,2:abcd") + packet("m20000004,2") +
               raw_packet("X20000006,2:}\x03}\x5d") + packet("m20000006,2") + packet("X20000000,0:") +
               packet("m2000000e,8") + packet("m30000000,4") + packet("M30000000,1:00") + packet("g") + packet("s")},
              Server::Resume::kStep);
    // Sixteen packets, fifteen replies, as s resumes. Words travel low byte first: 0x100F reads as
    // 0f100000, and writing 78563412 stores 0x12345678. The X packet is framed raw because
    // packet() would escape its '}' a second time; its length of 2 counts the bytes after
    // unescaping.
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[0], "0f100000");  // pc 0x100F
    EXPECT_EQ(out[1], "OK");
    EXPECT_EQ(out[2], "78563412");
    EXPECT_EQ(target.registers[1], 0x12345678u);
    EXPECT_EQ(out[3], "1b200000");  // psp
    EXPECT_EQ(out[4], "E01");       // no register 16 on this core
    EXPECT_EQ(out[5], "02030405");
    EXPECT_EQ(out[6], "OK");
    EXPECT_EQ(out[7], "abcd");
    EXPECT_EQ(out[8], "OK");
    EXPECT_EQ(out[9], "237d");  // '#' and '}' arrived escaped
    EXPECT_EQ(out[10], "OK");
    EXPECT_EQ(out[11], "0e0f");  // as far as memory goes
    // A read that gets some bytes returns them, but one that gets none at all is an error.
    EXPECT_EQ(out[12], "E01");
    EXPECT_EQ(out[13], "E01");
    // Sixteen core registers and five system registers, eight hex digits each. The missing numbers
    // 16 to 24 take no room, so register 25 starts right behind pc, at digit 128.
    ASSERT_EQ(out[14].size(), 21u * 8u);
    EXPECT_EQ(out[14].substr(16 * 8, 8), "19200000");  // xpsr after pc
    EXPECT_EQ(out[14].substr(20 * 8, 8), "1d200000");  // control last
}

TEST_F(ServerTest, BreakpointsWatchpointsAndMonitorCommandsReachTheTarget) {
    const auto out =
        serve({packet("Z0,1c6,2") + packet("z1,1c6,2") + packet("Z2,20000029,1") + packet("Z3,20000000,4") +
               packet("z4,20000008,2") + packet("Z9,0,0") + packet("qRcmd,74696d65") + packet("C05;100")},
              Server::Resume::kContinue);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], "OK");
    // An unknown kind gets the empty reply, which means unsupported, and not an error code. The
    // list of calls below shows that it never reached the target.
    EXPECT_EQ(out[5], "");  // no such kind
    // The target answered without a line end; the server adds it before encoding the text in hex.
    EXPECT_EQ(out[6], vboard::gdb::to_hex("said time\n"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"break+ 454", "break- 454", "watch+ 536870953 1 0",
                                                      "watch+ 536870912 4 1", "watch- 536870920 2 2", "monitor time"}));
    EXPECT_EQ(target.registers[15], 0x100u);  // C sig;addr resumes there
}

TEST_F(ServerTest, TheStopReplyFollowsTheResumeAndTellsWatchpointsAndExits) {
    serve({packet("c")}, Server::Resume::kContinue);
    transport.written.clear();
    StopReason watch;
    watch.watch_address = 0x20000029u;
    transport.incoming = {packet("vCont;s:1;c")};
    // This stop follows a resume, so the stop reply comes first, without a '?' from the client. Of
    // the two actions in the vCont packet, the step for thread 1 is the one that counts.
    EXPECT_EQ(server.serve_stopped(watch), Server::Resume::kStep);
    EXPECT_EQ(replies(transport.written), std::vector<std::string>{"T05watch:20000029;thread:1;"});
    transport.written.clear();
    server.exited(0);
    EXPECT_EQ(replies(transport.written), std::vector<std::string>{"W00"});
}

TEST_F(ServerTest, BadPacketsAreRefusedWithoutEndingTheSession) {
    const std::string oversized = packet(std::string(Server::kPacketSize + 100, 'q'));
    const auto out =
        serve({"$g#00", "junk\x03", oversized,
               packet("") + packet("m1") + packet("Pzz") + packet("mzz,4") + packet("vCont;t:1") + packet("D")},
              Server::Resume::kDetach);
    EXPECT_EQ(transport.written.substr(0, 1), "-");
    // Seven replies, beginning with the one to the oversized packet. The packet with the wrong
    // checksum got only the '-', and the junk with its Ctrl-C got nothing, since the target was
    // already stopped.
    EXPECT_EQ(out, (std::vector<std::string>{"E01", "", "E01", "E01", "E01", "", "OK"}));
}

TEST_F(ServerTest, NoAckModeStopsTheAcknowledgementsAfterItsOwnReply) {
    const auto out = serve({packet("QStartNoAckMode"), packet("?") + packet("k")}, Server::Resume::kKill);
    EXPECT_EQ(out, (std::vector<std::string>{"OK", "T05thread:1;"}));
    // The request to switch off acknowledgements is itself still acknowledged; the two packets
    // after it are not.
    EXPECT_EQ(acks(transport.written), 1);
}

TEST_F(ServerTest, CtrlCStopsTheRunningTargetAndAClientGoingAwayIsNoticed) {
    serve({packet("c")}, Server::Resume::kContinue);
    transport.incoming = {"+"};  // a late acknowledgement is no interrupt
    EXPECT_FALSE(server.interrupted());
    transport.incoming = {"\x03", packet("D")};
    // The detach waiting behind the Ctrl-C is not lost: the next stop still reads it and answers
    // the OK checked below.
    EXPECT_TRUE(server.interrupted());
    EXPECT_FALSE(server.gone());
    StopReason sigint;
    sigint.signal = vboard::gdb::kSigInt;
    transport.written.clear();
    EXPECT_EQ(server.serve_stopped(sigint), Server::Resume::kDetach);
    EXPECT_EQ(replies(transport.written), (std::vector<std::string>{"T02thread:1;", "OK"}));
    // While running again, the connection ends: that counts as a stop request.
    transport.incoming.clear();
    // With nothing left to read, readable() now reports true and read() returns 0, which is how a
    // closed socket looks to the server.
    transport.closed = true;
    EXPECT_TRUE(server.interrupted());
    EXPECT_TRUE(server.gone());
    EXPECT_EQ(server.serve_stopped(StopReason{}), Server::Resume::kGone);
}

}  // namespace
