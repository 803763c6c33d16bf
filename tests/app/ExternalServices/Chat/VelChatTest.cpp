/*
 * Checks the chat service as the rest of the app sees it: a history with running ids, pending
 * lines, unread mentions, nick changes and lines kept for the next run. A fake transport hands out
 * fake links; a test feeds server lines into a link and runs frames, during which the service
 * moves queued messages into the history. What is received is therefore visible in the history
 * only after a frame, while the state of the connection can change at once.
 */
#include "app/ExternalServices/Chat/VelChat.h"

#include "FakeChat.h"
#include "app/AppSettings.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

using namespace chattest;

namespace {

// The service is tied to the services object, which can end it, and shares the transport with the
// test, so links and attempts can be inspected even after the chat is gone.
class ChatService : public vtest::FrameFixture {
protected:
    ChatService() {
        services = engine::SceneObject::Create("Services");
        chat = std::make_unique<VelChat>("irc.test.local", 6667, "lobby", services, VelIrcProtocolParts{transport, {}});
    }

    // Writes each message as kind|nick|text, so a note of the chat itself has an empty middle, as
    // in System||Connected. The walk starts at id 0 and uses every result, so call it only while
    // no message has been dropped: ids below FirstMessageId give null.
    std::vector<std::string> History() const {
        std::vector<std::string> all;
        for (int i = 0; i < chat->TotalMessageCount(); ++i) {
            const IMessage* m = chat->GetMessageById(i);
            all.push_back(MessageTypeAuthorName(m->TypeAuthor()) + "|" + m->AuthorNick() + "|" + m->Message());
        }
        return all;
    }

