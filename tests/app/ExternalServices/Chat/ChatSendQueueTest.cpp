/*
 * Drives ChatSendQueue with made-up clock readings, so rate limits of seconds are checked without
 * waiting. Lines are fetched with NextLine and confirmed with LineWritten, which hands back a
 * message once its last line is out. A fully written message stays in the queue until Shown takes
 * it off the front.
 */
#include "app/ExternalServices/Chat/ChatSendQueue.h"

#include <gtest/gtest.h>

using namespace Vellor::ExternalServices::Chat;
using namespace std::chrono_literals;
using Micros = ChatSendQueue::Micros;

namespace {

ChatSendQueue::Message Message(std::string text, std::size_t lines = 1) {
    ChatSendQueue::Message m{false, "#lobby", text, {}};
    for (std::size_t i = 0; i < lines; ++i) m.lines.push_back(text + "/" + std::to_string(i));
    return m;
}

// Writes every line the rate allows at `now`; returns them.
std::vector<std::string> WriteAllowed(ChatSendQueue& q, Micros now, std::vector<std::string>* sent = nullptr) {
    std::vector<std::string> written;
    // NextLine gives null when the rate is used up or nothing is waiting, and either ends the
    // loop.
    while (const std::string* line = q.NextLine(now)) {
        written.push_back(*line);
        if (const auto* m = q.LineWritten(now); m && sent) sent->push_back(m->text);
    }
    return written;
}

}  // namespace

TEST(ChatSendQueue, SendsABurstThenOneLineEachIntervalAndEarnsTheBurstBackWhenIdle) {
    ChatSendQueue q(5, 1000ms);
    for (int i = 0; i < 9; ++i) q.Push(Message("m" + std::to_string(i)));
    EXPECT_EQ(WriteAllowed(q, 0s).size(), 5u);
    EXPECT_EQ(q.NextLineAt(0s), Micros(1s));
    EXPECT_TRUE(WriteAllowed(q, 999ms).empty());
    EXPECT_EQ(WriteAllowed(q, 1s), (std::vector<std::string>{"m5/0"}));
    EXPECT_EQ(WriteAllowed(q, 3s), (std::vector<std::string>{"m6/0", "m7/0"}));  // two intervals passed
    EXPECT_EQ(WriteAllowed(q, 3s).size(), 0u);
    // Idle long enough, the whole burst is back.
    EXPECT_EQ(WriteAllowed(q, 20s).size(), 1u);
    // m8 took one line of the burst at 20s. Ten seconds later the allowance is full again but no
    // larger than five, so the sixth message has to wait.
    for (int i = 0; i < 6; ++i) q.Push(Message("n" + std::to_string(i)));
    EXPECT_EQ(WriteAllowed(q, 30s).size(), 5u);
}

TEST(ChatSendQueue, KeepsEachMessageUntilShownAndCountsItSentOnlyAfterItsLastLine) {
    ChatSendQueue q(2, 1000ms);
    q.Push(Message("long", 3));
    q.Push(Message("short"));
    std::vector<std::string> sent;
    EXPECT_EQ(WriteAllowed(q, 0s, &sent), (std::vector<std::string>{"long/0", "long/1"}));
    EXPECT_TRUE(sent.empty()) << "a message is sent once all its lines are";
    WriteAllowed(q, 1s, &sent);
    EXPECT_EQ(sent, (std::vector<std::string>{"long"}));
    EXPECT_EQ(q.Messages().size(), 2u);
    q.Shown();
    ASSERT_EQ(q.Messages().size(), 1u);
    EXPECT_EQ(q.Messages().front().text, "short");
    q.Shown();  // not written yet: it stays
    EXPECT_EQ(q.Messages().size(), 1u);
    // A new connection gets the burst again.
    q.ResetRate();
    // The one line earned by 1s went to long/2, so short/0 can go at that same instant only
    // because of the reset.
    EXPECT_EQ(WriteAllowed(q, 1s, &sent), (std::vector<std::string>{"short/0"}));
}
