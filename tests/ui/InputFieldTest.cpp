#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::InputFeed;
using engine::KeyCode;

class InputFieldTest : public uitest::UiFixture {
protected:
    InputFieldTest() {
        auto* o = Box("field", {0, 0}, {600, 80});
        o->AddComponent<ui::Image>();
        field = o->AddComponent<ui::InputField>();
        label = ui::CreateUiObject("text", o->GetTransform())->AddComponent<ui::Label>();
        placeholder = ui::CreateUiObject("hint", o->GetTransform())->AddComponent<ui::Label>();
        placeholder->Text("Nickname");
        field->TextComponent(label);
        field->Placeholder(placeholder);
        field->OnValueChanged().Add([this](const std::string& t) { changes.push_back(t); });
        field->OnSubmit().Add([this](const std::string& t) { submits.push_back(t); });
        RunFrames(1);
    }
    void Type(const std::string& text) {
        InputFeed::Text(text);
        RunFrames(1);
    }
    void Key(KeyCode key) {
        InputFeed::KeyTap(key);
        RunFrames(1);
    }
    ui::InputField* field = nullptr;
    ui::Label* label = nullptr;
    ui::Label* placeholder = nullptr;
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
    EXPECT_EQ(changes, (std::vector<std::string>{"bö", "böb"}));
}

TEST_F(InputFieldTest, EditingKeysWorkOnWholeCodePointsAtTheCaret) {
    field->ActivateInputField();
    Type("a€c");
    Key(KeyCode::LeftArrow);
    Key(KeyCode::Backspace);
    EXPECT_EQ(field->Text(), "ac");
    EXPECT_EQ(field->CaretPosition(), 1);
    Type("😀");
    EXPECT_EQ(field->Text(), "a😀c");
    Key(KeyCode::Home);
    Key(KeyCode::Delete);
    EXPECT_EQ(field->Text(), "😀c");
    Key(KeyCode::End);
    Key(KeyCode::Backspace);
    Key(KeyCode::Backspace);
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

    field->ActivateInputField();
    InputFeed::Click({900, 900});
    RunFrames(1);
    EXPECT_FALSE(field->IsFocused());
    Type("more");
    EXPECT_EQ(field->Text(), "hello");
    EXPECT_EQ(ends, (std::vector<std::string>{"hello", "hello"}));
}

TEST_F(InputFieldTest, LimitsAndInteractabilityHold) {
    field->CharacterLimit(3);
    field->Text("abcdef");
    EXPECT_EQ(field->Text(), "abc");
    field->Text("");
    field->ActivateInputField();
    Type("éééé");
    EXPECT_EQ(field->Text(), "ééé");

    field->Interactable(false);
    Type("x");
    EXPECT_EQ(field->Text(), "ééé");
    EXPECT_FALSE(field->IsFocused());

    field->SetTextWithoutNotify("shh");
    EXPECT_EQ(changes.back(), "ééé");
    EXPECT_EQ(label->Text(), "shh");
}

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
        EXPECT_EQ(field->Text(), c.expected);
        EXPECT_EQ(field->CaretPosition(), c.caret);
    }
}

TEST_F(InputFieldTest, TheCaretStandsWhereItsByteShowsInRightToLeftText) {
    label->FontSize(30);
    field->ActivateInputField();
    Type("שלום");
    RunFrames(1);
    float atEnd = label->CaretRect(field->CaretByteOffset()).x;
    field->CaretPosition(0);
    float atStart = label->CaretRect(field->CaretByteOffset()).x;
    EXPECT_LT(atEnd, atStart) << "the text's end is at its left";
    EXPECT_NEAR(atStart, label->TextBounds().center.x + label->TextBounds().size.x / 2, 0.5f);
}

}  // namespace
