// The chat against real IRC servers (ngircd, InspIRCd), directly and through a SOCKS5
// proxy (microsocks), each started here on a free loopback port with a temporary
// configuration. The other user in the channel is a raw-socket client. Skipped when a
// server binary is missing. Every wait is bounded in real time.
#include "app/AppSettings.h"
#include "app/ExternalServices/Chat/VelChat.h"

#include "IrcPeers.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

using namespace Vellor::ExternalServices::Chat;
using namespace std::chrono_literals;

namespace {

using namespace ircpeers;

class ChatServers : public vtest::FrameFixture, public testing::WithParamInterface<PeerSetup> {
protected:
    void SetUp() override {
        if (!Installed(ServerBinary(GetParam().server)))
            GTEST_SKIP() << ServerBinary(GetParam().server) << " is not installed";
        if (GetParam().viaProxy && !Installed(MICROSOCKS)) GTEST_SKIP() << MICROSOCKS << " is not installed";
        dir = vtest::MakeTempDirectory("vellor-ircd");
        port = FreePort();
        StartServer();
        if (GetParam().viaProxy) {
            proxyPort = FreePort();
            ASSERT_TRUE(StartProxy(proxy, proxyPort, dir)) << "microsocks did not start";
        }
    }
    void TearDown() override {
        server.Stop();
        proxy.Stop();
        std::error_code ignored;
        if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir, ignored);
    }

    void StartServer() {
        ASSERT_TRUE(ircpeers::StartServer(server, GetParam().server, port, dir))
            << "the IRC server did not start; see " << (dir / "server.log");
    }

    std::unique_ptr<VelChat> MakeChat(engine::SceneObject* services) {
        if (GetParam().viaProxy)
            return std::make_unique<VelChat>("127.0.0.1", port, "127.0.0.1", proxyPort, "lobby", services);
        return std::make_unique<VelChat>("127.0.0.1", port, "lobby", services);
    }

    // Lets the other user read (and answer PINGs) while the chat is waited for.
    static bool Pumped(RawIrcUser& user) {
        user.Pump();
        return true;
    }
    bool HistoryHas(const VelChat& chat, const std::string& text) {
        for (int i = 0; i < chat.TotalMessageCount(); ++i)
            if (chat.GetMessageById(i)->Message() == text) return true;
        return false;
    }
    bool UsersAre(const VelChat& chat, std::size_t count) {
        UserList users = chat.Users();
        return users && users->size() == count;
    }

    std::filesystem::path dir;
    int port = 0;
    int proxyPort = 0;
    Process server;
    Process proxy;
};

}  // namespace

TEST_P(ChatServers, TalksInTheChannelAndComesBackAfterTheServerRestarts) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" 366 "); }, 10s)) << "the other user did not join";

    // The stored nickname is taken: the refusal asks for another, tried on the same connection.
    AppSettings::ChatNickName("alice");
    auto* services = engine::SceneObject::Create("Services");
    auto chat = MakeChat(services);
    int refusals = 0;
    chat->NicknameIsAlreadyInUse().Add([&] {
        ++refusals;
        AppSettings::ChatNickName("bob");
        chat->Connect("bob");
    });
    chat->Connect("alice");
    ASSERT_TRUE(RunUntilReal([&] { return chat->IsConnected(); }, 20s)) << "no registration";
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(chat->Nick(), "bob");
    ASSERT_TRUE(RunUntilReal([&] { return UsersAre(*chat, 2); }, 10s));

    // Messages both ways.
    alice.Send("PRIVMSG #lobby :hello bob");
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && HistoryHas(*chat, "hello bob"); }, 10s));
    chat->SendMessageToChannel("hi alice");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" PRIVMSG #lobby :hi alice"); }, 10s));
    EXPECT_TRUE(alice.Saw(":bob!"));
    std::vector<std::string> history;
    for (int i = 0; i < chat->TotalMessageCount(); ++i) history.push_back(chat->GetMessageById(i)->Message());

    // The server dies and comes back: the chat returns to the channel by itself.
    server.Kill();
    ASSERT_TRUE(RunUntilReal([&] { return !chat->IsConnected(); }, 10s));
    StartServer();
    alice.Connect(port, "alice");
    ASSERT_TRUE(RunUntilReal([&] { return chat->IsConnected() && alice.Saw(" 366 "); }, 30s)) << "no reconnection";
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && UsersAre(*chat, 2); }, 15s));
    alice.Send("PRIVMSG #lobby :welcome back");
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && HistoryHas(*chat, "welcome back"); }, 10s));
    for (std::size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(chat->GetMessageById(static_cast<int>(i))->Message(), history[i]) << i;
    EXPECT_TRUE(HistoryHas(*chat, "Disconnected")) << "the loss is noted in the history";
    EXPECT_EQ(chat->Nick(), "bob");
    chat.reset();
}

