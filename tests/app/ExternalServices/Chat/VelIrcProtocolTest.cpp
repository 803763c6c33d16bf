/*
 * Checks the IRC client itself: registration, joining, sending, queueing, timeouts and
 * reconnection. The fake transport records every attempt with its wait and its cancellation token,
 * and a test decides when the attempt completes or fails; the fake link records what is written
 * and takes in server lines. Received lines are acted on at once, but what is to be shown goes
 * into a queue that only Update empties into the fake controller. Time moves only when a test
 * moves it, so limits are checked one millisecond before and at their end.
 */
#include "app/ExternalServices/Chat/VelIrcProtocol.h"

#include "FakeChat.h"
#include "app/AppSettings.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace chattest;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

namespace {

// The client gets a plain pointer to the controller and shares the transport with the test. Some
// tests replace irc with one built from other parts; the controller and the transport carry on,
// along with what they have recorded.
class IrcClient : public vtest::FrameFixture {
protected:
    IrcClient() { irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lobby", &chat, Parts()); }

    // The function's constant answer keeps whatever draws on it the same in every run. The parts
    // are returned by value, so a test can change the limits before it builds a client.
    VelIrcProtocolParts Parts() { return {transport, [] { return 0.5; }}; }

    // Connects and lets the registration go out. The service pumps the queue while the
    // set-up runs, as it does every frame.
    std::shared_ptr<FakeLink> Open(const std::string& nick = "bob") {
        // Connect queues the Connecting note and Update shows it. Complete then hands over the
        // link, and the frame after it lets the client write its first lines.
        irc->Connect(nick);
        irc->Update();
        auto link = transport->Complete();
        RunFrames(1);
        return link;
    }
    // Through the first 005 and our JOIN coming back: in the channel.
    std::shared_ptr<FakeLink> Registered(const std::string& nick = "bob") {
        // The JOIN must carry our own nick, because only that puts the client in the channel. The
        // 005 before it is what makes the client send its JOIN.
        auto link = Open(nick);
        link->Receive(":srv 001 " + nick + " :Welcome\r\n:srv 005 " + nick + " PREFIX=(ov)@+ :are supported\r\n:" +
                      nick + "!u@h JOIN #lobby\r\n");
        return link;
    }
    // Every queued message, one Update at a time.
    Lines Deliver() {
        // The bound keeps a queue that never empties from hanging the test. The messages are
        // swapped out, so each call returns only what was shown since the last one.
        for (int i = 0; i < 100000 && irc->QueuedMessageCount() > 0; ++i) irc->Update();
        Lines all;
        all.swap(chat.messages);
        return all;
    }

    // Members are destroyed in reverse order, so irc has to stay last: it goes while the
    // controller it points to still exists.
    FakeController chat;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::unique_ptr<VelIrcProtocol> irc;
};

}  // namespace

TEST_F(IrcClient, RegistersAsSoonAsTheConnectionStands) {
    irc->Connect("bob");
    // This is true only while an attempt is under way. It turns false again as soon as the attempt
    // has completed, before the client is registered, so it does not say that a connection stands.
    EXPECT_TRUE(irc->IsConnectedState());
    irc->Connect("other");  // ignored while the set-up runs
    ASSERT_EQ(transport->openings.size(), 1u);
    EXPECT_EQ(transport->openings[0].endpoint.hostName, "irc.test.local");
    EXPECT_FALSE(transport->openings[0].endpoint.isEnableSocks5);
    // From the start of the first connection there is a user list, though an empty one, so a view
    // can tell it from having none.
    EXPECT_NE(irc->Users(), nullptr);
    EXPECT_TRUE(irc->Users()->empty());

    EXPECT_EQ(Deliver(), (Lines{"System||Connecting"}));
    auto link = transport->Complete();
    EXPECT_FALSE(irc->IsConnectedState());
    RunFrames(1);
    // The server has said nothing: the registration goes out anyway, and no bare PING.
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lobby server :bob"}));
}

TEST_F(IrcClient, JoinsOnTheFirst005AndIsInOnlyWhenItsOwnJoinComesBack) {
    // The server shortens this nick to averyvery, and the client must take its name from the
    // server's lines. If it went on comparing with the nick it asked for, it would never recognise
    // its own JOIN.
    auto link = Open("averyveryverylongnick");
    link->Receive(":srv NOTICE * :*** Looking up your hostname...\r\n");
    link->Receive(":srv 001 averyvery :Welcome\r\n:srv 005 averyvery PREFIX=(qaohv)~&@%+ :are supported\r\n");
    link->Receive(":srv 005 averyvery CHANTYPES=# :are supported\r\n");  // no second JOIN
    EXPECT_EQ(link->written.back(), "JOIN #lobby");
    irc->SendMessageToChannel("too soon");
    // Neither the JOIN sent, nor another's JOIN, nor ours to another channel is being in.
    link->Receive(":carl!c@h JOIN #lobby\r\n:averyvery!u@h JOIN #elsewhere\r\n");
    EXPECT_TRUE(chat.calls.empty());
    EXPECT_FALSE(irc->IsJoined());
    // The channel comes back as #Lobby and still counts as ours, so channel names are compared
    // without regard to case.
    link->Receive(":averyvery!u@h JOIN :#Lobby\r\n:srv 353 averyvery = #lobby :averyvery ~alice %carl @+dave\r\n");
    EXPECT_TRUE(irc->IsJoined());
    RunFrames(1);
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK averyveryverylongnick",
                                    "USER averyveryverylongnick lobby server :averyveryverylongnick", "JOIN #lobby",
                                    "PRIVMSG #lobby :too soon"}));
    EXPECT_EQ(chat.calls, (Lines{"OnConnected averyvery"}));
    EXPECT_EQ(irc->RegisteredNick(), "averyvery");
    // Carl joined first and is not added again by the 353 list. The signs before the names are cut
    // off, also when there are two, as for dave.
    EXPECT_EQ(*irc->Users(), (Lines{"carl", "averyvery", "alice", "dave"}));
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||carl joined", "System||Connected", "My|averyvery|too soon"}));
    // A private message goes by the registered nick.
    link->Receive(":alice!a@h PRIVMSG averyvery :psst\r\n:alice!a@h PRIVMSG #lobby :hi all\r\n");
    EXPECT_EQ(Deliver(), (Lines{"Other|alice|hi all"}));
    EXPECT_EQ(chat.personal, (Lines{"Other|alice|averyvery|psst"}));
}

