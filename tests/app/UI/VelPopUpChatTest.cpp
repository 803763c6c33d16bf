/*
 * Runs the chat popup against a scripted IRC connection: tests feed server lines in through the
 * link's Receive, advance frames and the clock, then check the widgets and the lines the client
 * wrote. Show connects with the stored nickname, or lets the nickname popup supply one first;
 * CompleteConnection hands back the link, and Welcome gets the client into the channel, which
 * makes the popup visible. Tests about sending, scrolling, users and reconnection start from
 * OpenChat instead. Received lines and changed flags show up in the widgets over the next frames,
 * so frames are run before results are read.
 */
#include "app/UI/VelPopUpChatFixture.h"

#include "app/ExternalServices/Chat/VelChatRow.h"
#include "engine/Input.h"
#include "ui/ListView.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using chattest::FakeLink;
using Vellor::ExternalServices::Chat::VelChatListItem;
using Vellor::UI::VelPopUpChat;

class VelPopUpChatTest : public vtest::ChatPopupFixture {
protected:
    flow::Popup* Popup() { return ChatPopup()->Popup(); }
    ui::RecyclingListView* List() { return ChatPopup()->loopList.Get(); }
    // Compares whole lines, held without their line ending, so "NICK bob" does not count a "NICK
    // bob2".
    static int Count(const FakeLink& link, const std::string& line) {
        return static_cast<int>(std::count(link.written.begin(), link.written.end(), line));
    }
    // The text of the shown row for message `index` ("" when that row is not shown).
    std::string RowText(int index) {
        ui::ListRow* row = List()->GetShownItemByIndex(index);
        if (!row) return "";
        auto* item = row->GetComponent<VelChatListItem>();
        // A shown row without the item component or its label gives "" as well, so a test that
        // expects a text fails on the comparison and does not crash.
        return item && item->txtMessage ? item->txtMessage->Text() : "";
    }
};

TEST_F(VelPopUpChatTest, OpensOnlyOnceTheServerHasAcceptedTheStoredNickname) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    auto link = CompleteConnection();
    WaitForAnimations();
    EXPECT_EQ(Count(*link, "NICK bob"), 1);
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden) << "nothing shows while the registration is pending";
    EXPECT_FALSE(Visible(NickPopup()->Popup())) << "a stored nickname is not asked for";

    Welcome(*link, "bob");
    ASSERT_TRUE(Visible(Popup()));
    const int total = chat->TotalMessageCount();
    // The history is not empty even before anyone has spoken, because the client logs its own
    // progress there, such as " Connecting".
    ASSERT_GT(total, 0);
    EXPECT_EQ(List()->ItemCount(), total);
    EXPECT_NE(List()->GetShownItemByIndex(total - 1), nullptr) << "scrolled to the newest message";
}

TEST_F(VelPopUpChatTest, ARefusedJoinOpensTheChatWithTheReasonAndSendingOffUntilAJoinComesBack) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    auto link = CompleteConnection();
    // 001 and 005 finish the registration, but the client counts as connected only after its own
    // JOIN has come back, so the popup has to go on waiting here.
    link->Receive(":srv 001 bob :Welcome\r\n:srv 005 bob :are supported\r\n");
    RunFrames(2);
    WaitForAnimations();
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden) << "registered is not in the channel";
    EXPECT_FALSE(chat->IsConnected());

    // 473 refuses the JOIN that followed the registration. It ends the wait just as a success
    // would, but the popup now opens to show the reason, with sending switched off.
    link->Receive(":srv 473 bob #lobby :Cannot join channel (+i)\r\n");
    RunFrames(3);
    WaitForAnimations();
    ASSERT_TRUE(Visible(Popup()));
    // The client's own notices start with a space, unlike the lines of users, which are compared
    // without one in the tests below.
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), " Cannot join #lobby: the channel is open to invited users only");
    EXPECT_FALSE(ChatPopup()->btnSend->IsInteractable());
    EXPECT_EQ(ChatPopup()->txtCountUsers->Text(), ChatPopup()->notJoinedText) << "connected, not in the channel";

    // Closed and opened again: the JOIN is tried anew, and once it comes back the chat is in.
    Popup()->Hide();
    WaitForAnimations();
    ChatPopup()->Show();
    RunFrames(1);
    // Both JOINs are on the same link: one from the registration, one from this second Show. The
    // refusal still in the history must not count as the answer to the new attempt.
    EXPECT_EQ(Count(*link, "JOIN #lobby"), 2);
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden) << "the old refusal opens nothing";
    // The prefix carries our own nickname, and that makes this the answer to our JOIN; for another
    // nickname it would just be a user entering the room.
    link->Receive(":bob!b@h JOIN #lobby\r\n");
    RunFrames(2);
    WaitForAnimations();
    ASSERT_TRUE(Visible(Popup()));
    EXPECT_TRUE(chat->IsConnected());
    EXPECT_TRUE(ChatPopup()->btnSend->IsInteractable());
}

TEST_F(VelPopUpChatTest, ASecureConnectionThatFailsOpensTheChatWithTheReason) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    // The frame lets the request open its connection, so that there is an attempt to fail. No link
    // ever comes of it, which is why CompleteConnection is not called.
    RunFrames(1);
    transport->Fail("The server's certificate is not valid for irc.test.local");
    RunFrames(3);
    WaitForAnimations();
    ASSERT_TRUE(Visible(Popup()));
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), " The server's certificate is not valid for irc.test.local");
    EXPECT_FALSE(ChatPopup()->btnSend->IsInteractable());
    // Told apart from notJoinedText, which stands for a server that was reached but a channel that
    // was not entered.
    EXPECT_EQ(ChatPopup()->txtCountUsers->Text(), ChatPopup()->notConnectedText) << "never on the server";
}

