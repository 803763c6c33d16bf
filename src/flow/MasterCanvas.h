// The master canvas: the one canvas that holds the views and the popups.
//
//     engine::SceneObject* canvas = flow::MasterCanvas::Object();   // nullptr when there is none
//
// Mark it by adding a MasterCanvas component to the scene object that carries the root
// ui::Canvas. Popups made from the popup database are placed under it. When several exist,
// the first one created that is still alive is the master.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/SceneObject.h"

#include <vector>

namespace ui {
class CanvasGroup;
}

namespace flow {

class MasterCanvas : public engine::Cloneable<MasterCanvas> {
public:
    MasterCanvas() : Cloneable(engine::FrameUpdates::No) {}

    static MasterCanvas* Current();
    // The master canvas's scene object, or nullptr.
    static engine::SceneObject* Object();
    // The canvas groups of the master canvas's object and of all its descendants, active or
    // not, in tree order (views and popups included); empty without a master canvas.
    static std::vector<ui::CanvasGroup*> CanvasGroups();

protected:
    void OnCreate() override;
};

}  // namespace flow
