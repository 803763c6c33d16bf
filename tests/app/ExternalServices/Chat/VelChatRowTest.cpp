/*
 * Checks how a chat list row lays itself out and colours itself when a message is put into it.
 * Each test builds a row by hand under a canvas, fills it through SetItemData and reads the
 * labels, colours and heights straight away, without running a frame, so all of the layout has to
 * happen inside that call. Rows are also filled twice, because a list reuses them and nothing of
 * the previous message may remain.
 */
#include "app/ExternalServices/Chat/VelChatRow.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "app/UI/AppSettingsChat.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Vellor::ExternalServices::Chat;

constexpr engine::Color WHITE{1, 1, 1, 1};
constexpr engine::Color GREY{0.5f, 0.5f, 0.5f, 1};
constexpr engine::Color BLUE{0.2f, 0.3f, 0.9f, 1};

// The settings object is installed as the current AppSettings before any row exists, since message
// colours are looked up there. A test that needs certain colours writes them into settings before
// it fills a row.
class ChatRow : public vtest::FrameFixture {
protected:
    ChatRow() {
        settings = engine::Engine::Current().New<AppSettings>();
        AppSettings::UseInstance(settings);
        canvas = ui::CreateUiObject("Canvas");
        canvas->AddComponent<ui::Canvas>();
    }

    // A row 800 wide: a background across its top holding the text (5 below the background's
    // top edge), a nick badge and a full nick.
    VelChatListItem* MakeRow(bool withFitter) {
        // The row's time label, mention mark and header height are left unset here. Most tests
        // fill rows in that state, so SetItemData has to cope without them.
        engine::SceneObject* row = ui::CreateUiObject("Row", canvas->GetTransform());
        ui::RectOf(row)->SizeDelta({800, 100});
        auto* item = row->AddComponent<VelChatListItem>();
        engine::SceneObject* background = TopStretched("Background", row, 100, 0);
        item->imgBackground = background->AddComponent<ui::Image>();
        engine::SceneObject* text = TopStretched("Text", background, 60, -5);
        item->txtMessage = text->AddComponent<ui::Label>();
        item->txtMessage->FontSize(36);
        // Without the fitter the text keeps whatever height a test gives it, which lets the row's
        // arithmetic be checked with exact numbers. With it the height follows the wrapped lines.
        if (withFitter) text->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
        item->txtNick = ui::CreateUiObject("Badge", row->GetTransform())->AddComponent<ui::Label>();
        item->txtFullNick = ui::CreateUiObject("Nick", row->GetTransform())->AddComponent<ui::Label>();
        // These two labels take the colour of the author kind. The full nick is left out because
        // it is coloured by the nick itself.
        item->graphicsColored = {item->txtMessage.Get(), item->txtNick.Get()};
        return item;
    }
    // Both anchors lie on the parent's top edge and the pivot is at the top, so the width follows
    // the parent while a change of height grows downwards only. A negative top moves the object
    // down: -5 puts the text 5 units below the background's edge.
    static engine::SceneObject* TopStretched(const char* name, engine::SceneObject* parent, float height, float top) {
        engine::SceneObject* o = ui::CreateUiObject(name, parent->GetTransform());
        ui::RectTransform* rt = ui::RectOf(o);
        rt->AnchorMin({0, 1});
        rt->AnchorMax({1, 1});
        rt->Pivot({0.5f, 1});
        rt->SizeDelta({0, height});
        rt->AnchoredPosition({0, top});
        return o;
    }
    // Set gives the message neither a time nor a mention mark; a test that wants them calls Stamp
    // afterwards.
    static VelChatMessage Message(MessageTypeAuthor type, const std::string& text, const std::string& nick) {
        VelChatMessage m;
        m.Set(type, text, nick);
        return m;
    }
    static float Height(const engine::Component* c) { return ui::RectOf(c)->Height(); }

    AppSettings* settings = nullptr;
    engine::SceneObject* canvas = nullptr;
};

// The height is the larger of 30 and the text plus 10. A text of 14 would give 24 and is raised to
// 30, 20 gives exactly 30, and 21 is the first to go over it with 31. The background has to follow
// the row, or it would not cover the text.
TEST_F(ChatRow, TakesTheTextHeightPlusTenAndAtLeastThirty) {
    struct Case {
        float textHeight, rowHeight;
    };
    VelChatListItem* row = MakeRow(false);  // no fitter: the text keeps the height it has
    for (Case c : {Case{14, 30}, Case{20, 30}, Case{21, 31}, Case{40, 50}}) {
        SCOPED_TRACE(c.textHeight);
        ui::RectOf(row->txtMessage.Get())->Height(c.textHeight);
        row->SetItemData(Message(MessageTypeAuthor::Other, "hi", "bob"), 3);
        EXPECT_FLOAT_EQ(Height(row), c.rowHeight);
        EXPECT_FLOAT_EQ(Height(row->imgBackground.Get()), c.rowHeight);
    }
}

// If the row read the text's height before the fitter had run, it would take the 60 units the
// label was built with. The long text must therefore already have its wrapped height when
// SetItemData returns.
TEST_F(ChatRow, FitsTheTextToItsLinesBeforeTakingItsHeight) {
    VelChatListItem* row = MakeRow(true);
    const std::string longText(400, 'w');  // wraps over several lines at 800 units
    row->SetItemData(Message(MessageTypeAuthor::Other, "short", "bob"), 0);
    const float oneLine = Height(row->txtMessage.Get());
    row = MakeRow(true);
    row->SetItemData(Message(MessageTypeAuthor::Other, longText, "bob"), 1);
    const float text = Height(row->txtMessage.Get());
    EXPECT_GT(text, 2 * oneLine);
    EXPECT_FLOAT_EQ(text, row->txtMessage->PreferredHeight());
    EXPECT_FLOAT_EQ(Height(row), text + 10);
    EXPECT_FLOAT_EQ(Height(row->imgBackground.Get()), text + 10);
}