TEST_F(VelPopUpChatTest, ASecondRequestWhileConnectingShowsTheConnectingMessageOnly) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    // After this frame the first request is under way. The second Show must find it pending and
    // give feedback, not open another connection.
    RunFrames(1);
    ChatPopup()->Show();
    WaitForAnimations();
    EXPECT_TRUE(SystemMessageShown());
    EXPECT_EQ(transport->openings.size(), 1u);
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden);
}

TEST_F(VelPopUpChatTest, ASlowConnectionShowsTheConnectingMessageAndALateOneOpensNothing) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    auto link = CompleteConnection();
    // The first run stops 100 ms short of the notice time and the second goes 300 ms beyond it,
    // which brackets the moment without depending on the exact frame.
    RunFor(std::chrono::milliseconds(VelPopUpChat::CONNECTING_NOTICE_MS - 100));
    EXPECT_FALSE(SystemMessageShown());
    RunFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(SystemMessageShown()) << "the tap's feedback";
    // Put away here so that the check after the welcome can tell whether the late connection
    // brings up a message of its own.
    AppSettings::PopUpSystemMessage()->GetComponent<flow::Popup>()->Hide();
    // Added to the time already run, this takes the request past its limit. What lapses is the
    // wish to show the popup; the connection itself goes on and can still be accepted.
    RunFor(std::chrono::milliseconds(VelPopUpChat::PENDING_SHOW_LIMIT_MS));

    Welcome(*link, "bob");  // accepted after the reader has moved on
    ASSERT_TRUE(chat->IsConnected());
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden);
    EXPECT_FALSE(SystemMessageShown());
    ChatPopup()->Show();  // the next request opens it at once
    WaitForAnimations();
    EXPECT_TRUE(Visible(Popup()));
}

TEST_F(VelPopUpChatTest, WithoutAStoredNicknameAsksForOneFirst) {
    ChatPopup()->Show();
    WaitForAnimations();
    ASSERT_TRUE(Visible(NickPopup()->Popup()));
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), PROMPT_DEFAULT);
    EXPECT_TRUE(transport->openings.empty()) << "no connection before a nickname";
    EnterNick("alice");
    // Confirming the nickname carries the first request on to the connection; Show is not called a
    // second time.
    auto link = CompleteConnection();
    EXPECT_EQ(Count(*link, "NICK alice"), 1);
    EXPECT_EQ(AppSettings::ChatNickName(), "alice");
    Welcome(*link, "alice");
    EXPECT_TRUE(Visible(Popup()));
}

TEST_F(VelPopUpChatTest, ARefusedNicknameAsksAgainAndTriesTheNewOneOnTheSameConnection) {
    AppSettings::ChatNickName("bob");
    ChatPopup()->Show();
    auto link = CompleteConnection();
    // 433 reports a nickname in use. The star stands where our nickname would be, since none is
    // registered yet.
    link->Receive(":srv 433 * bob :Nickname is already in use\r\n");
    WaitForAnimations();
    ASSERT_TRUE(Visible(NickPopup()->Popup()));
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), "That nickname is taken");

    EnterNick("bob2");
    RunFrames(2);
    EXPECT_EQ(Count(*link, "NICK bob2"), 1);
    EXPECT_EQ(transport->openings.size(), 1u) << "the same connection";
    EXPECT_FALSE(link->closed);
    Welcome(*link, "bob2");
    EXPECT_TRUE(Visible(Popup()));
    EXPECT_EQ(chat->Nick(), "bob2");
    // Counted after a refusal and a retry: a handler added again with each asking would make this
    // 2, and one refusal would then be answered twice.
    EXPECT_EQ(chat->NicknameIsAlreadyInUse().Count(), 1u) << "one handler, kept for later reconnections";
}

TEST_F(VelPopUpChatTest, ANicknameNoServerTakesIsRefusedUnderTheFieldAndAServerRefusalSaysWhy) {
    AppSettings::ChatNickName("bob smith");  // stored by an older version
    ChatPopup()->Show();
    WaitForAnimations();
    ASSERT_TRUE(Visible(NickPopup()->Popup())) << "asked again, not sent";
    EXPECT_TRUE(transport->openings.empty());
    ui::Button* button = NickPopup()->btnClose.Get();
    ui::Label* problem = NickPopup()->txtNickProblem.Get();
    ASSERT_NE(problem, nullptr) << "the shipped popup has the line under the field";
    // An empty field and "bob" both show no problem, yet only "bob" enables the button. The text
    // under the field therefore does not tell whether a nickname can be confirmed; an empty one is
    // refused without a reason.
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"bob smith", "A nickname cannot hold spaces"},
                 {"9bob", "A nickname cannot start with a digit or -"},
                 {"bob!", "A nickname cannot hold !"},
                 {"", ""},
                 {"bob", ""}};
    for (Case c : cases) {
        NickPopup()->txtInputNick->Text(c.typed);
        RunFrames(1);
        EXPECT_EQ(problem->Text(), c.shown) << c.typed;
        EXPECT_EQ(button->Interactable(), std::string(c.typed) == "bob") << c.typed;
    }
    EnterNick("bob");
    auto link = CompleteConnection();
    // 432 is the server's own refusal of a nickname that passed the check under the field. It has
    // to reopen the popup with a different prompt from that of 433, and the next nickname goes out
    // on the same link.
    link->Receive(":srv 432 * bob :Erroneous nickname\r\n");
    WaitForAnimations();
    ASSERT_TRUE(Visible(NickPopup()->Popup()));
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), "That nickname is not allowed here");
    EnterNick("bobby");
    RunFrames(2);
    EXPECT_EQ(Count(*link, "NICK bobby"), 1);
}

