/*
 * Checks single views: the order and timing of their hooks, queued requests, what is drawn and
 * clicked, and lookup by name. A view goes from Hidden through Showing to Shown and back through
 * Hiding, calling the hooks at the start and end of each animation. The tests advance the clock by
 * exact amounts and compare either the state or log entries stamped with unscaled milliseconds.
 * Views are made first and usually get one frame before they are used.
 */
#include "FlowFixture.h"

#include "engine/Input.h"

namespace vtest {
namespace {

using Strings = std::vector<std::string>;

class ViewTest : public FlowFixture {};

TEST_F(ViewTest, HooksComeInOrderWithTheAnimationTimeBetweenThem) {
    flow::View* view = MakeView("Menu", 0.3f, 0.2f);
    view->Owner()->AddComponent<HookRecorder>(&log, "root");
    auto* child = ui::CreateUiObject("Child", view->GetTransform());
    child->AddComponent<HookRecorder>(&log, "child");
    child->SetActive(false);  // inactive children hear the hooks too
    RunFrames(1);

    view->Show();
    // The hooks run inside Show itself, before another frame, and the view's own object hears them
    // before its child.
    EXPECT_EQ(log, (Strings{"root.StartShow@0", "child.StartShow@0"}));
    EXPECT_EQ(view->State(), flow::Visibility::Showing);
    // Stops 1 ms short of the 300 ms show to prove that nothing ends early; the next millisecond
    // completes it.
    Advance(299ms);
    EXPECT_EQ(log.size(), 2u);
    Advance(1ms);
    EXPECT_EQ(view->State(), flow::Visibility::Shown);

    // No time passes between the end of the show and this call, so FinishShow and StartHide both
    // carry 300.
    view->Hide();
    Advance(199ms);
    Advance(1ms);
    EXPECT_EQ(log,
              (Strings{"root.StartShow@0", "child.StartShow@0", "root.FinishShow@300", "child.FinishShow@300",
                       "root.StartHide@300", "child.StartHide@300", "root.FinishHide@500", "child.FinishHide@500"}));
    EXPECT_EQ(view->State(), flow::Visibility::Hidden);
}

TEST_F(ViewTest, RequestsDuringAnAnimationWaitForItsEnd) {
    flow::View* view = MakeView("Menu", 0.3f, 0.2f);
    view->Owner()->AddComponent<HookRecorder>(&log, "v");
    RunFrames(1);

    view->Show();
    Advance(100ms);
    view->Hide();  // waits for the show to end
    view->Show();  // the last request wins: stays shown
    view->Hide();
    // Brings the clock to 300, where the show ends and the last queued request, a hide, starts at
    // once. The Show and Hide before it leave no hooks of their own.
    Advance(200ms);
    Advance(200ms);
    view->Show();  // while hiding: shows once the hide is over
    RunFrames(1);
    EXPECT_EQ(log,
              (Strings{"v.StartShow@0", "v.FinishShow@300", "v.StartHide@300", "v.FinishHide@500", "v.StartShow@500"}));
    EXPECT_TRUE(view->IsVisible());
}

// Shows a view from its first update, inside a frame (before the animations advance).
class ShowOnUpdate : public engine::Component {
public:
    explicit ShowOnUpdate(flow::View* target) : view(target) {}
    void OnUpdate() override {
        if (view) view->Show();
        // Cleared after the first update so that later updates do nothing.
        view.Reset();
    }

private:
    engine::Ref<flow::View> view;
};

TEST_F(ViewTest, AnimationsRunOnUnscaledTimeAndEndNoSoonerThanTheNextFrame) {
    flow::View* zero = MakeView("Zero", 0, 0);
    flow::View* slow = MakeView("Slow", 0.3f, 0.2f);
    engine::SceneObject::Create("Starter")->AddComponent<ShowOnUpdate>(zero);
    // With scaled time stopped, the slow view below can reach Shown only if its animation follows
    // unscaled time.
    engine::Time::TimeScale(0);

    RunFrames(1);  // shown during the update phase: the same frame's late update does not end it
    EXPECT_EQ(zero->State(), flow::Visibility::Showing);
    RunFrames(1);
    EXPECT_EQ(zero->State(), flow::Visibility::Shown);

    // Requested between frames, so the next advance may already finish it, unlike the zero-length
    // show started inside a frame above.
    slow->Show();
    Advance(300ms);
    EXPECT_EQ(slow->State(), flow::Visibility::Shown);
}

TEST_F(ViewTest, NestedViewsKeepTheirChildrenToThemselves) {
    flow::View* outer = MakeView("Outer", 0, 0);
    auto* innerObject = FullScreen("Inner", outer->Owner());
    innerObject->AddComponent<flow::View>()->viewName = "Inner";
    // Sits on the nested view's own object, so the test also shows that the outer view does not
    // notify the object where another view begins.
    innerObject->AddComponent<HookRecorder>(&log, "inner");
    outer->Owner()->AddComponent<HookRecorder>(&log, "outer");
    RunFrames(1);

    outer->Show();
    EXPECT_EQ(log, (Strings{"outer.StartShow@0"}));
}

TEST_F(ViewTest, AHiddenViewIsNotDrawnAndTakesNoClicks) {
    int below = 0, onView = 0;
    // Made before the view, so it lies behind it. Both buttons fill the screen and each click can
    // land on either, which makes the two counters show who took it.
    MakeButton(FullScreen("Background"), &below);
    flow::View* view = MakeView("Menu", 0.1f, 0.1f);
    MakeButton(view->Owner(), &onView);
    RunFrames(1);

    ClickCentre();
    EXPECT_EQ(below, 1);
    // The hidden view's button is in front but must let the click through to the background.
    EXPECT_EQ(onView, 0);
    EXPECT_EQ(ui::CanvasGroup::EffectiveAlpha(*view->Owner()), 0.0f);

    view->Show();
    Advance(100ms);
    ClickCentre();
    EXPECT_EQ(onView, 1);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(ui::CanvasGroup::EffectiveAlpha(*view->Owner()), 1.0f);

    view->Hide();
    Advance(100ms);
    ClickCentre();
    EXPECT_EQ(below, 2);
    EXPECT_EQ(onView, 1);
}

TEST_F(ViewTest, ShowAnimationFadesScalesAndMovesBackToRest) {
    flow::View* view = MakeView("Menu", 0.2f, 0.2f);
    view->showAnimation.scale = 0.5f;
    view->showAnimation.move = {0, -100};
    ui::RectOf(view)->AnchoredPosition({10, 20});
    RunFrames(1);

    view->Show();
    auto* group = view->GetComponent<ui::CanvasGroup>();
    EXPECT_EQ(group->Alpha(), 0.0f);
    EXPECT_FLOAT_EQ(view->GetTransform()->LocalScale().x, 0.5f);
    // The move is an offset from the resting position: 20 + (-100) = -80 at the start, returning
    // to 20 at the end.
    EXPECT_FLOAT_EQ(ui::RectOf(view)->AnchoredPosition().y, -80);
    Advance(100ms);
    // Only the bounds are checked halfway, so the test does not depend on the shape of the fade.
    EXPECT_GT(group->Alpha(), 0.0f);
    EXPECT_LT(group->Alpha(), 1.0f);
    Advance(100ms);
    EXPECT_EQ(group->Alpha(), 1.0f);
    EXPECT_EQ(view->GetTransform()->LocalScale(), engine::Vector3::One());
    EXPECT_EQ(ui::RectOf(view)->AnchoredPosition(), (engine::Vector2{10, 20}));
}

TEST_F(ViewTest, ShowAndHideByCategoryAndName) {
    flow::View* a = MakeView("Bar", 0, 0);
    flow::View* b = MakeView("Bar", 0, 0);
    flow::View* other = MakeView("Other", 0, 0);
    RunFrames(1);

    // The result is the number of views that matched: both named Bar here, and none below, where
    // the category differs.
    EXPECT_EQ(flow::View::ShowView("Test", "Bar"), 2);
    EXPECT_EQ(flow::View::ShowView("Elsewhere", "Bar"), 0);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_TRUE(b->IsVisible());
    EXPECT_FALSE(other->IsVisible());
    EXPECT_EQ(flow::View::Find("Test", "Other"), other);

    engine::Destroy(a->Owner());
    RunFrames(1);
    // The first match is gone, so the lookup must move on to the remaining view of that name.
    EXPECT_EQ(flow::View::Find("Test", "Bar"), b);
}

}  // namespace
}  // namespace vtest
