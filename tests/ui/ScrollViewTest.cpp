#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/ScrollView.h"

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
        auto* view = Box("view", {0, 0}, {400, 500});
        view->AddComponent<ui::Image>();
        view->AddComponent<ui::Mask>();
        scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        auto* contentObject = ui::CreateUiObject("content", view->GetTransform());
        content = RectOf(contentObject);
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 2000});
        content->AnchoredPosition({0, 0});
        scroll->Content(content);
        RunFrames(1);
    }
    // Drags from (200, 100) upwards by `dy` pixels over `frames` frames of 10 ms.
    void Drag(float dy, int frames) {
        InputFeed::Pointer(PointerAction::Down, {200, 100});
        Advance(10ms);
        for (int i = 1; i <= frames; ++i) {
            InputFeed::Pointer(PointerAction::Move, {200, 100 + dy * i / frames});
            Advance(10ms);
        }
    }
    void Release(float y) {
        InputFeed::Pointer(PointerAction::Up, {200, y});
        Advance(10ms);
    }
    ui::ScrollView* scroll = nullptr;
    ui::RectTransform* content = nullptr;
};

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
    scroll->StopMovement();

    Drag(-500, 5);  // past the top
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3);
    Release(-400);
}

TEST_F(ScrollViewTest, AReleasedDragKeepsMovingAndSlowsDownOnUnscaledTime) {
    engine::Time::TimeScale(0);
    Drag(100, 5);  // 20 units per 10 ms frame
    Release(200);
    float atRelease = content->AnchoredPosition().y;
    float speed = scroll->Velocity().y;
    EXPECT_GT(speed, 500);

    RunFor(200ms);
    float later = content->AnchoredPosition().y;
    EXPECT_GT(later, atRelease + 20);
    EXPECT_LT(scroll->Velocity().y, speed);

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
    InputFeed::Pointer(PointerAction::Move, {200, 100});
    InputFeed::Scroll(-3);  // the wheel down shows what is below
    RunFrames(1);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 3 * scroll->ScrollSensitivity());
}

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
    EXPECT_GE(content->AnchoredPosition().y, 120);

    scroll->StopMovement();
    InputFeed::Click({200, 400});
    RunFrames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollViewTest, ACloneScrollsItsOwnContent) {
    auto* copy = engine::SceneObject::Instantiate(*scroll->Owner(), canvasObject->GetTransform());
    auto* other = copy->GetComponent<ui::ScrollView>();
    ASSERT_NE(other->Content(), nullptr);
    EXPECT_NE(other->Content(), content);
    EXPECT_EQ(other->Content()->Owner(), copy->GetTransform()->Find("content")->Owner());

    other->VerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(other->Content()->AnchoredPosition().y, 1500);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
}

}  // namespace
