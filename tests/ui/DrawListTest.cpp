/*
 * Builds small scenes of boxes and components, turns them into draw commands with
 * ui::BuildDrawList and compares those with what should be painted. The commands are checked for
 * order, clipping, inherited alpha, screen scale, the blinking caret and the skipping of subtrees
 * outside a mask. One test compares whole lists with ui::SamePicture instead. Coordinates grow
 * upwards, so the top of a rectangle is its YMax.
 */
#include "UiFixture.h"
#include "engine/Assets.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ui::DrawCommand;

class DrawListTest : public uitest::UiFixture {
protected:
    // Builds a fresh list at each call, so a test sees the scene as it stands now, and returns the
    // commands by value because the list dies here.
    std::vector<DrawCommand> Draw() {
        ui::DrawList list;
        ui::BuildDrawList(list);
        return list.Commands();
    }
};

// Six commands are expected: the back image, the clip opened by its mask, the inner sprite, the
// end of the clip, then one text command for each style run of the label. The disabled image adds
// none, and the mask's own image comes before its clip.
TEST_F(DrawListTest, GraphicsDrawInTreeOrderWithGroupAlphaAndClips) {
    auto* back = Box("back", {0, 0}, {200, 200});
    back->AddComponent<ui::Image>()->Color({1, 0, 0, 1});
    back->AddComponent<ui::CanvasGroup>()->Alpha(0.5f);
    back->AddComponent<ui::Mask>();
    auto* texture = Run().Engine().New<engine::Texture2D>(64, 32);
    auto* sprite = Run().Engine().New<engine::Sprite>(texture, engine::Rect{0, 0, 64, 32});
    auto* inner = Box("inner", {10, 10}, {300, 50}, back);
    inner->AddComponent<ui::Image>()->Sprite(sprite);
    auto* label = Box("label", {0, 300}, {400, 100})->AddComponent<ui::Label>();
    // The tag splits the text into a bold run and a normal one; the space stays at the head of the
    // second run, which starts where the first one ends.
    label->Text("<b>Hi</b> there");
    label->FontSize(30);
    Box("hidden", {0, 0}, {10, 10})->AddComponent<ui::Image>()->Enabled(false);

    auto commands = Draw();

    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[0].kind, DrawCommand::Rect);
    EXPECT_FLOAT_EQ(commands[0].color.a, 0.5f);
    EXPECT_EQ(commands[1].kind, DrawCommand::PushClip);
    EXPECT_EQ(commands[1].rect, (engine::Rect{0, 0, 200, 200}));
    EXPECT_EQ(commands[2].kind, DrawCommand::Sprite);
    EXPECT_EQ(commands[2].texture, texture);
    EXPECT_EQ(commands[2].source, (engine::Rect{0, 0, 64, 32}));
    EXPECT_EQ(commands[2].rect, (engine::Rect{10, 10, 300, 50}));
    EXPECT_FLOAT_EQ(commands[2].color.a, 0.5f) << "the group's alpha reaches its children";
    EXPECT_EQ(commands[3].kind, DrawCommand::PopClip);
    EXPECT_EQ(commands[4].kind, DrawCommand::Text);
    EXPECT_EQ(commands[4].text, "Hi");
    EXPECT_EQ(commands[4].style, ui::FontStyle::Bold);
    EXPECT_EQ(commands[5].text, " there");
    EXPECT_FLOAT_EQ(commands[5].rect.x, commands[4].rect.XMax());
    EXPECT_FLOAT_EQ(commands[4].rect.YMax(), 400) << "text starts at the top of its rectangle";
}

TEST_F(DrawListTest, TextIsDrawnInScreenPixels) {
    // Half the size at which one unit is one pixel: font size 40 becomes 20, x 100 becomes 50, and
    // the top edge at 100 + 100 = 200 becomes 100.
    ui::Screen::SetSize(540, 960);
    RunFrames(1);
    auto* label = Box("label", {100, 100}, {400, 100})->AddComponent<ui::Label>();
    label->FontSize(40);
    label->Text("x");

    auto commands = Draw();

    ASSERT_EQ(commands.size(), 1u);
    EXPECT_FLOAT_EQ(commands[0].fontSize, 20);
    EXPECT_FLOAT_EQ(commands[0].rect.x, 50);
    EXPECT_FLOAT_EQ(commands[0].rect.YMax(), 100);
}

