/*
 * Checks a flow that moves between named nodes on game events and shows the views each node lists.
 * The fixture builds five views with recorders, then a flow with four nodes and their transitions.
 * The flow enters its start node only when the first frame runs, so most tests begin with one
 * frame before sending events. Events change the current node at once, while the views need time
 * to finish their animations, so the tests let time run before they look at visibility.
 */
#include "FlowFixture.h"

#include "flow/GameEvents.h"
#include "flow/ViewFlow.h"

#include <algorithm>

namespace vtest {
namespace {

class ViewFlowTest : public FlowFixture {
protected:
    ViewFlowTest() {
        for (const char* name : {"Services", "Menu", "List", "Page", "Bar"})
            MakeView(name, 0.1f, 0.1f)->Owner()->AddComponent<HookRecorder>(&log, name);
        auto* o = engine::SceneObject::Create("Flow");
        flow = o->AddComponent<flow::ViewFlow>();
        flow->startNode = "Start";
        // A node has a name, its views as "category/name", and a flag that makes entering it again
        // hide and show its views. Only List sets the flag. List and Page share Bar.
        flow->nodes = {{"Start", {"Test/Services"}},
                       {"MainMenu", {"Test/Menu"}},
                       {"List", {"Test/List", "Test/Bar"}, true},
                       {"Page", {"Test/Page", "Test/Bar"}}};
        // Each entry is the node left, the event and the node entered. An empty first field
        // matches from whichever node is current, so GoList works anywhere, while GoBack works
        // only from Page.
        flow->transitions = {
            {"Start", "Ready", "MainMenu"}, {"", "GoList", "List"}, {"", "GoPage", "Page"}, {"Page", "GoBack", "List"}};
    }

    // The hook entries of `view`, without their times.
    std::vector<std::string> HooksOf(const std::string& view) const {
        std::vector<std::string> out;
        for (auto& entry : log)
            if (entry.rfind(view + ".", 0) == 0)
                out.push_back(entry.substr(view.size() + 1, entry.find('@') - view.size() - 1));
        return out;
    }
    bool Visible(const char* name) const { return flow::View::Find("Test", name)->IsVisible(); }

