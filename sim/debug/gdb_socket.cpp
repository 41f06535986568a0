#include "debug/gdb_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vboard::gdb {

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

SocketTransport::SocketTransport(uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) fail("socket");
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    address.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(listener_);
        errno = error;
        fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    if (::listen(listener_, 1) != 0) fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SocketTransport::~SocketTransport() {
    close();
    if (listener_ >= 0) ::close(listener_);
}

void SocketTransport::accept_client() {
    do {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client_ < 0 && errno == EINTR);
    if (client_ < 0) fail("accept");
    ::close(listener_);
    listener_ = -1;
    // Packets are small and answered one by one: no coalescing delay.
    const int on = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SocketTransport::close() {
    if (client_ >= 0) {
        ::close(client_);
        client_ = -1;
    }
}

size_t SocketTransport::read(char *buffer, size_t size) {
    if (client_ < 0) return 0;
    for (;;) {
        const ssize_t got = ::recv(client_, buffer, size, 0);
        if (got > 0) return static_cast<size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        return 0;  // closed or broken: the client has gone either way
    }
}

bool SocketTransport::readable() {
    if (client_ < 0) return true;  // read() reports the end at once
    pollfd p{client_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool SocketTransport::write(const std::string &bytes) {
    size_t sent = 0;
    while (client_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return client_ >= 0;
}

}  // namespace vboard::gdb