TEST_F(DrawListTest, TheFocusedFieldsCaretBlinksAfterItsText) {
    auto* o = Box("field", {0, 0}, {600, 80});
    auto* field = o->AddComponent<ui::InputField>();
    auto* label = Box("text", {0, 0}, {600, 80}, o)->AddComponent<ui::Label>();
    label->FontSize(20);
    field->TextComponent(label);
    field->Text("abc");
    auto carets = [&] {
        std::vector<DrawCommand> out;
        // The caret is a plain rectangle that carries the label's id, not the field's, so both the
        // kind and the source are needed to tell it from other rectangles.
        for (const auto& c : Draw())
            if (c.kind == DrawCommand::Rect && c.sourceObject == label->Id()) out.push_back(c);
        return out;
    };
    EXPECT_TRUE(carets().empty()) << "no caret without focus";

    field->ActivateInputField();
    auto on = carets();
    ASSERT_EQ(on.size(), 1u);
    EXPECT_NEAR(on[0].rect.x, ui::Fonts::Measure("abc", ui::FontStyle::Normal, 20), 0.5f);
    EXPECT_NEAR(on[0].rect.YMax(), 80, 0.01f);
    // Position 1 lies between "a" and "b", so the caret's x must equal the width of "a" alone.
    field->CaretPosition(1);
    EXPECT_NEAR(carets()[0].rect.x, ui::Fonts::Measure("a", ui::FontStyle::Normal, 20), 0.5f);

    // Half a second moves the blink from its visible half into its hidden one, although the field
    // keeps the focus.
    Advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(carets().empty()) << "the blink's off half";
}

TEST_F(DrawListTest, APictureIsTheSameUntilSomethingShownChanges) {
    auto* texture = Run().Engine().New<engine::Texture2D>(8, 8);
    auto* raw = Box("video", {0, 0}, {100, 100})->AddComponent<ui::RawImage>();
    raw->Texture(texture);
    auto* label = Box("label", {0, 200}, {400, 100})->AddComponent<ui::Label>();
    label->Text("Hello");
    ui::DrawList before;
    ui::BuildDrawList(before);
    struct Case {
        const char* name;
        std::function<void()> change;  // empty: nothing changes
        bool same;
    } cases[] = {
        {"nothing", {}, true},
        {"new pixels in the same texture", [&] { texture->Apply(); }, false},
        {"another text", [&] { label->Text("Hello!"); }, false},
        {"a colour", [&] { raw->Color({1, 1, 1, 0.5f}); }, false},
    };
    for (const Case& c : cases) {
        if (c.change) c.change();
        ui::DrawList after;
        ui::BuildDrawList(after);
        EXPECT_EQ(ui::SamePicture(before, after), c.same) << c.name;
        // Each case is compared with the picture left by the case before it, so the changes add up
        // and one change cannot hide behind an earlier one.
        before = after;
    }
}

TEST_F(DrawListTest, AMaskSkipsTheSubtreesWhollyOutsideItsClip) {
    auto* viewport = Box("viewport", {0, 0}, {500, 500});
    viewport->AddComponent<ui::Mask>();
    // Rows 100 high from y = -1000 up: rows 10 to 14 lie in the viewport, 9 and 15 touch it.
    for (int i = 0; i < 30; ++i) {
        // Row i spans y from -1000 + 100i to -900 + 100i: row 9 ends at 0 and row 15 starts at
        // 500, both exactly on the viewport's edges.
        auto* row = Box("row" + std::to_string(i), {0, -1000.0f + 100.0f * static_cast<float>(i)}, {500, 100}, viewport);
        row->AddComponent<ui::Image>();
        Box("mark", {10, 10}, {20, 20}, row)->AddComponent<ui::Image>();
    }
    // A child sticking out of a row wholly outside the clip goes with its row.
    Box("stray", {10, 1100}, {20, 20}, viewport->GetTransform()->GetChild(0)->Owner())->AddComponent<ui::Image>();
    // A bare container without area outside the clip still passes on a child inside it.
    auto* bare = Box("bare", {-50, -50}, {0, 0}, viewport);
    // Its corner is at -50 + 60 = 10, inside the viewport, though the parent's is at -50.
    Box("inside", {60, 60}, {10, 10}, bare)->AddComponent<ui::Image>();
    RunFrames(1);

    std::vector<std::string> drawn;
    // Clip commands do not come from a Graphic, so the cast drops them and only the names of
    // painted objects remain.
    for (const DrawCommand& c : Draw())
        if (auto* o = engine::ObjectDB::Find(c.sourceObject))
            if (auto* graphic = dynamic_cast<ui::Graphic*>(o)) drawn.push_back(graphic->Owner()->Name());
    std::vector<std::string> expected;
    // Rows 9 and 15 are drawn without their marks, because those lie at y -90 to -70 and 510 to
    // 530, wholly outside the clip.
    expected.push_back("row9");  // touching the clip's edge
    for (int i = 10; i <= 14; ++i) expected.insert(expected.end(), {"row" + std::to_string(i), "mark"});
    expected.insert(expected.end(), {"row15", "inside"});
    EXPECT_EQ(drawn, expected);
}

}  // namespace
