/*
 * Runs ChatSocket and the SOCKS5 handshake over real loopback connections. The client side works
 * on the test's own thread while a scripted proxy or a blocked reader runs in std::async, and the
 * future brings its result back. The cases cover the bytes that follow a proxy's reply, refused or
 * broken handshakes, a shutdown that wakes a blocked read, and failures to connect. A last test
 * checks that a long pause ends early when it is cancelled.
 */
#include "app/ExternalServices/Chat/ChatSocket.h"

#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Vellor::ExternalServices::Chat;
using namespace std::chrono_literals;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    // Values such as 0xFF become one raw byte, and zero bytes are kept, which a plain C string
    // literal would end at.
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// A SOCKS5 proxy that checks the client's bytes, answers `methodReply` and `reply`, then
// sends `after` as if it came from the destination. Returns what went wrong, or "".
std::string RunProxy(chattest::LoopbackListener& listener, const std::string& destination, int port,
                     const std::string& methodReply, const std::string& reply, const std::string& after,
                     bool hangUpAtOnce = false) {
    int fd = listener.Accept();
    if (fd < 0) return "no client";
    std::string problem;
    if (chattest::ReadBytes(fd, 3) != Bytes({5, 1, 0})) problem = "bad greeting";
    chattest::WriteBytes(fd, methodReply);
    // The request follows only when the proxy picked method 0, no authentication. With any other
    // method reply the proxy hangs up here, and `reply` is not sent.
    if (problem.empty() && methodReply == Bytes({5, 0})) {
        // Address type 3 passes the name itself, led by its length in one byte, so the proxy does
        // the lookup. The port goes high byte first: 6667 is sent as 0x1A, 0x0B.
        std::string want = Bytes({5, 1, 0, 3, static_cast<int>(destination.size())}) + destination +
                           Bytes({port >> 8, port & 0xFF});
        if (chattest::ReadBytes(fd, want.size()) != want) problem = "bad request";
        chattest::WriteBytes(fd, reply + after);  // one send: the reply and the first server bytes
        if (!hangUpAtOnce) chattest::ReadBytes(fd, 1, 2s);  // wait for the client to hang up
    }
    chattest::CloseFd(fd);
    return problem;
}

}  // namespace

TEST(Socks5Connect, LeavesTheServerBytesAfterRepliesOfEveryAddressType) {
    // The length of a reply depends on its address type: 10 bytes for IPv4, 22 for IPv6, and 16
    // for the nine-letter domain. A client that took a fixed 10 would leave address bytes in front
    // of the server's first line.
    struct Case {
        const char* what;
        std::string reply;
        bool hangUp = false;
    } cases[] = {
        {"IPv4", Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"IPv6", Bytes({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1A, 0x0B})},
        {"domain", Bytes({5, 0, 0, 3, 9}) + "localhost" + Bytes({0x1A, 0x0B})},
    };
    for (const Case& c : cases) {
        chattest::LoopbackListener proxy;
        auto peer = std::async(std::launch::async, [&] {
            return RunProxy(proxy, "irc.example.net", 6667, Bytes({5, 0}), c.reply, ":irc 001 bob :Welcome\r\n");
        });
        ChatSocket socket;
        ASSERT_NO_THROW(Socks5Connect(socket, "127.0.0.1", proxy.Port(), "irc.example.net", 6667)) << c.what;
        std::string first;
        char buffer[256];
        // The welcome line is 23 bytes, and a read may return just part of it. A read of 0 means
        // the connection ended, so the loop stops instead of spinning.
        while (first.size() < 23) {
            std::size_t n = socket.ReadSome(buffer, sizeof buffer);
            if (n == 0) break;
            first.append(buffer, n);
        }
        EXPECT_EQ(first, ":irc 001 bob :Welcome\r\n") << c.what;
        // Hanging up ends the proxy's last read early, so get() need not sit out its two seconds.
        socket.Shutdown();
        EXPECT_EQ(peer.get(), "") << c.what;
    }
}

TEST(Socks5Connect, FailsOnRefusalsAndBrokenProxies) {
    // The last case announces an IPv6 address, which needs 22 bytes in all, but sends 6 and
    // closes, so the client has to treat the end of the stream as a failure.
    struct Case {
        const char* what;
        std::string methodReply;
        std::string reply;
        bool hangUp = false;
    } cases[] = {
        {"no acceptable method", Bytes({5, 0xFF}), ""},
        {"connection refused", Bytes({5, 0}), Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"not SOCKS5", Bytes({5, 0}), Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"closes mid-reply", Bytes({5, 0}), Bytes({5, 0, 0, 4, 0, 0}), true},
    };
    for (const Case& c : cases) {
        chattest::LoopbackListener proxy;
        auto peer = std::async(std::launch::async,
                               [&] { return RunProxy(proxy, "irc.example.net", 6667, c.methodReply, c.reply, "", c.hangUp); });
        ChatSocket socket;
        EXPECT_THROW(Socks5Connect(socket, "127.0.0.1", proxy.Port(), "irc.example.net", 6667), ChatSocketError)
            << c.what;
        socket.Shutdown();
        peer.get();
    }
    ChatSocket socket;
    EXPECT_THROW(Socks5Connect(socket, "127.0.0.1", chattest::UnusedPort(), std::string(256, 'a'), 6667),
                 ChatSocketError);
}

TEST(ChatSocket, ShutdownEndsABlockedReadAtOnce) {
    chattest::LoopbackListener server;
    ChatSocket socket;
    socket.Connect("127.0.0.1", server.Port());
    int peer = server.Accept();
    ASSERT_GE(peer, 0);
    auto reader = std::async(std::launch::async, [&] {
        char buffer[16];
        return socket.ReadSome(buffer, sizeof buffer);
    });
    EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);  // it really blocks
    auto started = std::chrono::steady_clock::now();
    socket.Shutdown();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(reader.get(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_THROW(socket.WriteAll("x", ChatSocket::Wait::No), ChatSocketError);
    chattest::CloseFd(peer);
}

TEST(ChatSocket, ConnectFailsOnAClosedPortAndBadNames) {
    ChatSocket closed;
    EXPECT_THROW(closed.Connect("127.0.0.1", chattest::UnusedPort()), ChatSocketError);
    ChatSocket badPort;
    // Ports end at 65535; cut to 16 bits, 70000 would quietly become 4464.
    EXPECT_THROW(badPort.Connect("127.0.0.1", 70000), ChatSocketError);
    ChatSocket badName;
    EXPECT_THROW(badName.Connect("no such host.invalid", 6667), ChatSocketError);
}

TEST(PauseUnlessCancelled, EndsWhenTheTokenIsCancelled) {
    engine::CancellationSource cancel;
    auto started = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        cancel.Cancel();
    });
    PauseUnlessCancelled(cancel.Token(), 10s);
    // The thread uses `cancel` by reference and must be joined before either is destroyed.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}
