/*
 * Drives a text field with fed keys, text and pointer events and checks what it holds, where its
 * caret shows and what it draws. The fixture builds a field with a label and a placeholder, and
 * its helpers feed one piece of input and then run a frame, so the checks after them see its
 * effect. Tables of cases share one field inside a loop and empty it before the next case. Offsets
 * come in two kinds: caret positions count code points, while the label's caret rectangles are
 * asked for by byte. Where one offset shows at two places, at a change of direction or a line
 * wrap, the caret's affinity tells them apart.
 */
#include "UiFixture.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

namespace {

using engine::InputFeed;
using engine::KeyCode;
using engine::KeyMods;

// One key press of a table row. The default for mods lets a row write {KeyCode::Home} for the bare
// key and {KeyCode::Home, SHIFT} for the chord.
struct Stroke {
    KeyCode key;
    KeyMods mods = KeyMods::None;
};

// gtest makes a new fixture for each test, so the field starts empty and unfocused and the
// recorded callbacks start from nothing.
class InputFieldTest : public uitest::UiFixture {
protected:
    // The field covers 600 by 80 from the origin. The tests rely on that: a click at {10, 10}
    // falls inside it and one at {900, 900} outside.
    InputFieldTest() {
        auto* o = Box("field", {0, 0}, {600, 80});
        o->AddComponent<ui::Image>();
        field = o->AddComponent<ui::InputField>();
        label = ui::CreateUiObject("text", o->GetTransform())->AddComponent<ui::Label>();
        placeholder = ui::CreateUiObject("hint", o->GetTransform())->AddComponent<ui::Label>();
        placeholder->Text("Nickname");
        field->TextComponent(label);
        field->Placeholder(placeholder);
        // Both callbacks append to members of the fixture through `this`, so they are good for as
        // long as the fixture lives.
        field->OnValueChanged().Add([this](const std::string& t) { changes.push_back(t); });
        field->OnSubmit().Add([this](const std::string& t) { submits.push_back(t); });
        RunFrames(1);
    }
    // The whole string goes in as one piece of text before the frame, so a call makes one entry in
    // `changes`, not one for each character.
    void Type(const std::string& text) {
        InputFeed::Text(text);
        RunFrames(1);
    }
    // Turns the flags into real key events, and knows Ctrl and Shift; other flags would be
    // dropped. The modifiers are up again before the frame runs, so a shortcut has to be told by
    // the state at the time of the key, not by what is held at the end of the frame.
    void Key(KeyCode key, KeyMods mods = KeyMods::None) {
        // The chord as a keyboard feeds it: modifiers down, the key, modifiers up.
        if (engine::Has(mods, KeyMods::Ctrl)) InputFeed::KeyDown(KeyCode::LeftControl);
        if (engine::Has(mods, KeyMods::Shift)) InputFeed::KeyDown(KeyCode::LeftShift);
        InputFeed::KeyTap(key);
        if (engine::Has(mods, KeyMods::Shift)) InputFeed::KeyUp(KeyCode::LeftShift);
        if (engine::Has(mods, KeyMods::Ctrl)) InputFeed::KeyUp(KeyCode::LeftControl);
        RunFrames(1);
    }
    // An empty field focused, the text typed (the caret at its end), then the strokes.
    void TypeAndPress(const std::string& text, const std::vector<Stroke>& strokes) {
        // The cases of a table share one field, so the text left by the case before has to go
        // before the new one is typed.
        field->Text("");
        field->ActivateInputField();
        Type(text);
        for (const Stroke& k : strokes) Key(k.key, k.mods);
    }
    // Where the caret shows, on the side it keeps to.
    float CaretX() const { return label->CaretRect(field->Caret().offset, field->Caret().affinity).x; }
    // The label across the field, as templates have it.
    void StretchLabel() {
        // Anchors at opposite corners with no size of its own give the label the size of the
        // field, 600 by 80, which long lines and clicks on the text need.
        ui::RectOf(label)->AnchorMin({0, 0});
        ui::RectOf(label)->AnchorMax({1, 1});
        ui::RectOf(label)->SizeDelta({0, 0});
    }
    // A point of the screen where byte `offset` of the text shows, on its line's baseline.
    engine::Vector2 ScreenAt(std::size_t offset) {
        const ui::RectTransform* rt = ui::RectOf(label);
        // The caret rectangle is in the label's own space. Taking off the local corner and adding
        // the world corner moves it to the screen: a caret 12 right of local.x lands at world.x +
        // 12. This is a plain shift, so it holds as long as the label is not scaled or turned.
        engine::Rect caret = label->CaretRect(offset), local = rt->Rect(), world = rt->WorldRect();
        return {world.x + caret.x - local.x, world.y + caret.y + caret.height / 2 - local.y};
    }
    // Borrowed from the scene objects that carry these components; the fixture does not delete
    // them.
    ui::InputField* field = nullptr;
    ui::Label* label = nullptr;
    ui::Label* placeholder = nullptr;
    // Texts in the order in which the callbacks brought them. They pile up through a test, so
    // checks compare the full list or its last entry.
    std::vector<std::string> changes, submits;
};

TEST_F(InputFieldTest, AClickFocusesItAndTypedTextGoesIn) {
    Type("ignored");
    EXPECT_EQ(field->Text(), "") << "not focused yet";
    InputFeed::Click({10, 10});
    RunFrames(1);
    ASSERT_TRUE(field->IsFocused());

    Type("bö");
    Type("b\x01");  // control characters are dropped

    EXPECT_EQ(field->Text(), "böb");
    EXPECT_EQ(label->Text(), "böb");
    EXPECT_FALSE(placeholder->Enabled());
    // The text typed before the click left no entry, and the dropped control character did not add
    // one of its own to that of the b it came with.
    EXPECT_EQ(changes, (std::vector<std::string>{"bö", "böb"}));
}

// The characters have different lengths in UTF-8, three bytes for the euro sign and four for the
// emoji, so an edit by bytes would leave broken text behind.
TEST_F(InputFieldTest, EditingKeysWorkOnWholeCodePointsAtTheCaret) {
    field->ActivateInputField();
    Type("a€c");
    Key(KeyCode::LeftArrow);
    Key(KeyCode::Backspace);
    EXPECT_EQ(field->Text(), "ac");
    // Counted in code points: the caret is after the a, whatever the removed sign took in bytes.
    EXPECT_EQ(field->CaretPosition(), 1);
    Type("😀");
    EXPECT_EQ(field->Text(), "a😀c");
    Key(KeyCode::Home);
    Key(KeyCode::Delete);
    EXPECT_EQ(field->Text(), "😀c");
    Key(KeyCode::End);
    Key(KeyCode::Backspace);
    Key(KeyCode::Backspace);
    // The text is empty by now, after the c and the emoji went. This press checks that Backspace
    // at the start of an empty field does nothing.
    Key(KeyCode::Backspace);
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(placeholder->Enabled());
}

TEST_F(InputFieldTest, ReturnSubmitsAndAClickElsewhereEndsEditing) {
    std::vector<std::string> ends;
    field->OnEndEdit().Add([&](const std::string& t) { ends.push_back(t); });
    field->ActivateInputField();
    Type("hello");
    Key(KeyCode::Return);
    EXPECT_EQ(submits, (std::vector<std::string>{"hello"}));
    EXPECT_FALSE(field->IsFocused());

    // Return ended the editing, so the field has to be activated again before the click elsewhere
    // has something to end.
    field->ActivateInputField();
    InputFeed::Click({900, 900});
    RunFrames(1);
    EXPECT_FALSE(field->IsFocused());
    Type("more");
    EXPECT_EQ(field->Text(), "hello");
    // One end came from Return and one from the click outside. The second reports the text though
    // it did not change in between.
    EXPECT_EQ(ends, (std::vector<std::string>{"hello", "hello"}));
}

TEST_F(InputFieldTest, LimitsAndInteractabilityHold) {
    field->CharacterLimit(3);
    // The limit holds for text set by code as well as for typed text: of six characters the first
    // three stay.
    field->Text("abcdef");
    EXPECT_EQ(field->Text(), "abc");
    field->Text("");
    field->ActivateInputField();
    Type("éééé");
    // The limit counts characters, not bytes. Three é stay, though each takes more than one byte
    // in UTF-8, and the fourth is cut from the middle of what was one piece of typed text.
    EXPECT_EQ(field->Text(), "ééé");

    field->Interactable(false);
    Type("x");
    EXPECT_EQ(field->Text(), "ééé");
    EXPECT_FALSE(field->IsFocused());

    field->SetTextWithoutNotify("shh");
    // The last entry is still the text from before, so the silent setter told no listener. The
    // label shows the new text without a frame in between.
    EXPECT_EQ(changes.back(), "ééé");
    EXPECT_EQ(label->Text(), "shh");
}

// One row of the cluster table. The keys are pressed without modifiers, and `what` names the row
// in a failure message.
struct ClusterCase {
    const char* what;
    const char* text;
    std::vector<KeyCode> keys;  // after typing the text (the caret at its end)
    const char* expected;
    int caret;                  // code points before the caret
};

TEST_F(InputFieldTest, TheCaretMovesAndDeletesByGraphemeCluster) {
    const ClusterCase cases[] = {
        {"Backspace takes an emoji", "a🦊", {KeyCode::Backspace}, "a", 1},
        {"Backspace takes e with its accent", "ae\u0301", {KeyCode::Backspace}, "a", 1},
        {"Backspace takes a flag (two code points)", "a🇩🇪", {KeyCode::Backspace}, "a", 1},
        {"the left arrow steps over the whole cluster", "ae\u0301b", {KeyCode::LeftArrow, KeyCode::LeftArrow}, "ae\u0301b", 1},
        {"Delete takes the cluster after the caret", "e\u0301x", {KeyCode::Home, KeyCode::Delete}, "x", 0},
        {"a Devanagari syllable with its sign", "कि", {KeyCode::Backspace}, "", 0},
        // In a right-to-left line, the left arrow moves towards the end of the text.
        {"right to left: the right arrow goes back", "שלום", {KeyCode::RightArrow, KeyCode::Backspace}, "שלם", 2},
        {"right to left: the left arrow goes on", "שלום", {KeyCode::Home, KeyCode::LeftArrow}, "שלום", 1},
    };
    for (const ClusterCase& c : cases) {
        SCOPED_TRACE(c.what);
        field->Text("");
        field->ActivateInputField();
        Type(c.text);
        for (KeyCode k : c.keys) Key(k);
        // EXPECT rather than ASSERT, so that a failing row does not hide the rows after it.
        EXPECT_EQ(field->Text(), c.expected);
        EXPECT_EQ(field->CaretPosition(), c.caret);
    }
}

TEST_F(InputFieldTest, TheCaretStandsWhereItsByteShowsInRightToLeftText) {
    label->FontSize(30);
    field->ActivateInputField();
    Type("שלום");
    RunFrames(1);
    // The label wants a byte offset. For these four letters the end is byte 8, while the caret
    // position there is 4, so the two must not be mixed.
    float atEnd = label->CaretRect(field->CaretByteOffset()).x;
    field->CaretPosition(0);
    float atStart = label->CaretRect(field->CaretByteOffset()).x;
    EXPECT_LT(atEnd, atStart) << "the text's end is at its left";
    // Centre plus half the width is the right edge of the text, where a right-to-left line begins.
    EXPECT_NEAR(atStart, label->TextBounds().center.x + label->TextBounds().size.x / 2, 0.5f);
}

}  // namespace