TEST_F(VelPopUpChatTest, ARefusalDuringALaterReconnectionAsksToo) {
    auto link = OpenChat();
    // The chat is closed before the connection drops, so the question further down must come from
    // a handler that works while the popup is hidden.
    ChatPopup()->btnClose->Press();
    WaitForAnimations();
    link->End();
    RunFor(std::chrono::milliseconds(1100));  // the client reconnects on its own
    ASSERT_EQ(transport->openings.size(), 2u);
    auto second = transport->Complete();
    RunFrames(2);
    second->Receive(":srv 433 * bob :Nickname is already in use\r\n");
    WaitForAnimations();
    ASSERT_TRUE(Visible(NickPopup()->Popup()));
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), "That nickname is taken");
    EnterNick("bob3");
    RunFrames(2);
    EXPECT_EQ(Count(*second, "NICK bob3"), 1);
    // Nobody has called Show since the chat was closed; answering the nickname question is enough
    // to bring it back once the new nickname is accepted.
    Welcome(*second, "bob3");
    EXPECT_TRUE(Visible(Popup()));
}

TEST_F(VelPopUpChatTest, SendsOnlyWithTextAndOncePerWindow) {
    auto link = OpenChat();
    ui::InputField* field = ChatPopup()->txtInputField.Get();
    ui::Button* send = ChatPopup()->btnSend.Get();
    auto sent = [&] { return Count(*link, "PRIVMSG #lobby :hi"); };

    send->Press();
    RunFrames(1);
    // Matches on the command alone, so a message with any text, even an empty one, would be
    // noticed.
    EXPECT_EQ(std::count_if(link->written.begin(), link->written.end(),
                            [](const std::string& l) { return l.rfind("PRIVMSG", 0) == 0; }),
              0)
        << "an empty field sends nothing";
    field->Text("hi");
    send->Press();
    EXPECT_EQ(field->Text(), "") << "emptied after sending";
    Advance(std::chrono::milliseconds(100));
    field->Text("hi");
    send->Press();
    RunFrames(1);
    EXPECT_EQ(sent(), 1) << "a second tap within 250 ms";
    // The first press sends at 0 ms and the second, at 100 ms, is dropped. This one comes at about
    // 300 ms, more than 250 after the send but only some 200 after the dropped press, so a dropped
    // press must not restart the window. It must not empty the field either: "hi" is still there
    // to be sent.
    Advance(std::chrono::milliseconds(200));
    send->Press();
    RunFrames(1);
    EXPECT_EQ(sent(), 2);
}

TEST_F(VelPopUpChatTest, ReturnSendsAndTheFieldKeepsTheFocus) {
    auto link = OpenChat();
    ui::InputField* field = ChatPopup()->txtInputField.Get();
    // Activated once, before the loop. The typed text goes to the focused field, so "two" arrives
    // only if sending "one" has left the focus where it was.
    field->ActivateInputField();
    for (const char* line : {"one", "two"}) {
        engine::InputFeed::Text(line);
        RunFrames(1);
        engine::InputFeed::KeyTap(engine::KeyCode::Return);
        RunFrames(1);
        EXPECT_EQ(Count(*link, std::string("PRIVMSG #lobby :") + line), 1) << line;
        EXPECT_EQ(field->Text(), "");
        EXPECT_TRUE(field->IsFocused()) << "the next line can be typed at once";
        // Takes the next Return out of the 250 ms window in which a second send is dropped.
        Advance(std::chrono::milliseconds(300));
    }
}

TEST_F(VelPopUpChatTest, TheUserListOpensFromTheCountWithOperatorsFirstAndFollowsTheRoom) {
    auto link = OpenChat();
    link->Receive(":srv 353 bob = #lobby :zed bob @Ann +carl @alice eve\r\n:srv 366 bob #lobby :End of names\r\n");
    RunFrames(2);
    VelPopUpChat* popup = ChatPopup();
    ASSERT_NE(popup->btnUsers.Get(), nullptr);
    // Collects the rows on show, in list order, and skips those outside the view. A comparison
    // with the whole room therefore works only while the room is small enough to fit.
    auto shown = [&] {
        std::vector<std::string> names;
        ui::RecyclingListView* list = popup->listUsers.Get();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (ui::ListRow* row = list->GetShownItemByIndex(i)) names.push_back(row->GetComponentInChildren<ui::Label>()->Text());
        return names;
    };
    EXPECT_FALSE(popup->panelUsers->ActiveSelf());
    popup->btnUsers->Press();
    RunFrames(2);
    ASSERT_TRUE(popup->panelUsers->ActiveSelf());
    // Sorted by rank first, @ before + before no mark, then by name without regard to case: byte
    // order would put "Ann" before "alice", as 'A' is below 'a'.
    EXPECT_EQ(shown(), (std::vector<std::string>{"@alice", "@Ann", "+carl", "bob", "eve", "zed"}));
    ui::ListRow* first = popup->listUsers->GetShownItemByIndex(0);
    // The colour is worked out from the bare nickname, so the @ in front must not change it.
    EXPECT_EQ(first->GetComponentInChildren<ui::Label>()->ColorToken(), Vellor::ExternalServices::Chat::NickColorToken("alice"));

    // A join, a leave and a rename in one batch. dave is sorted in between bob and eve, zed is
    // gone, and anna keeps the operator mark that Ann had.
    link->Receive(":dave!d@h JOIN #lobby\r\n:zed!z@h PART #lobby\r\n:Ann!a@h NICK :anna\r\n");
    RunFrames(3);
    EXPECT_EQ(shown(), (std::vector<std::string>{"@alice", "@anna", "+carl", "bob", "dave", "eve"}));

    popup->btnCloseUsers->Press();
    RunFrames(1);
    EXPECT_FALSE(popup->panelUsers->ActiveSelf());
    Advance(std::chrono::milliseconds(300));
    popup->btnUsers->Press();
    RunFrames(1);
    EXPECT_TRUE(popup->panelUsers->ActiveSelf());
    popup->btnClose->Press();
    WaitForAnimations();
    EXPECT_FALSE(popup->panelUsers->ActiveSelf()) << "closing the chat closes the list";
}