// The command decides and not the word: the 461 line only mentions PING and gets no answer. A
// lower-case command, a token without its colon and a line ended by \n alone are all answered.
TEST_F(IrcClient, AnswersEveryServerPingWithItsWholeToken) {
    auto link = Open();
    link->written.clear();
    link->Receive("PING :irc.example.net\r\nPING alice\n:srv 461 * PING :Not enough parameters.\r\nping :x1\r\n");
    // The s suffix is needed because the token holds a zero byte, at which a plain literal would
    // end.
    link->Receive("PING :\x00\xff\r\n"s);  // not text: the bytes go back as they came
    EXPECT_EQ(link->written, (Lines{"PONG :irc.example.net", "PONG :alice", "PONG :x1", "PONG :\x00\xff"s}));
}

// The link stays open after the refusal, and the next Connect sends NICK and USER again over it
// instead of opening another connection. Once the client is registered, the same reply no longer
// raises the event.
TEST_F(IrcClient, RefusedNicknameIsRetriedOnTheSameConnection) {
    int refusals = 0;
    chat.NicknameIsAlreadyInUse().Add([&] { ++refusals; });
    auto link = Open("bob");
    link->Receive(":srv 433 * bob :Nickname is already in use\r\n");
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(link->closed);
    link->written.clear();
    irc->Connect("bob2");
    RunFrames(1);
    EXPECT_EQ(link->written, (Lines{"NICK bob2", "USER bob2 lobby server :bob2"}));
    EXPECT_EQ(transport->openings.size(), 1u);
    link->Receive(":srv 001 bob2 :Welcome\r\n:srv 005 bob2 :are supported\r\n:srv 433 bob2 x :in use\r\n"
                  ":bob2!b@h JOIN #lobby\r\n");
    EXPECT_EQ(refusals, 1);  // after the registration the reply means nothing to us
    EXPECT_EQ(chat.calls, (Lines{"OnConnected bob2"}));
}

TEST_F(IrcClient, SaysWhyANicknameWasRefusedAndNeverRetriesItOnItsOwn) {
    int refusals = 0;
    chat.NicknameIsAlreadyInUse().Add([&] { ++refusals; });
    AppSettings::ChatNickName("bob smith");
    auto link = Open("bob smith");
    EXPECT_EQ(irc->NicknameRefusal(), "");
    // A 461 that names NICK means that the server could not use the nickname, and is treated as a
    // refusal with its own reason.
    link->Receive(":srv 461 * NICK :Not enough parameters\r\n");
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(irc->NicknameRefusal(), "That nickname is not allowed here");
    // The server drops us before another nickname is typed: no reconnection offers the
    // refused one again, however long we wait.
    link->End();
    std::size_t openings = transport->openings.size();
    // The back-off never waits longer than a minute, so five minutes would reveal any attempt
    // still planned.
    RunFor(std::chrono::seconds(300), std::chrono::seconds(1));
    EXPECT_EQ(transport->openings.size(), openings);
    EXPECT_EQ(refusals, 1);
    // The user's next nickname connects anew.
    AppSettings::ChatNickName("bob");
    link = Open("bob");
    EXPECT_EQ(transport->openings.size(), openings + 1);
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lobby server :bob"}));
    link->Receive(":srv 433 * bob :in use\r\n");
    EXPECT_EQ(irc->NicknameRefusal(), "That nickname is taken");
    irc->Connect("bob2");
    RunFrames(1);
    link->Receive(":srv 001 bob2 :Welcome\r\n:srv 005 bob2 NICKLEN=9 :are supported\r\n");
    EXPECT_EQ(irc->NickLength(), 9u);
    // Once registered, a loss reconnects with the stored nickname as always.
    link->End();
    // This loss comes after a registration, so the client reconnects by itself after one second;
    // the second opening since the count was taken proves it.
    RunFor(std::chrono::seconds(2), std::chrono::seconds(1));
    EXPECT_EQ(transport->openings.size(), openings + 2);
}

TEST_F(IrcClient, ShowsOnlyOthersMessagesToItsChannel) {
    auto link = Registered("bob");
    Deliver();
    // Three of the four lines are dropped: one for another channel, one without text and one from
    // our own nick. The last shows that #Lobby counts as #lobby.
    link->Receive(":al!a@h PRIVMSG #other :elsewhere\r\n:al!a@h PRIVMSG #lobby :\r\n"
                  ":bob!b@h PRIVMSG #lobby :echo of mine\r\n:al!a@h PRIVMSG #Lobby :here\r\n");
    EXPECT_EQ(Deliver(), (Lines{"Other|al|here"}));
    // The echo is not shown a second time next to our own line.
    irc->SendMessageToChannel("mine");
    link->Receive(":bob!b@h PRIVMSG #lobby :mine\r\n");
    EXPECT_EQ(Deliver(), (Lines{"My|bob|mine"}));
}