    // Connected and joined, the history drained.
    std::shared_ptr<FakeLink> Joined() {
        // The order matters: the attempt must have been started before it can be completed, and a
        // frame has to pass before the link is taken up and can receive. The last frames move
        // Connecting and Connected into the history, so a test can count from there.
        chat->Connect("bob");
        RunFrames(1);
        auto link = transport->Complete();
        RunFrames(1);
        link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n");
        RunFrames(3);
        return link;
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    engine::SceneObject* services = nullptr;
    std::unique_ptr<VelChat> chat;
};

}  // namespace

// Ready means the service can be used, not that it is connected. The observable gives the chat
// once, on the second frame, and completes without any connection being opened.
TEST_F(ChatService, StartsIdleAndReportsReadyTwoFramesLater) {
    EXPECT_FALSE(chat->IsConnected());
    EXPECT_EQ(chat->TotalMessageCount(), 0);
    EXPECT_EQ(chat->GetMessageById(0), nullptr);
    EXPECT_EQ(chat->Users(), nullptr);  // before the first connection start
    std::vector<IChat*> got;
    bool completed = false;
    chat->InitAsObservable().Subscribe([&](IChat* c) { got.push_back(c); }, [&] { completed = true; });
    RunFrames(1);
    EXPECT_TRUE(got.empty());
    RunFrames(1);
    EXPECT_EQ(got, (std::vector<IChat*>{chat.get()}));
    EXPECT_TRUE(completed);
    RunFrames(5);
    EXPECT_TRUE(transport->openings.empty());  // ready without connecting
}

TEST_F(ChatService, MovesQueuedMessagesIntoTheHistoryInOrder) {
    auto link = Joined();
    EXPECT_TRUE(chat->IsConnected());
    EXPECT_EQ(chat->Nick(), "bob");
    int before = chat->TotalMessageCount();
    // Four lines arrive and three are counted, since the one addressed to bob is private and does
    // not belong to the room's history.
    link->Receive(":a!a@h PRIVMSG #lobby :1\r\n:a!a@h PRIVMSG #lobby :2\r\n:a!a@h PRIVMSG #lobby :3\r\n");
    link->Receive(":a!a@h PRIVMSG bob :private\r\n");
    RunFrames(1);  // well inside one frame's budget
    EXPECT_EQ(chat->TotalMessageCount(), before + 3);
    std::vector<std::string> history = History();
    EXPECT_EQ(std::vector<std::string>(history.end() - 3, history.end()),
              (std::vector<std::string>{"Other|a|1", "Other|a|2", "Other|a|3"}));
}

// Ids are never reused or shifted when old messages go. Connecting has id 0 and Connected id 1, so
// the message with text i has id i + 2: the oldest one held, id 5, reads 3, and id 9 reads 7.
// TotalMessageCount is the next id and not the number of messages held.
TEST_F(ChatService, KeepsTheNewestMessagesUpToTheHistoryLimitUnderStableIds) {
    VelIrcProtocolParts parts{transport, {}};
    parts.limits.historyLimit = 5;
    chat = std::make_unique<VelChat>("irc.test.local", 6667, "lobby", services, parts);
    auto link = Joined();
    for (int i = 0; i < 8; ++i) {
        link->Receive(":a!a@h PRIVMSG #lobby :" + std::to_string(i) + "\r\n");
        RunFrames(1);
    }
    // "Connecting", "Connected" and eight messages were added: ids 0 to 9, the last five held.
    EXPECT_EQ(chat->TotalMessageCount(), 10);
    EXPECT_EQ(chat->FirstMessageId(), 5);
    EXPECT_EQ(chat->GetMessageById(4), nullptr);
    ASSERT_NE(chat->GetMessageById(5), nullptr);
    EXPECT_EQ(chat->GetMessageById(5)->Message(), "3");
    EXPECT_EQ(chat->GetMessageById(9)->Message(), "7");
    EXPECT_EQ(chat->GetMessageById(10), nullptr);
}

TEST_F(ChatService, ShowsTheUsersPendingMessagesUntilTheyAreInTheHistory) {
    chat->Connect("bob");
    // The line break makes two messages of it, each pending on its own. They stay pending while
    // there is no room to send to, and leave the list once the history shows them, so a view
    // showing both never has a line twice.
    chat->SendMessageToChannel("first\nsecond");
    EXPECT_EQ(chat->PendingMessageCount(), 2);
    ASSERT_NE(chat->PendingMessage(1), nullptr);
    EXPECT_EQ(*chat->PendingMessage(1), "second");
    EXPECT_EQ(chat->PendingMessage(2), nullptr);
    RunFrames(1);
    auto link = transport->Complete();
    RunFrames(1);
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n");
    RunFrames(2);
    EXPECT_EQ(chat->PendingMessageCount(), 0);
    EXPECT_EQ(History(), (std::vector<std::string>{"System||Connecting", "System||Connected", "My|bob|first",
                                                   "My|bob|second"}));
}

TEST_F(ChatService, IgnoresConnectDuringTheSetUpAndKeepsTheHistoryOverALoss) {
    chat->Connect("bob");
    chat->Connect("bob");
    // A second opening here would mean two connections racing under one nick.
    EXPECT_EQ(transport->openings.size(), 1u);
    auto link = transport->Complete();
    RunFrames(1);
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n"
                  ":srv 353 bob = #lobby :bob alice\r\n");
    RunFrames(3);
    EXPECT_EQ(*chat->Users(), (std::vector<std::string>{"bob", "alice"}));
    std::vector<std::string> history = History();
    EXPECT_EQ(history, (std::vector<std::string>{"System||Connecting", "System||Connected"}));
    link->End();
    // The loss counts at once, before any frame runs, and the nick goes with it. The note of the
    // loss takes the usual way through the queue and needs frames to appear, and the user list
    // stays as it was last known.
    EXPECT_FALSE(chat->IsConnected());
    EXPECT_EQ(chat->Nick(), "");
    RunFrames(3);
    history.push_back("System||Disconnected");  // and "Connecting" once the next attempt starts  // the earlier messages stay, the loss is noted
    EXPECT_EQ(History(), history);
    EXPECT_EQ(*chat->Users(), (std::vector<std::string>{"bob", "alice"}));
}

TEST_F(ChatService, DestroyingTheServicesObjectClosesForGood) {
    auto link = Joined();
    engine::Destroy(services);
    RunFrames(1);
    EXPECT_TRUE(link->closed);
    // Five seconds is well beyond the one second after which a lost connection is first tried
    // again, so a reconnection still planned would show up as a second opening.
    RunFor(std::chrono::seconds(5), std::chrono::milliseconds(100));
    EXPECT_EQ(transport->openings.size(), 1u);
}