TEST_F(VelPopUpChatTest, SlashNickAsksForAnotherNickAndARefusedOneStaysInTheField) {
    auto link = OpenChat();
    ui::InputField* field = ChatPopup()->txtInputField.Get();
    field->Text("/nick 9lives");  // a leading digit: no server takes it
    ChatPopup()->btnSend->Press();
    RunFrames(2);
    EXPECT_EQ(field->Text(), "/nick 9lives") << "left to be mended";
    // Being left in the field is not enough: the nickname must also have been stopped before it
    // reached the server.
    EXPECT_EQ(Count(*link, "NICK 9lives"), 0);
    Advance(std::chrono::milliseconds(300));
    field->Text("/nick bobby");
    ChatPopup()->btnSend->Press();
    RunFrames(1);
    EXPECT_EQ(Count(*link, "NICK bobby"), 1);
    EXPECT_EQ(field->Text(), "");
    EXPECT_EQ(Count(*link, "PRIVMSG #lobby :/nick bobby"), 0) << "a command, not a message";
}

TEST_F(VelPopUpChatTest, ReadingBackIsNotMovedByNewMessagesAndTheButtonGoesDown) {
    auto link = OpenChat();
    std::string lines;
    // More lines than the view can hold; without that the list could not be scrolled away from its
    // end and the rest of the test would prove nothing.
    for (int i = 0; i < 40; ++i) lines += ":alice!a@h PRIVMSG #lobby :line " + std::to_string(i) + "\r\n";
    link->Receive(lines);
    RunFrames(3);
    ui::RecyclingListView* list = List();
    ui::Button* newMessages = ChatPopup()->btnNewMessages.Get();
    ASSERT_NE(newMessages, nullptr);
    EXPECT_TRUE(list->IsScrolledToEnd()) << "at the end it follows";
    EXPECT_FALSE(newMessages->Owner()->ActiveSelf());

    list->MovePanelToItemIndex(10, 0);  // the reader scrolls up
    RunFrames(1);
    // Both values are kept because the first visible index alone would miss a shift of less than
    // one row.
    const int top = list->FirstVisibleIndex();
    const float position = list->ScrollPosition();
    ASSERT_FALSE(list->IsScrolledToEnd());
    link->Receive(":alice!a@h PRIVMSG #lobby :newer\r\n:carl!c@h PRIVMSG #lobby :newest\r\n");
    RunFrames(3);
    EXPECT_EQ(list->FirstVisibleIndex(), top) << "what is read stays";
    EXPECT_FLOAT_EQ(list->ScrollPosition(), position);
    EXPECT_TRUE(newMessages->Owner()->ActiveSelf()) << "the way down is offered";

    newMessages->Press();
    RunFrames(1);
    EXPECT_TRUE(list->IsScrolledToEnd());
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), "newest");
    EXPECT_FALSE(newMessages->Owner()->ActiveSelf());

    // Scrolled up again, going down by hand puts the button away too; at the end it follows.
    list->MovePanelToItemIndex(0, 0);
    link->Receive(":alice!a@h PRIVMSG #lobby :more\r\n");
    RunFrames(3);
    EXPECT_TRUE(newMessages->Owner()->ActiveSelf());
    // Reaches the end without pressing the button, so the button has to go by the scroll position
    // and not by its own press.
    list->MovePanelToItemIndex(list->ItemCount() - 1, 0);
    RunFrames(2);
    EXPECT_FALSE(newMessages->Owner()->ActiveSelf());
    link->Receive(":alice!a@h PRIVMSG #lobby :followed\r\n");
    RunFrames(3);
    EXPECT_TRUE(list->IsScrolledToEnd());
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), "followed");

    // Our own line takes the reader down.
    list->MovePanelToItemIndex(0, 0);
    RunFrames(1);
    ChatPopup()->txtInputField->Text("mine");
    ChatPopup()->btnSend->Press();
    RunFrames(3);
    EXPECT_TRUE(list->IsScrolledToEnd());
}

