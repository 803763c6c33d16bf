/*
 * Tracks the MasterCanvas components created in the current engine run and answers each query from
 * the oldest one still alive. OnCreate appends to the list, and Object and CanvasGroups both go
 * through Current.
 */
#include "flow/MasterCanvas.h"

#include "flow/RunState.h"
#include "ui/Canvas.h"

#include <algorithm>
#include <vector>

namespace flow {

namespace {
struct Masters {
    std::vector<engine::Ref<MasterCanvas>> list;
};
Masters& All() { return detail::PerRun<Masters>(); }
}  // namespace

void MasterCanvas::OnCreate() { All().list.emplace_back(this); }

MasterCanvas* MasterCanvas::Current() {
    auto& list = All().list;
    // Pruning first puts the oldest live entry in front: with A gone and B, C alive, B is
    // returned.
    std::erase_if(list, [](const engine::Ref<MasterCanvas>& r) { return !r.IsAlive(); });
    return list.empty() ? nullptr : list.front().Get();
}

engine::SceneObject* MasterCanvas::Object() {
    MasterCanvas* m = Current();
    return m ? m->Owner() : nullptr;
}

}  // namespace flow

namespace flow {

std::vector<ui::CanvasGroup*> MasterCanvas::CanvasGroups() {
    engine::SceneObject* o = Object();
    if (!o) return {};
    return o->GetComponentsInChildren<ui::CanvasGroup>(engine::IncludeInactive::Yes);
}

}  // namespace flow