namespace {

// The modifiers are flags that combine: CTRL_SHIFT has both, and Key asks for each of them
// separately.
constexpr KeyMods CTRL = KeyMods::Ctrl, SHIFT = KeyMods::Shift, CTRL_SHIFT = KeyMods::Ctrl | KeyMods::Shift;


// One row of the editing table, played in the order of its fields: the text is typed, the strokes
// are pressed, `typed` goes in, and the last three members are compared with the result.
struct EditCase {
    const char* what;
    const char* text;              // typed, so the caret starts at its end
    std::vector<Stroke> strokes;
    const char* typed;             // typed after the strokes ("" for nothing)
    const char* expected;
    const char* selected;          // the selection at the end
    int caret;                     // code points before the caret at the end
};

TEST_F(InputFieldTest, SelectionWordsAndDeletionFollowDesktopKeys) {
    // Word steps land at different edges. In "one two, three" Ctrl+Left goes from 14 to 9 and then
    // to 4, the starts of words, while Ctrl+Right goes from 0 to 3 and then to 7, the ends,
    // leaving the comma outside. A bare arrow on a selection goes to an edge of it instead of
    // stepping: with all of "hello" selected and the caret at 0, Right goes to 5 and not to 1.
    const EditCase cases[] = {
        {"Shift+Left selects clusters back", "xae\u0301b", {{KeyCode::LeftArrow, SHIFT}, {KeyCode::LeftArrow, SHIFT}}, "",
         "xae\u0301b", "e\u0301b", 2},
        {"typing replaces the selection", "hello world", {{KeyCode::LeftArrow, CTRL_SHIFT}}, "you", "hello you", "", 9},
        {"Left ends a selection at its start", "hello", {{KeyCode::Home, SHIFT}, {KeyCode::LeftArrow}}, "", "hello", "", 0},
        {"Right ends a selection at its end", "hello", {{KeyCode::Home, SHIFT}, {KeyCode::RightArrow}}, "", "hello", "", 5},
        {"Ctrl+A and Backspace empty the field", "hello", {{engine::Letter('a'), CTRL}, {KeyCode::Backspace}}, "", "", "", 0},
        {"Ctrl+Left goes to the start of each word before", "one two, three",
         {{KeyCode::LeftArrow, CTRL}, {KeyCode::LeftArrow, CTRL}}, "", "one two, three", "", 4},
        {"Ctrl+Right goes to the end of the next word", "one two, three",
         {{KeyCode::Home}, {KeyCode::RightArrow, CTRL}, {KeyCode::RightArrow, CTRL}}, "", "one two, three", "", 7},
        {"Ctrl+Backspace takes the word before the caret", "one two, three", {{KeyCode::Backspace, CTRL}}, "",
         "one two, ", "", 9},
        {"Ctrl+Delete takes the word after the caret", "one two", {{KeyCode::Home}, {KeyCode::Delete, CTRL}}, "", " two", "", 0},
        {"Backspace takes the selection, not a cluster more", "abcd", {{KeyCode::LeftArrow, SHIFT}, {KeyCode::LeftArrow, SHIFT},
         {KeyCode::Backspace}}, "", "ab", "", 2},
        {"Shift+Home and Shift+End select to the ends", "abc", {{KeyCode::LeftArrow}, {KeyCode::Home, SHIFT}}, "", "abc", "ab", 0},
        {"Chinese words by the dictionary", "你好世界", {{KeyCode::LeftArrow, CTRL}}, "", "你好世界", "", 2},
        {"in a right-to-left line Ctrl+Left goes on", "שלום עולם", {{KeyCode::Home}, {KeyCode::LeftArrow, CTRL}}, "",
         "שלום עולם", "", 4},
        {"Ctrl+Shift+Right selects the next word", "one two", {{KeyCode::Home}, {KeyCode::RightArrow, CTRL_SHIFT}}, "",
         "one two", "one", 3},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        TypeAndPress(c.text, c.strokes);
        // Looks at the first character to see whether there is something to type, so a row may
        // leave this empty but not null.
        if (*c.typed) Type(c.typed);
        EXPECT_EQ(field->Text(), c.expected);
        EXPECT_EQ(field->SelectedText(), c.selected);
        // With a selection, the caret is the end that moves. In the first row the selection spans
        // code points 2 to 5 and the caret is at 2.
        EXPECT_EQ(field->CaretPosition(), c.caret);
    }
}

TEST_F(InputFieldTest, CopyCutAndPasteGoThroughTheClipboard) {
    engine::MemoryClipboard clipboard;
    // The field finds its clipboard through this global setting, so the test puts one in memory
    // there and can read and fill it directly.
    engine::Clipboard::Use(&clipboard);
    field->CharacterLimit(12);
    field->ActivateInputField();
    Type("copy me");
    Key(KeyCode::LeftArrow, CTRL_SHIFT);
    Key(engine::Letter('c'), CTRL);
    EXPECT_EQ(clipboard.Text(), "me");
    EXPECT_EQ(field->Text(), "copy me");

    // Copying left the selection in place, so this cuts the same word without selecting it again.
    Key(engine::Letter('x'), CTRL);
    EXPECT_EQ(clipboard.Text(), "me");
    EXPECT_EQ(field->Text(), "copy ");

    // Pasted text is typed text: control characters go, line breaks become spaces in one
    // line, and the character limit cuts it.
    clipboard.SetText("a\x01" "b\r\nc\ndefghij");
    // The clipboard text becomes "ab c defghij", with \r\n as a single space. "copy " has 5
    // characters, so 7 of the 12 remain, which "ab c de" fills. The literal is in two parts
    // because the compiler would read \x01b as one hex escape.
    Key(engine::Letter('v'), CTRL);
    EXPECT_EQ(field->Text(), "copy ab c de");
    EXPECT_EQ(field->CaretPosition(), 12);

    // Pasting over a selection replaces it, within the limit.
    Key(engine::Letter('a'), CTRL);
    // The field is full at 12 characters here. The paste fits because the selected text makes room
    // first.
    clipboard.SetText("pasted");
    Key(KeyCode::Insert, SHIFT);
    EXPECT_EQ(field->Text(), "pasted");
    Key(engine::Letter('c'), CTRL);  // nothing selected: the clipboard keeps its text
    EXPECT_EQ(clipboard.Text(), "pasted");
    // The clipboard is a local of this test, so the global setting has to let go of it before the
    // test returns. The checks above do not return early when they fail, so this line is reached.
    engine::Clipboard::Use(nullptr);
}

TEST_F(InputFieldTest, PressDragAndDoubleClickPlaceTheCaretAndSelect) {
    StretchLabel();
    label->FontSize(30);
    field->Text("alpha beta gamma");
    RunFrames(1);
    const std::string& t = field->Text();
    // Byte offsets: beta starts at 6 and gamma at 11. They stay right to the end, since nothing in
    // this test edits the text.
    const std::size_t beta = t.find("beta"), gamma = t.find("gamma");

    InputFeed::Click(ScreenAt(beta));
    RunFrames(1);
    ASSERT_TRUE(field->IsFocused());
    EXPECT_EQ(field->CaretByteOffset(), beta) << "the caret goes where the press was";
    EXPECT_FALSE(field->HasSelection());

    // Without this pause the press could count as the second of a double click with the click
    // before and select a word instead of starting a drag.
    Advance(std::chrono::seconds(1));
    InputFeed::Pointer(engine::PointerAction::Down, ScreenAt(beta));
    RunFrames(1);
    // Press, move and release get a frame each, so the field sees the drag in steps as it would
    // from a real pointer.
    InputFeed::Pointer(engine::PointerAction::Move, ScreenAt(gamma));
    RunFrames(1);
    InputFeed::Pointer(engine::PointerAction::Up, ScreenAt(gamma));
    RunFrames(1);
    EXPECT_EQ(field->SelectedText(), "beta ") << "a drag selects from the press";

    Advance(std::chrono::seconds(1));
    // Two bytes into the word, so the click is inside gamma and not at an edge where two words
    // could be meant. The same point serves for the clicks that follow.
    engine::Vector2 inGamma = ScreenAt(gamma + 2);
    InputFeed::Click(inGamma);
    RunFrames(1);
    // The test rests on 200 milliseconds counting as quick and a second as slow, and leaves the
    // exact limit open.
    Advance(std::chrono::milliseconds(200));
    InputFeed::Click(inGamma);
    RunFrames(1);
    EXPECT_EQ(field->SelectedText(), "gamma") << "a double click selects the word";
    Advance(std::chrono::milliseconds(200));
    InputFeed::Click(inGamma);
    RunFrames(1);
    EXPECT_EQ(field->SelectedText(), t) << "a third selects everything";

    Advance(std::chrono::seconds(1));
    InputFeed::Click(inGamma);
    RunFrames(1);
    EXPECT_FALSE(field->HasSelection()) << "a click long after starts again";
}

TEST_F(InputFieldTest, ArrowsMoveTheCaretOnScreenInMixedDirectionLines) {
    StretchLabel();
    label->FontSize(30);
    const char* lines[] = {"abc אבג def", "שלום abc 12 עולם", "x שלום", "ab שלום cd עולם ef"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // The caret starts where the end of the text shows. In the line that begins with Hebrew
        // this is at the left, so the walk to the left can stop at its first press there.
        TypeAndPress(line, {});
        float leftEnd = 1e9f, rightEnd = -1e9f;
        for (std::size_t b = 0; b <= field->Text().size(); b = ui::text::NextCluster(field->Text(), b)) {
            // At a change of direction one byte offset has two places on screen, one for each
            // neighbour. Both sides are asked so that the outermost places are not missed.
            for (auto side : {ui::CaretAffinity::Downstream, ui::CaretAffinity::Upstream}) {
                leftEnd = std::min(leftEnd, label->CaretRect(b, side).x);
                rightEnd = std::max(rightEnd, label->CaretRect(b, side).x);
            }
            // The end of the text is a place for the caret too, but no cluster follows it to step
            // to.
            if (b == field->Text().size()) break;
        }
        // Left until it stops: each press moves the caret left on screen.
        for (int i = 0; i < 40; ++i) {
            // The longest line has 18 clusters, so 40 presses are plenty; the bound keeps a caret
            // that moves for ever from hanging the test.
            float before = CaretX();
            Key(KeyCode::LeftArrow);
            if (CaretX() == before) break;
            EXPECT_LT(CaretX(), before);
        }
        EXPECT_NEAR(CaretX(), leftEnd, 0.01f);
        // Counts the presses that moved the caret: the last one leaves by break before ++steps.
        // "abc אבג def" has 11 clusters and so takes 11 steps from the left end to the right.
        int steps = 0;
        for (int i = 0; i < 40; ++i, ++steps) {
            float before = CaretX();
            Key(KeyCode::RightArrow);
            if (CaretX() == before) break;
            EXPECT_GT(CaretX(), before);
        }
        EXPECT_NEAR(CaretX(), rightEnd, 0.01f);
        // n clusters on one line leave n + 1 places between them, the edges of each
        // run of the other direction among them.
        EXPECT_EQ(steps, static_cast<int>(ui::Utf8Length(line))) << "every place on screen is one press away";
    }
}

TEST_F(InputFieldTest, AtAChangeOfDirectionTypedTextGoesInWhereTheCaretShows) {
    StretchLabel();
    label->FontSize(30);
    struct Case {
        const char* what;
        const char* text;
        std::vector<Stroke> strokes;
        const char* typed;
        const char* expected;
    };
    // In the first row End stands after "def", and four left presses pass f, e, d and the space.
    // The caret is now at the right edge of the Hebrew word. That spot belongs to offset 4, where
    // the word begins, and to offset 7, where the text after it begins; the typed x has to go in
    // at 7. The second row gets to the same spot from the other side, through the word.
    const Case cases[] = {
        // Left to right: the place right of the Hebrew word, before " def", is reached and
        // takes the typed letter there (not before the Hebrew word, where its offset also is).
        {"right of a Hebrew word in a Latin line", "abc אבג def",
         {{KeyCode::End}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow}}, "x",
         "abc אבגx def"},
        {"right of a Hebrew word, reached through it", "abc אבג def",
         {{KeyCode::Home}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow},
          {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}},
         "x", "abc אבגx def"},
        {"right of a Latin word in a Hebrew line, reached through it", "שלום abc עולם",
         {{KeyCode::End}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow},
          {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}},
         "ד", "שלום דabc עולם"},
        {"left of a Hebrew word in a Latin line", "abc אבג def",
         {{KeyCode::Home}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}}, "x",
         "abc xאבג def"},
        // Right to left: the place right of a Latin word takes a Hebrew letter after the space.
        {"right of a Latin word in a Hebrew line", "שלום abc עולם",
         {{KeyCode::Home}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow}, {KeyCode::LeftArrow},
          {KeyCode::LeftArrow}},
         "ד", "שלום דabc עולם"},
        {"left of a Latin word in a Hebrew line", "שלום abc עולם",
         {{KeyCode::End}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow}, {KeyCode::RightArrow},
          {KeyCode::RightArrow}},
         "ד", "שלום abcד עולם"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeAndPress(c.text, c.strokes);
        // Read before typing, since the typed letter moves the caret.
        const float shown = CaretX();
        Type(c.typed);
        EXPECT_EQ(field->Text(), c.expected);
        // The new letter stands at the place the caret showed: one of its edges is there.
        const std::size_t at = field->Text().find(c.typed);
        // The typed letter is not in the text before, so find gives its offset. The letter may
        // grow to the left or the right of the caret's place, depending on its direction, so its
        // two edges are measured and the nearer one counts. The size is in bytes: one for x, two
        // for the Hebrew letter.
        const float a = label->CaretRect(at, ui::CaretAffinity::Downstream).x,
                    b = label->CaretRect(at + std::string_view(c.typed).size(), ui::CaretAffinity::Upstream).x;
        EXPECT_NEAR(std::min(std::fabs(a - shown), std::fabs(b - shown)), 0, 0.5f);
    }

    // After a word typed right to left in a Latin line, the caret stands at its left end,
    // where the next letter of it goes, and Backspace keeps it there.
    field->Text("");
    // The field still has the focus from the last case, so typing works without activating it
    // again.
    Type("abc ");
    Type("אבג");
    const ui::TextLayout& layout = label->Layout();
    // ASSERT, because the next line reads the second run: the Latin text with its space is the
    // first, the Hebrew word the second.
    ASSERT_EQ(layout.lines[0].runCount, 2u);
    const float hebrewLeft = label->TextOrigin().x + layout.runs[1].x;
    EXPECT_NEAR(CaretX(), hebrewLeft, 0.5f);
    Key(KeyCode::Backspace);
    EXPECT_EQ(field->Text(), "abc אב");
    // Removing a letter brings the word's right edge in; its left edge stays where "abc " ends.
    // The value was copied before the press, so it does not follow the new layout.
    EXPECT_NEAR(CaretX(), hebrewLeft, 0.5f);
}

