/*
 * Shows a picture in a scroll view and zooms it by pinch, keys or double click. Each zoom goes
 * through ZoomAt or Fit, which work out a size and a top-left corner, and ends in Place, which
 * turns them into content size, offset and scroll position. Those corners are in the view's own
 * units, measured from its top-left with y growing downward, while pointer positions and WorldRect
 * have y growing upward. Zooming is possible only from the end of the show to the start of the
 * hide: `zooming` guards keys and clicks, and the pinch gesture is registered for just that time.
 */
#include "app/UI/VelPopUpPicture.h"

#include "app/AppSettings.h"
#include "app/EssentialExtensions.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "flow/ViewFlow.h"
#include "engine/Input.h"
#include "rx/Timers.h"
#include "ui/Gestures.h"

#include <algorithm>
#include <stdexcept>

namespace Vellor::UI {

namespace {
// Without a recognizer the count is 0, which leaves scrolling on and pinches ignored.
int TrackedTouches() {
    ui::GestureRecognizer* recognizer = ui::GestureRecognizer::Instance();
    return recognizer ? recognizer->TrackedTouchCount() : 0;
}
}  // namespace

// Only the authored references are copied. The gesture's callback refers to the source component,
// so a shared gesture would zoom the source's picture.
VelPopUpPicture::VelPopUpPicture(const VelPopUpPicture& other)
    : Cloneable(other), scrollRect(other.scrollRect), imgPicture(other.imgPicture) {}

flow::Popup* VelPopUpPicture::Popup() const { return GetComponentInParent<flow::Popup>(); }

// The rect is looked up again only once the cached one is dead.
ui::RectTransform* VelPopUpPicture::RectPicture() {
    if (!rectPicture.IsAlive()) rectPicture = imgPicture ? ui::RectOf(imgPicture.Get()) : nullptr;
    return rectPicture.Get();
}

// Built on first use and kept across openings, so its callback is added just once.
const std::shared_ptr<ui::ScaleGesture>& VelPopUpPicture::ScaleGesture() {
    if (!scaleGesture) {
        scaleGesture = std::make_shared<ui::ScaleGesture>();
        engine::Ref<VelPopUpPicture> self(this);
        scaleGesture->StateUpdated().Add([self](ui::Gesture& g) {
            if (auto* popup = self.Get()) popup->ScaleGestureCallback(g);
        });
    }
    return scaleGesture;
}

void VelPopUpPicture::OnCreate() {
    // Two fingers down: no scrolling, so a pinch does not pan the picture.
    engine::Ref<VelPopUpPicture> self(this);
    // Only a count of exactly two turns scrolling off; a third finger, or lifting one, turns it on
    // again. The watcher lives as long as the owner, hence the test that the picture is active.
    rx::ObserveEveryValueChanged(&TrackedTouches, Owner())
        .Where([self](const int&) { return self && self->imgPicture && self->imgPicture->Owner()->ActiveInHierarchy(); })
        .Subscribe([self](int touches) {
            if (self && self->scrollRect) self->scrollRect->Enabled(touches != 2);
        })
        .AddTo(Owner());
    rx::EveryUpdate()
        .Subscribe([self](std::int64_t) {
            if (auto* popup = self.Get(); popup && popup->zooming) popup->ReadKeys();
        })
        .AddTo(Owner());
}

void VelPopUpPicture::OnDestroy() {
    // Reads the field and not ScaleGesture(), which would create a gesture merely to remove it.
    // The recognizer is shared, so the gesture has to be taken out when this component goes.
    if (auto* recognizer = ui::GestureRecognizer::Instance(); recognizer && scaleGesture) recognizer->RemoveGesture(scaleGesture);
}

void VelPopUpPicture::OnStartShow() {
    zooming = false;
    if (auto* scroll = scrollRect.Get(); scroll && scroll->Content())
        EssentialExtensions::ResetLocal(scroll->Content()->GetTransform());
    if (auto* picture = imgPicture.Get()) EssentialExtensions::ResetLocal(picture->GetTransform());
    ui::RectTransform* viewport = View();
    const float defaultWidth = viewport ? viewport->Width() : 0;
    if (ui::RectTransform* rect = RectPicture()) rect->Width(defaultWidth);
    engine::Ref<VelPopUpPicture> self(this);
    // The real fit waits one frame and uses the sprite and view size found then; until that frame
    // the picture simply has the view's width.
    rx::NextFrame()
        .Subscribe([self](rx::Unit) {
            if (self && self->imgPicture.IsAlive()) self->Fit();
        })
        .AddTo(Owner());
    flow::View::HideView(TOP_BAR_CATEGORY, TOP_BAR_VIEW);
}

void VelPopUpPicture::OnFinishShow() {
    if (auto* recognizer = ui::GestureRecognizer::Instance()) recognizer->AddGesture(ScaleGesture());
    zooming = true;
    engine::SceneObject* picture = imgPicture ? imgPicture->Owner() : nullptr;
    // The click handler stays on the picture between openings, so it is added once per picture
    // object. A second handler would undo the first: one would zoom in, the other would see an
    // enlarged picture and fit it again.
    if (picture && clicksOf.Get() != picture) {
        clicksOf = picture;
        engine::Ref<VelPopUpPicture> self(this);
        // The handle lives with the picture's trigger, which lives with the picture.
        ui::PointerClicks(picture).Add([self](const ui::PointerEventData& e) {
            if (auto* popup = self.Get()) popup->OnPictureClick(e);
        });
    }
}

void VelPopUpPicture::OnStartHide() {
    zooming = false;
    if (auto* recognizer = ui::GestureRecognizer::Instance(); recognizer && scaleGesture) recognizer->RemoveGesture(scaleGesture);
}

void VelPopUpPicture::OnFinishHide() {
    // The touch watcher ignores changes while the picture is inactive, so a hide with two fingers
    // down could otherwise leave scrolling off for the next opening.
    if (auto* scroll = scrollRect.Get()) scroll->Enabled(true);
    // The reader may have left the screen while the popup closed (Escape during its hide).
    if (flow::ViewFlow::AllowsShowing(TOP_BAR_CATEGORY, TOP_BAR_VIEW)) flow::View::ShowView(TOP_BAR_CATEGORY, TOP_BAR_VIEW);
}

void VelPopUpPicture::ScaleGestureCallback(ui::Gesture& gesture) {
    if (TrackedTouches() != 2 || gesture.State() != ui::GestureState::Executing) return;
    ui::RectTransform* rect = RectPicture();
    if (!rect) return;
    // The multiplier applies to the width the last update left, so updates compound: 400 with 1.1
    // twice gives 484.
    const float multiplier = static_cast<ui::ScaleGesture&>(gesture).ScaleMultiplier();
    ZoomAt(rect->Width() * multiplier, gesture.Focus());
}

void VelPopUpPicture::ReadKeys() {
    using engine::Input;
    using engine::KeyCode;
    using engine::KeyMods;
    ui::RectTransform* rect = RectPicture();
    ui::RectTransform* view = View();
    if (!rect || !view) return;
    // '+' is Shift+'=' on many keyboards; Ctrl with these keys is the text size.
    auto down = [](KeyCode key) { return Input::GetKeyDown(key, KeyMods::None) || Input::GetKeyDown(key, KeyMods::Shift); };
    // Keys have no pointer position, so they zoom around the middle of the view. Plus and minus
    // use the same factor, so one undoes the other unless the fitted width stops the shrinking.
    const engine::Vector2 centre = view->WorldRect().Center();
    if (down(KeyCode::Plus) || down(KeyCode::Equals)) ZoomAt(rect->Width() * KEY_ZOOM, centre);
    else if (Input::GetKeyDown(KeyCode::Minus, KeyMods::None)) ZoomAt(rect->Width() / KEY_ZOOM, centre);
    else if (Input::GetKeyDown(KeyCode::Alpha0, KeyMods::None)) Fit();
}

void VelPopUpPicture::OnPictureClick(const ui::PointerEventData& e) {
    ui::RectTransform* rect = RectPicture();
    // Only even counts act: clicks 2 and 4 of a quick series each toggle, click 3 does nothing.
    if (!zooming || !rect || e.clickCount < 2 || e.clickCount % 2 != 0) return;
    // Fitted (or close to it): to one pixel a pixel around the point; otherwise back.
    const float fitted = FittedWidth();
    // The 1% margin absorbs rounding: with a fitted width of 300, up to 303 counts as fitted. A
    // picture whose one-to-one width is below the fitted width stays fitted, because ZoomAt does
    // not go below that.
    if (rect->Width() <= fitted * 1.01f) ZoomAt(OneToOneWidth(), e.position);
    else Fit();
}

ui::RectTransform* VelPopUpPicture::View() const { return scrollRect ? ui::RectOf(scrollRect.Get()) : nullptr; }

// The largest width at which the whole picture fits the view, and the lower limit for ZoomAt. In a
// 400 by 300 view, a 1000 by 1500 sprite is limited by height: 300 * 1000 / 1500 = 200; a 1000 by
// 500 sprite would get 600 and is cut to 400. Without a usable sprite it is the view's width, and
// the result is at least MIN_WIDTH.
float VelPopUpPicture::FittedWidth() {
    ui::RectTransform* viewport = View();
    const engine::Sprite* sprite = imgPicture ? imgPicture->Sprite() : nullptr;
    if (!viewport) return MIN_WIDTH;
    float width = viewport->Width();
    if (sprite && sprite->Rect().width > 0 && sprite->Rect().height > 0)
        width = std::min(width, viewport->Height() * sprite->Rect().width / sprite->Rect().height);
    return std::max(width, MIN_WIDTH);
}

// The width at which one sprite pixel covers one pixel of the view's world rect. If a view 400
// units wide measures 800 there, a unit is 2 pixels and a 1000-pixel sprite needs 500 units. Where
// this can't be worked out, the fitted width is returned.
float VelPopUpPicture::OneToOneWidth() {
    ui::RectTransform* viewport = View();
    const engine::Sprite* sprite = imgPicture ? imgPicture->Sprite() : nullptr;
    if (!viewport || !sprite || viewport->Width() <= 0) return FittedWidth();
    const float pixelsPerUnit = viewport->WorldRect().width / viewport->Width();
    return pixelsPerUnit > 0 ? sprite->Rect().width / pixelsPerUnit : FittedWidth();
}

// Keeps the sprite's proportions: 1000 by 1500 at width 200 gives 1500 / 5 = 300. Without a usable
// sprite the current height stays.
float VelPopUpPicture::HeightFor(float width) {
    const engine::Sprite* sprite = imgPicture ? imgPicture->Sprite() : nullptr;
    if (!sprite || sprite->Rect().width <= 0) {
        ui::RectTransform* rect = RectPicture();
        return rect ? rect->Height() : 0;
    }
    const engine::Rect pixels = sprite->Rect();
    return pixels.height / (pixels.width / width);
}

engine::Vector2 VelPopUpPicture::PictureSize() {
    ui::RectTransform* rect = RectPicture();
    return rect ? rect->Size() : engine::Vector2{};
}

// Negative values mean that the picture reaches past the view's left or top edge. With the view's
// top at 600, the picture's at 700 and 2 world units per view unit, y is (600 - 700) / 2 = -50.
engine::Vector2 VelPopUpPicture::PictureTopLeft() {
    ui::RectTransform* view = View();
    ui::RectTransform* rect = RectPicture();
    if (!view || !rect) return {};
    const engine::Rect v = view->WorldRect(), r = rect->WorldRect();
    const float perUnit = view->Width() > 0 ? v.width / view->Width() : 1;
    return {(r.x - v.x) / perUnit, (v.YMax() - r.YMax()) / perUnit};
}

// Uses the same origin, direction and scale as PictureTopLeft, so ZoomAt can subtract one from the
// other.
engine::Vector2 VelPopUpPicture::ViewPoint(engine::Vector2 screen) const {
    ui::RectTransform* view = View();
    if (!view) return {};
    const engine::Rect v = view->WorldRect();
    const float perUnit = view->Width() > 0 ? v.width / view->Width() : 1;
    return {(screen.x - v.x) / perUnit, (v.YMax() - screen.y) / perUnit};
}

void VelPopUpPicture::ZoomAt(float width, engine::Vector2 screen) {
    ui::RectTransform* rect = RectPicture();
    // The scale factors below divide by the current width, so a picture without width can't be
    // zoomed.
    if (!rect || rect->Width() <= 0) return;
    const float newWidth = std::max(width, FittedWidth());
    const engine::Vector2 size = PictureSize();
    const engine::Vector2 topLeft = PictureTopLeft();
    const engine::Vector2 at = ViewPoint(screen);
    const engine::Vector2 newSize{newWidth, HeightFor(newWidth)};
    // The share of the picture left of (above) the point stays left of (above) it.
    const float kx = newSize.x / size.x, ky = size.y > 0 ? newSize.y / size.y : kx;
    // With the point at 100, the left edge at -50 and the width going from 400 to 800, the new
    // edge is 100 - 150 * 2 = -200. The point was 150 / 400 across the picture and is now 300 /
    // 800, the same share. Place may still shift the result to close a gap at an edge.
    Place(newSize, {at.x - (at.x - topLeft.x) * kx, at.y - (at.y - topLeft.y) * ky});
}

// Centres the picture: at 200 by 300 in a 400 by 300 view, the left margin is 100 and the top
// margin 0.
void VelPopUpPicture::Fit() {
    ui::RectTransform* view = View();
    if (!view) return;
    const float width = FittedWidth();
    const engine::Vector2 size{width, HeightFor(width)};
    Place(size, {(view->Width() - size.x) / 2, (view->Height() - size.y) / 2});
}

void VelPopUpPicture::Place(engine::Vector2 size, engine::Vector2 topLeft) {
    ui::RectTransform* view = View();
    ui::RectTransform* rect = RectPicture();
    ui::RectTransform* content = scrollRect ? scrollRect->Content() : nullptr;
    if (!view || !rect || !content) return;
    const engine::Vector2 viewSize = view->Size();
    engine::Vector2 offset, scrolled, contentSize;
    // Solves one axis. A length of 200 in a view of 400 with start 300 is moved back to offset
    // 200, with nothing to scroll. A length of 800 with start -200 gets offset 0, scroll 200 and
    // content 800; with start 50 the scroll is clamped to 0, so no gap opens before the picture.
    auto axis = [](float length, float viewLength, float start, float& offsetOut, float& scrolledOut, float& contentOut) {
        if (length <= viewLength) {  // wholly inside the view
            offsetOut = std::clamp(start, 0.0f, viewLength - length);
            scrolledOut = 0;
            contentOut = viewLength;
        } else {  // covering it
            offsetOut = 0;
            scrolledOut = std::clamp(-start, 0.0f, length - viewLength);
            contentOut = length;
        }
    };
    axis(size.x, viewSize.x, topLeft.x, offset.x, scrolled.x, contentSize.x);
    axis(size.y, viewSize.y, topLeft.y, offset.y, scrolled.y, contentSize.y);
    // Anchors and pivot go to the top-left corner first, because the sizes and positions set below
    // are relative to them.
    for (ui::RectTransform* r : {content, rect}) {
        r->AnchorMin({0, 1});
        r->AnchorMax({0, 1});
        r->Pivot({0, 1});
    }
    rect->SizeDelta(size);
    rect->AnchoredPosition({offset.x, -offset.y});
    content->SizeDelta(contentSize);
    // Leftover scrolling speed would carry the content away from the position set next.
    if (auto* scroll = scrollRect.Get()) scroll->StopMovement();
    // Scrolling right moves the content left, and scrolling down moves it up, hence the opposite
    // signs.
    content->AnchoredPosition({-scrolled.x, scrolled.y});
}

void VelPopUpPicture::RemapReferences(const engine::CloneContext& context) {
    scrollRect = context.Map(scrollRect);
    imgPicture = context.Map(imgPicture);
}

}  // namespace Vellor::UI