TEST_F(IrcClient, KeepsTheUserListByExactNicknames) {
    auto link = Registered("bob");
    link->Receive(":srv 353 bob = #lobby :@alice bob al\r\n");
    // Holding on to the list proves that it is never changed in place. A view can therefore keep
    // one while lines come in, and can tell by the pointer whether anything changed.
    UserList before = irc->Users();
    // Al must go without touching alice, which a search for part of a name would get wrong.
    link->Receive(":al!a@h PART #lobby\r\n");
    EXPECT_EQ(*irc->Users(), (Lines{"bob", "alice"}));
    EXPECT_NE(irc->Users(), before);  // a change is a new list
    EXPECT_EQ(*before, (Lines{"bob", "alice", "al"}));
    link->Receive(":carl!c@h JOIN #lobby\r\n");
    UserList withCarl = irc->Users();
    link->Receive(":alice!a@h JOIN #lobby\r\n");  // already known: notice, but no change
    EXPECT_EQ(irc->Users(), withCarl);
    link->Receive(":bob!b@h QUIT :bye\r\n");
    EXPECT_EQ(*irc->Users(), (Lines{"alice", "carl"}));
    // The notice has JOIN and PART in its text only, and dan joins another channel; neither may
    // change the list.
    link->Receive(":srv NOTICE #lobby :please JOIN #help and PART of it\r\n:dan!d@h JOIN #other\r\n");
    EXPECT_EQ(*irc->Users(), (Lines{"alice", "carl"}));
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||Connected", "System||al leaved", "System||carl joined",
                                "System||alice joined", "System||bob leaved"}));
}

TEST_F(IrcClient, FollowsRenamesAndReadersPutOut) {
    auto link = Registered("bob");
    link->Receive(":srv 353 bob = #lobby :@alice bob carl\r\n");
    link->Receive(":carl!c@h NICK :carla\r\n:dan!d@h NICK dani\r\n");  // dan is not in the room: not said
    EXPECT_EQ(*irc->Users(), (Lines{"bob", "alice", "carla"}));
    link->Receive(":op!o@h KICK #other carla :elsewhere\r\n");  // not our channel
    link->Receive(":op!o@h KICK #LOBBY carla :spam\r\n");
    EXPECT_EQ(*irc->Users(), (Lines{"bob", "alice"}));
    // A forced rename of ourselves: what we send next carries the new nick.
    link->Receive(":bob!b@h NICK bob_\r\n");
    // The new nick takes the old one's place in the list instead of moving to its end.
    EXPECT_EQ(*irc->Users(), (Lines{"bob_", "alice"}));
    irc->SendMessageToChannel("still here");
    // Without a typed reason the server puts the kicker's nick there. Showing it would give a
    // pointless (op), so the note leaves it out.
    link->Receive(":op!o@h KICK #lobby bob_ :op\r\n");  // the kicker's nick as the reason: none typed
    EXPECT_TRUE(irc->Users()->empty()) << "put out ourselves, we see nobody";
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||Connected", "System||carl is now known as carla",
                                "System||carla was kicked by op (spam)", "System||You are now known as bob_",
                                "My|bob_|still here", "System||You were kicked by op; rejoining in 5 s"}));
}

TEST_F(IrcClient, ShowsMessagesInOrderForAtMostTheFrameBudget) {
    auto link = Open("bob");
    link->Receive(":alice!a@h PRIVMSG #lobby :too early\r\n");  // before registration: nothing
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n");
    Deliver();
    std::string burst;
    for (int i = 0; i < 10; ++i) burst += ":alice!a@h PRIVMSG #lobby :" + std::to_string(i) + "\r\n";
    link->Receive(burst);
    EXPECT_EQ(irc->QueuedMessageCount(), 10u);
    // Each message costs 1.5 ms of display work: three fit in the 4 ms of a frame.
    chat.clock = &Clock();
    chat.costPerMessage = std::chrono::microseconds(1500);
    // The budget is checked after each message: 1.5 and 3 ms leave room for another, 4.5 ms ends
    // the frame, so three are shown.
    irc->Update();
    EXPECT_EQ(chat.messages, (Lines{"Other|alice|0", "Other|alice|1", "Other|alice|2"}));
    // A message dearer than the whole budget must still be shown, one a frame, or the queue would
    // stop for good.
    chat.costPerMessage = std::chrono::milliseconds(10);  // one over the budget still goes
    irc->Update();
    EXPECT_EQ(chat.messages.size(), 4u);
    chat.costPerMessage = std::chrono::microseconds(0);
    irc->Update();
    ASSERT_EQ(chat.messages.size(), 10u);
    EXPECT_EQ(chat.messages.back(), "Other|alice|9");
}

TEST_F(IrcClient, SendsToTheChannelOnlyWithAConnection) {
    // With no connection being set up the line is turned down with a note and not kept, unlike a
    // line typed while the client is connecting.
    irc->SendMessageToChannel("hello");
    EXPECT_EQ(Deliver(), (Lines{"System||Not Connected"}));
    EXPECT_TRUE(irc->PendingMessages().empty());
    auto link = Registered("bob");
    Deliver();
    link->written.clear();
    // Each line of a paste is a message of its own; no line break reaches the server.
    irc->SendMessageToChannel("hi\r\nQUIT :injected");
    EXPECT_EQ(link->written, (Lines{"PRIVMSG #lobby :hi", "PRIVMSG #lobby :QUIT :injected"}));
    EXPECT_EQ(Deliver(), (Lines{"My|bob|hi", "My|bob|QUIT :injected"}));
    irc->SendMessageToUser("alice", "psst");
    EXPECT_EQ(link->written.back(), "PRIVMSG alice :psst");
    // A long message leaves as several lines and stays one entry of the history.
    RunFor(std::chrono::seconds(10), std::chrono::seconds(1));  // the send rate recovers
    link->written.clear();
    // An IRC line has at most 512 bytes with its end. PRIVMSG #lobby : and the line end take 18 of
    // them, so even two full lines hold no more than 988 characters and a thousand need a third.
    const std::string longMessage(1000, 'x');
    irc->SendMessageToChannel(longMessage);
    EXPECT_EQ(link->written.size(), 3u);
    EXPECT_EQ(Deliver(), (Lines{"My|bob|" + longMessage}));
}