// The other user is the channel's operator: each mode it sets keeps the chat out with the
// reason in the history, and the chat is never in the channel meanwhile; once in, a moderated
// channel's refusal of our line is said; a kick rejoins once.
TEST_P(ChatServers, RefusedJoinsSayWhyAndAKickRejoinsOnlyOnce) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" 366 "); }, 10s)) << "the other user did not join";
    AppSettings::ChatNickName("bob");
    auto* services = engine::SceneObject::Create("Services");
    auto chat = MakeChat(services);
    // Sets `modes` and waits until the server has applied them.
    auto setModes = [&](const std::string& modes) {
        const int before = alice.Count(" MODE #lobby ");
        alice.Send("MODE #lobby " + modes);
        return RunUntilReal([&] { return alice.Count(" MODE #lobby ") > before; }, 10s);
    };
    struct Refusal {
        std::string modes;
        std::string why;
    } refusals[] = {
        {"+i", "the channel is open to invited users only"},
        {"-i+k secret", "the channel needs a key"},
        {"-k+l secret 1", "the channel is full"},
        {"-l+b bob*!*@*", "you are banned from the channel"},  // a mask that is no ":bob!" prefix
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.modes);
        ASSERT_TRUE(setModes(r.modes)) << "the server did not apply the modes";
        chat->Connect("bob");  // the first starts the connection; each later one sends JOIN again
        const std::string line = "Cannot join #lobby: " + r.why;
        ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && HistoryHas(*chat, line); }, 20s));
        EXPECT_FALSE(chat->IsConnected());
        EXPECT_EQ(chat->JoinRefusal(), line);
        EXPECT_FALSE(alice.Saw(":bob!")) << "the server let bob in";
    }
    ASSERT_TRUE(setModes("-b bob*!*@*"));
    chat->Connect("bob");
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && chat->IsConnected(); }, 10s));
    EXPECT_EQ(chat->JoinRefusal(), "");

    // In, but the channel is moderated: what we say goes nowhere, and the room says so.
    ASSERT_TRUE(setModes("+m"));
    chat->SendMessageToChannel("anyone there?");
    ASSERT_TRUE(RunUntilReal(
        [&] {
            Pumped(alice);
            for (int i = chat->FirstMessageId(); i < chat->TotalMessageCount(); ++i)
                if (chat->GetMessageById(i)->Message().starts_with("Not delivered to #lobby: ")) return true;
            return false;
        },
        10s))
        << "the refusal is not in the history";
    EXPECT_FALSE(alice.Saw("anyone there?"));
    ASSERT_TRUE(setModes("-m"));

    alice.Send("KICK #lobby bob :mind the rules");
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && !chat->IsConnected(); }, 10s));
    ASSERT_TRUE(RunUntilReal(
        [&] { return Pumped(alice) && HistoryHas(*chat, "You were kicked by alice (mind the rules); rejoining in 5 s"); },
        5s));
    const int joins = alice.Count(":bob!");
    Advance(std::chrono::seconds(5));
    ASSERT_TRUE(RunUntilReal([&] { return Pumped(alice) && chat->IsConnected(); }, 10s)) << "no rejoin";
    EXPECT_TRUE(RunUntilReal([&] { return alice.Count(":bob!") == joins + 1; }, 5s)) << "the others see bob back";
    alice.Send("KICK #lobby bob :and stay out");
    ASSERT_TRUE(RunUntilReal(
        [&] {
            return Pumped(alice) &&
                   HistoryHas(*chat, "You were kicked by alice again (and stay out); staying out of #lobby");
        },
        10s));
    Advance(std::chrono::seconds(10));
    RunUntilReal([&] { return Pumped(alice) && chat->IsConnected(); }, 1s);
    EXPECT_FALSE(chat->IsConnected()) << "a second kick within the minute stays out";
    chat.reset();
}

