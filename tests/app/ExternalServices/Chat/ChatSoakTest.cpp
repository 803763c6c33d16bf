// The chat service over real loopback sockets against a server written here that floods:
// twenty connections, each flooded and then dropped as a restarting server does, a million
// lines in all. The process's resident memory is sampled throughout; it must stay within the
// history's bound plus a constant, whatever arrives.
//
// Under AddressSanitizer the flood is a tenth as long (its instrumentation makes each line
// several times dearer) and memory is not judged (its quarantine keeps freed blocks
// resident by design); the bounds of the queues are checked in both builds.
#include "app/ExternalServices/Chat/VelChat.h"

#include "FakeChat.h"
#include "LoopbackPeer.h"
#include "app/AppSettings.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

using namespace chattest;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif
#else
constexpr bool UNDER_ASAN = false;
#endif

constexpr int RESTARTS = 20;
constexpr int TOTAL_LINES = UNDER_ASAN ? 100000 : 1000000;
constexpr int LINES_PER_CONNECTION = TOTAL_LINES / RESTARTS;
// Room for the allocator's arenas, the socket buffers and the test's own strings.
constexpr std::size_t RSS_ALLOWANCE = 48u << 20;

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string Flood(int connection) {
    std::string text;
    text.reserve(static_cast<std::size_t>(LINES_PER_CONNECTION) * 72);
    for (int i = 0; i < LINES_PER_CONNECTION; ++i) {
        text += ":flood!f@h PRIVMSG #lobby :connection " + std::to_string(connection) + " line " + std::to_string(i) +
                " of the flood, with some words to make it look real\r\n";
        if (i == LINES_PER_CONNECTION / 2) text += "PING :mid-flood\r\n";
    }
    return text;
}

}  // namespace

class ChatSoak : public vtest::FrameFixture {};

TEST_F(ChatSoak, TwentyRestartsAndAMillionLinesStayWithinTheHistoryBound) {
    LoopbackListener server;
    AppSettings::ChatNickName("bob");
    auto* services = engine::SceneObject::Create("Services");
    VelIrcProtocolParts parts{nullptr, [] { return 0.5; }};
    const std::size_t historyLimit = parts.limits.historyLimit;
    auto chat = std::make_unique<VelChat>("127.0.0.1", server.Port(), "lobby", services, parts);

    std::atomic<int> pongs{0};
    std::atomic<int> served{0};
    auto script = std::async(std::launch::async, [&] {
        for (int c = 0; c < RESTARTS; ++c) {
            int fd = server.Accept(20s);
            if (fd < 0) return;
            if (ReadLine(fd) != "CAP LS 302" || ReadLine(fd).rfind("NICK ", 0) != 0) {
                CloseFd(fd);
                return;
            }
            ReadLine(fd);  // USER
            WriteBytes(fd, ":srv 001 bob :Welcome\r\n:srv 005 bob PREFIX=(ov)@+ :are supported\r\n");
            ReadLine(fd);  // JOIN
            WriteBytes(fd, ":bob!b@h JOIN #lobby\r\n");
            WriteBytes(fd, Flood(c));
            // The server goes down after its last line (a clean end: the client reads all of
            // it first) and comes back; the client answered the PING in the middle meanwhile.
            ::shutdown(fd, SHUT_WR);
            for (std::string line; !(line = ReadLine(fd, 10s)).empty();)
                if (line == "PONG :mid-flood") ++pongs;
            CloseFd(fd);
            ++served;
        }
    });

    chat->Connect("bob");
    const std::size_t before = ResidentBytes();
    std::size_t peak = before;
    std::size_t mostQueued = 0;
    const auto deadline = std::chrono::steady_clock::now() + (UNDER_ASAN ? 240s : 120s);
    while (script.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
        // Between connections the reconnection's back-off passes on the engine clock.
        Advance(chat->IrcProtocol()->IsWaitingToReconnect() ? 1s : 16ms);
        std::this_thread::sleep_for(100us);
        mostQueued = std::max(mostQueued, chat->IrcProtocol()->QueuedMessageCount());
        peak = std::max(peak, ResidentBytes());
    }
    ASSERT_EQ(script.wait_for(0s), std::future_status::ready) << "the soak did not end in time; " << served
                                                                  << " connections served";
    ASSERT_TRUE(RunUntilReal([&] { return chat->IrcProtocol()->QueuedMessageCount() == 0; }, 5s));
    EXPECT_EQ(served.load(), RESTARTS);
    EXPECT_EQ(pongs.load(), RESTARTS) << "each PING in a flood is answered";
    EXPECT_LE(mostQueued, historyLimit);
    const int held = chat->TotalMessageCount() - chat->FirstMessageId();
    EXPECT_EQ(held, static_cast<int>(historyLimit));
    // The reader's credit keeps what arrives in a frame within what a frame can show: no
    // line of the flood is skipped, and the last one shown is its last line.
    EXPECT_GE(chat->TotalMessageCount(), TOTAL_LINES) << "every line of the flood reached the history";
    const IMessage* last = nullptr;
    for (int id = chat->TotalMessageCount() - 1; id >= chat->FirstMessageId() && !last; --id)
        if (chat->GetMessageById(id)->TypeAuthor() == MessageTypeAuthor::Other) last = chat->GetMessageById(id);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->Message().starts_with("connection " + std::to_string(RESTARTS - 1) + " line " +
                                            std::to_string(LINES_PER_CONNECTION - 1) + " "))
        << last->Message();
    std::cout << "[ soak     ] resident " << (before >> 20) << " MiB before, " << (peak >> 20) << " MiB at most; "
              << chat->TotalMessageCount() << " messages shown, " << mostQueued << " at most waiting\n";
    if (!UNDER_ASAN) EXPECT_LE(peak, before + RSS_ALLOWANCE) << "memory grew with what the server sent";
    chat.reset();
}