// A line is pending from the moment it is typed until Update shows it. It passes two gates on the
// way: it is written only after our JOIN has come back, and it enters the history only after it
// was written.
TEST_F(IrcClient, LinesTypedBeforeTheJoinWaitAndShowAsSentOnlyOnceWritten) {
    irc->Connect("bob");
    irc->SendMessageToChannel("early one");
    auto link = transport->Complete();
    RunFrames(1);
    irc->SendMessageToChannel("early two");
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lobby server :bob"}));
    ASSERT_EQ(irc->PendingMessages().size(), 2u);
    EXPECT_EQ(irc->PendingMessages()[0].text, "early one");
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting"})) << "nothing shown as sent";
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n");
    EXPECT_EQ(link->written.back(), "JOIN #lobby");
    RunFrames(1);
    EXPECT_EQ(link->written.back(), "JOIN #lobby") << "not before the JOIN has come back";
    link->Receive(":bob!b@h JOIN #lobby\r\n");
    RunFrames(1);
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lobby server :bob", "JOIN #lobby",
                                    "PRIVMSG #lobby :early one", "PRIVMSG #lobby :early two"}));
    EXPECT_EQ(irc->PendingMessages().size(), 2u) << "written, but not in the history yet";
    EXPECT_EQ(Deliver(), (Lines{"System||Connected", "My|bob|early one", "My|bob|early two"}));
    EXPECT_TRUE(irc->PendingMessages().empty());
}

TEST_F(IrcClient, SendsABurstOfFiveLinesThenOneASecondAndKeepsTheRestOverALoss) {
    AppSettings::ChatNickName("bob");
    auto link = Registered("bob");
    Deliver();
    link->written.clear();
    // Five lines leave at once and use up the allowance, then each second allows one more: m6 goes
    // at 1000 ms and not at 999.
    for (int i = 1; i <= 8; ++i) irc->SendMessageToChannel("m" + std::to_string(i));
    EXPECT_EQ(link->written.size(), 5u);
    EXPECT_EQ(Deliver().size(), 5u);
    Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(link->written.size(), 5u);
    Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(link->written.size(), 6u);
    EXPECT_EQ(link->written.back(), "PRIVMSG #lobby :m6");
    // The connection goes before m7 and m8 could leave: they wait for the next one.
    link->End();
    // Written and shown are separate steps. M6 has reached the server and must still enter the
    // history, ahead of the note of the loss, while m7 and m8 must be neither shown nor lost.
    EXPECT_EQ(irc->PendingMessages().size(), 3u);  // m6 written, not yet shown; m7, m8 waiting
    Lines shown = Deliver();
    EXPECT_EQ(shown, (Lines{"My|bob|m6", "System||Disconnected"}));
    // The first reconnection waits one second.
    Advance(std::chrono::milliseconds(1000));
    auto next = transport->Complete();
    RunFrames(1);
    next->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n");
    RunFrames(1);
    EXPECT_EQ(Lines(next->written.end() - 2, next->written.end()), (Lines{"PRIVMSG #lobby :m7", "PRIVMSG #lobby :m8"}));
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||Connected", "My|bob|m7", "My|bob|m8"}));
}

TEST_F(IrcClient, EveryKindOfLossReconnectsWithTheStoredNickname) {
    // A loss can be noticed while reading, while answering or while sending, and each way has to
    // end in the same state. An empty line from the server counts as a loss too.
    struct Case {
        const char* what;
        std::function<void(FakeLink&)> lose;
    } cases[] = {
        {"end of stream", [](FakeLink& l) { l.End(); }},
        {"empty line", [](FakeLink& l) { l.Receive(":srv NOTICE * :x\r\n\r\n"); }},
        {"write failure while a line is handled",
         [](FakeLink& l) {
             l.failWrites = true;
             l.Receive("PING :srv\r\n");
         }},
        {"write failure of a message",
         [this](FakeLink& l) {
             l.failWrites = true;
             irc->SendMessageToChannel("hi");
         }},
    };
    // The stored nick differs from the one given to Connect, so the lines written after the
    // reconnection show which of the two was used.
    AppSettings::ChatNickName("stored");
    for (const Case& c : cases) {
        chat.calls.clear();
        transport->openings.clear();
        irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lobby", &chat, Parts());
        auto link = Registered("bob");
        // This removes the OnConnected of the set-up, so that just the calls caused by the loss
        // remain and exactly one is expected.
        chat.calls.clear();
        c.lose(*link);
        EXPECT_EQ(chat.calls, (Lines{"OnDisconnected"})) << c.what;
        Lines notes = Deliver();
        // Calling back() on an empty list is undefined, so a missing note is turned into a failed
        // comparison instead.
        EXPECT_EQ(notes.empty() ? "" : notes.back(), "System||Disconnected") << c.what;
        EXPECT_TRUE(link->closed) << c.what;
        EXPECT_FALSE(irc->IsRegistered()) << c.what;
        Advance(std::chrono::milliseconds(999));
        EXPECT_EQ(transport->openings.size(), 1u) << c.what;
        Advance(std::chrono::milliseconds(1));
        ASSERT_EQ(transport->openings.size(), 2u) << c.what;
        auto next = transport->Complete();
        RunFrames(1);
        EXPECT_EQ(next->written, (Lines{"CAP LS 302", "NICK stored", "USER stored lobby server :stored"})) << c.what;
    }
}

TEST_F(IrcClient, AFailingHandlerCountsAsALostConnection) {
    // The exception comes from a subscriber while a line is being handled. It must not escape into
    // the code that delivered the line; the connection is given up instead and the controller is
    // told.
    chat.NicknameIsAlreadyInUse().Add([] { throw std::runtime_error("broken handler"); });
    auto link = Open("bob");
    link->Receive(":srv 433 * bob :in use\r\n");
    EXPECT_TRUE(link->closed);
    EXPECT_EQ(chat.calls, (Lines{"OnDisconnected"}));
}

