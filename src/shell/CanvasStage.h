// The stage of a running application: the scene's canvases, seen by the script runner and
// the UI dump (see Stage.h for what each question means).
//
//     shell::CanvasStage stage;      // reads whatever the running engine's scene holds
//     auto r = stage.Resolve({shell::Target::Kind::Text, "Chat"}, shell::Stage::ForClick::Yes);
//
// What counts as visible: the object is active in the hierarchy, has a rect transform
// under a root canvas, its rectangle has an area, lies at least partly on screen and
// inside every mask above it, and its alpha (its graphic's colour alpha, if it has a
// graphic, times every enclosing canvas group's alpha) is above zero. Being drawn over by
// something else does not make an object hidden; a tap checks that separately.
//
// A "text" target matches a label whose text is that, or whose text without markup is
// that ("<b>Menu</b>" matches "Menu"). A path may name inactive objects too (to expect
// them hidden); when several objects have the same path, an active one wins.
//
// Threading: main thread only, while an engine runs. It keeps no pointers between calls.
#pragma once

#include "shell/Stage.h"

namespace shell {

class CanvasStage final : public Stage {
public:
    Resolution Resolve(const Target& target, ForClick forClick) override;
    std::optional<std::string> ClickReceiverAt(engine::Vector2 point) override;
    std::optional<std::string> TextAt(const std::string& path) override;
    bool HasFocusedTextField() override;
    std::optional<std::string> FocusPath() override;
    std::vector<UiNode> Dump() override;
};

}  // namespace shell