// Rows of several heights (lines that wrap, and short ones): at the end the newest row is
// wholly inside the view, and wherever the reader scrolls, every row shown holds the line of
// its own message, however often rows were reused.
TEST_F(VelPopUpChatTest, TheNewestRowIsWhollyInViewAndReusedRowsShowTheirOwnLines) {
    auto link = OpenChat();
    // Message ids go on from the client's notices, so texts[i] belongs to row first + i. Rows
    // before `first` are not checked.
    const int first = chat->TotalMessageCount();
    std::vector<std::string> texts;
    std::string lines;
    for (int i = 0; i < 40; ++i) {
        std::string text = "line " + std::to_string(i);
        // Rows 0, 3, 6 and so on up to 39 are tall, 14 of the 40. As 39 is one of them, the first
        // check at the end of the list already meets a tall newest row.
        if (i % 3 == 0) for (int w = 0; w < 40; ++w) text += " word" + std::to_string(w);  // several lines high
        texts.push_back(text);
        lines += ":alice!a@h PRIVMSG #lobby :" + text + "\r\n";
    }
    link->Receive(lines);
    RunFrames(3);
    ui::RecyclingListView* list = List();
    const engine::Rect view = list->Scroll()->Viewport()->WorldRect();
    auto rowOf = [&](int i) { return list->GetShownItemByIndex(first + i); };
    // Rows that are not on show are skipped, so the count at the end is needed: with no row found
    // the loop would pass without having compared anything.
    auto checkShownRows = [&](const std::string& where) {
        int checked = 0;
        for (int i = 0; i < static_cast<int>(texts.size()); ++i)
            if (rowOf(i)) {
                EXPECT_EQ(RowText(first + i), texts[static_cast<std::size_t>(i)]) << where;
                ++checked;
            }
        EXPECT_GT(checked, 0) << where;
    };
    // Reads texts by reference, so after the push_back below the newest row is the added one. An
    // ASSERT in here leaves just the lambda; the test itself goes on.
    auto newestIsWhole = [&](const std::string& where) {
        ui::ListRow* newest = rowOf(static_cast<int>(texts.size()) - 1);
        ASSERT_NE(newest, nullptr) << where;
        const engine::Rect row = ui::RectOf(newest)->WorldRect();
        // y grows upwards, so row.y is the lower edge and y + height the upper one. Half a unit is
        // allowed for rounding.
        EXPECT_GE(row.y, view.y - 0.5f) << where << ": the newest row is cut at the bottom";
        EXPECT_LE(row.y + row.height, view.y + view.height + 0.5f) << where;
        // Its text too: the row is as tall as its lines and the room above them.
        const engine::Rect text = ui::RectOf(newest->GetComponent<VelChatListItem>()->txtMessage.Get())->WorldRect();
        EXPECT_GE(text.y, view.y - 0.5f) << where << ": the newest line is cut at the bottom";
    };
    newestIsWhole("at the end");
    checkShownRows("at the end");
    // Steps of three start the view at a different tall row each time, which changes the number of
    // rows that fit and makes the list reuse them.
    for (int i = 0; i < static_cast<int>(texts.size()); i += 3) {
        list->MovePanelToItemIndex(first + i, 0);
        RunFrames(1);
        checkShownRows("at row " + std::to_string(i));
    }
    // A tall line comes while at the end: the view follows it down to its last line.
    std::string tall = "last";
    for (int w = 0; w < 60; ++w) tall += " more" + std::to_string(w);
    list->MovePanelToItemIndex(list->ItemCount() - 1, 0);
    RunFrames(1);
    // Added before the line is received, so that it takes the index its message will get:
    // texts[40] for row first + 40.
    texts.push_back(tall);
    link->Receive(":alice!a@h PRIVMSG #lobby :" + tall + "\r\n");
    RunFrames(3);
    newestIsWhole("after a tall line");
    checkShownRows("after a tall line");
}

TEST_F(VelPopUpChatTest, ShowsTheLinesOfEarlierRunsAboveTheDividerAndForgetsThemWhenCleared) {
    using Vellor::ExternalServices::Chat::ChatHistoryStore;
    const std::filesystem::path file = DataDirectory() / ChatHistoryStore::FILE_NAME;
    {
        // The block plays the part of an earlier run: it writes one line to the file and destroys
        // its store before the chat gets a second store on the same file.
        ChatHistoryStore earlier(file, "room");
        earlier.Add({Vellor::ExternalServices::Chat::MessageTypeAuthor::Other, "alice", "from yesterday", {}, false});
        ASSERT_TRUE(earlier.Flush());
    }
    // Comes before OpenChat, because the stored lines have to stand above the first line of this
    // run: row 0 is the stored line, row 1 the divider, row 2 " Connecting".
    chat->KeepHistory(std::make_unique<ChatHistoryStore>(file, "room"));
    auto link = OpenChat();
    // Opening scrolls to the newest message, so the top rows must be brought into view before they
    // can be read.
    List()->MovePanelToItemIndex(0, 0);
    RunFrames(1);
    EXPECT_EQ(RowText(0), "from yesterday");
    ui::ListRow* divider = List()->GetShownItemByIndex(1);
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->TemplateName(), VelPopUpChat::DIVIDER_TEMPLATE);
    std::vector<std::string> texts;
    for (ui::Label* label : divider->Owner()->GetComponentsInChildren<ui::Label>()) texts.push_back(label->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"Earlier"}));
    EXPECT_EQ(RowText(2), " Connecting") << "this run's lines below it";

    // Cleared while open: the list empties and goes on with the next line.
    chat->ClearHistory();
    RunFrames(2);
    // Zero means that the divider went with the lines; otherwise "fresh" would not become row 0
    // below.
    EXPECT_EQ(List()->ItemCount(), 0);
    link->Receive(":alice!a@h PRIVMSG #lobby :fresh\r\n");
    RunFrames(3);
    EXPECT_EQ(List()->ItemCount(), 1);
    EXPECT_EQ(RowText(0), "fresh");
}