// Being registered is not enough to start the waits over: each link here gets its 001 and is lost
// at once, and the wait still doubles from 1 to 2 to 4 seconds. After 61 seconds up it is back at
// one.
TEST_F(IrcClient, ReconnectionBacksOffUntilAConnectionStaysUp) {
    AppSettings::ChatNickName("bob");
    auto link = Open();
    auto loseAndWait = [&](std::chrono::milliseconds expected) {
        link->End();
        std::size_t before = transport->openings.size();
        Advance(expected - std::chrono::milliseconds(1));
        EXPECT_EQ(transport->openings.size(), before) << expected.count();
        Advance(std::chrono::milliseconds(1));
        EXPECT_EQ(transport->openings.size(), before + 1) << expected.count();
        link = transport->Complete();
        RunFrames(1);
        link->Receive(":srv 001 bob :Welcome\r\n");
    };
    // The 001 is needed for the long wait further down: a link without it would be closed by the
    // thirty-second limit on the registration.
    link->Receive(":srv 001 bob :Welcome\r\n");
    loseAndWait(std::chrono::milliseconds(1000));
    loseAndWait(std::chrono::milliseconds(2000));
    loseAndWait(std::chrono::milliseconds(4000));
    RunFor(std::chrono::seconds(61), std::chrono::seconds(1));  // a connection that stays up
    loseAndWait(std::chrono::milliseconds(1000));
}

