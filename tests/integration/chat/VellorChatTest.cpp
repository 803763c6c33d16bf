// vellor-chat: its command line, and the built program talking in a channel of a real
// server, directly and through the SOCKS5 proxy.
#include "IrcPeers.h"
#include "engine/Preferences.h"
#include "shell/chat/ChatOptions.h"
#include "support/FrameFixture.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <poll.h>

using namespace ircpeers;
using shell::chat::ParseChatOptions;

// Both spellings of a value are covered, "--port=6697" in one argument and the others in two. The
// channel comes back without its '#': "#lobby" is stored as "lobby".
TEST(ChatOptions, ReadsTheCommandLine) {
    auto r = ParseChatOptions({"--host", "irc.example.net", "--channel", "#lobby", "--nick", "bob", "--port=6697",
                               "--socks5", "127.0.0.1:1080", "--data-dir", "/tmp/x"});
    // ASSERT, not EXPECT: the lines below dereference `options`, which holds nothing when parsing
    // fails.
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->host, "irc.example.net");
    EXPECT_EQ(r.options->channel, "lobby");
    EXPECT_EQ(r.options->nick, "bob");
    EXPECT_EQ(r.options->port, 6697);
    EXPECT_TRUE(r.options->useSocks5);
    EXPECT_EQ(r.options->socks5Host, "127.0.0.1");
    EXPECT_EQ(r.options->socks5Port, 1080);
    EXPECT_EQ(r.options->dataDirectory, "/tmp/x");
    // The shortest command line that is accepted. It pins the defaults: port 6667, no proxy, and a
    // nickname that is absent rather than empty, since an empty "--nick" is an error (see
    // RejectsUnusableCommandLines).
    auto defaults = ParseChatOptions({"--host", "h", "--channel", "c"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->port, 6667);
    EXPECT_FALSE(defaults.options->nick);
    EXPECT_FALSE(defaults.options->useSocks5);
}

// The third row is the subtle one: a port given before "--tls" and equal to the plain default must
// stay 6667, so the parser has to remember that a port was given and cannot just compare it with
// 6667. The fourth row shows that "--tls-ca" alone turns TLS on.
TEST(ChatOptions, TlsTakesPort6697UnlessAPortIsGiven) {
    struct Case {
        std::vector<std::string> args;
        bool tls;
        int port;
        std::string ca;
    } cases[] = {
        {{"--tls"}, true, 6697, ""},
        {{"--tls", "--port", "7000"}, true, 7000, ""},
        {{"--port=6667", "--tls"}, true, 6667, ""},
        {{"--tls-ca", "/tmp/ca.pem"}, true, 6697, "/tmp/ca.pem"},
        {{}, false, 6667, ""},
    };
    for (const Case& c : cases) {
        // The required options come first and the case's own after them, so `args.back()` names
        // the case in a failure; for the row with no options it prints "c".
        std::vector<std::string> args = {"--host", "h", "--channel", "c"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = ParseChatOptions(args);
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->useTls, c.tls) << args.back();
        EXPECT_EQ(r.options->port, c.port) << args.back();
        EXPECT_EQ(r.options->tlsCaFile, c.ca) << args.back();
    }
}

// Each row is spoilt in one way: a required option left out, a port of 0 or with trailing letters,
// a proxy without port or without host, an empty value, an unknown option, an option at the end
// with no value, or a value given to the plain switch "--tls". No row is empty, so `args.back()`
// is valid.
TEST(ChatOptions, RejectsUnusableCommandLines) {
    std::vector<std::vector<std::string>> bad = {
        {"--channel", "c"},
        {"--host", "h"},
        {"--host", "h", "--channel", "c", "--port", "0"},
        {"--host", "h", "--channel", "c", "--port", "66x"},
        {"--host", "h", "--channel", "c", "--socks5", "proxy"},
        {"--host", "h", "--channel", "c", "--socks5", ":1080"},
        {"--host", "h", "--channel", "c", "--nick", ""},
        {"--host", "h", "--channel", "c", "--what", "x"},
        {"--host", "h", "--channel"},
        {"--host", "h", "--channel", "c", "--tls-ca", ""},
        {"--host", "h", "--channel", "c", "--tls-ca"},
        {"--host", "h", "--channel", "c", "--tls=yes"},
    };
    for (const auto& args : bad) EXPECT_FALSE(ParseChatOptions(args).options) << args.back();
}

