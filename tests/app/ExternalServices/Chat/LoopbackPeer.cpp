/*
 * Plays the remote end of a TCP connection with plain blocking sockets. LoopbackListener owns the
 * listening socket, and Accept hands out connections that the free functions read, write and
 * close. Each read turns its timeout into one deadline, which WaitReadable checks before every
 * recv, so a peer that trickles bytes cannot stretch the limit.
 */
#include "LoopbackPeer.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace chattest {

namespace {

// A passed deadline becomes 0, because poll takes a negative timeout as "wait forever".
int PollMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    while (true) {
        int n = ::poll(&p, 1, PollMs(deadline));
        // A signal may interrupt poll; the next round works out the remaining time afresh, so the
        // deadline holds.
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

int BindLoopback(int& port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("socket");
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed sin_port asks the kernel for a free port, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

}  // namespace

LoopbackListener::LoopbackListener() {
    fd = BindLoopback(port);
    if (::listen(fd, 8) != 0) throw std::runtime_error("listen");
}

LoopbackListener::~LoopbackListener() { Close(); }

void LoopbackListener::Close() {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second Close harmless, as when the destructor follows an explicit call.
    fd = -1;
}

int LoopbackListener::Accept(std::chrono::milliseconds timeout) {
    if (!WaitReadable(fd, std::chrono::steady_clock::now() + timeout)) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string ReadBytes(int fd, std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    char buffer[4096];
    while (out.size() < count && WaitReadable(fd, deadline)) {
        // Never asks for more than is still missing, so later bytes stay in the socket: for a
        // count of 5000, at most 4096, then the rest.
        std::size_t want = std::min(sizeof buffer, count - out.size());
        ssize_t n = ::recv(fd, buffer, want, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char c;
    while (WaitReadable(fd, deadline)) {
        // Reads one byte at a time, because anything taken past the newline would be lost to the
        // next call.
        if (::recv(fd, &c, 1, 0) != 1) return "";
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        line.push_back(c);
    }
    return "";
}

bool WriteBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

int UnusedPort() {
    int port = 0;
    int s = BindLoopback(port);
    ::close(s);
    return port;
}

}  // namespace chattest
