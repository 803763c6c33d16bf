// The view flow: an authored graph that shows and hides views when game events arrive.
//
//     flow:                                  (authored, see docs/authoring.md)
//       startNode: Services
//       nodes:
//         - {name: Services,  views: [Vellor/Services]}
//         - {name: MainMenu,  views: [Vellor/MainMenu]}
//         - {name: ItemsList, views: [Vellor/ItemsList, Vellor/TopBar], showAgain: true}
//       transitions:
//         - {from: Services, event: ServicesInitiliazed, to: MainMenu}
//         - {event: GoItemsList, to: ItemsList}        # from any node
//
// A node is a set of views ("Category/Name"). Entering a node shows its views and hides the
// views of the node it leaves that it does not share; a view in both stays as it is. Entering
// the node it is already in runs its views again: each is hidden and then shown, so its
// children see a whole new show (a list opened from a list refills). The start node is
// entered when the flow starts (its first frame).
//
// Events: the flow hears every game event after all ordinary listeners (so a screen has read
// the event before its view starts to show). The first transition, in authored order, whose
// event matches and whose `from` is the current node or empty (any node) is taken; an event
// without a transition is ignored.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Disposable.h"

#include <string>
#include <string_view>
#include <vector>

namespace flow {

struct FlowNode {
    std::string name;
    std::vector<std::string> views;  // "Category/Name"
    bool showAgain = false;          // entered from itself: its views are shown anew
};

struct FlowTransition {
    std::string from;  // empty: any node
    std::string event;
    std::string to;
};

class ViewFlow : public engine::Cloneable<ViewFlow> {
public:
    ViewFlow() : Cloneable(engine::FrameUpdates::No) {}
    ViewFlow(const ViewFlow& other)
        : Cloneable(other), startNode(other.startNode), nodes(other.nodes), transitions(other.transitions) {}

    std::string startNode;
    std::vector<FlowNode> nodes;
    std::vector<FlowTransition> transitions;

    // The node the flow is in (empty before it starts).
    const std::string& CurrentNode() const { return current; }
    // Enters a node by name now; unknown names are logged and ignored.
    void Enter(const std::string& node);

    // Whether a view may be shown now by someone other than a flow: false only when a live
    // flow has the view in one of its nodes and its current node does not hold it (a popup
    // that hid a screen's bar must not bring it back over a screen the flow has moved to).
    static bool AllowsShowing(std::string_view category, std::string_view name);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    const FlowNode* FindNode(const std::string& name) const;
    void OnGameEvent(const std::string& eventName);

    std::string current;
    engine::DisposablePtr listener;
};

}  // namespace flow