namespace {

// Pumps `user` until it has seen `piece`, at most `timeout`.
bool UserSees(RawIrcUser& user, const std::string& piece, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Saw() reads the socket, answers PING and keeps every line, so a piece that arrived before
    // this call counts too. The look comes before the deadline check, so there is at least one
    // even with a timeout of zero.
    while (!user.Saw(piece)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The program with pipes on its standard input and output.
class ChatProgram {
public:
    // The child reads `in[0]` and writes its standard output to `out[1]`; its standard error stays
    // on the log file, which is where the tests look for messages that are not chat lines.
    void Start(std::vector<std::string> args, const std::filesystem::path& log) {
        int in[2], out[2];
        // O_CLOEXEC keeps the pipe ends themselves out of the executed program, which has only the
        // copies made by dup2. If it inherited `in[1]`, it would hold its own input open and
        // CloseInput() would never give it an end of file.
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        args.insert(args.begin(), VELLOR_CHAT_BINARY);
        // Once the child is forked, its two ends are closed here. While this process held
        // `out[1]`, a read of `out[0]` would never report the end of the output after the child
        // exits.
        process.Start(args, log, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    // The input is closed first, which asks the program to end. `process` is destroyed after this
    // body and stops and reaps the child if it is still running.
    ~ChatProgram() {
        CloseInput();
        if (output >= 0) ::close(output);
    }
    void Type(const std::string& line) {
        std::string bytes = line + "\n";
        // The pipe is in blocking mode, so the write waits for room and the full count is expected
        // even for the line of over 16 KB.
        ASSERT_EQ(::write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (input >= 0) ::close(input);
        // The -1 makes a second call do nothing: tests close the input themselves and the
        // destructor does it again.
        input = -1;
    }
    // Reads output until a line equal to `wanted`, pumping `other` meanwhile; false after
    // `timeout` or at the end of the output.
    bool WaitForLine(const std::string& wanted, RawIrcUser* other = nullptr, std::chrono::milliseconds timeout = 15s) {
        // Lines are consumed in order up to the match, and those after it stay in `partial` for
        // the next call. Waits must therefore follow the order of the output: a line that was
        // passed over is in `seen` but can't be matched later.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Buffered lines are checked before polling, because the wanted one may have come in
            // the same read as the last match, and then poll might have nothing more to report.
            for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
                std::string line = partial.substr(0, end);
                partial.erase(0, end + 1);
                seen.push_back(line);
                if (line == wanted) return true;
            }
            if (other) other->Pump();
            pollfd p{output, POLLIN, 0};
            // The short poll of 20 ms returns to the loop often enough for `other` to keep
            // answering PING while the program is silent.
            if (::poll(&p, 1, 20) > 0) {
                char buffer[4096];
                ssize_t n = ::read(output, buffer, sizeof buffer);
                // Zero is the end of the output. The complete lines were already checked above, so
                // only an unfinished last line is left unmatched.
                if (n <= 0) return false;
                partial.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return false;
    }
    // Holds only what WaitForLine has consumed, not output that is still unread or buffered behind
    // the last match.
    std::string Seen() const {
        std::string all;
        for (auto& l : seen) all += l + "\n";
        return all;
    }
    Process process;

private:
    int input = -1;
    int output = -1;
    std::string partial;
    std::vector<std::string> seen;
};

class VellorChat : public testing::TestWithParam<PeerSetup> {
protected:
    void SetUp() override {
        // A skip returns from SetUp before `dir` is set, and TearDown still runs; hence its check
        // for an empty `dir`.
        if (!Installed(ServerBinary(GetParam().server)))
            GTEST_SKIP() << ServerBinary(GetParam().server) << " is not installed";
        if (GetParam().viaProxy && !Installed(MICROSOCKS)) GTEST_SKIP() << MICROSOCKS << " is not installed";
        dir = vtest::MakeTempDirectory("vellor-chat");
        port = FreePort();
        ASSERT_TRUE(StartServer(server, GetParam().server, port, dir)) << "see " << (dir / "server.log");
        if (GetParam().viaProxy) {
            // Picked only once the server is listening on `port`, so the two numbers cannot be the
            // same.
            proxyPort = FreePort();
            ASSERT_TRUE(StartProxy(proxy, proxyPort, dir));
        }
    }
    void TearDown() override {
        server.Stop();
        proxy.Stop();
        std::error_code ignored;
        // After a failure the directory stays, because the messages point to the logs in it. The
        // processes are stopped first, so nothing writes there during the removal.
        if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir, ignored);
    }
    // An empty `nick` leaves "--nick" out, so the program must use its stored one. The data
    // directory is the same for every program of one test and new for each test, which lets a
    // second run find what the first stored.
    std::vector<std::string> Args(const std::string& nick) {
        std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(port), "--channel", "lobby",
                                         "--data-dir", (dir / "data").string()};
        if (!nick.empty()) args.insert(args.end(), {"--nick", nick});
        if (GetParam().viaProxy) args.insert(args.end(), {"--socks5", "127.0.0.1:" + std::to_string(proxyPort)});
        return args;
    }

    std::filesystem::path dir;
    int port = 0;
    int proxyPort = 0;
    Process server;
    Process proxy;
};

}  // namespace

TEST_P(VellorChat, TalksInTheChannelAndEndsWithItsInput) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    // 366 ends the list of names that a server sends after a join, so alice is in the channel
    // before the program starts: her nickname is taken and the count of users will be 2.
    ASSERT_TRUE(UserSees(alice, " 366 ")) << "the other user did not join";

    ChatProgram chat;
    chat.Start(Args("alice"), dir / "vellor-chat.log");  // taken: refused, then a new one
    ASSERT_TRUE(chat.WaitForLine("nickname refused: That nickname is taken", &alice)) << chat.Seen();
    chat.Type("bob");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Connected", &alice)) << chat.Seen();
    ASSERT_TRUE(chat.WaitForLine("users: 2", &alice)) << chat.Seen();
    alice.Send("PRIVMSG #lobby :hello bob");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:Other | AuthorNick:alice | Message:hello bob", &alice)) << chat.Seen();
    chat.Type("hi alice");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:My | AuthorNick:bob | Message:hi alice", &alice)) << chat.Seen();
    EXPECT_TRUE(UserSees(alice, " PRIVMSG #lobby :hi alice"));
    EXPECT_TRUE(alice.Saw(":bob!"));
    // A line over 16 KB is refused with a message, and what follows goes as usual.
    chat.Type(std::string(16385, 'x'));
    // The line before is 16385 bytes, one over the limit of 16384. This one marks the point by
    // which it has been dealt with.
    chat.Type("after the long one");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:My | AuthorNick:bob | Message:after the long one", &alice)) << chat.Seen();
    EXPECT_TRUE(UserSees(alice, " PRIVMSG #lobby :after the long one"));
    // The absence proves something only because the later line has already reached alice: the long
    // one, or a piece of it, would have come before it on the same connection.
    EXPECT_FALSE(alice.Saw("xxxxxxxx"));
    {
        std::ifstream log(dir / "vellor-chat.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("not sent: the line is 16385 bytes long, over the limit of 16384 bytes"), std::string::npos)
            << text;
    }

    chat.CloseInput();
    EXPECT_EQ(chat.process.WaitExit(10s), 0);
    // Waiting for the QUIT also means that "bob" is free again before the second run asks for it.
    EXPECT_TRUE(UserSees(alice, " QUIT")) << "the server did not see the chat leave";
    // The stored nickname is the one typed after the refusal: a second run needs no --nick.
    ChatProgram again;
    again.Start(Args(""), dir / "vellor-chat.log");
    ASSERT_TRUE(again.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Connected", &alice)) << again.Seen();
    // The input is still open, so the signal alone ends the program. The direct setups try SIGINT
    // and the proxied ones SIGTERM. A program killed by the signal would give 128 plus its number,
    // such as 143 for SIGTERM, so 0 shows that it handled it.
    again.process.Signal(GetParam().viaProxy ? SIGTERM : SIGINT);
    EXPECT_EQ(again.process.WaitExit(10s), 0);
}

TEST_P(VellorChat, ANicknameWithASpaceIsRefusedWithTheReasonAndTheNextLineIsTried) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(UserSees(alice, " 366 ")) << "the other user did not join";
    ChatProgram chat;
    // No shell is involved, so the name reaches the program as one argument with its space.
    chat.Start(Args("bob smith"), dir / "vellor-chat.log");
    ASSERT_TRUE(chat.WaitForLine("nickname refused: A nickname cannot hold spaces", &alice)) << chat.Seen();
    chat.Type("alice");  // taken: the server's refusal says so, and the next line is tried
    ASSERT_TRUE(chat.WaitForLine("nickname refused: That nickname is taken", &alice)) << chat.Seen();
    chat.Type("bob");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Connected", &alice)) << chat.Seen();
    EXPECT_TRUE(UserSees(alice, ":bob!")) << "the other user did not see bob join";
    chat.CloseInput();
    EXPECT_EQ(chat.process.WaitExit(10s), 0);
}

TEST_P(VellorChat, PrintsAKickAndARefusedRejoinAsTheHistoryShowsThem) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(UserSees(alice, " 366 ")) << "the other user did not join";
    ChatProgram chat;
    chat.Start(Args("bob"), dir / "vellor-chat.log");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Connected", &alice)) << chat.Seen();
    // The server must have bob in the channel before the KICK, or there would be nobody to remove.
    // Alice may kick and set modes because she opened the channel and so is its operator.
    ASSERT_TRUE(UserSees(alice, ":bob!"));
    // Kicked, and the channel closed before the rejoin five seconds later: it is refused.
    alice.Send("KICK #lobby bob :testing");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:You were kicked by alice (testing); "
                                 "rejoining in 5 s",
                                 &alice))
        << chat.Seen();
    // Sent only after the kick is printed and within the five seconds before the rejoin. The next
    // wait has the default 15 s, which covers that delay.
    alice.Send("MODE #lobby +i");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Cannot join #lobby: the channel is open to "
                                 "invited users only",
                                 &alice))
        << chat.Seen();
    chat.CloseInput();
    EXPECT_EQ(chat.process.WaitExit(10s), 0);
}

