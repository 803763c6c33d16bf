/*
 * These tests check selecting text in a label with the mouse and with a finger, where the same
 * gestures might also scroll the page or open a link. The fixture puts a label with markup and one
 * link at the top of a scrolling column, and its helpers turn an offset in the shown text into a
 * screen point to press, drag to or release at. Results are read from the selected text, an
 * in-memory clipboard, the highlight boxes in a draw list, the column's position and the list of
 * clicked links. A derived fixture feeds the same points as touches, for which a plain drag
 * scrolls and a hold selects.
 */
#include "UiFixture.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/SelectableText.h"
#include "ui/Text.h"
#include "ui/TextLinks.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::InputFeed;
using engine::KeyCode;
using engine::PointerAction;
using namespace std::chrono_literals;

// A text block in a scroll view, as on a page: a 600 × 500 viewport over a 600 × 2000
// column whose top holds a selectable label with a link.
class SelectableTextTest : public uitest::UiFixture {
protected:
    SelectableTextTest() {
        // Copies go to a clipboard owned by the fixture, so the tests neither read nor change the
        // real one.
        engine::Clipboard::Use(&clipboard);
        auto* view = Box("view", {0, 0}, {600, 500});
        view->AddComponent<ui::Image>();
        view->AddComponent<ui::Mask>();
        scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        auto* column = ui::CreateUiObject("content", view->GetTransform());
        content = ui::RectOf(column);
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 2000});
        scroll->Content(content);
        // 1700 + 300 = 2000 puts the label flush with the column's top, so it covers screen y 200
        // to 500 and leaves the lower part of the view free for presses beside the text.
        auto* text = Box("Text", {0, 1700}, {600, 300}, column);
        label = text->AddComponent<ui::Label>();
        label->FontSize(30);
        label->Text("First <b>bold</b> words\nsee <link=0>the map</link> here");
        links = text->AddComponent<ui::TextLinks>();
        links->OnLinkClicked().Add([this](int link) { clicked.push_back(link); });
        links->Refresh();
        selectable = text->AddComponent<ui::SelectableText>();
        RunFrames(2);
        // The shown text has no tags. Offsets must come from this string, not from the markup, or
        // they would be shifted by the tags before them.
        shown = label->ShownText();
    }
    // The body of the destructor runs before the members are destroyed, so the global pointer is
    // cleared while the clipboard still exists.
    ~SelectableTextTest() override { engine::Clipboard::Use(nullptr); }

    // Where byte `offset` of the shown text is on screen, halfway up its line.
    engine::Vector2 At(std::size_t offset) {
        const ui::RectTransform* rt = ui::RectOf(label);
        engine::Rect caret = label->CaretRect(offset), local = rt->Rect(), world = rt->WorldRect();
        // The caret is in the label's own coordinates, whose origin depends on the pivot;
        // subtracting the local corner and adding the world corner moves it to the screen. With
        // local x -300, caret x -200 and world x 0 the result is 101. The extra unit puts the
        // point just past the caret, inside the character that follows.
        return {world.x + caret.x - local.x + 1, world.y + caret.y + caret.height / 2 - local.y};
    }
    void Press(engine::Vector2 at) {
        InputFeed::Pointer(PointerAction::Down, at);
        RunFrames(1);
    }
    void DragTo(engine::Vector2 to) {
        InputFeed::Pointer(PointerAction::Move, to);
        RunFrames(1);
    }
    void Release(engine::Vector2 at) {
        InputFeed::Pointer(PointerAction::Up, at);
        RunFrames(1);
        Advance(1s);  // the next press starts a new click count
    }
    void Copy() {
        InputFeed::KeyDown(KeyCode::LeftControl);
        InputFeed::KeyTap(engine::Letter('c'));
        InputFeed::KeyUp(KeyCode::LeftControl);
        RunFrames(1);
    }
    // Collects the label's rectangles whose alpha equals that of the selection colour. This works
    // as long as that alpha differs from the one of the link's underline.
    std::vector<ui::DrawCommand> Highlights() {
        ui::DrawList list;
        ui::BuildDrawList(list);
        const engine::Color token = ui::Theme::Resolve(ui::Theme::SELECTION);
        std::vector<ui::DrawCommand> out;  // (the link's underline is a rectangle too)
        for (const auto& c : list.Commands())
            if (c.kind == ui::DrawCommand::Rect && c.sourceObject == label->Id() && c.color.a == token.a) out.push_back(c);
        return out;
    }

    engine::MemoryClipboard clipboard;
    ui::ScrollView* scroll = nullptr;
    ui::RectTransform* content = nullptr;
    ui::Label* label = nullptr;
    ui::TextLinks* links = nullptr;
    ui::SelectableText* selectable = nullptr;
    std::string shown;
    std::vector<int> clicked;
};