TEST_F(ChatRow, ShowsTextNicksAndColoursByAuthorKind) {
    // The list pairs an author kind with a colour: 0 is met by System and 2 by Other. My has no
    // entry and falls back to white, and the second entry for 2 must never be reached.
    settings->messagesColors = std::vector<AppSettings::MessageColor>{{0, GREY}, {2, BLUE}, {2, WHITE}};
    struct Case {
        MessageTypeAuthor type;
        const char* nick;
        const char* message;
        const char* shown;
        const char* badge;
        engine::Color color;
    };
    // The badge is the nick's first two characters in capitals, counted as characters and not
    // bytes: the first letter of the fourth nick takes two bytes in UTF-8 and still leaves room
    // for the L. A one-letter nick gives one letter and an empty nick none. System text is shown
    // with a space in front.
    for (Case c : {Case{MessageTypeAuthor::System, "", "Connecting", " Connecting", "", GREY},
                   Case{MessageTypeAuthor::My, "bob", "hi", "hi", "BO", WHITE},  // no colour for My
                   Case{MessageTypeAuthor::Other, "b", "yo", "yo", "B", BLUE},   // the first entry wins
                   Case{MessageTypeAuthor::Other, "ëlise", "salut", "salut", "ËL", BLUE},
                   Case{MessageTypeAuthor::Other, "eve", "<b>loud</b>", "<b>loud</b>", "EV", BLUE}}) {
        SCOPED_TRACE(c.message);
        VelChatListItem* row = MakeRow(true);
        row->SetItemData(Message(c.type, c.message, c.nick), 7);
        EXPECT_EQ(row->ItemIndex(), 7);
        EXPECT_EQ(row->txtMessage->Text(), c.shown);
        EXPECT_EQ(row->txtNick->Text(), c.badge);
        EXPECT_EQ(row->txtFullNick->Text(), c.nick);
        EXPECT_EQ(row->txtMessage->Color(), c.color);
        EXPECT_EQ(row->txtNick->Color(), c.color);
        EXPECT_FALSE(row->txtMessage->RichText()) << "other users' text is never markup";
    }
}

TEST_F(ChatRow, WithoutAnyColoursConfiguredEveryKindIsWhite) {
    for (MessageTypeAuthor type : {MessageTypeAuthor::System, MessageTypeAuthor::My, MessageTypeAuthor::Other})
        EXPECT_EQ(AppSettings::ChatGetMessageColor(type), WHITE);
}

// One row is filled with a mention and then with a plain message, so whatever the first turned on
// has to be undone by the second.
TEST_F(ChatRow, ShowsTheNickInItsColourTheTimeAndMarksMentionsOnlyWhileTheyAreShown) {
    VelChatListItem* row = MakeRow(true);
    row->txtTime = ui::CreateUiObject("Time", row->Owner()->GetTransform())->AddComponent<ui::Label>();
    row->markMention = ui::CreateUiObject("Mark", row->Owner()->GetTransform());
    // The row has to remember this authored token before it paints the mention colour over it, as
    // it is expected back on the next fill.
    row->imgBackground->ColorToken(ui::Theme::SURFACE);
    row->headerHeight = 44;
    ui::RectOf(row->txtMessage.Get())->Height(20);

    VelChatMessage mention = Message(MessageTypeAuthor::Other, "bob: look", "alice");
    const MessageTime at = std::chrono::system_clock::now();
    mention.Stamp(at, VelChatMessage::Mention::Yes);
    row->SetItemData(mention, 0);
    EXPECT_EQ(row->txtFullNick->ColorToken(), NickColorToken("alice"));
    EXPECT_EQ(row->txtTime->Text(), ChatTimeText(at));
    EXPECT_EQ(row->txtTime->Text().size(), 5u);
    EXPECT_TRUE(row->markMention->ActiveSelf());
    EXPECT_EQ(row->imgBackground->ColorToken(), ui::Theme::NOTICE);
    // The header's 44 is added to the row's minimum of 30; the small allowance is for float
    // rounding.
    EXPECT_GT(Height(row), 44 + 30 - 0.01f) << "the nick's line comes on top of the text's height";

    // The same row, reused for a message that does not name the reader.
    row->SetItemData(Message(MessageTypeAuthor::Other, "hello", "carl"), 1);
    EXPECT_EQ(row->txtFullNick->ColorToken(), NickColorToken("carl"));
    EXPECT_FALSE(row->markMention->ActiveSelf());
    EXPECT_EQ(row->imgBackground->ColorToken(), ui::Theme::SURFACE) << "the authored background is back";
    EXPECT_EQ(row->txtTime->Text(), "") << "a message without a time shows none, not the last row's";

    // A background authored as a fixed colour comes back as that colour.
    VelChatListItem* fixed = MakeRow(true);
    fixed->imgBackground->Color(GREY);
    fixed->SetItemData(mention, 2);
    EXPECT_EQ(fixed->imgBackground->ColorToken(), ui::Theme::NOTICE);
    fixed->SetItemData(Message(MessageTypeAuthor::Other, "x", "dan"), 3);
    // A token of -1 means the colour is a fixed one. Restoring only the colour and leaving the
    // NOTICE token set would not bring back the authored state.
    EXPECT_EQ(fixed->imgBackground->ColorToken(), -1);
    EXPECT_EQ(fixed->imgBackground->Color(), GREY);
}

}  // namespace