TEST_F(InputFieldTest, EndStaysOnAWrappedLineAndTheArrowsCrossToTheNext) {
    // Chinese wraps between characters: the first line ends where the second starts.
    field->MultiLine(true);
    label->FontSize(30);
    ui::RectOf(label)->SizeDelta({200, 200});
    field->ActivateInputField();
    Type("你好世界你好世界你好世界");
    // Held by reference over the key presses below. They move the caret and leave the text as it
    // is; after the one edit at the end the layout is not read again.
    const ui::TextLayout& layout = label->Layout();
    ASSERT_GE(layout.lines.size(), 2u);
    // The byte where the second line starts, which is the end of the first line as well, since no
    // space or break lies between them.
    const std::size_t second = layout.lines[1].source;
    // Passes the affinity along with the offset. The offset alone could not tell the end of the
    // first line from the start of the second.
    auto caret = [&] { return label->CaretRect(field->Caret().offset, field->Caret().affinity); };
    Key(KeyCode::Home, CTRL);
    const engine::Rect start = caret();
    Key(KeyCode::End);
    EXPECT_EQ(field->CaretByteOffset(), second);
    EXPECT_NEAR(caret().YMax(), start.YMax(), 0.01f) << "on the first line";
    EXPECT_NEAR(caret().x, start.x + layout.lines[0].width, 0.5f) << "at its end";
    // The offset already belongs to the second line too. An End that went by the offset alone
    // would run on to the end of that line.
    Key(KeyCode::End);
    EXPECT_NEAR(caret().YMax(), start.YMax(), 0.01f) << "End again stays";
    Key(KeyCode::Home);
    EXPECT_EQ(field->CaretByteOffset(), 0u);

    Key(KeyCode::End);
    // This press changes the side and not the offset, so the caret crosses to the next line
    // without passing a character.
    Key(KeyCode::RightArrow);
    EXPECT_EQ(field->CaretByteOffset(), second) << "the same place in the text";
    // The y axis points up, so a smaller YMax is a lower line.
    EXPECT_LT(caret().YMax(), start.YMax()) << "shown at the start of the second line";
    EXPECT_NEAR(caret().x, start.x, 0.5f);
    Key(KeyCode::RightArrow);
    EXPECT_EQ(field->CaretByteOffset(), ui::text::NextCluster(field->Text(), second));
    // The first press goes back over a character to the start of the second line, the second
    // crosses to the end of the first with the offset unchanged.
    Key(KeyCode::LeftArrow);
    Key(KeyCode::LeftArrow);
    EXPECT_EQ(field->CaretByteOffset(), second);
    EXPECT_NEAR(caret().YMax(), start.YMax(), 0.01f) << "back at the end of the first line";
    Type("X");
    EXPECT_EQ(field->Text().substr(second, 1), "X");
}