TEST_F(SelectableTextTest, ADragSelectsTheShownTextAndCtrlCCopiesIt) {
    ASSERT_EQ(shown, "First bold words\nsee the map here");
    // The offsets are 8 and 31, so the selection holds 23 bytes, counting the line break as one.
    const std::size_t from = shown.find("bold") + 2, to = shown.find("here") + 2;
    const float scrolledBefore = content->AnchoredPosition().y;
    Press(At(from));
    DragTo(At(from + 6));
    DragTo(At(to));
    Release(At(to));
    EXPECT_EQ(selectable->SelectedText(), "ld words\nsee the map he") << "markup taken out, across lines and the link";
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, scrolledBefore) << "the drag selected instead of scrolling";
    EXPECT_TRUE(clicked.empty()) << "a drag from text is no click on the link it passes";
    EXPECT_EQ(Highlights().size(), 5u) << "a box for each run it covers: ld, ' words', 'see ', the link, ' he'";

    Copy();
    EXPECT_EQ(clipboard.Text(), "ld words\nsee the map he");

    // A press anywhere else ends it; Ctrl+C then copies nothing.
    Press({300, 50});
    Release({300, 50});
    EXPECT_FALSE(selectable->HasSelection());
    EXPECT_TRUE(Highlights().empty());
    clipboard.SetText("kept");
    Copy();
    EXPECT_EQ(clipboard.Text(), "kept");
}

// Clicks 100 ms apart at one point count up: the second selects the word, the third the whole line
// up to the line break. The one-second pause below starts the count again.
TEST_F(SelectableTextTest, DoubleAndTripleClicksSelectAWordAndTheParagraph) {
    const std::size_t inWords = shown.find("words") + 1;
    InputFeed::Click(At(inWords));
    RunFrames(1);
    Advance(100ms);
    InputFeed::Click(At(inWords));
    RunFrames(1);
    EXPECT_EQ(selectable->SelectedText(), "words");
    Advance(100ms);
    InputFeed::Click(At(inWords));
    RunFrames(1);
    EXPECT_EQ(selectable->SelectedText(), "First bold words");

    // A double click and a drag go on by whole words.
    Advance(1s);
    const std::size_t inFirst = 2;
    InputFeed::Click(At(inFirst));
    RunFrames(1);
    Advance(100ms);
    // This press is the second click of the pair and is kept down, so the drag extends a word
    // selection. It ends in the middle of "bold", yet the whole word is taken.
    Press(At(inFirst));
    DragTo(At(shown.find("bold") + 1));
    DragTo(At(shown.find("bold") + 2));
    Release(At(shown.find("bold") + 2));
    EXPECT_EQ(selectable->SelectedText(), "First bold");
}

