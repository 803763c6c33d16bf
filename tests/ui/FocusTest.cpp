/*
 * Drives the keyboard focus through fed input and checks where it goes, what it presses and what
 * it draws. The tests place named buttons, feed keys or pointer events, run a frame so that they
 * take effect, then read the focused object's name, the recorded presses or the drawn rectangles.
 * Derived fixtures add a popup that traps the focus and a grid for the arrow keys. A recurring
 * distinction is between having the focus and showing its ring: keys press and arrows move only
 * while the ring shows, and the pointer hides it.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Button.h"
#include "ui/DrawList.h"
#include "ui/Focus.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/Pointer.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::InputFeed;
using engine::KeyCode;
using engine::PointerAction;
using ui::Focus;

class FocusTest : public uitest::UiFixture {
protected:
    // A button with an image, `at` its lower-left corner; a press writes its name to `presses`.
    ui::Button* ButtonBox(const std::string& name, engine::Vector2 at, engine::Vector2 size = {200, 100},
                          engine::SceneObject* parent = nullptr) {
        auto* o = Box(name, at, size, parent);
        o->AddComponent<ui::Image>();
        auto* button = o->AddComponent<ui::Button>();
        // The name is captured by value, since the button outlives this call; `this` gives access
        // to the shared record of presses.
        button->OnClick().Add([this, name] { presses.push_back(name); });
        return button;
    }
    // The tap only takes effect in the frame that follows it, so callers can check the result as
    // soon as this returns.
    void Key(KeyCode key) {
        InputFeed::KeyTap(key);
        RunFrames(1);
    }
    void ShiftTab() {
        // Shift goes down before Tab and up after it, all within one frame; the focus must honour
        // that order and not just the keys' state at the frame's end.
        InputFeed::KeyDown(KeyCode::LeftShift);
        InputFeed::KeyTap(KeyCode::Tab);
        InputFeed::KeyUp(KeyCode::LeftShift);
        RunFrames(1);
    }
    // A word for "no focus" lets tests compare plain strings and makes a failed comparison
    // readable.
    std::string Focused() {
        engine::SceneObject* o = Focus::CurrentObject();
        return o ? o->Name() : "(none)";
    }
    // The names focused by `count` presses of Tab.
    std::vector<std::string> Tabs(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            Key(KeyCode::Tab);
            out.push_back(Focused());
        }
        return out;
    }
    std::vector<ui::DrawCommand> Draw() {
        ui::DrawList list;
        ui::BuildDrawList(list);
        return list.Commands();
    }
    // The rectangles drawn in `color` (the ring's bands).
    std::vector<engine::Rect> RectsIn(engine::Color color) {
        std::vector<engine::Rect> out;
        for (const ui::DrawCommand& c : Draw())
            if (c.kind == ui::DrawCommand::Rect && c.color == color) out.push_back(c.rect);
        return out;
    }
    // A vertical scroll view of 400 x 500 at `at` whose content is 2000 units tall.
    ui::RectTransform* ScrollColumn(engine::Vector2 at) {
        auto* view = Box("view", at, {400, 500});
        view->AddComponent<ui::Image>();
        view->AddComponent<ui::Mask>();
        auto* scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        auto* content = ui::RectOf(ui::CreateUiObject("content", view->GetTransform()));
        // Both anchors and the pivot sit on the view's top edge, so the content is as wide as the
        // view, hangs 2000 units down from its top, and has an anchored y of 0 when scrolled fully
        // up.
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 2000});
        scroll->Content(content);
        return content;
    }
    // Filled by the click handlers in the order of the presses, by key and pointer alike.
    std::vector<std::string> presses;
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Reading order

TEST(FocusReadingOrder, RowsFromTheTopEachFromTheLeft) {
    struct Case {
        const char* what;
        std::vector<engine::Rect> rects;  // in the order given to the sort
        std::vector<int> expected;        // indexes into rects, in reading order
    };
    // With y growing upwards, the top of a rectangle is y plus height. In the second case the tops
    // are 1000, 960 and 760: the first two overlap enough to form a row and are read by x, giving
    // 1, 0, 2. In the third case the tall control and the small one both reach 1000 and share a
    // row, while the one with its top at 510 comes after them, although the tall control covers
    // that height as well.
    const Case cases[] = {
        {"a 2 x 2 grid given bottom row first", {{0, 0, 100, 100}, {200, 0, 100, 100}, {200, 200, 100, 100}, {0, 200, 100, 100}}, {3, 2, 0, 1}},
        {"a short button beside a taller one whose top is lower shares its row",
         {{300, 880, 100, 120}, {0, 900, 200, 60}, {0, 700, 200, 60}}, {1, 0, 2}},
        {"a tall control starting higher but reaching far down does not pull a lower row into it",
         {{0, 0, 100, 1000}, {200, 990, 100, 10}, {200, 500, 100, 10}}, {0, 1, 2}},
        {"a header row above a column", {{880, 1800, 100, 100}, {20, 1800, 100, 100}, {0, 1000, 1080, 200}, {0, 1300, 1080, 200}}, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        std::vector<ui::FocusTarget> targets;
        // No object is needed for sorting by rectangle. The part number carries the original index
        // through the sort so that the resulting order can be read back.
        for (std::size_t i = 0; i < c.rects.size(); ++i) targets.push_back({nullptr, static_cast<int>(i), c.rects[i]});
        Focus::SortInReadingOrder(targets);
        std::vector<int> order;
        for (const auto& t : targets) order.push_back(t.part);
        EXPECT_EQ(order, c.expected) << c.what;
    }
}

TEST_F(FocusTest, TabGoesInReadingOrderAroundWhatCanBeClickedAndWraps) {
    // Tree order differs from reading order on purpose.
    ButtonBox("bottom", {0, 100});
    ButtonBox("topRight", {600, 1500});
    ButtonBox("topLeft", {0, 1500});
    ButtonBox("middle", {300, 800});
    // The next five each fail one condition for being clicked: not interactable, not active, fully
    // transparent, not blocking raycasts, scaled to nothing. Each one lies between "middle" and
    // "bottom", so a wrongly accepted one would show up in the Tab order there.
    ButtonBox("disabled", {300, 600})->Interactable(false);
    ButtonBox("inactive", {300, 500})->Owner()->SetActive(false);
    ButtonBox("faded", {300, 400})->Owner()->AddComponent<ui::CanvasGroup>()->Alpha(0);
    ButtonBox("passThrough", {300, 300})->Owner()->AddComponent<ui::CanvasGroup>()->BlocksRaycasts(false);
    ButtonBox("collapsed", {300, 200})->Owner()->GetTransform()->LocalScale(engine::Vector3::Zero());
    RunFrames(1);

    EXPECT_EQ(Focused(), "(none)") << "nothing has the focus before the keyboard is used";
    // Four controls can take the focus, so the fifth Tab proves the wrap back to the first.
    EXPECT_EQ(Tabs(5), (Names{"topLeft", "topRight", "middle", "bottom", "topLeft"}));
    ShiftTab();
    EXPECT_EQ(Focused(), "bottom") << "Shift+Tab goes back, wrapping too";
    ShiftTab();
    EXPECT_EQ(Focused(), "middle");
    EXPECT_TRUE(presses.empty()) << "moving the focus presses nothing";
}

TEST_F(FocusTest, EnterAndSpacePressOnlyWhileTheRingShowsAndTakeTheKey) {
    ui::Button* first = ButtonBox("first", {0, 1000});
    ButtonBox("second", {0, 500});
    RunFrames(1);

    // Focus set by code comes without the ring, so Return must not press a button the user cannot
    // see is focused.
    Focus::Set(first);
    Key(KeyCode::Return);
    EXPECT_TRUE(presses.empty()) << "code put the focus there; the ring does not show yet";

    // This Tab is spent on showing the ring and does not move on to "second".
    Key(KeyCode::Tab);
    EXPECT_EQ(Focused(), "first") << "the first Tab shows the ring where code put the focus";
    Key(KeyCode::Return);
    // Fed without the Key helper's name check in between: the frame's key state has to be read
    // right after the frame in which Space was used.
    InputFeed::KeyTap(KeyCode::Space);
    RunFrames(1);
    EXPECT_FALSE(engine::Input::GetKeyDown(KeyCode::Space)) << "the press took the key from the frame";
    EXPECT_EQ(presses, (Names{"first", "first"}));

    // The point is outside both buttons, so the click changes no control but still ends keyboard
    // mode.
    InputFeed::Click({900, 1800});  // on nothing
    RunFrames(1);
    EXPECT_FALSE(Focus::RingVisible()) << "the pointer hides the ring";
    InputFeed::KeyTap(KeyCode::Space);
    RunFrames(1);
    EXPECT_TRUE(engine::Input::GetKeyDown(KeyCode::Space)) << "a Space that pressed nothing is left to others";
    EXPECT_EQ(presses.size(), 2u);

    InputFeed::Click({10, 510});  // presses "second": the focus follows, the ring stays hidden
    RunFrames(1);
    EXPECT_EQ(Focused(), "second");
    // After a pointer press the first Tab moves on at once, unlike after Focus::Set, where it only
    // reveals the ring. With two controls, moving on from "second" wraps to "first".
    EXPECT_EQ(Tabs(1), (Names{"first"})) << "Tab goes on from the pressed control";
}

TEST_F(FocusTest, ATextFieldTakesTheKeysWhileTabbedIntoAndEndsEditingWhenTabbedOut) {
    ButtonBox("before", {0, 1500});
    auto* fieldObject = Box("field", {0, 1000}, {600, 80});
    fieldObject->AddComponent<ui::Image>();
    auto* field = fieldObject->AddComponent<ui::InputField>();
    // The field shows its text through a label of its own, which is not a stop for Tab.
    field->TextComponent(ui::CreateUiObject("text", fieldObject->GetTransform())->AddComponent<ui::Label>());
    std::vector<std::string> ended;
    field->OnEndEdit().Add([&](const std::string& t) { ended.push_back(t); });
    ButtonBox("after", {0, 500});
    RunFrames(1);

    EXPECT_EQ(Tabs(2), (Names{"before", "field"}));
    EXPECT_TRUE(field->IsFocused());
    // The key and the characters it types are separate events. The field takes the text, and the
    // key must not be treated as a press although the ring may be showing.
    InputFeed::KeyTap(KeyCode::Space);
    InputFeed::Text("a b");
    RunFrames(1);
    EXPECT_EQ(field->Text(), "a b");
    EXPECT_TRUE(presses.empty()) << "Space in a text field is text";

    // Leaving by Tab ends the edit once, with the final text, before the focus is read on "after".
    EXPECT_EQ(Tabs(1), (Names{"after"}));
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (Names{"a b"}));

    // A click into the field gives it the focus as well; Tab goes on from there.
    InputFeed::Click({10, 1010});
    RunFrames(1);
    // Editing starts from the click alone, without a Tab into the field.
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(Tabs(1), (Names{"after"}));
}

// ---------------------------------------------------------------------------------------
// Popups

class FocusTrapTest : public FocusTest {
protected:
    // The popup starts inactive, so until Open its buttons are not part of the Tab order. "ok" is
    // created before "cancel" but stands to its right, so creation order and reading order differ
    // and the tests can tell which one is used.
    FocusTrapTest() {
        opener = ButtonBox("opener", {0, 1500});
        ButtonBox("other", {0, 1200});
        popup = Box("popup", {100, 100}, {800, 900});
        ButtonBox("ok", {500, 100}, {200, 100}, popup);
        ButtonBox("cancel", {100, 100}, {200, 100}, popup);
        popup->SetActive(false);
        RunFrames(1);
    }
    // The popup is activated before it is trapped; the frame afterwards is when the focus moves
    // inside.
    void Open() {
        popup->SetActive(true);
        Focus::Trap(popup);
        RunFrames(1);
    }
    ui::Button* opener = nullptr;
    engine::SceneObject* popup = nullptr;
};

TEST_F(FocusTrapTest, APopupTakesTheFocusKeepsTabInsideAndGivesItBack) {
    EXPECT_EQ(Tabs(1), (Names{"opener"}));
    Open();
    EXPECT_EQ(Focused(), "cancel") << "the first control of the popup, read from the left";
    EXPECT_TRUE(Focus::RingVisible()) << "opened from the keyboard, the ring stays";
    // From "cancel" Tab goes to "ok" and wraps to "cancel" again, never reaching "opener" or
    // "other" behind the popup.
    EXPECT_EQ(Tabs(3), (Names{"ok", "cancel", "ok"}));
    ShiftTab();
    EXPECT_EQ(Focused(), "cancel");

    // Releasing hands the focus back to the control that had it when the popup opened, and Tab
    // then continues from that one, not from the top.
    Focus::Release(popup);
    popup->SetActive(false);
    RunFrames(1);
    EXPECT_EQ(Focused(), "opener");
    EXPECT_EQ(Tabs(1), (Names{"other"}));
}

TEST_F(FocusTrapTest, APopupDestroyedWithoutReleaseStillGivesTheFocusBack) {
    EXPECT_EQ(Tabs(1), (Names{"opener"}));
    Open();
    EXPECT_EQ(Focused(), "cancel");
    // Nobody calls Release here, so the trap has to find out that its object is gone, drop its
    // scope and restore the focus over the following frames.
    engine::Destroy(popup);
    RunFrames(2);
    EXPECT_EQ(Focused(), "opener");
    EXPECT_EQ(Focus::TopScope(), nullptr);
}

TEST_F(FocusTrapTest, TheFocusArrivesOnceThePopupCanBeClickedAndFollowsAPanelThatTakesOver) {
    auto* group = popup->AddComponent<ui::CanvasGroup>();
    group->Alpha(0);  // its show animation starts from nothing
    // No Tab came first, so there is no earlier focus to keep, and the transparent popup offers no
    // control to take it.
    Open();
    EXPECT_EQ(Focused(), "(none)");
    // Any visible alpha is enough; the focus does not wait for the animation to end, and it
    // arrives without a key press.
    group->Alpha(0.3f);
    RunFrames(1);
    EXPECT_EQ(Focused(), "cancel");

    // The panel with the two buttons fades out; another with one button takes its place.
    auto* first = popup->GetTransform()->Children()[0]->Owner();
    auto* second = popup->GetTransform()->Children()[1]->Owner();
    // Both buttons stop being clickable while staying active and visible. The focus has to leave
    // "cancel" for the only control in the popup that still can be clicked.
    first->AddComponent<ui::CanvasGroup>()->BlocksRaycasts(false);
    second->AddComponent<ui::CanvasGroup>()->BlocksRaycasts(false);
    ButtonBox("close", {300, 400}, {200, 100}, popup);
    RunFrames(1);
    EXPECT_EQ(Focused(), "close");
}

// ---------------------------------------------------------------------------------------
// Arrows

class FocusListTest : public FocusTest {
protected:
    // `count` buttons of 300 × 100 in a grid whose cells are at least `minCell` wide, over
    // 1000 units: 3 columns at 300, 1 at 1000.
    engine::SceneObject* Grid(int count, float minCell) {
        auto* grid = Box("grid", {0, 0}, {1000, 1800});
        auto* layout = grid->AddComponent<ui::GridLayoutGroup>();
        layout->MinCellWidth(minCell);
        for (int i = 0; i < count; ++i) ButtonBox("b" + std::to_string(i), {0, 0}, {300, 100}, grid);
        // The buttons are all created at the same spot; the layout group spreads them during these
        // frames, and the arrows depend on the resulting rows and columns.
        RunFrames(2);
        return grid;
    }
    // The focus after each arrow, and whether the arrow was left to others.
    std::string Arrow(KeyCode key) {
        InputFeed::KeyTap(key);
        RunFrames(1);
        // A key that moved the focus is taken from the frame, so GetKeyDown turns false. If it is
        // still down, the focus did not use it and something else, such as scrolling, may.
        return Focused() + (engine::Input::GetKeyDown(key) ? " (left)" : "");
    }
};

TEST_F(FocusListTest, ArrowsMoveByRowsAndColumnsInAGrid) {
    Grid(5, 300);  // b0 b1 b2 / b3 b4
    EXPECT_EQ(Tabs(1), (Names{"b0"}));
    struct Step {
        KeyCode key;
        const char* expected;
    };
    // An arrow with no cell in its direction stays put and is left to others, and rows do not
    // wrap: Right on b2 does not go to b3. The last step starts in the third column, which the
    // lower row lacks, and lands on b4, the last button of that row.
    const Step steps[] = {
        {KeyCode::RightArrow, "b1"},     {KeyCode::DownArrow, "b4"},         {KeyCode::LeftArrow, "b3"},
        {KeyCode::LeftArrow, "b3 (left)"}, {KeyCode::DownArrow, "b3 (left)"}, {KeyCode::UpArrow, "b0"},
        {KeyCode::UpArrow, "b0 (left)"},  {KeyCode::RightArrow, "b1"},        {KeyCode::RightArrow, "b2"},
        {KeyCode::RightArrow, "b2 (left)"}, {KeyCode::DownArrow, "b4"},
    };
    for (const Step& s : steps) EXPECT_EQ(Arrow(s.key), s.expected) << "after " << static_cast<int>(s.key);
}

TEST_F(FocusListTest, AColumnTakesUpAndDownOnlyAndNeedsTheRing) {
    auto* grid = Grid(3, 1000);  // one column: b0 / b1 / b2
    (void)grid;
    EXPECT_EQ(Tabs(1), (Names{"b0"}));
    EXPECT_EQ(Arrow(KeyCode::DownArrow), "b1");
    // With a single column there is nothing to either side, so the horizontal arrow is not taken.
    EXPECT_EQ(Arrow(KeyCode::RightArrow), "b1 (left)");
    EXPECT_EQ(Arrow(KeyCode::DownArrow), "b2");

    // The grid ends at 1000 by 1800, so this click presses no button and only hides the ring.
    InputFeed::Click({1050, 1850});  // beside the grid: the ring goes
    RunFrames(1);
    InputFeed::KeyTap(KeyCode::UpArrow);
    RunFrames(1);
    EXPECT_TRUE(engine::Input::GetKeyDown(KeyCode::UpArrow)) << "without the ring the arrows scroll";
}

TEST_F(FocusListTest, AColumnOfTextWithAButtonOrTwoIsNotAList) {
    auto* column = Box("page", {0, 0}, {1000, 1800});
    auto* layout = column->AddComponent<ui::VerticalLayoutGroup>();
    layout->ChildControlHeight(false);
    // Three of the five children are text, so Down from b0 must not jump to b1 and skip past the
    // page's scrolling.
    for (int i = 0; i < 3; ++i) Box("text" + std::to_string(i), {0, 0}, {1000, 300}, column)->AddComponent<ui::Label>();
    ButtonBox("b0", {0, 0}, {300, 100}, column);
    ButtonBox("b1", {0, 0}, {300, 100}, column);
    RunFrames(2);
    EXPECT_EQ(Tabs(1), (Names{"b0"}));
    EXPECT_EQ(Arrow(KeyCode::DownArrow), "b0 (left)") << "Down scrolls the page";
}

// ---------------------------------------------------------------------------------------
// What shows

TEST_F(FocusTest, TheRingSurroundsTheFocusedControlInTheThemesColourOnItsHalo) {
    // The grey keeps the button's own image from being counted among the rectangles in the ring's
    // or halo's colour.
    ButtonBox("a", {100, 100}, {200, 100})->Owner()->GetComponent<ui::Image>()->Color({0.5f, 0.5f, 0.5f, 1});
    RunFrames(1);
    const engine::Color focus = ui::Theme::Resolve(ui::Theme::FOCUS);
    EXPECT_TRUE(RectsIn(focus).empty()) << "no ring before the keyboard is used";

    Key(KeyCode::Tab);
    std::vector<engine::Rect> ring = RectsIn(focus);
    ASSERT_EQ(ring.size(), 4u) << "four bands";
    // The bounds start inside out, so the first band replaces all four values.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const engine::Rect& r : ring)
        x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.XMax()), y1 = std::max(y1, r.YMax());
    // 4 units of halo, 6 of ring, at one pixel a unit.
    EXPECT_FLOAT_EQ(x0, 90);
    EXPECT_FLOAT_EQ(y0, 90);
    EXPECT_FLOAT_EQ(x1, 310);
    EXPECT_FLOAT_EQ(y1, 210);
    EXPECT_EQ(RectsIn(ui::Theme::Resolve(ui::Theme::SURFACE)).size(), 4u) << "the halo";

    ui::Theme::Use(ui::ThemeMode::Dark);
    // The ring's colour is looked up while drawing, so a change of theme shows without moving the
    // focus.
    EXPECT_EQ(RectsIn(ui::Theme::Resolve(ui::ThemeMode::Dark, ui::Theme::FOCUS)).size(), 4u);
    // The theme is set through a static call, not on the fixture's objects, so light is put back
    // for what follows.
    ui::Theme::Use(ui::ThemeMode::Light);

    // A style above the control changes it.
    auto* style = canvasObject->AddComponent<ui::FocusRing>();
    // With -1 for the token the ring uses the colour set on the style instead of one from the
    // theme. The style sits on the canvas and reaches the button below it.
    style->colorToken = -1;
    style->color = {1, 0, 0, 1};
    style->width = 10;
    EXPECT_EQ(RectsIn({1, 0, 0, 1}).size(), 4u);

    InputFeed::Pointer(PointerAction::Down, {600, 600});
    InputFeed::Pointer(PointerAction::Up, {600, 600});
    RunFrames(1);
    EXPECT_TRUE(RectsIn({1, 0, 0, 1}).empty()) << "the pointer hides it";
}

TEST_F(FocusTest, TheFocusedControlIsScrolledIntoView) {
    ui::RectTransform* content = ScrollColumn({0, 0});
    ButtonBox("near", {0, 1850}, {200, 100}, content->Owner());  // at the top of the content
    ButtonBox("far", {0, 200}, {200, 100}, content->Owner());    // 1500 units further down
    RunFrames(1);

    // The content's top is at 500 and its bottom at -1500, so "near" covers 350 to 450 on screen
    // and needs no scrolling.
    EXPECT_EQ(Tabs(1), (Names{"near"}));
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0) << "already in view";
    EXPECT_EQ(Tabs(1), (Names{"far"}));
    // "far" starts at -1300 to -1200, so the content has to move up by at least 1310 for its lower
    // edge to clear the viewport's bottom by 10. That margin is the space the ring and its halo
    // take.
    engine::Rect shown = ui::RectOf(Focus::CurrentObject())->WorldRect();
    EXPECT_GE(shown.y, 0 + 10) << "inside the viewport with its ring";
    EXPECT_LE(shown.YMax(), 500);
    // The wrap to the first control has to scroll the other way, again with room for the ring at
    // the top.
    EXPECT_EQ(Tabs(1), (Names{"near"}));
    EXPECT_LE(ui::RectOf(Focus::CurrentObject())->WorldRect().YMax(), 500 - 10) << "back up";
}

// A popup's rows in a scroll view above its Close button: the rows scrolled out of sight
// lie lower on screen than the button, but are read before it, with the rest of the list.
TEST_F(FocusTest, ThePlacesInAScrollViewAreReadTogetherWhereTheViewStands) {
    // The view covers 600 to 1100. "near" is at 950 to 1050 and "far" at -700 to -600, far below
    // "close" at 300 to 400, so sorting by screen position alone would put "far" last.
    ui::RectTransform* content = ScrollColumn({0, 600});
    ButtonBox("near", {0, 1850}, {200, 100}, content->Owner());
    ButtonBox("far", {0, 200}, {200, 100}, content->Owner());  // far below the window's bottom
    ButtonBox("close", {0, 300});                              // below the view
    ButtonBox("title", {0, 1300});                             // above it
    RunFrames(1);

    EXPECT_EQ(Tabs(5), (Names{"title", "near", "far", "close", "title"}));
    // The five Tabs ended on "title" again, so going back first wraps to "close".
    ShiftTab();
    EXPECT_EQ(Focused(), "close");
    ShiftTab();
    EXPECT_EQ(Focused(), "far") << "Shift+Tab goes back into the list from its end";
}

TEST_F(FocusTest, TheMouseHoversButtonsTapsDoNot) {
    ui::Button* button = ButtonBox("a", {100, 100}, {200, 100});
    auto* picture = Box("picture", {100, 500}, {200, 100});
    picture->AddComponent<ui::Image>();
    ui::PointerClicks(picture);  // clickable, not a button
    RunFrames(1);
    const engine::Color hover = ui::Theme::Resolve(ui::Theme::HOVER);

    // A tap must leave no hover behind, or a touched button would stay tinted after the finger
    // lifts.
    InputFeed::Click({150, 150});  // a tap: no mouse moved
    RunFrames(1);
    EXPECT_EQ(ui::EventSystem::Hovered(), nullptr);
    EXPECT_TRUE(RectsIn(hover).empty());

    InputFeed::Pointer(PointerAction::Move, {150, 150});
    RunFrames(1);
    EXPECT_EQ(ui::EventSystem::Hovered(), button->Owner());
    EXPECT_TRUE(ui::EventSystem::PointerOverPressable());
    EXPECT_EQ(RectsIn(hover).size(), 1u);

    // The mouse does not move here, so both the tint and the hand must follow from the button's
    // state in the next frame.
    button->Interactable(false);
    RunFrames(1);
    EXPECT_FALSE(ui::EventSystem::PointerOverPressable()) << "a disabled button is not pressable";
    EXPECT_TRUE(RectsIn(hover).empty());

    InputFeed::Pointer(PointerAction::Move, {150, 550});
    RunFrames(1);
    EXPECT_TRUE(ui::EventSystem::PointerOverPressable()) << "anything clickable shows the hand";
    EXPECT_TRUE(RectsIn(hover).empty()) << "only buttons are tinted";

    // The screen changes under a mouse that stands still.
    picture->SetActive(false);
    // No new Move is fed: the object under the last mouse position is looked up again in each
    // frame.
    RunFrames(1);
    EXPECT_EQ(ui::EventSystem::Hovered(), nullptr);

    InputFeed::Pointer(PointerAction::Move, {-1, -1});  // out of the window
    RunFrames(1);
    EXPECT_FALSE(ui::EventSystem::PointerOverPressable());
}

}  // namespace
