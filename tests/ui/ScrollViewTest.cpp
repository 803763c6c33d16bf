/*
 * These tests drive a ScrollView through simulated input and check how far its content has moved.
 * The fixture builds a masked view with taller content, and most tests then follow one pattern:
 * feed pointer, wheel or key events to InputFeed, run frames so they are handled, and read the
 * content's anchored y. That y is the distance scrolled, from 0 at the top to 1500 at the end with
 * the default sizes. The later tests cover the choice of view for a key, revealing a rectangle,
 * and the scrollbar, whose drawing is checked through a draw list. Input left in the feed has no
 * effect until a frame runs, so the order of feeding and running matters throughout.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

namespace {

using engine::InputFeed;
using engine::PointerAction;
using ui::RectOf;
using namespace std::chrono_literals;

// A 400 × 500 viewport over a 400 × 2000 content, anchored at the top.
class ScrollViewTest : public uitest::UiFixture {
protected:
    ScrollViewTest() {
        // The view's lower left corner is at the screen origin and y grows upwards, so it covers y
        // 0 to 500 and points such as (200, 100) lie inside it.
        auto* view = Box("view", {0, 0}, {400, 500});
        view->AddComponent<ui::Image>();
        view->AddComponent<ui::Mask>();
        scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        auto* contentObject = ui::CreateUiObject("content", view->GetTransform());
        content = RectOf(contentObject);
        // Anchoring and pivoting at the top edge makes the anchored y equal the distance scrolled:
        // 0 shows the top, and 2000 - 500 = 1500 shows the bottom end. The expected values in the
        // tests rest on this.
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 2000});
        content->AnchoredPosition({0, 0});
        scroll->Content(content);
        // One frame lets the scroll view start before a test body runs; the scrollbar tests look
        // up its bar without running a frame of their own.
        RunFrames(1);
    }
    // Drags from (200, 100) upwards by `dy` pixels over `frames` frames of 10 ms.
    void Drag(float dy, int frames) {
        // The button stays down when Drag returns, so a test can look at the content in mid-drag.
        // Each call needs a Release afterwards, or the next Down would come while the pointer is
        // still pressed.
        InputFeed::Pointer(PointerAction::Down, {200, 100});
        Advance(10ms);
        for (int i = 1; i <= frames; ++i) {
            // The product is taken in float before the division, so the steps are even and the
            // last one lands on 100 + dy. Drag(200, 4) visits y 150, 200, 250 and 300.
            InputFeed::Pointer(PointerAction::Move, {200, 100 + dy * i / frames});
            Advance(10ms);
        }
    }
    // Takes an absolute screen y, not a distance: the release matching Drag(200, 4) is
    // Release(300). Any other value would add a jump at the end of the drag.
    void Release(float y) {
        InputFeed::Pointer(PointerAction::Up, {200, y});
        Advance(10ms);
    }
    ui::ScrollView* scroll = nullptr;
    ui::RectTransform* content = nullptr;
};

// The normalized value runs against the anchored y: position = (1 - value) * 1500. So 0 gives
// 1500, 0.5 gives 750, and a content placed at 300 reads back as 1 - 300 / 1500 = 0.8.
TEST_F(ScrollViewTest, NormalizedPositionRunsFromTheTopToTheBottomEnd) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1) << "starts at the top";

    scroll->VerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 1500);
    scroll->NormalizedPosition({0, 0.5f});
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 750);

    content->AnchoredPosition({0, 300});
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.8f, 1e-5);
}

TEST_F(ScrollViewTest, DraggingMovesTheContentWithinItsRange) {
    Drag(200, 4);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 200);
    Release(300);
    // Drops the speed left over from the first drag, so that the second starts from a content at
    // rest.
    scroll->StopMovement();

    // The content is near 200, so following the pointer down by 500 would put it near -300. The
    // expected 0 shows that a drag is held at the end of the range with no overshoot.
    Drag(-500, 5);  // past the top
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3);
    Release(-400);
}

TEST_F(ScrollViewTest, AReleasedDragKeepsMovingAndSlowsDownOnUnscaledTime) {
    // With the time scale at 0 scaled time stands still, so the movement after the release can
    // only come from unscaled time.
    engine::Time::TimeScale(0);
    // 20 units in 10 ms is 2000 units per second. The check below asks for just 500, which leaves
    // room for smoothing and for slowing in the release frame.
    Drag(100, 5);  // 20 units per 10 ms frame
    Release(200);
    float atRelease = content->AnchoredPosition().y;
    float speed = scroll->Velocity().y;
    EXPECT_GT(speed, 500);

    RunFor(200ms);
    float later = content->AnchoredPosition().y;
    EXPECT_GT(later, atRelease + 20);
    EXPECT_LT(scroll->Velocity().y, speed);

    // Ten seconds is ample for the speed to reach exactly 0, not merely a small value; the last
    // check then proves that the position no longer creeps.
    RunFor(10s);
    EXPECT_FLOAT_EQ(scroll->Velocity().y, 0) << "it comes to rest";
    float rest = content->AnchoredPosition().y;
    RunFor(100ms);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, rest);
}

TEST_F(ScrollViewTest, ADisabledScrollViewDoesNotMove) {
    scroll->Enabled(false);
    Drag(200, 4);
    Release(300);
    InputFeed::Scroll(-3);
    RunFrames(2);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);

    scroll->Enabled(true);
    // The last pointer position was (200, 300) from the drag. Moving it again places the pointer
    // over the view after it is enabled, since the wheel acts on what lies under the pointer.
    InputFeed::Pointer(PointerAction::Move, {200, 100});
    InputFeed::Scroll(-3);  // the wheel down shows what is below
    RunFrames(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 3 * scroll->WheelStep());
}

// The range is the content height less the view height, so 600 leaves 100 and the old position of
// 1500 is pulled back to that. At 300 the difference would be -200; the range is then empty, the
// position is 0 and the normalized value reads 1.
TEST_F(ScrollViewTest, ContentThatShrinksIsBroughtBackInRange) {
    scroll->VerticalNormalizedPosition(0);
    content->Height(600);
    RunFrames(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 100);
    content->Height(300);
    RunFrames(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0) << "shorter than the view: at the top";
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonScrollsInsteadOfClicking) {
    // The row spans the view's width and the top 500 units of the content, so both the drag's
    // start and the later click land on the button.
    auto* row = ui::CreateUiObject("row", content->GetTransform());
    auto* rt = RectOf(row);
    rt->AnchorMin({0, 1});
    rt->AnchorMax({1, 1});
    rt->Pivot({0.5f, 1});
    rt->SizeDelta({0, 500});
    row->AddComponent<ui::Image>();
    int clicks = 0;
    row->AddComponent<ui::Button>()->OnClick().Add([&] { ++clicks; });
    RunFrames(1);

    Drag(120, 3);
    Release(220);
    EXPECT_EQ(clicks, 0);
    // The position may exceed 120, because the content can go on moving in the release frame.
    EXPECT_GE(content->AnchoredPosition().y, 120);

    // Without the stop, leftover movement could carry the row along during the click. At a
    // position near 120 the row covers screen y 120 to 620, so a click at y 400 hits it.
    scroll->StopMovement();
    InputFeed::Click({200, 400});
    RunFrames(1);
    EXPECT_EQ(clicks, 1);
}

// Cloning must redirect references inside the copied tree: the copy's Content has to be its own
// child, not the original's. The test then scrolls the copy and checks that the original stays at
// 0.
TEST_F(ScrollViewTest, ACloneScrollsItsOwnContent) {
    auto* copy = engine::SceneObject::Instantiate(*scroll->Owner(), canvasObject->GetTransform());
    auto* other = copy->GetComponent<ui::ScrollView>();
    ASSERT_NE(other->Content(), nullptr);
    EXPECT_NE(other->Content(), content);
    EXPECT_EQ(other->Content()->Owner(), copy->GetTransform()->Find("content")->Owner());

    other->VerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(other->Content()->AnchoredPosition().y, 1500);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);

    // The original already had its bar when it was copied, so the copy arrives with one. A frame
    // is run before the second count because that is when the copied scroll view could add
    // another.
    auto bars = copy->GetComponentsInChildren<ui::Scrollbar>();
    ASSERT_EQ(bars.size(), 1u) << "the copied bar, and no second one made at its start";
    RunFrames(1);
    EXPECT_EQ(copy->GetComponentsInChildren<ui::Scrollbar>().size(), 1u);
    EXPECT_EQ(bars[0]->Scroll(), other);
}

// ---- Steps: the wheel and the keys ----------------------------------------------------

TEST_F(ScrollViewTest, AWheelNotchIsThreeLinesOfBodyTextAtTheTextSize) {
    const float line = scroll->LineHeight();
    EXPECT_GT(line, scroll->BodyFontSize()) << "a line is taller than the font size";
    EXPECT_FLOAT_EQ(scroll->WheelStep(), 3 * line);

    ui::Label::TextScale(2);
    // Doubling the text scale doubles the line height only to within 1%, so the checks below allow
    // a small margin instead of asking for equality.
    EXPECT_NEAR(scroll->LineHeight(), 2 * line, 0.01f * line);
    InputFeed::Pointer(PointerAction::Move, {200, 100});
    InputFeed::Scroll(-1);
    RunFrames(1);
    EXPECT_NEAR(content->AnchoredPosition().y, 6 * line, 0.05f * line);

    // A set sensitivity replaces the three-line step and is not multiplied by the text scale of 2:
    // one notch up takes exactly 25 off the position, not 50.
    scroll->ScrollSensitivity(25);  // authored units win
    InputFeed::Scroll(1);
    RunFrames(1);
    EXPECT_NEAR(content->AnchoredPosition().y, 6 * line - 25, 0.05f * line);
}

// One row of the key table. The target is either relative, from + lines * line + pages * (500 -
// line), or the absolute value in `to`. Rows that run into an end of the range need the absolute
// form, because the sum knows nothing of clamping.
struct KeyCase {
    const char* name;
    std::vector<engine::KeyCode> chord;  // modifiers first
    float from;                          // content position before, canvas units
    float lines, pages;                  // expected move: lines and pages (viewport less a line)
    // Negative means not set, so that 0, the target of Home, still counts as a real position.
    float to = -1;                       // or an absolute position
};

TEST_F(ScrollViewTest, EachScrollKeyMovesTheViewUnderThePointer) {
    using K = engine::KeyCode;
    const KeyCase cases[] = {
        {"Down", {K::DownArrow}, 0, 1, 0},
        {"Up", {K::UpArrow}, 800, -1, 0},
        {"Up at the top", {K::UpArrow}, 0, 0, 0, 0},
        {"PageDown", {K::PageDown}, 0, 0, 1},
        {"PageUp", {K::PageUp}, 1000, 0, -1},
        {"Space", {K::Space}, 200, 0, 1},
        {"Shift+Space", {K::LeftShift, K::Space}, 1000, 0, -1},
        {"End", {K::End}, 0, 0, 0, 1500},
        {"Home", {K::Home}, 1200, 0, 0, 0},
        {"Ctrl+End", {K::LeftControl, K::End}, 0, 0, 0, 1500},
        {"PageDown near the end", {K::PageDown}, 1400, 0, 0, 1500},
        {"Ctrl+Down is not a scroll key", {K::LeftControl, K::DownArrow}, 300, 0, 0, 300},
    };
    const float line = scroll->LineHeight();
    EXPECT_FLOAT_EQ(scroll->PageStep(ui::Axis::Vertical), 500 - line);
    InputFeed::Pointer(PointerAction::Move, {200, 100});
    for (const KeyCase& c : cases) {
        content->AnchoredPosition({0, c.from});
        RunFrames(1);
        // Keys go down in chord order and up in reverse, so a modifier is held around the key it
        // changes. Down and up are both fed before the frame, so the press must count although the
        // key is already up again.
        for (K k : c.chord) InputFeed::KeyDown(k);
        for (auto it = c.chord.rbegin(); it != c.chord.rend(); ++it) InputFeed::KeyUp(*it);
        RunFrames(1);
        // With a line of 20, for example, PageUp from 1000 would expect 1000 - 480 = 520.
        const float expected = c.to >= 0 ? c.to : c.from + c.lines * line + c.pages * (500 - line);
        EXPECT_NEAR(content->AnchoredPosition().y, expected, 0.01f) << c.name;
    }
}

TEST_F(ScrollViewTest, KeysGoToTheFocusedViewThenToTheOneUnderThePointer) {
    // A second view to the right of the first, with a button in its content.
    auto* view2 = Box("view2", {500, 0}, {400, 500});
    view2->AddComponent<ui::Image>();
    auto* scroll2 = view2->AddComponent<ui::ScrollView>();
    // This content is placed by its lower left corner, so its anchored y starts at -1500 (top edge
    // level with the view's) and ends at 0. That offset returns in the page check near the end of
    // the test.
    auto* content2Object = Box("content2", {0, -1500}, {400, 2000}, view2);
    scroll2->Content(RectOf(content2Object));
    auto* button = Box("button", {0, 1800}, {400, 100}, content2Object);
    button->AddComponent<ui::Image>();
    button->AddComponent<ui::Button>();
    auto* field = Box("field", {0, 1700}, {400, 100}, content2Object);
    field->AddComponent<ui::Image>();
    auto* input = field->AddComponent<ui::InputField>();
    input->TextComponent(ui::CreateUiObject("text", field->GetTransform())->AddComponent<ui::Label>());
    RunFrames(1);
    auto press = [&](engine::KeyCode k) {
        InputFeed::KeyTap(k);
        RunFrames(1);
    };

    InputFeed::Pointer(PointerAction::Move, {700, 100});
    press(engine::KeyCode::End);
    EXPECT_FLOAT_EQ(scroll2->VerticalNormalizedPosition(), 0) << "the view under the pointer";
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);

    ui::EventSystem::SetSelected(content->Owner());
    EXPECT_EQ(ui::ScrollView::KeyTarget(), scroll) << "the focus wins over the pointer";
    press(engine::KeyCode::End);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);

    // A focused text field keeps its keys; pages still turn the view under the pointer.
    scroll2->VerticalNormalizedPosition(1);
    // Space and End belong to the field while it is focused, so the view must still read 1 after
    // them. PageDown passes through to the view under the pointer, which has stayed at (700, 100)
    // since the first step.
    input->ActivateInputField();
    RunFrames(1);
    ASSERT_TRUE(input->IsFocused());
    press(engine::KeyCode::Space);
    press(engine::KeyCode::End);
    EXPECT_FLOAT_EQ(scroll2->VerticalNormalizedPosition(), 1);
    press(engine::KeyCode::PageDown);
    EXPECT_FLOAT_EQ(RectOf(content2Object)->AnchoredPosition().y, -1500 + scroll2->PageStep(ui::Axis::Vertical));

    // Nothing under the pointer or the focus: nothing scrolls.
    ui::EventSystem::SetSelected(nullptr);
    InputFeed::Pointer(PointerAction::Move, {1000, 1800});
    RunFrames(1);
    EXPECT_EQ(ui::ScrollView::KeyTarget(), nullptr);
}

// Claims the down arrow in its update, as a game control with its own use for the key would. The
// scroll view has to read its keys later in the frame for the claim to count.
class TakesTheDownArrow : public engine::Cloneable<TakesTheDownArrow> {
protected:
    void OnUpdate() override { engine::Input::TakeKey(engine::KeyCode::DownArrow); }
};

TEST_F(ScrollViewTest, AKeyTakenInTheUpdatePhaseDoesNotScroll) {
    scroll->Owner()->AddComponent<TakesTheDownArrow>();
    InputFeed::Pointer(PointerAction::Move, {200, 100});
    InputFeed::KeyTap(engine::KeyCode::DownArrow);
    // Both keys arrive in the same frame. If the arrow were not held back, the move would be a
    // page plus a line, which is exactly 500, instead of 500 less a line.
    InputFeed::KeyTap(engine::KeyCode::PageDown);
    RunFrames(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, scroll->PageStep(ui::Axis::Vertical)) << "only the page moved";
}

// ---- Reveal ---------------------------------------------------------------------------

TEST_F(ScrollViewTest, RevealScrollsTheLeastDistance) {
    struct Case {
        const char* name;
        float from;           // content position
        float top, height;    // the rectangle: its top edge below the content's top, its height
        float to;             // content position after
    };
    // The bottom rule is to = top + height - 500: 900 + 100 - 500 = 500, and 450 + 100 - 500 = 50.
    // A rectangle taller than the view aligns its top instead, so 700 stays 700. The last row
    // would give 1650 and is clamped to 1500.
    const Case cases[] = {
        {"inside: no move", 300, 400, 100, 300},
        {"below: its bottom at the view's bottom", 0, 900, 100, 500},
        {"above: its top at the view's top", 1000, 600, 100, 600},
        {"taller than the view: its top", 0, 700, 800, 700},
        {"partly below", 0, 450, 100, 50},
        {"past the end: clamped", 0, 1950, 200, 1500},
    };
    for (const Case& c : cases) {
        content->AnchoredPosition({0, c.from});
        RunFrames(1);
        // The view spans screen y 0..500; the content's top is at 500 + position.
        const float contentTop = 500 + c.from;
        // Reveal takes a rectangle in screen space by its lower edge, hence the subtraction of
        // both top and height. The position is read with no frame in between, so the move has to
        // happen within the call.
        scroll->Reveal({0, contentTop - c.top - c.height, 100, c.height});
        EXPECT_NEAR(content->AnchoredPosition().y, c.to, 0.01f) << c.name;
    }
}

TEST_F(ScrollViewTest, RevealInScrollViewsBringsATargetInsideIntoView) {
    // The content's bottom is at 500 - 2000 = -1500, so the target's lower edge starts at -1400
    // and 1400 is the least move that brings it to 0.
    auto* target = Box("target", {0, 100}, {400, 80}, content->Owner());  // near the content's bottom
    RunFrames(1);
    ui::ScrollView::RevealInScrollViews(RectOf(target));
    engine::Rect r = RectOf(target)->WorldRect();
    EXPECT_NEAR(r.y, 0, 0.01f) << "its bottom edge at the view's bottom";
    EXPECT_NEAR(content->AnchoredPosition().y, 1400, 0.01f);
}

// ---- Scrollbars -----------------------------------------------------------------------

ui::Scrollbar* BarOf(ui::ScrollView* scroll) {
    auto bars = scroll->Owner()->GetComponentsInChildren<ui::Scrollbar>();
    return bars.empty() ? nullptr : bars[0];
}

// Builds a fresh draw list and counts the commands that carry the bar's id, so 0 means that the
// bar is hidden even though its component still exists.
int BarCommands(ui::Scrollbar* bar) {
    ui::DrawList list;
    ui::BuildDrawList(list);
    int n = 0;
    for (const auto& c : list.Commands()) n += c.sourceObject == bar->Id();
    return n;
}

TEST_F(ScrollViewTest, AScrollbarShowsWhileTheContentOverflows) {
    ui::Scrollbar* bar = BarOf(scroll);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(BarCommands(bar), 2) << "track and thumb";
    EXPECT_TRUE(bar->RaycastTarget());
    engine::Rect track = bar->TrackRect(), thumb = bar->ThumbRect();
    EXPECT_LE(track.width, ui::Scrollbar::THICKNESS + 0.01f) << "thin";
    EXPECT_NEAR(track.XMax(), 400, ui::Scrollbar::HIT_THICKNESS) << "at the right edge";
    EXPECT_NEAR(thumb.height, track.height * 500 / 2000, 0.5f) << "a quarter of the track: a quarter shows";
    EXPECT_NEAR(thumb.YMax(), track.YMax(), 0.01f) << "at the top";

    scroll->VerticalNormalizedPosition(0);
    EXPECT_NEAR(bar->ThumbRect().y, track.y, 0.01f) << "at the bottom end";

    // 400 is less than the view's 500, so there is nothing to scroll. The bar must then stop
    // drawing and stop taking clicks, yet stay in place as a component.
    content->Height(400);  // fits now
    RunFrames(1);
    EXPECT_EQ(BarCommands(bar), 0);
    EXPECT_FALSE(bar->RaycastTarget()) << "a hidden bar takes no clicks";
    EXPECT_EQ(BarOf(scroll)->Owner()->GetComponentsInChildren<ui::Scrollbar>().size(), 1u);
}

TEST_F(ScrollViewTest, TheThumbFollowsADragAndThePressInTheTrackPages) {
    ui::Scrollbar* bar = BarOf(scroll);
    ASSERT_NE(bar, nullptr);
    engine::Rect track = bar->TrackRect(), thumb = bar->ThumbRect();
    const float x = thumb.x + thumb.width / 2;

    // Press on the thumb, drag it half its travel down.
    const float travel = track.height - thumb.height;
    const engine::Vector2 grab{x, thumb.y + thumb.height / 2};
    InputFeed::Pointer(PointerAction::Down, grab);
    RunFrames(1);
    for (int i = 1; i <= 4; ++i) {
        InputFeed::Pointer(PointerAction::Move, {x, grab.y - travel / 2 * i / 4});
        RunFrames(1);
    }
    InputFeed::Pointer(PointerAction::Up, {x, grab.y - travel / 2});
    RunFrames(1);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 0.01f);
    EXPECT_NEAR(content->AnchoredPosition().y, 750, 2);

    // Below the thumb: a page on; above it: a page back.
    const float page = scroll->PageStep(ui::Axis::Vertical);
    // Two pixels inside either end of the track is clear of the thumb, which is near the middle. A
    // page is less than 500, so 750 + page stays under 1500 and no clamping hides a wrong step.
    InputFeed::Click({x, track.y + 2});
    RunFrames(2);
    EXPECT_NEAR(content->AnchoredPosition().y, 750 + page, 2);
    InputFeed::Click({x, track.YMax() - 2});
    RunFrames(2);
    EXPECT_NEAR(content->AnchoredPosition().y, 750, 2);
}

}  // namespace