TEST_F(ChatService, QuittingClosesForGood) {
    auto link = Joined();
    Run().Stop();  // the end of the run: the engine's quitting event
    EXPECT_TRUE(link->closed);
    EXPECT_TRUE(chat->IrcProtocol()->IsDisposed());
    chat.reset();  // outliving the engine is harmless
}

// A mention is the nick as a whole word in any case: bob: and BOB count, bobby does not. Two of
// the three lines therefore count as unread.
TEST_F(ChatService, StampsEachMessageAndCountsMentionsOfOurNickOnlyWhileTheRoomIsNotShown) {
    const MessageTime at = std::chrono::system_clock::from_time_t(1798232879);
    // A fixed wall clock lets the stamp be compared exactly.
    chat->UseWallClock([at] { return at; });
    auto link = Joined();
    const int first = chat->TotalMessageCount();
    // The literal is split after \x01 because A and C are hex digits and would otherwise be read
    // as part of the escape.
    link->Receive(":alice!a@h PRIVMSG #lobby :bob: are you there?\r\n"
                  ":alice!a@h PRIVMSG #lobby :bobby is not you\r\n"
                  ":alice!a@h PRIVMSG #lobby :\x01" "ACTION pokes BOB\x01\r\n");
    RunFrames(3);
    ASSERT_EQ(chat->TotalMessageCount(), first + 3);
    EXPECT_TRUE(chat->GetMessageById(first)->IsMention());
    EXPECT_FALSE(chat->GetMessageById(first + 1)->IsMention());
    EXPECT_TRUE(chat->GetMessageById(first + 2)->IsMention()) << "an action naming us";
    EXPECT_EQ(chat->GetMessageById(first)->Time(), at);
    EXPECT_EQ(chat->UnreadMentionCount(), 2);

    chat->RoomShown(true);
    EXPECT_EQ(chat->UnreadMentionCount(), 0) << "showing the room reads them";
    link->Receive(":alice!a@h PRIVMSG #lobby :bob again\r\n");
    RunFrames(2);
    EXPECT_EQ(chat->UnreadMentionCount(), 0) << "read as it comes";
    chat->RoomShown(false);
    chat->SendMessageToChannel("bob is my name");
    RunFrames(3);
    EXPECT_EQ(chat->UnreadMentionCount(), 0) << "our own lines never count";
    EXPECT_FALSE(chat->GetMessageById(chat->TotalMessageCount() - 1)->IsMention());

    // Lines still queued when the connection is lost name the nick we had.
    link->Receive(":alice!a@h PRIVMSG #lobby :bob?\r\n");
    link->End();
    RunFrames(3);
    EXPECT_EQ(chat->UnreadMentionCount(), 1);
}

TEST_F(ChatService, StampsAMessageWithTheServersTimeWhereItSaysOne) {
    const MessageTime at = std::chrono::system_clock::from_time_t(1798232879);
    chat->UseWallClock([at] { return at; });
    auto link = Joined();
    link->Receive("@time=2020-01-01T00:00:00.250Z :al!a@h PRIVMSG #lobby :then\r\n:al!a@h PRIVMSG #lobby :now\r\n");
    RunFrames(3);
    const int last = chat->TotalMessageCount() - 1;
    ASSERT_EQ(chat->GetMessageById(last - 1)->Message(), "then");
    // The tag's fraction must survive: the expected value is 1577836800 seconds and 250
    // milliseconds, given as milliseconds.
    EXPECT_EQ(chat->GetMessageById(last - 1)->Time(), MessageTime(std::chrono::milliseconds(1577836800250)));
    EXPECT_EQ(chat->GetMessageById(last)->Time(), at) << "no tag: the time it came";
}