TEST_F(IrcClient, FailedAttemptsBackOffFromOneSecondToAMinute) {
    irc->Connect("bob");
    for (int i = 0; i < 8; ++i) transport->Fail();  // each failure starts the next attempt
    // Eight failures make nine openings. The first has no wait, then it doubles from one second;
    // after 32 seconds the next would be 64 and is cut to 60, where it stays. The wait is handed
    // to the transport with each attempt, so no time has to pass here.
    std::vector<long> waits;
    for (const auto& o : transport->openings) waits.push_back(static_cast<long>(o.after.count()));
    EXPECT_EQ(waits, (std::vector<long>{0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    EXPECT_TRUE(irc->IsConnectedState());
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting"})) << "retries add nothing to the history";
    auto link = transport->Complete();
    RunFrames(1);
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lobby server :bob"}));
}

// The limit runs from the moment an attempt is handed to the transport, wait included. The first
// has no wait and ends at 10000 ms; the second waits 1000 ms and ends 11000 ms after it was
// started.
TEST_F(IrcClient, AnAttemptThatHangsIsAbandonedAfterTenSeconds) {
    irc->Connect("bob");
    engine::CancellationToken first = transport->openings[0].token;
    Advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(first.IsCancellationRequested());
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(first.IsCancellationRequested()) << "the silent proxy's socket is shut";
    ASSERT_EQ(transport->openings.size(), 2u);
    EXPECT_EQ(transport->openings[1].after, std::chrono::milliseconds(1000));
    // The next one may take its wait and ten seconds more.
    Advance(std::chrono::milliseconds(10999));
    EXPECT_FALSE(transport->openings[1].token.IsCancellationRequested());
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(transport->openings[1].token.IsCancellationRequested());
    ASSERT_EQ(transport->openings.size(), 3u);
    EXPECT_EQ(transport->openings[2].after, std::chrono::milliseconds(2000));
    // An abandoned attempt succeeding late hands nothing over.
    auto late = std::make_shared<FakeLink>();
    // The first attempt's callback is called although its token was cancelled long ago. The client
    // has to close the late link itself, or it would stay open beside the one from the current
    // attempt.
    transport->openings[0].done(late, {});
    EXPECT_TRUE(late->closed);
    auto link = transport->Complete();
    RunFrames(1);
    EXPECT_FALSE(link->closed);
    EXPECT_EQ(link->written.size(), 3u);
}

// A server that accepts the connection but never answers the registration would otherwise hold the
// client for good. Thirty seconds after the link stands it counts as lost and the usual
// reconnection follows.
TEST_F(IrcClient, TheRegistrationMustBeAcceptedWithinThirtySeconds) {
    AppSettings::ChatNickName("bob");
    auto link = Open();
    Advance(std::chrono::milliseconds(29999));
    EXPECT_FALSE(link->closed);
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(link->closed);
    EXPECT_EQ(chat.calls, (Lines{"OnDisconnected"}));
    // A refused nickname stops the clock while the user picks another one.
    Advance(std::chrono::milliseconds(1000));
    auto next = transport->Complete();
    RunFrames(1);
    next->Receive(":srv 433 * bob :in use\r\n");
    RunFor(std::chrono::seconds(60), std::chrono::seconds(1));
    EXPECT_FALSE(next->closed);
    // The new nickname starts a full thirty seconds again; the minute the user spent choosing is
    // not counted.
    irc->Connect("bob2");
    RunFrames(1);
    EXPECT_EQ(next->written.back(), "USER bob2 lobby server :bob2");
    Advance(std::chrono::milliseconds(29999));
    EXPECT_FALSE(next->closed);
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(next->closed);
}

TEST_F(IrcClient, PingsASilentServerAndCountsItLostAMinuteLater) {
    auto link = Registered();
    link->written.clear();
    // After 90 seconds without a byte the client asks with a PING of its own, and after 60 more
    // without an answer it gives the link up. In the first round the answer comes one millisecond
    // before that, in the second none does.
    Advance(std::chrono::milliseconds(89999));
    EXPECT_TRUE(link->written.empty());
    Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(link->written, (Lines{"PING :vellor"}));
    Advance(std::chrono::milliseconds(59999));
    link->Receive(":srv PONG srv :vellor\r\n");  // any byte in time keeps it
    Advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(link->closed);
    Advance(std::chrono::seconds(90));
    EXPECT_EQ(link->written.size(), 2u);
    Advance(std::chrono::milliseconds(59999));
    EXPECT_FALSE(link->closed);
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(link->closed);
    EXPECT_EQ(chat.calls, (Lines{"OnConnected bob", "OnDisconnected"}));
}

TEST_F(IrcClient, DisposeClosesAndNeverReconnects) {
    auto link = Registered();
    irc->Dispose();
    EXPECT_TRUE(link->closed);
    link->End();
    RunFor(std::chrono::seconds(5), std::chrono::milliseconds(100));
    EXPECT_EQ(transport->openings.size(), 1u);
    // Closing on purpose must not look like a loss: there is no OnDisconnected call and no note,
    // and a later Connect does nothing.
    EXPECT_TRUE(chat.calls == (Lines{"OnConnected bob"}));
    Lines notes = Deliver();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "System||Disconnected"), 0) << "quitting is no loss";
    irc->Connect("bob");
    EXPECT_EQ(transport->openings.size(), 1u);
}

TEST_F(IrcClient, AClosedSetUpDeliversNoConnection) {
    irc->Connect("bob");
    irc->Dispose();
    // The attempt was under way when the client was disposed of, and the transport completes it
    // all the same. Nothing may be written to that link.
    auto link = transport->Complete();  // the token was cancelled: nothing is handed over
    RunFrames(1);
    EXPECT_TRUE(link->written.empty());
    irc.reset();  // destroying the client with its hook registered is safe
    RunFrames(2);
}

// Answers do not wait in the queue of messages to be shown. If they did, a busy channel could
// delay the PONG until the server gave up on us.
TEST_F(IrcClient, AnswersAPingAtOnceBehindAFloodAndKeepsWhatItReceivedOverALoss) {
    AppSettings::ChatNickName("bob");
    auto link = Registered();
    Deliver();
    std::string burst;
    for (int i = 0; i < 1500; ++i) burst += ":alice!a@h PRIVMSG #lobby :" + std::to_string(i) + "\r\n";
    burst += "PING :end\r\n";
    link->written.clear();
    link->Receive(burst);
    EXPECT_EQ(link->written, (Lines{"PONG :end"})) << "answered before any of it is shown";
    // The server goes away before the messages were shown: none of them is lost, and the
    // notes of the loss and of the next attempt follow them in order.
    link->End();
    Advance(std::chrono::milliseconds(1000));
    transport->Complete();
    RunFrames(1);
    Lines delivered = Deliver();
    // All 1500 messages come first, then the loss and the new attempt: 1502 in all. The queue
    // outlives the connection that filled it.
    ASSERT_EQ(delivered.size(), 1502u);
    EXPECT_EQ(delivered.front(), "Other|alice|0");
    EXPECT_EQ(delivered[1499], "Other|alice|1499");
    EXPECT_EQ(Lines(delivered.end() - 2, delivered.end()), (Lines{"System||Disconnected", "System||Connecting"}));
}

TEST_F(IrcClient, AFloodBeyondWhatCanBeShownDropsTheOldestWithOneNote) {
    VelIrcProtocolParts parts = Parts();
    parts.limits.historyLimit = 10;
    irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lobby", &chat, parts);
    auto link = Registered();
    Deliver();
    std::string burst;
    for (int i = 0; i < 20; ++i) burst += ":alice!a@h PRIVMSG #lobby :" + std::to_string(i) + "\r\n";
    // Twenty lines for ten places leave 10 to 19. The user's line pushes out 10, and the next five
    // push out 11 to 15, stepping over the user's line.
    link->Receive(burst);
    irc->SendMessageToChannel("mine");  // the user's own line is never pushed out
    burst.clear();
    for (int i = 20; i < 25; ++i) burst += ":alice!a@h PRIVMSG #lobby :" + std::to_string(i) + "\r\n";
    link->Receive(burst);
    EXPECT_EQ(irc->QueuedMessageCount(), 10u);
    // Ten places: the user's line and the newest nine of the others.
    Lines expected = {"System||16 messages skipped"};
    for (int i = 16; i < 20; ++i) expected.push_back("Other|alice|" + std::to_string(i));
    expected.push_back("My|bob|mine");
    for (int i = 20; i < 25; ++i) expected.push_back("Other|alice|" + std::to_string(i));
    EXPECT_EQ(Deliver(), expected);
}

TEST_F(IrcClient, ShowsNoControlCharactersNorFormattingCodesAndReadsLatin1) {
    auto link = Registered("bob");
    Deliver();
    // Nicknames are cleaned like the text, so the same person has one spelling in the list,
    // whether the name came with a JOIN or in the 353 list.
    link->Receive(":al\x00ice!a@h JOIN #lobby\r\n"s);
    link->Receive(":srv 353 bob = #lobby :@c\x07" "arl bob\r\n"s);
    // Zero, bell and escape go, a colour code goes together with its digit, and the tab becomes a
    // space. The last bytes are not valid UTF-8, so the text is read as Latin-1: \xc2 and \xff
    // become two bytes each, while \x85 and \x7f are control characters there and go as well.
    link->Receive(":alice!a@h PRIVMSG #lobby :h\x00i\x07\x1b[31m \x02" "bold\x02\x03" "4red\x0f\tend\xc2\x85\x7f\xff\r\n"s);
    EXPECT_EQ(*irc->Users(), (Lines{"bob", "alice", "carl"}));
    EXPECT_EQ(Deliver(), (Lines{"System||alice joined", "Other|alice|hi[31m boldred end\xC3\x82\xC3\xBF"}));
}

TEST_F(IrcClient, SendsSlashMeAsAnActionAndShowsActionsAsStarLines) {
    auto link = Registered("bob");
    Deliver();
    link->written.clear();
    irc->SendMessageToChannel("/me waves");
    // ACTION is the only request of this kind that is shown. VERSION is neither shown nor
    // answered: the link has nothing written but our own line.
    link->Receive(":al!a@h PRIVMSG #lobby :\x01" "ACTION waves back\x01\r\n:al!a@h PRIVMSG #lobby :\x01" "VERSION\x01\r\n");
    EXPECT_EQ(link->written, (Lines{"PRIVMSG #lobby :\x01" "ACTION waves\x01"}));
    EXPECT_EQ(Deliver(), (Lines{"My|bob|* bob waves", "Other|al|* al waves back"}));
}

TEST(IrcClientSetUp, RejectsAProxiedNameLongerThanSocksAllows) {
    // This test builds its clients through the proxy constructor, so it does without the fixture
    // and starts an engine of its own.
    vtest::TestEngine run;
    FakeController chat;
    auto transport = std::make_shared<FakeTransport>();
    // The proxy's request has one byte for the length of the host name. At 256 the client gives up
    // before it opens anything, while 255 goes through with the proxy's port in the endpoint.
    VelIrcProtocol irc(std::string(256, 'h'), 6667, "127.0.0.1", 1080, "lobby", &chat, {transport, {}});
    irc.Connect("bob");
    EXPECT_TRUE(transport->openings.empty());
    EXPECT_FALSE(irc.IsConnectedState());
    VelIrcProtocol fits(std::string(255, 'h'), 6667, "127.0.0.1", 1080, "lobby", &chat, {transport, {}});
    fits.Connect("bob");
    ASSERT_EQ(transport->openings.size(), 1u);
    EXPECT_TRUE(transport->openings[0].endpoint.isEnableSocks5);
    EXPECT_EQ(transport->openings[0].endpoint.socks5HostPort, 1080);
}

TEST_F(IrcClient, ARefusedJoinSaysWhySendsNothingAndIsTriedAgainOnTheNextConnect) {
    auto link = Open("bob");
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n");
    irc->SendMessageToChannel("hello?");
    // The registration stands, so the link is kept and only the join has failed. The reason shown
    // is the client's own wording for the numeric and not the server's text.
    link->Receive(":srv 475 bob #lobby :Cannot join channel (+k)\r\n");
    RunFrames(1);
    EXPECT_FALSE(irc->IsJoined());
    EXPECT_EQ(irc->JoinRefusal(), "Cannot join #lobby: the channel needs a key");
    EXPECT_EQ(link->written.back(), "JOIN #lobby") << "the typed line waits";
    EXPECT_TRUE(chat.calls.empty());
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||Cannot join #lobby: the channel needs a key"}));
    // The user's next try is a JOIN on the same connection; this time it comes back.
    irc->Connect("bob");
    EXPECT_EQ(irc->JoinRefusal(), "");
    EXPECT_EQ(std::count(link->written.begin(), link->written.end(), "JOIN #lobby"), 2);
    EXPECT_EQ(transport->openings.size(), 1u);
    link->Receive(":bob!b@h JOIN #lobby\r\n");
    RunFrames(1);
    EXPECT_EQ(link->written.back(), "PRIVMSG #lobby :hello?");
    EXPECT_EQ(chat.calls, (Lines{"OnConnected bob"}));
    // Once in, a late refusal numeric changes nothing.
    link->Receive(":srv 471 bob #lobby :Cannot join channel (+l)\r\n");
    EXPECT_TRUE(irc->IsJoined());
    EXPECT_EQ(irc->JoinRefusal(), "");
}

// The name is checked before the JOIN is sent. A space would end the channel name on the wire, so
// the client registers, stays out of the channel and gives the reason itself.
TEST_F(IrcClient, AChannelNameNoServerTakesIsNotSent) {
    irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lo bby", &chat, Parts());
    auto link = Open("bob");
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n");
    EXPECT_EQ(link->written, (Lines{"CAP LS 302", "NICK bob", "USER bob lo bby server :bob"}));
    EXPECT_EQ(irc->JoinRefusal(), "Cannot join #lo bby: a channel name cannot hold spaces");
}

TEST_F(IrcClient, AKickSaysWhoAndWhyAndRejoinsOnceAfterFiveSeconds) {
    auto link = Registered("bob");
    Deliver();
    chat.calls.clear();
    link->written.clear();
    // A kick leaves the connection up but counts as being out: the controller hears
    // OnDisconnected, typed lines wait, and after five seconds a single JOIN goes out by itself.
    link->Receive(":op!o@h KICK #lobby bob :no spam here\r\n");
    EXPECT_FALSE(irc->IsJoined());
    EXPECT_EQ(chat.calls, (Lines{"OnDisconnected"}));
    EXPECT_EQ(Deliver(), (Lines{"System||You were kicked by op (no spam here); rejoining in 5 s"}));
    irc->SendMessageToChannel("let me back");
    Advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(link->written.empty()) << "nothing sent while out";
    Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(link->written, (Lines{"JOIN #lobby"}));
    link->Receive(":bob!b@h JOIN #lobby\r\n");
    RunFrames(1);
    EXPECT_EQ(link->written.back(), "PRIVMSG #lobby :let me back");
    EXPECT_EQ(chat.calls, (Lines{"OnDisconnected", "OnConnected bob"}));
    Deliver();
    // A second kick within the minute stays out, and says so.
    Advance(std::chrono::seconds(30));
    link->written.clear();
    link->Receive(":op!o@h KICK #lobby bob :out\r\n");
    EXPECT_EQ(Deliver(), (Lines{"System||You were kicked by op again (out); staying out of #lobby"}));
    // Only the JOINs are counted, because two minutes of silence also bring the client's PING. The
    // run ends before the minute allowed for its answer is over, so no reconnection can add a
    // JOIN.
    RunFor(std::chrono::seconds(120), std::chrono::seconds(1));
    EXPECT_EQ(std::count(link->written.begin(), link->written.end(), "JOIN #lobby"), 0);
    EXPECT_FALSE(irc->IsJoined());
    // The user's own try still goes; a kick a minute after the last rejoins again.
    irc->Connect("bob");
    link->Receive(":bob!b@h JOIN #lobby\r\n");
    EXPECT_TRUE(irc->IsJoined());
    link->Receive(":irc.test.local KICK #lobby bob\r\n");  // by a server, without a reason
    EXPECT_EQ(Deliver().back(), "System||You were kicked by irc.test.local; rejoining in 5 s");
}

// The client asks only for what it can use and the server offers, and it has to end the
// negotiation itself, since a server holds back the registration until CAP END.
TEST_F(IrcClient, NegotiatesServerTimeAndEchoWhereOfferedAndGivesEachLineItsTime) {
    auto link = Open("bob");
    EXPECT_EQ(link->written.front(), "CAP LS 302");
    // The star after LS says that the list goes on. Asking now would miss server-time, which comes
    // with the second line; the request then names both in the client's own order.
    link->Receive(":srv CAP * LS * :multi-prefix echo-message\r\n");
    EXPECT_EQ(link->written.size(), 3u) << "more LS lines follow";
    link->Receive(":srv CAP * LS :sasl=PLAIN server-time\r\n");
    EXPECT_EQ(link->written.back(), "CAP REQ :server-time echo-message");
    link->Receive(":srv CAP * ACK :server-time echo-message\r\n");
    EXPECT_EQ(link->written.back(), "CAP END");
    EXPECT_EQ(irc->Capabilities(), "server-time echo-message");
    link->Receive(":srv CAP bob ACK :server-time\r\n");  // not asked for now: no second END
    EXPECT_EQ(std::count(link->written.begin(), link->written.end(), "CAP END"), 1);
    link->Receive("@time=2026-12-25T21:40:51.620Z :srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n"
                  ":bob!b@h JOIN #lobby\r\n");
    Deliver();
    chat.times.clear();
    // The time is found among other tags. A tag that cannot be read counts as none, and its
    // message is shown all the same.
    link->Receive("@msgid=x;time=2026-12-25T21:40:51.620Z :al!a@h PRIVMSG #lobby :then\r\n"
                  ":al!a@h PRIVMSG #lobby :now\r\n@time=garbage :al!a@h PRIVMSG #lobby :also now\r\n");
    irc->SendMessageToChannel("mine");
    link->Receive("@time=2026-12-25T21:40:52.000Z :bob!b@h PRIVMSG #lobby :mine\r\n");  // the echo: not shown twice
    EXPECT_EQ(Deliver(), (Lines{"Other|al|then", "Other|al|now", "Other|al|also now", "My|bob|mine"}));
    // The server's time where it said one; the others take the time they are handed over.
    using Said = std::optional<MessageTime>;
    EXPECT_EQ(chat.times, (std::vector<Said>{MessageTime(std::chrono::milliseconds(1798234851620)), Said{}, Said{},
                                             Said{}}));
}

// Each way out of the negotiation has to be taken: nothing useful offered and a refused request
// both lead to CAP END, and neither leaves a capability set.
TEST_F(IrcClient, EndsTheNegotiationWhenNothingWantedIsOfferedOrTheRequestIsRefused) {
    auto link = Open("bob");
    link->Receive(":srv CAP * LS :multi-prefix sasl\r\n");
    EXPECT_EQ(link->written.back(), "CAP END");
    EXPECT_EQ(irc->Capabilities(), "");
    irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lobby", &chat, Parts());
    link = Open("bob");
    link->Receive(":srv CAP * LS :server-time\r\n:srv CAP * NAK :server-time\r\n");
    EXPECT_EQ(Lines(link->written.end() - 2, link->written.end()), (Lines{"CAP REQ :server-time", "CAP END"}));
    EXPECT_EQ(irc->Capabilities(), "");
    // A server without negotiation answers 421 or nothing and registers us all the same.
    irc = std::make_unique<VelIrcProtocol>("irc.test.local", 6667, "lobby", &chat, Parts());
    link = Open("bob");
    // The 421 means the server knows no CAP, so there is nothing to end; the welcome and the JOIN
    // follow as usual.
    link->Receive(":srv 421 * CAP :Unknown command\r\n:srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n");
    EXPECT_EQ(link->written.back(), "JOIN #lobby");
    EXPECT_EQ(std::count(link->written.begin(), link->written.end(), "CAP END"), 0);
}

TEST_F(IrcClient, ASecureConnectionThatFailsIsToldOnceAndTriedAgainLikeAnyFailure) {
    irc->Connect("bob");
    const std::string why = "The server's certificate is not valid for irc.test.local";
    transport->Fail(why);
    // A reason equal to the last one adds no line, or a server that stays broken would fill the
    // history with one at every attempt.
    transport->Fail(why);  // the next attempt fails the same way: no second line
    EXPECT_EQ(irc->JoinRefusal(), why);
    EXPECT_EQ(Deliver(), (Lines{"System||Connecting", "System||" + why}));
    EXPECT_EQ(transport->openings.size(), 3u) << "attempts go on, after the back-off";
    // Two failures in a row give the second step of the back-off: the openings waited 0, 1000 and
    // 2000 ms.
    EXPECT_EQ(transport->openings[2].after, std::chrono::milliseconds(2000));
    auto link = transport->Complete();  // the server's certificate was mended
    RunFrames(1);
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n:bob!b@h JOIN #lobby\r\n");
    // The reason has to go once a connection works, or the user would be in the room and still
    // read why it cannot be entered.
    EXPECT_EQ(irc->JoinRefusal(), "");
    EXPECT_TRUE(irc->IsJoined());
}
