/*
 * Moves between the nodes of an authored graph as game events arrive, hiding and showing views by
 * their ids. An event reaches OnGameEvent, which picks a transition and hands its target to Enter,
 * the one place that changes the current node. A list of the flows of this run lets AllowsShowing
 * ask them all about a view without holding a flow.
 */
#include "flow/ViewFlow.h"

#include "engine/Log.h"
#include "flow/GameEvents.h"
#include "flow/RunState.h"
#include "flow/View.h"

#include <algorithm>

namespace flow {

namespace {

struct ViewName {
    std::string_view category, name;
};

// "Vellor/TopBar" gives "Vellor" and "TopBar"; an id without a slash falls in "General". Both
// parts point into the id's own text, so the id must outlive the result.
ViewName Split(const std::string& id) {
    auto slash = id.find('/');
    if (slash == std::string::npos) return {"General", id};
    return {std::string_view(id).substr(0, slash), std::string_view(id).substr(slash + 1)};
}

bool Contains(const FlowNode* node, const std::string& view) {
    return node && std::find(node->views.begin(), node->views.end(), view) != node->views.end();
}

// The flows of this run, in creation order.
std::vector<engine::Ref<ViewFlow>>& LiveFlows() { return detail::PerRun<std::vector<engine::Ref<ViewFlow>>>(); }

}  // namespace

void ViewFlow::OnCreate() {
    engine::Ref<ViewFlow> self(this);
    LiveFlows().push_back(self);
    // The listener holds a reference, not a bare this, and checks it for each event, so an event
    // that arrives once the flow is gone or about to go is ignored.
    listener = GameEvents::Listen(
        [self](const GameEventMessage& m) {
            if (ViewFlow* flow = self.Get(); flow && !flow->IsDestroyRequested()) flow->OnGameEvent(m.EventName());
        },
        ListenerOrder::AfterListeners);
}

void ViewFlow::OnStart() {
    // A node entered before the first frame is kept; the start node does not replace it.
    if (current.empty() && !startNode.empty()) Enter(startNode);
}

void ViewFlow::OnDestroy() {
    if (listener) listener->Dispose();
    auto& flows = LiveFlows();
    flows.erase(std::remove_if(flows.begin(), flows.end(), [this](const engine::Ref<ViewFlow>& f) { return !f || f.Get() == this; }),
                flows.end());
}

bool ViewFlow::AllowsShowing(std::string_view category, std::string_view name) {
    const std::string id = std::string(category) + "/" + std::string(name);
    for (const auto& ref : LiveFlows()) {
        const ViewFlow* flow = ref.Get();
        // A flow that has entered no node yet forbids nothing.
        if (!flow || flow->current.empty()) continue;
        const bool governs = std::any_of(flow->nodes.begin(), flow->nodes.end(), [&](const FlowNode& n) { return Contains(&n, id); });
        if (governs && !Contains(flow->FindNode(flow->current), id)) return false;
    }
    return true;
}

const FlowNode* ViewFlow::FindNode(const std::string& name) const {
    for (auto& n : nodes)
        if (n.name == name) return &n;
    return nullptr;
}

// One event takes at most one step: with A to B and B to C both on the same event, a flow in A
// stops in B.
void ViewFlow::OnGameEvent(const std::string& eventName) {
    for (auto& t : transitions) {
        if (t.event != eventName || !(t.from.empty() || t.from == current)) continue;
        Enter(t.to);
        return;
    }
}

void ViewFlow::Enter(const std::string& nodeName) {
    const FlowNode* target = FindNode(nodeName);
    if (!target) {
        engine::LogWarning("view flow: no node named '" + nodeName + "'");
        return;
    }
    const FlowNode* leaving = FindNode(current);
    const bool again = leaving == target;
    if (again && !target->showAgain) return;
    // Set before any view is touched, so hooks that run during the hides and shows below already
    // see the new node.
    current = nodeName;
    if (leaving && !again)
        for (auto& viewId : leaving->views)
            if (!Contains(target, viewId)) View::HideView(Split(viewId).category, Split(viewId).name);
    for (auto& viewId : target->views) {
        auto [category, name] = Split(viewId);
        for (View* v : View::FindAll(category, name)) {
            if (again) v->Hide();  // the show then waits for the hide to end
            v->Show();
        }
    }
}

}  // namespace flow
