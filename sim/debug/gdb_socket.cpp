/*
 * Serves one debugger at a time over loopback TCP and keeps other clients from waiting unanswered.
 * The constructor opens the listener; accept_client then fills client_, which read, readable and
 * write use. Refusals have no thread of their own: they happen inside wait_for_client, so they
 * advance only while the server calls read or readable. That function polls the client, the
 * listener and the refused sockets together and hands refused traffic to answer_refused. A
 * negative client_ means nobody is attached.
 */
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

// Refused clients kept open at once so that each reads its answer; one more
// is closed without a word.
constexpr size_t kMaxRefused = 4;
constexpr const char *kRefusal = "E.a debugger is already attached";

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a peer that has gone into
// a false result; without it SIGPIPE would by default end the process.
bool send_all(int fd, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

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
        // close may overwrite errno, and fail builds its message from it.
        const int error = errno;
        ::close(listener_);
        errno = error;
        fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    if (::listen(listener_, 4) != 0) fail("listen");
    // Reads the bound address back, so that port_ holds the port the kernel chose when 0 was asked
    // for.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SocketTransport::~SocketTransport() {
    close();
    for (const Refused &refused : refused_) ::close(refused.fd);
    if (listener_ >= 0) ::close(listener_);
}

int SocketTransport::accept_one() {
    int fd;
    do {
        fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void SocketTransport::accept_client() {
    close();
    client_ = accept_one();
    if (client_ < 0) fail("accept");
    // Packets are small and answered one by one: no coalescing delay.
    const int on = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool SocketTransport::next_client(bool wait) {
    pollfd p{listener_, POLLIN, 0};
    // A zero timeout only looks whether a connection is queued; with `wait` set the poll is
    // skipped and accept blocks instead.
    if (!wait && ::poll(&p, 1, 0) <= 0) return false;
    accept_client();
    return true;
}

void SocketTransport::close() {
    if (client_ >= 0) {
        ::close(client_);
        // Makes a second close harmless and stops later reads and writes from using a descriptor
        // number the kernel may have given out again.
        client_ = -1;
    }
}

void SocketTransport::refuse(int fd) {
    if (refused_.size() >= kMaxRefused) {
        ::close(fd);
        return;
    }
    refused_.push_back(Refused{fd});
}

// Each packet gets the acknowledgement and the error GDB shows: it gives up
// at the first packet whose reply it cannot use.
bool SocketTransport::answer_refused(Refused &refused) {
    char buffer[512];
    ssize_t got;
    do {
        got = ::recv(refused.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Zero bytes means the peer closed. With nothing to read, got is -1, the loop below does not
    // run and the client is kept.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    for (ssize_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        // The state lives in Refused, so a packet may be split over several reads. For "$g#67",
        // '$' opens the packet, '#' sets checksum_left to 2, '6' leaves 1 and '7' leaves 0, which
        // sends the reply. The digits are counted but not verified.
        if (refused.checksum_left > 0) {
            if (--refused.checksum_left == 0) {
                refused.in_packet = false;
                if (!send_all(refused.fd, "+") || !send_all(refused.fd, frame_packet(kRefusal))) return false;
            }
        } else if (c == '$') {
            refused.in_packet = true;
        } else if (c == '#' && refused.in_packet) {
            refused.checksum_left = 2;
        }
    }
    return true;
}

bool SocketTransport::wait_for_client(int timeout_ms) {
    for (;;) {
        // poll ignores an entry with a negative descriptor. The refused clients start at index 2,
        // hence the i - 2 below.
        std::vector<pollfd> fds{{client_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Refused &refused : refused_) fds.push_back({refused.fd, POLLIN, 0});
        int ready;
        do {
            ready = ::poll(fds.data(), fds.size(), timeout_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        // The client first: a client that has just gone must be seen gone
        // before the next one connecting is taken for a second.
        if (fds[0].revents != 0) return true;
        if ((fds[1].revents & POLLIN) != 0) {
            // refuse may append to refused_, but only at its end, so the indices of those already
            // polled still match; the new one is polled in the next round.
            const int fd = accept_one();
            if (fd >= 0) refuse(fd);
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents != 0 && !answer_refused(refused_[i - 2])) {
                ::close(refused_[i - 2].fd);
                refused_[i - 2].fd = -1;
            }
        }
        // Dead entries are removed only after the loop, since erasing inside it would shift the
        // indices against fds.
        std::erase_if(refused_, [](const Refused &refused) { return refused.fd < 0; });
        if (timeout_ms == 0) return false;
    }
}

size_t SocketTransport::read(char *buffer, size_t size) {
    if (client_ < 0) return 0;
    for (;;) {
        wait_for_client(-1);
        const ssize_t got = ::recv(client_, buffer, size, 0);
        if (got > 0) return static_cast<size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        return 0;  // closed or broken: the client has gone either way
    }
}

bool SocketTransport::readable() {
    if (client_ < 0) return true;  // read() reports the end at once
    return wait_for_client(0);
}

bool SocketTransport::write(const std::string &bytes) { return client_ >= 0 && send_all(client_, bytes); }

}  // namespace vboard::gdb