TEST_F(VelPopUpChatTest, FollowsTheHistoryAndTheUserCountWhileOpen) {
    auto link = OpenChat();
    EXPECT_EQ(ChatPopup()->txtCountUsers->Text(), "Online: 1") << "ourselves, before the channel's names";
    // bob is already counted as ourselves and appears in the names as well. The total must be 3,
    // not 4, and dave's JOIN further down makes it 4.
    link->Receive(":srv 353 bob = #lobby :@alice bob carl\r\n:srv 366 bob #lobby :End of names\r\n");
    RunFrames(2);
    EXPECT_EQ(ChatPopup()->txtCountUsers->Text(), "Online: 3");

    const int before = chat->TotalMessageCount();
    link->Receive(":alice!a@h PRIVMSG #lobby :first\r\n:alice!a@h PRIVMSG #lobby :second\r\n");
    RunFrames(4);
    ASSERT_EQ(chat->TotalMessageCount(), before + 2);
    EXPECT_EQ(List()->ItemCount(), before + 2);
    EXPECT_EQ(RowText(before + 1), "second") << "moved to the newest row";
    // The shipped rows fit their text: its height + 10, at least 30, and the nick's line above.
    ui::ListRow* newest = List()->GetShownItemByIndex(before + 1);
    VelChatListItem* item = newest->GetComponent<VelChatListItem>();
    ui::Label* text = item->txtMessage.Get();
    EXPECT_FLOAT_EQ(ui::RectOf(text)->Height(), text->PreferredHeight());
    // With a preferred height of 18 the text part is max(28, 30) = 30; with 45 it is 55. The
    // header height is added after the minimum is applied, so it is never swallowed by it.
    EXPECT_FLOAT_EQ(ui::RectOf(newest)->Height(), std::max(text->PreferredHeight() + 10, 30.0f) + item->headerHeight);
    link->Receive(":dave!d@h JOIN #lobby\r\n");
    RunFrames(2);
    EXPECT_EQ(ChatPopup()->txtCountUsers->Text(), "Online: 4");
}

TEST_F(VelPopUpChatTest, ShowsALostConnectionAndFollowsAgainOnceTheClientHasReconnected) {
    AppSettings::ChatNickName("bob");
    auto link = OpenChat();
    link->Receive(":srv 353 bob = #lobby :@alice bob carl\r\n");
    RunFrames(2);
    ui::Label* count = ChatPopup()->txtCountUsers.Get();
    ui::Button* send = ChatPopup()->btnSend.Get();
    ASSERT_EQ(count->Text(), "Online: 3");
    ChatPopup()->txtInputField->Text("hello");

    link->End();
    RunFrames(3);
    ASSERT_FALSE(chat->IsConnected());
    EXPECT_TRUE(Visible(Popup())) << "the popup stays open";
    EXPECT_EQ(count->Text(), ChatPopup()->notConnectedText);
    EXPECT_FALSE(count->Text().empty());
    EXPECT_FALSE(send->IsInteractable());
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), " Disconnected") << "the loss shows in the history";
    // The total is compared, not just the messages, so anything at all written to the lost link
    // would show.
    const std::size_t written = link->written.size();
    // Past the 250 ms window, so that the lost connection is the reason why nothing goes out, not
    // the guard against double taps.
    Advance(std::chrono::milliseconds(300));
    send->Press();
    RunFrames(1);
    EXPECT_EQ(link->written.size(), written) << "the send button no longer sends";

    RunFor(std::chrono::milliseconds(1100));  // the client reconnects on its own
    ASSERT_EQ(transport->openings.size(), 2u);
    auto second = transport->Complete();
    RunFrames(3);
    EXPECT_EQ(List()->ItemCount(), chat->TotalMessageCount());
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), " Connecting");
    EXPECT_EQ(count->Text(), ChatPopup()->notConnectedText) << "not yet accepted";

    Welcome(*second, "bob");
    ASSERT_TRUE(chat->IsConnected());
    EXPECT_TRUE(Visible(Popup()));
    // The three names of the lost connection must be forgotten; the room is counted afresh from
    // the new link.
    EXPECT_EQ(count->Text(), "Online: 1") << "ourselves, before the channel's names";
    EXPECT_TRUE(send->IsInteractable());
    EXPECT_EQ(ChatPopup()->txtInputField->Text(), "hello") << "what was typed is kept";
    second->Receive(":srv 353 bob = #lobby :bob @alice\r\n:alice!a@h PRIVMSG #lobby :welcome back\r\n");
    RunFrames(4);
    EXPECT_EQ(count->Text(), "Online: 2");
    EXPECT_EQ(RowText(chat->TotalMessageCount() - 1), "welcome back");
    Advance(std::chrono::milliseconds(300));
    send->Press();
    RunFrames(1);
    // The text typed before the loss goes out on the second link, once the user presses send. It
    // is not sent on its own by the reconnection.
    EXPECT_EQ(Count(*second, "PRIVMSG #lobby :hello"), 1);
    EXPECT_EQ(transport->openings.size(), 2u);

    // Closed and opened again on the same connection: one set of subscriptions, one send.
    ChatPopup()->btnClose->Press();
    WaitForAnimations();
    ChatPopup()->Show();
    WaitForAnimations();
    ChatPopup()->txtInputField->Text("again");
    // A subscription left over from the first opening would make this one press send twice, and
    // the count below would be 2.
    send->Press();
    RunFrames(1);
    EXPECT_EQ(Count(*second, "PRIVMSG #lobby :again"), 1);
}