// What the room shows of what others send: an action as "* nick text", no other CTCP,
// formatting codes gone, Latin-1 read as such, a line to another channel not at all; our
// "/me" goes as an action and shows the same way; changes of nick are said.
TEST_P(VellorChat, PrintsActionsAndOthersTextAsTheRoomShowsThem) {
    RawIrcUser alice;
    alice.Connect(port, "alice");
    ASSERT_TRUE(UserSees(alice, " 366 ")) << "the other user did not join";
    alice.Send("JOIN #elsewhere");
    ChatProgram chat;
    chat.Start(Args("bob"), dir / "vellor-chat.log");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:Connected", &alice)) << chat.Seen();
    ASSERT_TRUE(UserSees(alice, ":bob!"));
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the 'A' of ACTION is one.
    alice.Send("PRIVMSG #lobby :\x01" "ACTION waves\x01");
    alice.Send("PRIVMSG #lobby :\x01" "VERSION\x01");
    alice.Send("PRIVMSG #elsewhere :not for the lobby");
    // \x02 is bold, \x1D italic and \x03 a colour whose numbers "4,12" must vanish with it. The
    // byte E9 is é in Latin-1 and is expected below as its UTF-8 form, C3 A9.
    alice.Send("PRIVMSG #lobby :\x02" "bold\x02 \x1Ditalic\x1D \x03" "4,12red\x03 caf\xE9");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:Other | AuthorNick:alice | Message:* alice waves", &alice)) << chat.Seen();
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:Other | AuthorNick:alice | Message:bold italic red caf\xC3\xA9", &alice))
        << chat.Seen();
    chat.Type("/me waves back");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:My | AuthorNick:bob | Message:* bob waves back", &alice)) << chat.Seen();
    EXPECT_TRUE(UserSees(alice, " PRIVMSG #lobby :\x01" "ACTION waves back\x01"));
    // Changes of nick, the other's and ours (/nick), are said in the room.
    alice.Send("NICK alicia");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:alice is now known as alicia", &alice))
        << chat.Seen();
    chat.Type("/nick bobby");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:System | AuthorNick: | Message:You are now known as bobby", &alice))
        << chat.Seen();
    chat.Type("renamed");
    ASSERT_TRUE(chat.WaitForLine("TypeAuthor:My | AuthorNick:bobby | Message:renamed", &alice)) << chat.Seen();
    EXPECT_TRUE(UserSees(alice, ":bobby!"));
    chat.CloseInput();
    EXPECT_EQ(chat.process.WaitExit(10s), 0);
    // Seen() reaches as far as the line "renamed", which was printed long after alice's VERSION
    // request and her line to #elsewhere, so either would be in it had it been shown.
    EXPECT_THAT(chat.Seen(), testing::Not(testing::HasSubstr("VERSION")));
    EXPECT_THAT(chat.Seen(), testing::Not(testing::HasSubstr("not for the lobby")));
}