TEST_F(InputFieldTest, TheCaretStandsOnTheBaselineAndASelectionReplacesIt) {
    label->FontSize(30);
    label->LineSpacing(2);
    ui::RectOf(label)->SizeDelta({600, 200});
    field->ActivateInputField();
    Type("Baseline");
    const ui::TextLayout& layout = label->Layout();
    ASSERT_EQ(layout.lines.size(), 1u);
    ui::FontMetrics m = ui::Fonts::Metrics(ui::FontStyle::Normal, 30);
    engine::Rect caret = label->CaretRect(field->CaretByteOffset());
    // The layout measures the baseline downwards from the text's origin while y grows upwards,
    // hence the minus. The caret then reaches from the descent below it to the ascent above it.
    float baseline = label->TextOrigin().y - layout.runs[0].baseline;
    EXPECT_NEAR(caret.y, baseline - m.descent, 0.01f);
    EXPECT_NEAR(caret.YMax(), baseline + m.ascent, 0.01f);
    EXPECT_LT(caret.height, layout.lines[0].height * 0.75f) << "not the line box of double spacing";

    // The return type is a plain value, so the commands are copied out and outlast the local list.
    auto draw = [&] {
        ui::DrawList list;
        ui::BuildDrawList(list);
        return list.Commands();
    };
    // The field has an image and a placeholder of its own that may draw as well, so commands are
    // picked by the object they come from.
    auto isLabel = [&](const ui::DrawCommand& c) { return c.sourceObject == label->Id(); };
    Key(KeyCode::LeftArrow, CTRL_SHIFT);
    std::vector<ui::DrawCommand> commands = draw();
    auto box = std::find_if(commands.begin(), commands.end(),
                            [&](const ui::DrawCommand& c) { return isLabel(c) && c.kind == ui::DrawCommand::Rect; });
    auto glyphs = std::find_if(commands.begin(), commands.end(),
                               [&](const ui::DrawCommand& c) { return isLabel(c) && c.kind == ui::DrawCommand::Text; });
    ASSERT_NE(box, commands.end());
    ASSERT_NE(glyphs, commands.end());
    EXPECT_LT(box - commands.begin(), glyphs - commands.begin()) << "the highlight lies under the text";
    engine::Color token = ui::Theme::Resolve(ui::Theme::SELECTION);
    EXPECT_FLOAT_EQ(box->color.a, token.a);
    EXPECT_NEAR(box->rect.width, glyphs->rect.width, 0.5f) << "the whole word is selected";
    // The caret would be a second rectangle of the label, so a count of one means the highlight
    // alone.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [&](const ui::DrawCommand& c) { return isLabel(c) && c.kind == ui::DrawCommand::Rect; }),
              1)
        << "no caret while a selection shows";
}

