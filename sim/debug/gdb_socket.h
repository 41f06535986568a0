// The GDB server's transport: one TCP client on the loopback interface.
#pragma once
#include <cstdint>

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
    // Blocks until a client connects; stops listening then.
    void accept_client();
    void close();

    size_t read(char *buffer, size_t size) override;
    bool readable() override;
    bool write(const std::string &bytes) override;

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

}  // namespace vboard::gdb