// Makes the picture popup on first use and again after the cached one was destroyed; otherwise the
// same one is returned.
Vellor::UI::VelPopUpPicture* AppSettings::PopUpPicture() {
    using Vellor::UI::VelPopUpPicture;
    AppSettings* settings = Instance();
    if (!settings->popUpPicture.IsAlive()) {
        flow::Popup* popup = flow::PopupDatabase::GetPopup(NamePopup::PICTURE);
        popup->Owner()->Name("PopUpPicture");
        auto* made = popup->Owner()->GetComponentInChildren<VelPopUpPicture>(engine::IncludeInactive::Yes);
        if (!made) {
            // The unusable popup is removed before throwing and nothing is cached, so the next
            // call starts afresh.
            engine::Destroy(popup->Owner());
            throw std::runtime_error(std::string("the popup ") + NamePopup::PICTURE + " has no VelPopUpPicture");
        }
        // The close button hides whichever picture popup is cached when it is clicked.
        popup->Data().SetButtonCallbacks({[] {
            AppSettings* current = Instance();
            if (auto* cached = current->popUpPicture.Get(); cached && current->popUpPicture.IsAlive())
                if (flow::Popup* shown = cached->Popup()) shown->Hide();
        }});
        settings->popUpPicture = made;
    }
    return settings->popUpPicture.Get();
}
