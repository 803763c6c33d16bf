// TCP sockets for the chat, on POSIX: the connection primitives that run on worker tasks.
//
//     auto socket = std::make_shared<ChatSocket>();
//     socket->Connect("127.0.0.1", 6667);                  // blocks (a worker task)
//     Socks5Connect(*socket, "127.0.0.1", 1080, "irc.example.net", 6667);
//     std::size_t n = socket->ReadSome(buffer, sizeof buffer);
//
// Every wait polls the socket together with a wake-up descriptor, so Shutdown() from any
// thread ends a connect, a read or a write in progress at once: this is how cancelling a
// token closes the socket. The descriptor itself is closed by the destructor only, when no
// thread can be using it any more (hold the socket by shared_ptr across threads).
//
// Failures throw ChatSocketError with a readable reason.
//
// Threading: one reader and one writer may use a socket at the same time; Shutdown() from
// anywhere.
#pragma once

#include "app/ExternalServices/Chat/ChatTransport.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

class ChatSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ChatSocket {
public:
    ChatSocket();
    ~ChatSocket();
    ChatSocket(const ChatSocket&) = delete;
    ChatSocket& operator=(const ChatSocket&) = delete;

    // Resolves `host` and connects to the first address that accepts.
    void Connect(const std::string& host, int port);
    // Up to `size` bytes; 0 at the end of the stream or after Shutdown().
    std::size_t ReadSome(char* buffer, std::size_t size);
    // Exactly `size` bytes, or ChatSocketError.
    void ReadExact(std::uint8_t* buffer, std::size_t size);
    enum class Wait { Yes, No };
    // All of `bytes`. With Wait::No a full send buffer is a failure instead of a wait (the
    // main thread never blocks on a server that stopped reading).
    void WriteAll(std::string_view bytes, Wait wait);
    void Shutdown();
    bool IsShutdown() const { return shutdownRequested.load(); }
    // Waits up to `timeoutMs` (negative: without end) for data to read: 1 when there is,
    // 0 when the time ran out, -1 after Shutdown().
    int WaitReadable(int timeoutMs);

private:
    // Polls for `events`; false when woken by Shutdown().
    bool WaitFor(short events, int timeoutMs = -1);

    // Connect replaces the descriptor while Shutdown may run on another thread; the lock
    // keeps Shutdown from touching a number that was just closed (and maybe reused).
    std::mutex fdMutex;
    std::atomic<int> fd{-1};
    int wakeFd = -1;
    std::atomic<bool> shutdownRequested{false};
};

// The SOCKS5 CONNECT on `socket`: connects to the proxy, asks it for `destination`, and
// reads its reply by the reply's address type. Afterwards the socket is a tunnel to the
// destination and not one byte of the server's stream has been taken.
void Socks5Connect(ChatSocket& socket, const std::string& proxyHost, int proxyPort, const std::string& destination,
                   int destinationPort);

// Waits `duration` of real time, or less when `token` is cancelled. For worker tasks.
void PauseUnlessCancelled(const engine::CancellationToken& token, std::chrono::milliseconds duration);

}  // namespace Vellor::ExternalServices::Chat