// A finger, as the window feeds one: in the touch list and as the pointer.
class FingerOnTextTest : public SelectableTextTest {
protected:
    void Finger(PointerAction action, engine::Vector2 at) {
        const engine::TouchPhase phase = action == PointerAction::Down ? engine::TouchPhase::Began
                                         : action == PointerAction::Move ? engine::TouchPhase::Moved
                                                                         : engine::TouchPhase::Ended;
        InputFeed::Touches({engine::Touch{0, at, {}, phase}});
        InputFeed::Pointer(action, at);
        RunFrames(1);
        if (action == PointerAction::Up) {
            // The ended touch has to be seen for one frame before the list is emptied, and the
            // empty list for one more. The pause then keeps the next tap from counting as a double
            // one.
            InputFeed::Touches({});
            RunFrames(1);
            Advance(1s);
        }
    }
    engine::Vector2 LinkMiddle() {
        engine::Rect r = ui::RectOf(label->Owner()->GetTransform()->Find("Link1")->Owner())->WorldRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
};

TEST_F(FingerOnTextTest, ADragScrollsThePageFromTextAndFromALinkAndSelectsNothing) {
    // Both start points are worked out before the first drag, with the column at 0. That is why
    // the loop puts the column back at the end of each pass; otherwise the link would no longer be
    // under the second point.
    for (engine::Vector2 from : {At(2), LinkMiddle()}) {
        const float before = content->AnchoredPosition().y;
        Finger(PointerAction::Down, from);
        for (float dy : {20.f, 80.f, 150.f}) Finger(PointerAction::Move, {from.x, from.y + dy});
        Finger(PointerAction::Up, {from.x, from.y + 150});
        EXPECT_GT(content->AnchoredPosition().y, before + 100) << "the column followed the finger up";
        EXPECT_FALSE(selectable->HasSelection());
        content->AnchoredPosition({0, 0});
        RunFrames(1);
    }
    EXPECT_TRUE(clicked.empty()) << "a drag from a link does not open it";
}

TEST_F(FingerOnTextTest, AHoldSelectsTheWordAndMovingOnGrowsItByWords) {
    const std::size_t bold = shown.find("bold"), words = shown.find("words");
    // Lifted before the hold is long enough: a tap, nothing selected.
    Finger(PointerAction::Down, At(bold + 1));
    // Half the hold time keeps this press a tap. The second press below waits the full time and
    // takes the word while the finger is still down.
    Advance(ui::SelectableText::LONG_PRESS / 2);
    Finger(PointerAction::Up, At(bold + 1));
    EXPECT_FALSE(selectable->HasSelection());

    Finger(PointerAction::Down, At(bold + 1));
    Advance(ui::SelectableText::LONG_PRESS);
    RunFrames(1);
    EXPECT_EQ(selectable->SelectedText(), "bold");
    const float before = content->AnchoredPosition().y;
    Finger(PointerAction::Move, At(words + 2));
    Finger(PointerAction::Move, At(words + 3));
    Finger(PointerAction::Up, At(words + 3));
    EXPECT_EQ(selectable->SelectedText(), "bold words");
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, before) << "the page stood still";
    EXPECT_FALSE(Highlights().empty());
    Copy();
    EXPECT_EQ(clipboard.Text(), "bold words");

    // The next drag with a finger scrolls again.
    Finger(PointerAction::Down, At(2));
    // At reads the label's current place, so each target includes what the column has moved so far
    // and the finger keeps travelling upwards.
    Finger(PointerAction::Move, {At(2).x, At(2).y + 60});
    Finger(PointerAction::Move, {At(2).x, At(2).y + 120});
    Finger(PointerAction::Up, {At(2).x, At(2).y + 120});
    EXPECT_GT(content->AnchoredPosition().y, before + 60);
}

TEST_F(SelectableTextTest, LinksStillOpenOnAClickAndScrollingGoesOn) {
    engine::SceneObject* link = label->Owner()->GetTransform()->Find("Link1")->Owner();
    engine::Rect r = ui::RectOf(link)->WorldRect();
    InputFeed::Click({r.x + r.width / 2, r.y + r.height / 2});
    RunFrames(1);
    EXPECT_EQ(clicked, std::vector<int>{0});
    EXPECT_FALSE(selectable->HasSelection());

    // A drag that starts on the link selects from there.
    Advance(1s);
    const std::size_t end = shown.size();
    // Two units inside the link's left edge is before its first character's middle, so the
    // selection takes in the link's whole text. The list of clicks must still hold just the
    // earlier one.
    Press({r.x + 2, r.y + r.height / 2});
    DragTo(At(end));
    DragTo(At(end));
    Release(At(end));
    EXPECT_EQ(selectable->SelectedText(), "the map here");
    EXPECT_EQ(clicked, std::vector<int>{0});

    // The wheel over the text scrolls the page, and a new text ends the selection.
    const float before = content->AnchoredPosition().y;
    InputFeed::Pointer(PointerAction::Move, At(2));
    InputFeed::Scroll(-3);
    RunFrames(1);
    EXPECT_GT(content->AnchoredPosition().y, before);
    label->Text("Another text");
    RunFrames(1);
    EXPECT_FALSE(selectable->HasSelection());
}

}  // namespace
