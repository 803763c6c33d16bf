/*
 * Exercises the chat history on disk: lines are queued by Add, written by Flush and read back by
 * Load, per room and up to a limit. Tests often open a second store on the same file, because that
 * shows what has really been written and not what the first store holds in memory. Damaged files,
 * paths that cannot be created and a writer killed in the middle of its work are covered too. The
 * last test forks a writer and learns through a pipe which flushes had finished.
 */
#include "app/ExternalServices/Chat/ChatHistoryStore.h"

#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Vellor::ExternalServices::Chat;

class ChatHistoryStoreTest : public vtest::FrameFixture {
protected:
    std::filesystem::path File() const { return DataDirectory() / ChatHistoryStore::FILE_NAME; }
    // The mention flag is set when the text contains "bob", so one call can make both kinds of
    // line. The time has a millisecond part (123), so a store that rounded to seconds would fail
    // the comparison.
    static StoredChatLine Line(const std::string& text, MessageTypeAuthor type = MessageTypeAuthor::Other) {
        return {type, "alice", text, MessageTime(std::chrono::milliseconds(1798232879123)), text.find("bob") != std::string::npos};
    }
    static std::vector<std::string> Texts(const std::vector<StoredChatLine>& lines) {
        std::vector<std::string> texts;
        for (const StoredChatLine& l : lines) texts.push_back(l.message);
        return texts;
    }
};

TEST_F(ChatHistoryStoreTest, KeepsTheNewestLinesOfTheRoomAsTheyWereAcrossRuns) {
    {
        // With a limit of 5, eight texts are added and the fifth, "bob?", triggers a flush. A
        // second store then sees five lines; after the next flush the oldest three are gone and
        // "Zoë ✓", the fourth, is the first one kept.
        ChatHistoryStore store(File(), "irc.example.net:6667/#lobby", 5);
        EXPECT_TRUE(store.Load().empty());
        // Texts that would break SQL spliced together: they are bound values.
        for (const char* text : {"one", "it's", "two'); DROP TABLE lines; --", "Zoë ✓", "bob?", "six", "seven", "eight"}) {
            store.Add(Line(text));
            if (std::string(text) == "bob?") EXPECT_TRUE(store.Flush());
        }
        ChatHistoryStore reader(File(), "irc.example.net:6667/#lobby", 5);
        EXPECT_EQ(Texts(reader.Load()), (std::vector<std::string>{"one", "it's", "two'); DROP TABLE lines; --", "Zoë ✓", "bob?"}))
            << "what is not flushed is not on disk yet";
        EXPECT_TRUE(store.Flush());
    }
    ChatHistoryStore next(File(), "irc.example.net:6667/#lobby", 5);
    std::vector<StoredChatLine> lines = next.Load();
    ASSERT_EQ(Texts(lines), (std::vector<std::string>{"Zoë ✓", "bob?", "six", "seven", "eight"})) << "the newest five";
    EXPECT_EQ(lines[1].authorNick, "alice");
    EXPECT_EQ(lines[1].typeAuthor, MessageTypeAuthor::Other);
    EXPECT_EQ(lines[1].time, MessageTime(std::chrono::milliseconds(1798232879123)));
    EXPECT_TRUE(lines[1].mention);
    EXPECT_FALSE(lines[0].mention);
}

TEST_F(ChatHistoryStoreTest, EachRoomKeepsItsOwnLinesAndClearForgetsThemAll) {
    ChatHistoryStore lobby(File(), "a:6667/#lobby", 3);
    ChatHistoryStore help(File(), "a:6667/#help", 3);
    // One line more than the limit of 3, so "lobby 0" is trimmed.
    for (int i = 0; i < 4; ++i) lobby.Add(Line("lobby " + std::to_string(i)));
    help.Add(Line("help 0", MessageTypeAuthor::My));
    ASSERT_TRUE(lobby.Flush());
    ASSERT_TRUE(help.Flush());
    EXPECT_EQ(Texts(lobby.Load()), (std::vector<std::string>{"lobby 1", "lobby 2", "lobby 3"}));
    std::vector<StoredChatLine> helpLines = help.Load();
    ASSERT_EQ(Texts(helpLines), (std::vector<std::string>{"help 0"})) << "another room's limit does not trim it";
    EXPECT_EQ(helpLines[0].typeAuthor, MessageTypeAuthor::My);

    lobby.Add(Line("not yet flushed"));
    EXPECT_TRUE(lobby.Clear());
    // Clear drops the queued line along with the stored ones, so a later Flush cannot bring it
    // back. It reaches beyond its own room: #help is empty afterwards as well.
    EXPECT_FALSE(lobby.HasUnflushed());
    EXPECT_TRUE(lobby.Load().empty());
    EXPECT_TRUE(ChatHistoryStore(File(), "a:6667/#help").Load().empty());
}