// Two services after each other on the same file play two runs of the program. The first is
// destroyed before the second loads, and the second never connects, so everything in its history
// comes from the file.
TEST_F(ChatService, KeepsTheRoomsLinesForTheNextRunAboveAnEarlierDivider) {
    const std::filesystem::path file = DataDirectory() / ChatHistoryStore::FILE_NAME;
    chat->KeepHistory(std::make_unique<ChatHistoryStore>(file, "lobby"));
    EXPECT_EQ(chat->TotalMessageCount(), 0) << "nothing from earlier runs yet: no divider";
    auto link = Joined();
    link->Receive(":alice!a@h PRIVMSG #lobby :hello bob\r\n:carl!c@h JOIN #lobby\r\n");
    chat->SendMessageToChannel("hi alice");
    RunFrames(4);

    // The next run.
    chat.reset();
    chat = std::make_unique<VelChat>("irc.test.local", 6667, "lobby", services, VelIrcProtocolParts{transport, {}});
    chat->KeepHistory(std::make_unique<ChatHistoryStore>(file, "lobby"));
    EXPECT_EQ(History(), (std::vector<std::string>{"Other|alice|hello bob", "My|bob|hi alice", "System||Earlier"}))
        << "the people's lines, not the chat's own notes";
    EXPECT_TRUE(chat->GetMessageById(0)->IsMention());
    EXPECT_NE(chat->GetMessageById(0)->Time(), MessageTime{});
    // The divider comes after the loaded lines and takes an id like any message: the lines have 0
    // and 1, the divider 2. That is why the total is 3 and stays so when the history is cleared.
    EXPECT_TRUE(chat->GetMessageById(2)->IsDivider());
    EXPECT_EQ(chat->UnreadMentionCount(), 0) << "earlier lines are not news";

    chat->ClearHistory();
    EXPECT_EQ(chat->FirstMessageId(), chat->TotalMessageCount()) << "the room is empty";
    EXPECT_EQ(chat->TotalMessageCount(), 3) << "ids go on counting";
    // A new store on the same file finds nothing, so clearing empties the file as well as the
    // memory.
    EXPECT_TRUE(ChatHistoryStore(file, "lobby").Load().empty());
}

// ChangeNick returns the reason when it can tell by itself that the change won't work, and an
// empty string once the request is sent. An empty string is no success yet: the nick changes only
// when the server's NICK line comes.
TEST_F(ChatService, ChangesTheNickOnTheServersWordAndSaysWhyWhenItCannot) {
    EXPECT_EQ(chat->ChangeNick("bobby"), VelChat::NOT_CONNECTED_TEXT);
    auto link = Joined();
    const std::size_t written = link->written.size();
    // The nickname popup's checks: nothing is sent.
    EXPECT_FALSE(chat->ChangeNick("bob smith").empty());
    EXPECT_FALSE(chat->ChangeNick("").empty());
    EXPECT_EQ(link->written.size(), written);
    RunFrames(2);
    EXPECT_EQ(History().back().rfind("System||", 0), 0u) << "the reason is in the room";

    // The server refuses: the nick stays, the room says why.
    EXPECT_EQ(chat->ChangeNick("alice"), "");
    EXPECT_EQ(link->written.back(), "NICK alice");
    link->Receive(":srv 433 bob alice :Nickname is already in use\r\n");
    RunFrames(2);
    EXPECT_EQ(History().back(), "System||That nickname is taken: alice");
    EXPECT_EQ(chat->Nick(), "bob");

    // The server renames us: the new nick is ours, stored for the next connections, and named
    // in messages it is a mention.
    EXPECT_EQ(chat->ChangeNick("bobby"), "");
    // Both lines arrive together, and the second must already be checked against the new nick.
    // Against bob it would be no mention, since bobby is another word.
    link->Receive(":bob!b@h NICK :bobby\r\n:alice!a@h PRIVMSG #lobby :bobby: welcome\r\n");
    RunFrames(2);
    EXPECT_EQ(chat->Nick(), "bobby");
    EXPECT_EQ(AppSettings::ChatNickName(), "bobby");
    EXPECT_TRUE(chat->GetMessageById(chat->TotalMessageCount() - 1)->IsMention());
    // A refusal nobody asked for (no /nick pending) says nothing.
    const int count = chat->TotalMessageCount();
    link->Receive(":srv 433 bobby x :Nickname is already in use\r\n");
    RunFrames(2);
    EXPECT_EQ(chat->TotalMessageCount(), count);
}