// Runs each TEST_P four times, under names such as
// Peers/VellorChat.TalksInTheChannelAndEndsWithItsInput/NgircdThroughSocks5.
INSTANTIATE_TEST_SUITE_P(Peers, VellorChat, testing::ValuesIn(AllPeerSetups()), PeerSetupName());

// --tls-ca: the server's certificate from the test's own CA is taken; without the CA, or for a
// name the certificate does not hold, nothing is said in plain text and the history says why.
TEST(VellorChatTls, TalksOverAVerifiedConnectionAndPrintsWhyAnotherIsRefused) {
    for (const char* binary : {NGIRCD, CERTTOOL, MICROSOCKS})
        if (!Installed(binary)) GTEST_SKIP() << binary << " is not installed";
    auto dir = vtest::MakeTempDirectory("vellor-chat-tls");
    ASSERT_TRUE(MakeTestCa(dir) && MakeServerCertificate(dir, "localhost", "localhost")) << "see " << (dir / "certtool.log");
    const int port = FreePort(), tlsPort = FreePort(), proxyPort = FreePort();
    Process server, proxy;
    ASSERT_TRUE(StartTlsServer(server, port, tlsPort, dir, "localhost"));
    ASSERT_TRUE(StartProxy(proxy, proxyPort, dir));
    RawIrcUser alice;
    // Alice uses the plain port; the channel is the same for both ports, so she sees whoever gets
    // in over TLS.
    alice.Connect(port, "alice");
    ASSERT_TRUE(UserSees(alice, " 366 "));
    const std::string ca = (dir / "ca.pem").string();
    struct Case {
        std::string host;
        std::vector<std::string> extra;
        std::string line;
    } cases[] = {
        {"localhost", {"--tls-ca", ca}, "TypeAuthor:System | AuthorNick: | Message:Connected"},
        {"localhost", {"--tls-ca", ca, "--socks5", "127.0.0.1:" + std::to_string(proxyPort)},
         "TypeAuthor:System | AuthorNick: | Message:Connected"},
        {"localhost", {"--tls"},
         "TypeAuthor:System | AuthorNick: | Message:The server's certificate for localhost is not signed by a trusted "
         "authority"},
        {"127.0.0.1", {"--tls-ca", ca},
         "TypeAuthor:System | AuthorNick: | Message:The server's certificate is not valid for 127.0.0.1"},
    };
    int nick = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " " + c.extra.back());
        // Each case has its own nickname, bob1 to bob4 in the order of the table, so alice's lines
        // tell afterwards which connections got in.
        std::vector<std::string> args = {"--host", c.host, "--port", std::to_string(tlsPort), "--channel", "lobby",
                                         "--data-dir", (dir / "data").string(), "--nick", "bob" + std::to_string(++nick)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ChatProgram chat;
        chat.Start(args, dir / "vellor-chat.log");
        // A refused certificate is reported as a line of the history and the program goes on until
        // its input closes, so all four cases end with status 0.
        ASSERT_TRUE(chat.WaitForLine(c.line, &alice)) << chat.Seen();
        chat.CloseInput();
        EXPECT_EQ(chat.process.WaitExit(10s), 0);
    }
    EXPECT_TRUE(alice.Saw(":bob1!") && alice.Saw(":bob2!")) << "the verified ones got in";
    EXPECT_FALSE(alice.Saw(":bob3!") || alice.Saw(":bob4!")) << "a refused one got in";
    // The Process destructors would run only at the end of the scope, after the directory is
    // removed, so both are stopped here.
    server.Stop();
    proxy.Stop();
    std::error_code ignored;
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir, ignored);
}