TEST_F(ChatHistoryStoreTest, ADamagedFileIsMovedAsideAndAnEmptyStoreTakesItsPlace) {
    const std::string garbage(4096, 'x');
    std::ofstream(File(), std::ios::binary) << garbage;
    ChatHistoryStore store(File(), "a:6667/#lobby");
    EXPECT_TRUE(store.Load().empty());
    store.Add(Line("after"));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(Texts(ChatHistoryStore(File(), "a:6667/#lobby").Load()), (std::vector<std::string>{"after"}));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DataDirectory())) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a prefix test: it matches the store's file name followed by
        // ".corrupt-" and whatever suffix comes after.
        if (name.rfind(std::string(ChatHistoryStore::FILE_NAME) + ".corrupt-", 0) != 0) continue;
        ++aside;
        std::ifstream in(entry.path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "kept as it was";
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(ChatHistoryStoreTest, AStoreThatCannotBeMadeKeepsNothingAndSaysSoWithoutFailing) {
    std::ofstream(DataDirectory() / "plain-file") << "not a directory";
    // The parent of this path is a regular file, so no store can be created below it. Load and Add
    // still work without an error, and the failure shows in the results of Flush and Clear.
    ChatHistoryStore store(DataDirectory() / "plain-file" / ChatHistoryStore::FILE_NAME, "a:6667/#lobby");
    EXPECT_TRUE(store.Load().empty());
    store.Add(Line("lost"));
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.Clear());
    EXPECT_TRUE(std::filesystem::is_regular_file(DataDirectory() / "plain-file"));
}

// Another program writes the room's lines a frame (a flush of seven lines) at a time and is
// killed at a moment of its work; the next run finds the lines of whole frames only, in their
// order, the newest frame it had flushed among them, and no more than the limit.
TEST_F(ChatHistoryStoreTest, AKillAtAnyMomentLeavesWholeFramesInOrder) {
    // 60 lines are eight frames of seven and four lines more, so the limit can cut into the oldest
    // frame. The checks below therefore compare neighbours and the newest line, and do not require
    // the first line to begin a frame.
    constexpr int LIMIT = 60, PER_FRAME = 7, KILLS = 6;
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < KILLS; ++round) {
        const unsigned delayUs = std::uniform_int_distribution<unsigned>(0, 4000)(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delayUs) + " us after frame 5");
        int flushed[2];
        ASSERT_EQ(::pipe(flushed), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(flushed[0]);
            ChatHistoryStore store(File(), "a:6667/#lobby", LIMIT);
            // Rounds share one file, and the order check needs frame numbers that grow. Round 1
            // starts at 100000, above what round 0 reaches before it is killed.
            for (int frame = round * 100000;; ++frame) {  // ends when killed
                for (int k = 0; k < PER_FRAME; ++k)
                    store.Add(Line(std::to_string(frame) + ":" + std::to_string(k) + std::string(200, 'x')));
                // _exit leaves without running the test program's exit handlers in the child. The
                // parent notices, as the writer then did not end by a signal.
                if (!store.Flush()) ::_exit(3);
                // Sent after Flush has returned, so a number in the pipe stands for a frame that
                // must be on disk.
                [[maybe_unused]] ssize_t n = ::write(flushed[1], &frame, sizeof frame);
            }
        }
        ::close(flushed[1]);
        // The kill comes while frames are being written, after the fifth.
        int lastFlushed = -1, frames = 0;
        pollfd wait{flushed[0], POLLIN, 0};
        while (frames < 5 && ::poll(&wait, 1, 10000) > 0 && ::read(flushed[0], &lastFlushed, sizeof lastFlushed) > 0)
            ++frames;
        ASSERT_EQ(frames, 5) << "the writer did not flush";
        ::usleep(delayUs);
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
        // Takes the numbers written between the fifth frame and the kill. The parent has closed
        // its own write end, so once the writer is dead read returns 0 and the loop ends.
        for (int frame; ::read(flushed[0], &frame, sizeof frame) == sizeof frame;) lastFlushed = frame;
        ::close(flushed[0]);

        std::vector<StoredChatLine> lines = ChatHistoryStore(File(), "a:6667/#lobby", LIMIT).Load();
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), static_cast<std::size_t>(LIMIT));
        std::vector<std::pair<int, int>> order;
        // stoi stops at the first character that is no digit: "12:3xxx" gives 12, and the part
        // after the colon gives 3.
        for (const StoredChatLine& l : lines) order.emplace_back(std::stoi(l.message), std::stoi(l.message.substr(l.message.find(':') + 1)));
        for (std::size_t i = 1; i < order.size(); ++i) {
            const auto [frame, k] = order[i - 1];
            const auto [nextFrame, nextK] = order[i];
            // (12, 3) may be followed by (12, 4), and (12, 6) by (13, 0) or by the first line of a
            // later round. (12, 4) followed by (13, 0) would be a torn frame.
            const bool nextInFrame = nextFrame == frame && nextK == k + 1;
            const bool nextFrameWhole = k == PER_FRAME - 1 && nextFrame > frame && nextK == 0;
            EXPECT_TRUE(nextInFrame || nextFrameWhole) << lines[i - 1].message.substr(0, 12) << " then " << lines[i].message.substr(0, 12);
        }
        EXPECT_EQ(order.back().second, PER_FRAME - 1) << "the newest frame is whole";
        // It may be greater, because the kill can fall between a finished flush and the write to
        // the pipe.
        EXPECT_GE(order.back().first, lastFlushed) << "a flushed frame is on the disk";
        // Later rounds build on the same file, so they would repeat the failure.
        if (HasFailure()) return;
    }
}

}  // namespace