INSTANTIATE_TEST_SUITE_P(Peers, ChatServers, testing::ValuesIn(AllPeerSetups()), PeerSetupName());

namespace {

// ngircd with a TLS port whose certificate (for "localhost") comes from a CA the test makes;
// the chat reaches it directly or through the proxy. The other user is on the plain port.
class ChatOverTls : public vtest::FrameFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        for (const char* binary : {NGIRCD, CERTTOOL, MICROSOCKS})
            if (!Installed(binary)) GTEST_SKIP() << binary << " is not installed";
        dir = vtest::MakeTempDirectory("vellor-tls");
        ASSERT_TRUE(MakeTestCa(dir) && MakeServerCertificate(dir, "localhost", "localhost") &&
                    MakeServerCertificate(dir, "elsewhere", "irc.elsewhere.test"))
            << "see " << (dir / "certtool.log");
        port = FreePort();
        tlsPort = FreePort();
        ASSERT_TRUE(StartTlsServer(server, port, tlsPort, dir, "localhost")) << "see " << (dir / "server-localhost.log");
        if (GetParam()) {
            proxyPort = FreePort();
            ASSERT_TRUE(StartProxy(proxy, proxyPort, dir));
        }
    }
    void TearDown() override {
        server.Stop();
        proxy.Stop();
        std::error_code ignored;
        if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir, ignored);
    }
    std::unique_ptr<VelChat> MakeChat(int serverPort, const std::string& caFile, engine::SceneObject* services) {
        VelIrcProtocolParts parts;
        parts.isEnableTls = true;
        parts.tlsCaFile = caFile;
        if (GetParam())
            return std::make_unique<VelChat>("localhost", serverPort, "127.0.0.1", proxyPort, "lobby", services, parts);
        return std::make_unique<VelChat>("localhost", serverPort, "lobby", services, parts);
    }
    bool HistoryHas(const VelChat& chat, const std::string& text) {
        for (int i = chat.FirstMessageId(); i < chat.TotalMessageCount(); ++i)
            if (chat.GetMessageById(i)->Message() == text) return true;
        return false;
    }

    std::filesystem::path dir;
    int port = 0, tlsPort = 0, proxyPort = 0;
    Process server, proxy;
};

}  // namespace

TEST_P(ChatOverTls, TalksOverAVerifiedConnection) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" 366 "); }, 10s)) << "the other user did not join";
    AppSettings::ChatNickName("bob");
    auto* services = engine::SceneObject::Create("Services");
    auto chat = MakeChat(tlsPort, (dir / "ca.pem").string(), services);
    chat->Connect("bob");
    ASSERT_TRUE(RunUntilReal([&] { alice.Pump(); return chat->IsConnected(); }, 20s)) << "no registration over TLS";
    chat->SendMessageToChannel("hi over tls");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" PRIVMSG #lobby :hi over tls"); }, 10s));
    alice.Send("PRIVMSG #lobby :back to you");
    ASSERT_TRUE(RunUntilReal([&] { alice.Pump(); return HistoryHas(*chat, "back to you"); }, 10s));
    chat.reset();
}