    flow::ViewFlow* flow = nullptr;
};

TEST_F(ViewFlowTest, EntersTheStartNodeInItsFirstFrame) {
    EXPECT_TRUE(log.empty());
    RunFrames(1);
    EXPECT_EQ(flow->CurrentNode(), "Start");
    EXPECT_EQ(HooksOf("Services"), (std::vector<std::string>{"StartShow"}));
}

TEST_F(ViewFlowTest, EventsMoveBetweenNodesAndSharedViewsStay) {
    RunFrames(1);
    flow::GameEvents::Send("GoBack");  // no transition from Start: ignored
    EXPECT_EQ(flow->CurrentNode(), "Start");
    flow::GameEvents::Send("Ready");  // the services view hides once its show is over
    EXPECT_EQ(flow->CurrentNode(), "MainMenu");
    // Services needs up to 100 ms to finish showing and another 100 ms to hide, which fits within
    // this wait.
    RunFor(300ms);
    EXPECT_TRUE(Visible("Menu"));
    EXPECT_FALSE(Visible("Services"));

    flow::GameEvents::Send("GoList");
    RunFor(200ms);
    flow::GameEvents::Send("GoPage");
    RunFor(200ms);
    EXPECT_TRUE(Visible("Page"));
    EXPECT_TRUE(Visible("Bar"));
    EXPECT_FALSE(Visible("List"));
    EXPECT_FALSE(Visible("Menu"));
    // The bar belongs to both nodes: it went through one show only.
    EXPECT_EQ(HooksOf("Bar"), (std::vector<std::string>{"StartShow", "FinishShow"}));

    flow::GameEvents::Send("GoBack");
    EXPECT_EQ(flow->CurrentNode(), "List");
}

TEST_F(ViewFlowTest, ScreensHearTheEventBeforeTheirViewStartsToShow) {
    // Screen entries go into the same log as the hooks, so positions in the log give the order
    // between the two.
    flow::GameEvents::AddListener(
        [&](const flow::GameEventMessage& m) { log.push_back("screen heard " + m.EventName()); });
    RunFrames(1);
    flow::GameEvents::Send("GoList");
    auto heard = std::find(log.begin(), log.end(), "screen heard GoList");
    auto shown = std::find_if(log.begin(), log.end(), [](auto& e) { return e.rfind("List.StartShow", 0) == 0; });
    // Both entries must exist before their positions are compared, since a missing one would be
    // the end iterator.
    ASSERT_NE(heard, log.end());
    ASSERT_NE(shown, log.end());
    EXPECT_LT(heard, shown);
}

TEST_F(ViewFlowTest, EnteringTheNodeAlreadyShownChangesNothing) {
    RunFrames(1);
    flow::GameEvents::Send("Ready");
    RunFor(300ms);
    // MainMenu does not set the flag for running its views again, and an event from any node lets
    // the flow enter it while it is already current.
    flow->transitions.push_back({"", "GoMainMenu", "MainMenu"});
    log.clear();
    float alpha = flow::View::Find("Test", "Menu")->Owner()->GetComponent<ui::CanvasGroup>()->Alpha();
    flow::GameEvents::Send("GoMainMenu");
    // Half of the 100 ms hide animation, so a hide started by mistake would show up as a changed
    // alpha as well as a log entry.
    RunFor(50ms);  // inside where a hide would be
    EXPECT_TRUE(HooksOf("Menu").empty());
    EXPECT_EQ(flow::View::Find("Test", "Menu")->Owner()->GetComponent<ui::CanvasGroup>()->Alpha(), alpha);
    EXPECT_TRUE(Visible("Menu"));
    EXPECT_EQ(flow->CurrentNode(), "MainMenu");
}

TEST_F(ViewFlowTest, EnteringTheSameNodeAgainRunsItsViewsAgainWhereTheNodeAsks) {
    RunFrames(1);
    flow::GameEvents::Send("GoList");
    // Lets the first show finish, so that the second GoList can start the hide at once instead of
    // queuing it.
    RunFor(100ms);
    log.clear();
    flow::GameEvents::Send("GoList");
    EXPECT_EQ(HooksOf("List"), (std::vector<std::string>{"StartHide"}));
    // Covers the full cycle of 100 ms to hide and 100 ms to show again.
    RunFor(200ms);
    EXPECT_EQ(HooksOf("List"), (std::vector<std::string>{"StartHide", "FinishHide", "StartShow", "FinishShow"}));
    EXPECT_EQ(HooksOf("Bar"), (std::vector<std::string>{"StartHide", "FinishHide", "StartShow", "FinishShow"}));
    EXPECT_TRUE(Visible("List"));
}


TEST_F(ViewFlowTest, AllowsShowingAViewOnlyWhereTheCurrentNodeHoldsIt) {
    EXPECT_TRUE(flow::ViewFlow::AllowsShowing("Test", "Bar")) << "before the flow starts";
    RunFrames(1);
    flow::GameEvents::Send("Ready");
    // Bar belongs to List and Page only, so MainMenu refuses it although the view exists.
    EXPECT_FALSE(flow::ViewFlow::AllowsShowing("Test", "Bar")) << "the main menu has no bar";
    EXPECT_TRUE(flow::ViewFlow::AllowsShowing("Test", "Popup")) << "a view no node names is not the flow's";
    flow::GameEvents::Send("GoPage");
    EXPECT_TRUE(flow::ViewFlow::AllowsShowing("Test", "Bar"));
    engine::Destroy(flow->Owner());
    RunFrames(1);
    flow::GameEvents::Send("Ready");
    EXPECT_TRUE(flow::ViewFlow::AllowsShowing("Test", "Bar")) << "a destroyed flow has no say";
}

}  // namespace
}  // namespace vtest