TEST_F(VelPopUpChatTest, TheContainerGivesWayToTheBanner) {
    VelPopUpChat* popup = ChatPopup();
    ui::RectTransform* container = ui::RectOf(popup);
    const float full = container->Height();
    ASSERT_GT(full, AppSettings::ADSBannerHeight());
    ads.bannerShowed = true;
    RunFrames(1);
    // The container's offsets are both 0 without a banner. Raising OffsetMin.y to 150 while
    // OffsetMax.y stays 0 takes exactly 150 from the height.
    EXPECT_FLOAT_EQ(container->Height(), full - 150);
    EXPECT_FLOAT_EQ(container->OffsetMax().y, 0) << "the top edge stays";
    EXPECT_FLOAT_EQ(container->OffsetMin().y, 150) << "the bottom edge gives way";
    ads.bannerShowed = false;
    RunFrames(1);
    EXPECT_EQ(container->OffsetMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(container->OffsetMax(), (engine::Vector2{0, 0}));
    // The second showing has to start from the full height again. If the reduction were added to
    // what was there before, the height would end at full - 300.
    ads.bannerShowed = true;
    RunFrames(1);
    EXPECT_FLOAT_EQ(container->Height(), full - 150) << "not reduced twice";
}

TEST_F(VelPopUpChatTest, TheCloseButtonHidesTheChatAndAReopeningShowsItAtOnce) {
    auto link = OpenChat();
    ChatPopup()->btnClose->Press();
    WaitForAnimations();
    EXPECT_EQ(Popup()->State(), flow::Visibility::Hidden);
    ChatPopup()->Show();
    WaitForAnimations();
    EXPECT_TRUE(Visible(Popup())) << "already connected: no new connection, no system message";
    EXPECT_FALSE(SystemMessageShown());
    // Closing hides the popup but leaves the connection up, which is why the single opening from
    // the start still serves the second Show.
    EXPECT_EQ(transport->openings.size(), 1u);
    EXPECT_EQ(ChatPopup()->Owner()->Name(), "VelPopUpChat");
}

TEST_F(VelPopUpChatTest, MentionsAreMarkedAndCountOnTheChatButtonWhileTheChatIsClosed) {
    // The chat button's badge, as the top bar carries it.
    engine::SceneObject* button = ui::CreateUiObject("Chat", canvas->GetTransform());
    engine::SceneObject* unread = ui::CreateUiObject("Unread", button->GetTransform());
    auto* count = ui::CreateUiObject("Count", unread->GetTransform())->AddComponent<ui::Label>();
    unread->SetActive(false);
    auto* badge = button->AddComponent<Vellor::UI::VelChatUnreadBadge>();
    badge->badge = unread;
    badge->txtCount = count;

    auto link = OpenChat();
    link->Receive(":alice!a@h PRIVMSG #lobby :bob, look\r\n");
    RunFrames(3);
    EXPECT_FALSE(unread->ActiveSelf()) << "read as it comes while the chat is open";
    const int mention = chat->TotalMessageCount() - 1;
    ui::ListRow* row = List()->GetShownItemByIndex(mention);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->GetComponent<VelChatListItem>()->markMention->ActiveSelf()) << "the row is marked";

    ChatPopup()->btnClose->Press();
    WaitForAnimations();
    // "Bob?" counts although the case differs and a sign follows, "no names" does not, and "bob:
    // hi" does, its second colon being part of the text. That makes 2.
    link->Receive(":alice!a@h PRIVMSG #lobby :Bob?\r\n:carl!c@h PRIVMSG #lobby :no names\r\n"
                  ":carl!c@h PRIVMSG #lobby :bob: hi\r\n");
    RunFrames(3);
    EXPECT_TRUE(unread->ActiveSelf());
    EXPECT_EQ(count->Text(), "2");

    ChatPopup()->Show();
    WaitForAnimations();
    EXPECT_FALSE(unread->ActiveSelf()) << "opening the chat reads them";
    // The chat's own count must be reset as well; hiding the badge alone would bring the old
    // number back with the next mention.
    EXPECT_EQ(chat->UnreadMentionCount(), 0);
}

// When the banner comes: the strip lies along the bottom of the canvas, ADSBannerHeight high.
enum class BannerTime { BeforeThePopupIsMade, AfterThePopupHasOpened, AgainAfterTheWindowWasResized };

// The fixture already derives from the GoogleTest base class, so just the parameter interface is
// added; TestWithParam would bring in that base a second time.
class VelPopUpChatBannerTest : public VelPopUpChatTest, public ::testing::WithParamInterface<BannerTime> {};

TEST_P(VelPopUpChatBannerTest, TheOpenChatKeepsItsBarAndHeaderClearOfTheBanner) {
    // Half the reference size: canvas units and pixels differ.
    ui::Screen::SetSize(540, 960);
    RunFrames(1);
    if (GetParam() == BannerTime::BeforeThePopupIsMade) ads.bannerShowed = true;
    auto link = OpenChat();
    // The banner comes and goes at a height of 960, then the window shrinks to 800. When it is
    // shown again below, sizes remembered from the taller window would put the bar in the wrong
    // place.
    if (GetParam() == BannerTime::AgainAfterTheWindowWasResized) {
        ads.bannerShowed = true;
        RunFrames(2);
        ads.bannerShowed = false;
        ui::Screen::SetSize(540, 800);
        RunFrames(2);
    }
    if (GetParam() != BannerTime::BeforeThePopupIsMade) {
        ads.bannerShowed = true;
        RunFrames(2);
    }
    ASSERT_TRUE(Visible(Popup()));
    // Read after the resizing, so the edges are those of the present window.
    const engine::Rect screen = ui::RectOf(canvas)->WorldRect();
    // The bar holds the send button, the header the close button.
    auto boxAround = [](engine::Component* control) {
        return ui::RectOf(control->Owner()->GetTransform()->Parent()->Owner())->WorldRect();
    };
    const engine::Rect bar = boxAround(ChatPopup()->btnSend.Get());
    const float scale = canvas->GetComponent<ui::Canvas>()->ScaleFactor();
    // World rectangles are in pixels and the banner height is in canvas units, hence the factor:
    // at a scale of 0.5 a strip of 150 units covers 75 pixels.
    EXPECT_NEAR(bar.y - screen.y, AppSettings::ADSBannerHeight() * scale, 0.5f) << "the bar sits right above the strip";
    const engine::Rect header = boxAround(ChatPopup()->btnClose.Get());
    EXPECT_NEAR(header.y + header.height, screen.y + screen.height, 0.5f) << "the header stays at the top";

    ads.bannerShowed = false;
    RunFrames(2);
    EXPECT_NEAR(boxAround(ChatPopup()->btnSend.Get()).y, screen.y, 0.5f) << "without a banner the chat reaches the bottom again";
}

