// The picture zoom popup: a picture shown at the width of its scroll view, panned with one
// finger, zoomed with a two-finger pinch; the top bar is hidden while it is up.
//
//     VelPopUpPicture* p = AppSettings::PopUpPicture();     // made on first use, cached
//     p->Popup()->Data().SetImageSprites({sprite});          // the picture to show
//     p->Popup()->Show();
//
// Each show starts at the scroll view's width with the content back at its origin; on the
// next frame the picture is fitted into the view whatever its aspect (narrower for a tall
// one) and centred. Pinches count only between the end of the show animation and the start
// of the hide animation, and never make the picture smaller than fitted nor narrower than
// MIN_WIDTH (there is no upper limit). While exactly two touches are down the
// scroll view does not scroll, so a pinch does not pan.
//
// The popup database entry "VelPopUpPicture" authors the layout: the scroll view, the
// picture inside it (the popup's first content image) and the close button (its first
// content button). Touches come from the gesture recognizer that the navigation controller
// installs (ui::GestureRecognizer::Instance()).
//
// Threading: main thread only. Lifetime: the touch watch and the pending height fit end
// with the popup's scene object.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "engine/Component.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

#include <memory>

namespace flow {
class Popup;
}
namespace ui {
class Gesture;
class ScaleGesture;
}  // namespace ui

namespace Vellor::UI {

class VelPopUpPicture final : public engine::Cloneable<VelPopUpPicture, Vellor::Holders::UIViewChildAbstract> {
public:
    static constexpr float MIN_WIDTH = 250;
    static constexpr const char* TOP_BAR_CATEGORY = "Vellor";
    static constexpr const char* TOP_BAR_VIEW = "TopBar";

    VelPopUpPicture() = default;
    VelPopUpPicture(const VelPopUpPicture& other);

    void OnStartShow() override;
    void OnFinishShow() override;
    void OnStartHide() override;
    void OnFinishHide() override;

    // The popup this component belongs to (on its object or the nearest ancestor).
    flow::Popup* Popup() const;
    ui::RectTransform* RectPicture();

    // Authored parts.
    engine::Ref<ui::ScrollView> scrollRect;
    engine::Ref<ui::Image> imgPicture;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    const std::shared_ptr<ui::ScaleGesture>& ScaleGesture();
    void ScaleGestureCallback(ui::Gesture& gesture);
    // Height from the shown sprite's aspect at `width`; nothing without a sprite.
    void FitHeightTo(float width);
    // The width at which the whole picture shows in the scroll view (its width, or less for
    // a picture taller than the view), never below MIN_WIDTH; the view's width without a sprite.
    float FittedWidth();
    // Keeps a picture smaller than the view in its middle (padding of the content's group).
    void Centre();

    engine::Ref<ui::RectTransform> rectPicture;
    std::shared_ptr<ui::ScaleGesture> scaleGesture;
};

}  // namespace Vellor::UI
