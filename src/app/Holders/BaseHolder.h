// BaseHolder: base of the two catalogue screens (items list, item view). A holder sits on the
// content object of a scroll view and its widgets are its children. It keeps the scroll view
// frozen during the show and hide animations, starts every show at the top, and reports the
// end of its show animation to the navigation controller, which ends the running transition.
//
//   OnStartShow    scroll view off; normalized position (0, 1); holder at anchored (0, 0)
//   OnFinishShow   scroll view on; ContentWizard::OnFinishShow executed
//   OnStartHide    scroll view off
//   OnFinishHide   normalized position (0, 1); holder at anchored (0, 0); scroll view stays off
//
// Subclasses that override a hook call the base version first.
//
// The two screens make their widgets a tick at a time (DelayInstantiateContentPrefabsInMS),
// so that a long page never stalls a frame: PreloadOverTicks warms their pools after
// creation, StartFilling makes a screen's widgets.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "rx/Disposables.h"

#include <cstdint>
#include <functional>

namespace ui {
class ScrollView;
class RectTransform;
}  // namespace ui

namespace Vellor::Holders {

class BaseHolder : public UIViewChildAbstract {
public:
    void OnStartShow() override;
    void OnFinishShow() override;
    void OnStartHide() override;
    void OnFinishHide() override;

protected:
    BaseHolder() = default;
    BaseHolder(const BaseHolder& other) : UIViewChildAbstract(other) {}

    // The scroll view on this object or the nearest ancestor (cached; nullptr when none).
    ui::ScrollView* ScrollRect();
    // This component's transform when it is a rectangle transform (cached), else nullptr.
    ui::RectTransform* RectTransform();

    // Calls `preload(CountObjectInInitialPool)` on that many ticks, the first on the next
    // frame; it ends with this component's scene object.
    void PreloadOverTicks(std::function<void(int count)> preload);
    // Calls `step(i)` for i = 0 .. count - 1, one a tick, the first on the next frame, then
    // `done`. It stops early, without `done`, when `keepGoing` (if given) turns false before
    // a step. A new filling or StopFilling cancels the one running; both end with the component.
    void StartFilling(int count, std::function<void(std::int64_t)> step, std::function<void()> done,
                      std::function<bool()> keepGoing = {});
    void StopFilling();

    void OnDestroy() override;

private:
    engine::Ref<ui::ScrollView> scrollRect;
    engine::Ref<ui::RectTransform> rectTransform;
    rx::SerialDisposable filling;
};

}  // namespace Vellor::Holders