TEST_P(ChatOverTls, NeverTalksToAServerItCannotVerify) {
    Process elsewhere;
    const int elsewherePort = FreePort(), elsewhereTls = FreePort();
    ASSERT_TRUE(StartTlsServer(elsewhere, elsewherePort, elsewhereTls, dir, "elsewhere"));
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(RunUntilReal([&] { return alice.Saw(" 366 "); }, 10s));
    const std::string ca = (dir / "ca.pem").string();
    struct Case {
        const char* what;
        int port;
        std::string caFile;
        std::string said;  // the history's line; a prefix for the failed handshake
    } cases[] = {
        {"an authority only the test knows", tlsPort, "", "The server's certificate for localhost is not signed by a trusted authority"},
        {"a certificate for another name", elsewhereTls, ca, "The server's certificate is not valid for localhost"},
        {"a plain port", port, ca, "The secure connection to localhost did not complete within 5 s"},
    };
    AppSettings::ChatNickName("bob");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* services = engine::SceneObject::Create("Services");
        auto chat = MakeChat(c.port, c.caFile, services);
        chat->Connect("bob");
        ASSERT_TRUE(RunUntilReal([&] { alice.Pump(); return chat->JoinRefusal().starts_with(c.said); }, 15s))
            << chat->JoinRefusal();
        EXPECT_TRUE(HistoryHas(*chat, chat->JoinRefusal())) << "the reason is in the history";
        // The attempts go on, and none of them talks in plain text.
        RunUntilReal([&] { return false; }, 1500ms);
        EXPECT_FALSE(chat->IsConnected());
        int told = 0;
        for (int i = chat->FirstMessageId(); i < chat->TotalMessageCount(); ++i)
            told += chat->GetMessageById(i)->Message() == chat->JoinRefusal();
        EXPECT_EQ(told, 1) << "told once, not at every attempt";
        chat.reset();
    }
    EXPECT_FALSE(alice.Saw(":bob!")) << "bob got in";
    std::ifstream log(dir / "server-localhost.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("\"bob"), std::string::npos) << "the plain port saw bob register";
}

INSTANTIATE_TEST_SUITE_P(Tls, ChatOverTls, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughSocks5" : "Direct"; });

// InspIRCd with its server-time and echo-message modules: the chat asks for both, takes the
// server's time for what others say, and shows its own line once although the server echoes it.
TEST(ChatCapabilities, TakesTheServersTimeAndShowsItsOwnEchoedLineOnce) {
    if (!Installed(INSPIRCD)) GTEST_SKIP() << INSPIRCD << " is not installed";
    vtest::TestEngine run;
    auto dir = vtest::MakeTempDirectory("vellor-cap");
    const int port = FreePort();
    Process server;
    ASSERT_TRUE(StartServer(server, Server::Inspircd, port, dir,
                            "<module name=\"cap\">\n<module name=\"ircv3\">\n<module name=\"ircv3_servertime\">\n"
                            "<module name=\"ircv3_echomessage\">\n"))
        << "see " << (dir / "server.log");
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(run.RunUntilReal([&] { return alice.Saw(" 366 "); }, 10s));
    AppSettings::ChatNickName("bob");
    auto* services = engine::SceneObject::Create("Services");
    auto chat = std::make_unique<VelChat>("127.0.0.1", port, "lobby", services);
    // A clock far in the past: a message stamped with it did not take the server's time.
    const MessageTime longAgo = std::chrono::system_clock::from_time_t(86400);
    chat->UseWallClock([longAgo] { return longAgo; });
    chat->Connect("bob");
    ASSERT_TRUE(run.RunUntilReal([&] { alice.Pump(); return chat->IsConnected(); }, 20s));
    EXPECT_EQ(chat->IrcProtocol()->Capabilities(), "server-time echo-message");
    auto count = [&](const std::string& text) {
        int n = 0;
        for (int i = chat->FirstMessageId(); i < chat->TotalMessageCount(); ++i)
            n += chat->GetMessageById(i)->Message() == text;
        return n;
    };
    const MessageTime before = std::chrono::system_clock::now() - std::chrono::minutes(1);
    alice.Send("PRIVMSG #lobby :what time is it");
    ASSERT_TRUE(run.RunUntilReal([&] { alice.Pump(); return count("what time is it") == 1; }, 10s));
    const IMessage* said = chat->GetMessageById(chat->TotalMessageCount() - 1);
    EXPECT_GT(said->Time(), before) << "the server's time, not the clock of long ago";
    chat->SendMessageToChannel("mine once");
    ASSERT_TRUE(run.RunUntilReal([&] { return alice.Saw(" PRIVMSG #lobby :mine once"); }, 10s));
    run.RunUntilReal([] { return false; }, 500ms);  // the echo has come back by now
    EXPECT_EQ(count("mine once"), 1);
    chat.reset();
    server.Stop();
    std::error_code ignored;
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir, ignored);
}
