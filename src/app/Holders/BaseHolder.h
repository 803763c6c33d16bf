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
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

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

private:
    engine::Ref<ui::ScrollView> scrollRect;
    engine::Ref<ui::RectTransform> rectTransform;
};

}  // namespace Vellor::Holders
