/*
 * Checks which canvas counts as the master when two exist, which canvas groups it reports, and how
 * the role passes on when the holder is destroyed and ends when none is left.
 */
#include "FlowFixture.h"

namespace vtest {
namespace {

class MasterCanvasTest : public FlowFixture {};

TEST_F(MasterCanvasTest, TheFirstLiveMasterHoldsTheCanvasGroupsActiveOrNot) {
    auto* own = canvas->AddComponent<ui::CanvasGroup>();
    auto* panel = FullScreen("Panel");
    auto* inner = panel->AddComponent<ui::CanvasGroup>();
    panel->SetActive(false);
    flow::View* view = MakeView("Menu");  // views bring a group of their own

    auto* second = ui::CreateUiObject("Second");
    second->AddComponent<ui::Canvas>();
    second->AddComponent<flow::MasterCanvas>();
    second->AddComponent<ui::CanvasGroup>();

    EXPECT_EQ(flow::MasterCanvas::Object(), canvas);
    // The group under the inactive panel is listed, while the one on the second canvas is not.
    EXPECT_EQ(flow::MasterCanvas::CanvasGroups(),
              (std::vector<ui::CanvasGroup*>{own, inner, view->GetComponent<ui::CanvasGroup>()}));

    engine::Destroy(canvas);
    RunFrames(1);
    EXPECT_EQ(flow::MasterCanvas::Object(), second);
    engine::Destroy(second);
    RunFrames(1);
    EXPECT_EQ(flow::MasterCanvas::Object(), nullptr);
    EXPECT_TRUE(flow::MasterCanvas::CanvasGroups().empty());
}

}  // namespace
}  // namespace vtest