INSTANTIATE_TEST_SUITE_P(Timing, VelPopUpChatBannerTest,
                         ::testing::Values(BannerTime::BeforeThePopupIsMade, BannerTime::AfterThePopupHasOpened,
                                           BannerTime::AgainAfterTheWindowWasResized),
                         [](const ::testing::TestParamInfo<BannerTime>& when) {
                             // The result becomes part of the test's name, so it must be unique
                             // and made of letters, digits or underscores. The last value leaves
                             // the switch and returns after it, which gives the function a result
                             // on every path.
                             switch (when.param) {
                                 case BannerTime::BeforeThePopupIsMade: return "BannerBeforeThePopupIsMade";
                                 case BannerTime::AfterThePopupHasOpened: return "BannerAfterThePopupHasOpened";
                                 case BannerTime::AgainAfterTheWindowWasResized: break;
                             }
                             return "BannerAgainAfterTheWindowWasResized";
                         });

}  // namespace

TEST_F(VelPopUpChatTest, AsksOnceBeforeSendingAVeryLongMessage) {
    settings->chatLimits.maxInputBytes = 100;
    AppSettings::SystemMessageInfo asked;
    asked.message = "long";
    settings->systemMessageInfos[AppSettings::SystemMessageInfo::SystemMessageType::ChatLongMessage] = asked;
    auto link = OpenChat();
    ui::InputField* field = ChatPopup()->txtInputField.Get();
    ui::Button* send = ChatPopup()->btnSend.Get();
    // One byte over the limit of 100, the smallest size that is asked about; the 100 bytes at the
    // end of the test go out at the first press.
    const std::string pasted(101, 'p');
    field->Text(pasted);
    send->Press();
    RunFrames(1);
    EXPECT_EQ(Count(*link, "PRIVMSG #lobby :" + pasted), 0);
    EXPECT_TRUE(SystemMessageShown());
    EXPECT_EQ(field->Text(), pasted) << "nothing typed is lost";
    Advance(std::chrono::milliseconds(300));
    // The wait takes this press out of the 250 ms window. The text has not changed since the
    // question, and that is what turns the press into a confirmation.
    send->Press();  // the same text again: yes
    RunFrames(1);
    EXPECT_EQ(Count(*link, "PRIVMSG #lobby :" + pasted), 1);
    EXPECT_EQ(field->Text(), "");
    // At the limit nothing is asked.
    Advance(std::chrono::milliseconds(300));
    field->Text(std::string(100, 'q'));
    send->Press();
    RunFrames(1);
    EXPECT_EQ(Count(*link, "PRIVMSG #lobby :" + std::string(100, 'q')), 1);
}

TEST_F(VelPopUpChatTest, ShowsTheMessagesStillOnTheirWayAsPendingRows) {
    auto link = OpenChat();
    // The text is split at its line breaks into seven messages, "a" to "g".
    chat->SendMessageToChannel("a\nb\nc\nd\ne\nf\ng");  // five leave at once, two wait for the rate
    RunFrames(2);
    // Ids go on counting from the first message ever, so the number still held in the history is
    // the difference between the total and the first id.
    const int held = chat->TotalMessageCount() - chat->FirstMessageId();
    ASSERT_EQ(chat->PendingMessageCount(), 2);
    EXPECT_EQ(List()->ItemCount(), held + 2);
    auto colorOf = [&](int index) {
        ui::ListRow* row = List()->GetShownItemByIndex(index);
        auto* item = row ? row->GetComponent<VelChatListItem>() : nullptr;
        return item && !item->graphicsColored.empty() && item->graphicsColored[0] ? item->graphicsColored[0]->Color()
                                                                                  : engine::Color{0, 0, 0, 0};
    };
    // Pending rows follow the history: row held - 1 is "e", the last one written, and rows held
    // and held + 1 are "f" and "g". "e" gives the opacity of a sent row to compare with.
    const float sentAlpha = colorOf(held - 1).a;
    EXPECT_EQ(RowText(held + 1), "g");
    EXPECT_FLOAT_EQ(colorOf(held + 1).a, sentAlpha * VelChatListItem::PENDING_ALPHA);
    Advance(std::chrono::seconds(2));
    RunFrames(1);
    EXPECT_EQ(chat->PendingMessageCount(), 0);
    // Both messages have moved from the pending rows to the history, so the total is unchanged and
    // "g" keeps its index. A message drawn in both places would make the list longer.
    EXPECT_EQ(List()->ItemCount(), held + 2);
    EXPECT_EQ(RowText(held + 1), "g");
    EXPECT_FLOAT_EQ(colorOf(held + 1).a, sentAlpha) << "once written and in the history, drawn as sent";
}