TEST(VellorChatUsage, ExitsWithTwoOnUsageErrorsAndWithoutANickname) {
    auto dir = vtest::MakeTempDirectory("vellor-chat");
    // No server runs: the first two rows fail on their options, and the third is a valid command
    // line with neither "--nick" nor a nickname in its new data directory.
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{VELLOR_CHAT_BINARY, "--channel", "lobby"}},
        {{VELLOR_CHAT_BINARY, "--host", "127.0.0.1", "--channel", "lobby", "--bogus", "1"}},
        {{VELLOR_CHAT_BINARY, "--host", "127.0.0.1", "--channel", "lobby", "--data-dir", (dir / "d").string()}},
    };
    for (const Case& c : cases) {
        Process p;
        p.Start(c.args, dir / "usage.log");
        // Status 2 is distinct from the 127 of a program that could not be executed and from the
        // -1 of one that did not end in time.
        EXPECT_EQ(p.WaitExit(10s), 2) << c.args.back();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The nickname in the data directory's store survives what the disk does to it: a write that
// cannot reach the disk ends the program with status 1 and its reason, and a data directory
// that can only be read still gives the stored nickname.
TEST(VellorChatUsage, ReportsANicknameThatCannotBeStoredAndKeepsTheStoredOne) {
    std::filesystem::path dir = vtest::SharedTempDirectory("vellor-chat-store");
    std::filesystem::path data = dir / "data", file = data / "preferences.sqlite";
    // As standard input it gives an end of file at once, so a run ends without anyone closing a
    // pipe.
    int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // `args` is the program, or a wrapper with the program as its last argument; the common
    // options follow, then `extra`. The port has no listener, so the outcome depends on the store
    // and not on a chat.
    auto run = [&](std::vector<std::string> args, std::vector<std::string> extra) {
        for (std::string a : {std::string("--host"), std::string("127.0.0.1"), std::string("--port"),
                              std::to_string(FreePort()), std::string("--channel"), std::string("lobby"),
                              std::string("--data-dir"), data.string()})
            args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        // Process appends to its log, so the old one is removed to make the returned text that of
        // this run alone.
        std::filesystem::remove(dir / "run.log");
        Process p;
        p.Start(args, dir / "run.log", nothing);
        int code = p.WaitExit(20s);
        std::ifstream in(dir / "run.log");
        return std::make_pair(code, std::string(std::istreambuf_iterator<char>(in), {}));
    };
    // Opens the store anew on each call, so it reads what is on the disk, and closes it before the
    // next run starts.
    auto stored = [&] { return engine::PreferenceStore(file).GetString("vl.chat.nick"); };

    ASSERT_EQ(run({VELLOR_CHAT_BINARY}, {"--nick", "bob"}).first, 0);
    ASSERT_EQ(stored(), "Ym9i");

    // A full disk: no file of the program may grow (its journal included).
    auto full = run({"/usr/bin/prlimit", "--fsize=" + std::to_string(std::filesystem::file_size(file)), "--",
                     VELLOR_CHAT_BINARY},
                    {"--nick", "carol"});
    // Growing a file past its size limit raises SIGXFSZ, which by default kills the process.
    // Status 1 with a message shows that the program got an error from the write and reported it.
    EXPECT_EQ(full.first, 1) << full.second;
    EXPECT_THAT(full.second, testing::HasSubstr("the nickname could not be stored: disk I/O error"));
    EXPECT_EQ(stored(), "Ym9i");

    // A read-only data directory, for a user whom the permissions bind.
    std::vector<std::string> unprivileged = vtest::Unprivileged(dir, VELLOR_CHAT_BINARY);
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    // The directory is closed to writing as well as the file, since SQLite creates its journal
    // beside the database.
    std::filesystem::permissions(data, std::filesystem::perms(0555));
    auto readOnly = run(unprivileged, {"--nick", "dave"});
    EXPECT_EQ(readOnly.first, 1) << readOnly.second;
    EXPECT_THAT(readOnly.second, testing::HasSubstr("can only be read"));
    auto storedOne = run(unprivileged, {});  // no "no nickname is stored": bob is read
    // Without "--nick" there is nothing new to store, so the directory that made the last run fail
    // is enough for this one.
    EXPECT_EQ(storedOne.first, 0) << storedOne.second;
    // Write permission on the directory is needed again to delete the entries in it at the end.
    std::filesystem::permissions(data, std::filesystem::perms(0755));
    EXPECT_EQ(stored(), "Ym9i");
    ::close(nothing);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
