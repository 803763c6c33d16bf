// The client over real loopback sockets, against a scripted server: the transport's glue
// (reader posts, end of stream, reconnection to the same port).
#include "app/ExternalServices/Chat/VelIrcProtocol.h"

#include "FakeChat.h"
#include "LoopbackPeer.h"
#include "app/AppSettings.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <future>

using namespace chattest;
using namespace std::chrono_literals;

class SocketTransport : public vtest::FrameFixture {};

TEST_F(SocketTransport, RegistersJoinsAnswersPingsAndComesBackAfterTheServerHangsUp) {
    LoopbackListener server;
    FakeController chat;
    AppSettings::ChatNickName("bob");
    VelIrcProtocol irc("127.0.0.1", server.Port(), "lobby", &chat, {nullptr, [] { return 0.5; }});

    // The server's side of two connections, on a helper thread.
    auto script = std::async(std::launch::async, [&] {
        std::vector<std::string> seen;
        int fd = server.Accept();
        if (fd < 0) return seen;
        seen.push_back(ReadLine(fd));  // CAP LS, sent without waiting for the server
        seen.push_back(ReadLine(fd));  // NICK
        seen.push_back(ReadLine(fd));  // USER
        WriteBytes(fd, ":srv 001 bob :Welcome\r\n:srv 005 bob PREFIX=(ov)@+ :are supported\r\n");
        seen.push_back(ReadLine(fd));  // JOIN
        WriteBytes(fd, ":bob!b@h JOIN #lobby\r\n:srv 353 bob = #lobby :bob @alice\r\nPING :srv.token\r\n");
        seen.push_back(ReadLine(fd));  // PONG
        CloseFd(fd);                   // the server goes away
        fd = server.Accept();
        if (fd < 0) return seen;
        ReadLine(fd);                  // CAP LS
        seen.push_back(ReadLine(fd));  // NICK again, from the stored nickname
        CloseFd(fd);
        return seen;
    });

    irc.Connect("bob");
    ASSERT_TRUE(RunUntilReal([&] { return irc.IsRegistered() && irc.Users() && irc.Users()->size() == 2; }, 5s));
    EXPECT_EQ(*irc.Users(), (std::vector<std::string>{"bob", "alice"}));
    ASSERT_TRUE(RunUntilReal([&] { return !chat.calls.empty() && chat.calls.back() == "OnDisconnected"; }, 5s));
    // The reconnection comes 1000 ms of engine time later; the frames keep running meanwhile.
    ASSERT_TRUE(RunUntilReal([&] { return script.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_EQ(script.get(), (std::vector<std::string>{"CAP LS 302", "NICK bob", "USER bob lobby server :bob",
                                                     "JOIN #lobby", "PONG :srv.token", "NICK bob"}));
    irc.Dispose();
}

TEST_F(SocketTransport, KeepsTryingAServerThatIsDownUntilClosed) {
    int port = UnusedPort();
    FakeController chat;
    VelIrcProtocol irc("127.0.0.1", port, "lobby", &chat);
    irc.Connect("bob");
    RunUntilReal([] { return false; }, 300ms);  // a refused attempt, then the 1 s pause
    EXPECT_TRUE(irc.IsConnectedState());         // still setting up, nothing posted but "Connecting"
    EXPECT_EQ(irc.QueuedMessageCount(), 1u);
    irc.Dispose();
    EXPECT_FALSE(irc.IsConnectedState());
    Run().Stop();  // the engine joins the worker: it must end promptly after the cancel
}

namespace {

// Short bounds, so that a hostile peer's silence costs the test little real time.
VelIrcProtocolParts ShortBounds() {
    VelIrcProtocolParts parts{nullptr, [] { return 0.5; }};
    parts.limits.connectTimeout = 300ms;
    parts.limits.registrationTimeout = 400ms;
    return parts;
}

}  // namespace

TEST_F(SocketTransport, AProxyThatGoesSilentIsLeftAndTriedAgainLater) {
    LoopbackListener proxy;
    FakeController chat;
    VelIrcProtocol irc("irc.test.local", 6667, "127.0.0.1", proxy.Port(), "lobby", &chat, ShortBounds());
    // Takes the greeting and says nothing, twice: each attempt must give up by itself.
    auto script = std::async(std::launch::async, [&] {
        std::vector<std::string> seen;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int fd = proxy.Accept(5s);
            if (fd < 0) break;
            seen.push_back(ReadBytes(fd, 3, 2s));
            // The client hangs up once its time is over: the read sees the end.
            seen.push_back(ReadBytes(fd, 1, 5s).empty() ? "closed" : "more");
            CloseFd(fd);
        }
        return seen;
    });
    irc.Connect("bob");
    ASSERT_TRUE(RunUntilReal([&] { return script.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_EQ(script.get(), (std::vector<std::string>{std::string("\x05\x01\x00", 3), "closed",
                                                     std::string("\x05\x01\x00", 3), "closed"}));
    EXPECT_TRUE(irc.IsConnectedState()) << "still trying, as the backoff says";
    irc.Dispose();
}

TEST_F(SocketTransport, AServerThatAcceptsAndNeverAnswersCountsAsLost) {
    LoopbackListener server;
    FakeController chat;
    AppSettings::ChatNickName("bob");
    VelIrcProtocol irc("127.0.0.1", server.Port(), "lobby", &chat, ShortBounds());
    irc.SendMessageToChannel("typed before anything");
    auto script = std::async(std::launch::async, [&] {
        std::vector<std::string> seen;
        int fd = server.Accept();
        if (fd < 0) return seen;
        seen.push_back(ReadLine(fd));
        seen.push_back(ReadLine(fd));
        seen.push_back(ReadLine(fd));
        seen.push_back(ReadLine(fd, 5s));  // nothing more: the client gives up and closes
        CloseFd(fd);
        return seen;
    });
    irc.Connect("bob");
    irc.SendMessageToChannel("typed while connecting");
    ASSERT_TRUE(RunUntilReal([&] { return !chat.calls.empty(); }, 5s));
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"OnDisconnected"}));
    ASSERT_TRUE(RunUntilReal([&] { return script.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_EQ(script.get(), (std::vector<std::string>{"CAP LS 302", "NICK bob", "USER bob lobby server :bob", ""}))
        << "no PRIVMSG before the registration";
    ASSERT_EQ(irc.PendingMessages().size(), 1u);
    EXPECT_EQ(irc.PendingMessages()[0].text, "typed while connecting");
    irc.Dispose();
}