TEST_F(InputFieldTest, ALongLineScrollsSoThatTheCaretShowsAndIsClippedToTheField) {
    StretchLabel();
    label->FontSize(30);
    label->Wrap(false);  // as the templates have it
    field->ActivateInputField();
    for (const char* line : {"a line of text much longer than the field is wide, typed on and on", "שורה ארוכה מאוד של טקסט בעברית שלא נכנסת בשדה בכלל, ועוד שורה ארוכה מאוד של טקסט"}) {
        SCOPED_TRACE(line);
        field->Text("");
        Type(line);
        const engine::Rect r = ui::RectOf(label)->Rect();
        // Makes sure the line really is too long for the label; otherwise the checks below would
        // pass without scrolling.
        ASSERT_GT(label->Layout().width, r.width * 1.5f);
        // Compares the caret with the label's rectangle in the label's own space, left and right
        // edge both, with a little room for rounding. The caret is asked for anew at each call, so
        // the scroll of the moment counts.
        auto shows = [&] {
            engine::Rect caret = label->CaretRect(field->CaretByteOffset());
            return caret.x >= r.x - 0.01f && caret.XMax() <= r.XMax() + 0.01f;
        };
        EXPECT_TRUE(shows()) << "at the end";
        Key(KeyCode::Home);
        EXPECT_TRUE(shows()) << "at the start";
        // In the Hebrew line the start is the right end, so there these presses have nowhere to go
        // and the caret has to stay in view.
        for (int i = 0; i < 12; ++i) Key(KeyCode::RightArrow);
        EXPECT_TRUE(shows()) << "moved on by arrows";
        Key(KeyCode::End);
        EXPECT_TRUE(shows()) << "at the end again";
    }
    ui::DrawList list;
    ui::BuildDrawList(list);
    const auto& commands = list.Commands();
    auto text = std::find_if(commands.begin(), commands.end(),
                             [&](const ui::DrawCommand& c) { return c.kind == ui::DrawCommand::Text && c.sourceObject == label->Id(); });
    // std::prev below needs a command before the text; at the start of the list there would be
    // none.
    ASSERT_NE(text, commands.begin());
    auto clip = std::prev(text);
    ASSERT_EQ(clip->kind, ui::DrawCommand::PushClip) << "the text is clipped to the field";
    EXPECT_NEAR(clip->rect.width, ui::RectOf(label)->WorldRect().width, 0.5f);

    // The field was scrolled for the long line before, so this checks that the scroll goes back to
    // zero, and without a frame in between.
    field->Text("short");
    EXPECT_FLOAT_EQ(label->ScrollX(), 0) << "a text that fits stands where its alignment puts it";
}

}  // namespace
