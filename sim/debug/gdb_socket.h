// The GDB server's transport: one TCP client at a time on the loopback
// interface.
//
// It listens for as long as it lives. While a client is attached, any other
// that connects is refused at once: every packet it sends is answered with
// the error "a debugger is already attached", which GDB prints as it gives up
// (without it, GDB would retry the connection for seconds and then show the
// ELF file's initial values as if they were the target's). Once the client
// has gone or detached, the next one to connect is served (next_client).
#pragma once
#include <cstdint>
#include <vector>

#include "debug/gdb_server.h"

namespace vboard::gdb {

class SocketTransport final : public Transport {
public:
    // Listens on 127.0.0.1:`port`; port 0 takes any free one (see port()).
    // Throws std::runtime_error when it cannot.
    explicit SocketTransport(uint16_t port);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport &) = delete;
    SocketTransport &operator=(const SocketTransport &) = delete;

    uint16_t port() const { return port_; }
    // Blocks until a client connects.
    void accept_client();
    // Ends the connection of the client served now.
    void close();

    size_t read(char *buffer, size_t size) override;
    bool readable() override;
    bool write(const std::string &bytes) override;
    bool next_client(bool wait) override;

private:
    // A client connected while another is served, and what it has sent of
    // its packet so far.
    struct Refused {
        int fd;
        bool in_packet = false;
        int checksum_left = 0;  // checksum digits still to come after '#'
    };

    // Waits up to `timeout_ms` (-1: without end) until the client has bytes
    // to read, refusing every other client meanwhile; true when it has.
    bool wait_for_client(int timeout_ms);
    void refuse(int fd);
    // Answers what a refused client sent; false once it has gone.
    bool answer_refused(Refused &refused);
    int accept_one();

    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::vector<Refused> refused_;
};

}  // namespace vboard::gdb
