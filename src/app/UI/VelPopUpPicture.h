// The picture zoom popup: a picture shown at the width of its scroll view, panned with one
// finger, zoomed with a two-finger pinch (Ctrl+wheel on the desktop); the top bar is hidden
// while it is up.
//
//     VelPopUpPicture* p = AppSettings::PopUpPicture();     // made on first use, cached
//     p->Popup()->Data().SetImageSprites({sprite});          // the picture to show
//     p->Popup()->Show();
//
// Each show starts at the scroll view's width with the content back at its origin; on the
// next frame the picture is fitted into the view whatever its aspect (narrower for a tall
// one) and centred. Zooming counts only between the end of the show animation and the start
// of the hide animation, and never makes the picture smaller than fitted nor narrower than
// MIN_WIDTH (there is no upper limit):
//   a pinch              around the fingers' centre (the picture point under it stays put)
//   a double click/tap   fitted <-> one picture pixel per screen pixel, around the point
//   + / -  (also =)      by KEY_ZOOM around the view's centre;  0  fitted again
// Along an axis where the picture is smaller than the view it stays wholly inside the view;
// where it is larger it covers the view, so panning stops at its edges. The popup places the
// picture itself: the content is held at the view's top-left corner and is as large as the
// picture or the view, whichever is larger; the picture sits at the content's top-left
// corner or, when smaller than the view, inside it. While exactly two touches are down the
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
#include "ui/Pointer.h"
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
    static constexpr float KEY_ZOOM = 1.25f;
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

    // Zooms to `width` (never below the fitted width) keeping the picture point under
    // `screen` (pixels, origin at the lower left) where it is, as far as the view allows.
    void ZoomAt(float width, engine::Vector2 screen);
    // Fitted into the view and centred.
    void Fit();
    // The width at which one pixel of the picture is one pixel of the screen.
    float OneToOneWidth();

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
    // The width at which the whole picture shows in the scroll view (its width, or less for
    // a picture taller than the view), never below MIN_WIDTH; the view's width without a sprite.
    float FittedWidth();
    ui::RectTransform* View() const;
    // Sizes the picture (canvas units) and places its top-left corner at `topLeft` (canvas
    // units from the view's top-left corner, x right, y down), within the rules above.
    void Place(engine::Vector2 size, engine::Vector2 topLeft);
    engine::Vector2 PictureSize();
    engine::Vector2 PictureTopLeft();
    // A screen point in the view's units from its top-left corner (x right, y down).
    engine::Vector2 ViewPoint(engine::Vector2 screen) const;
    // Height from the shown sprite's aspect at `width`; the current height without a sprite.
    float HeightFor(float width);
    void ReadKeys();
    void OnPictureClick(const ui::PointerEventData& e);

    engine::Ref<ui::RectTransform> rectPicture;
    std::shared_ptr<ui::ScaleGesture> scaleGesture;
    bool zooming = false;  // from the end of the show to the start of the hide
    engine::Ref<engine::SceneObject> clicksOf;  // the picture whose clicks are watched
};

}  // namespace Vellor::UI
