#include "app/UI/VelPopUpPicture.h"
#include "ui/Layout.h"

#include "app/AppSettings.h"
#include "app/EssentialExtensions.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "flow/ViewFlow.h"
#include "rx/Timers.h"
#include "ui/Gestures.h"

#include <algorithm>
#include <stdexcept>

namespace Vellor::UI {

namespace {
int TrackedTouches() {
    ui::GestureRecognizer* recognizer = ui::GestureRecognizer::Instance();
    return recognizer ? recognizer->TrackedTouchCount() : 0;
}
}  // namespace

VelPopUpPicture::VelPopUpPicture(const VelPopUpPicture& other)
    : Cloneable(other), scrollRect(other.scrollRect), imgPicture(other.imgPicture) {}

flow::Popup* VelPopUpPicture::Popup() const { return GetComponentInParent<flow::Popup>(); }

ui::RectTransform* VelPopUpPicture::RectPicture() {
    if (!rectPicture.IsAlive()) rectPicture = imgPicture ? ui::RectOf(imgPicture.Get()) : nullptr;
    return rectPicture.Get();
}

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
    rx::ObserveEveryValueChanged(&TrackedTouches, Owner())
        .Where([self](const int&) { return self && self->imgPicture && self->imgPicture->Owner()->ActiveInHierarchy(); })
        .Subscribe([self](int touches) {
            if (self && self->scrollRect) self->scrollRect->Enabled(touches != 2);
        })
        .AddTo(Owner());
}

void VelPopUpPicture::OnDestroy() {
    if (auto* recognizer = ui::GestureRecognizer::Instance(); recognizer && scaleGesture) recognizer->RemoveGesture(scaleGesture);
}

void VelPopUpPicture::OnStartShow() {
    if (auto* scroll = scrollRect.Get(); scroll && scroll->Content())
        EssentialExtensions::ResetLocal(scroll->Content()->GetTransform());
    if (auto* picture = imgPicture.Get()) EssentialExtensions::ResetLocal(picture->GetTransform());
    ui::RectTransform* viewport = scrollRect ? ui::RectOf(scrollRect.Get()) : nullptr;
    const float defaultWidth = viewport ? viewport->Width() : 0;
    if (ui::RectTransform* rect = RectPicture()) rect->Width(defaultWidth);
    engine::Ref<VelPopUpPicture> self(this);
    rx::NextFrame()
        .Subscribe([self, defaultWidth](rx::Unit) {
            if (!self || !self->imgPicture.IsAlive()) return;
            const float fitted = self->FittedWidth();
            if (ui::RectTransform* rect = self->RectPicture(); rect && fitted != defaultWidth) rect->Width(fitted);
            self->FitHeightTo(fitted);
            self->Centre();
        })
        .AddTo(Owner());
    flow::View::HideView(TOP_BAR_CATEGORY, TOP_BAR_VIEW);
}

void VelPopUpPicture::OnFinishShow() {
    if (auto* recognizer = ui::GestureRecognizer::Instance()) recognizer->AddGesture(ScaleGesture());
}

void VelPopUpPicture::OnStartHide() {
    if (auto* recognizer = ui::GestureRecognizer::Instance(); recognizer && scaleGesture) recognizer->RemoveGesture(scaleGesture);
}

void VelPopUpPicture::OnFinishHide() {
    if (auto* scroll = scrollRect.Get()) scroll->Enabled(true);
    // The reader may have left the screen while the popup closed (Escape during its hide).
    if (flow::ViewFlow::AllowsShowing(TOP_BAR_CATEGORY, TOP_BAR_VIEW)) flow::View::ShowView(TOP_BAR_CATEGORY, TOP_BAR_VIEW);
}

void VelPopUpPicture::ScaleGestureCallback(ui::Gesture& gesture) {
    if (TrackedTouches() != 2 || gesture.State() != ui::GestureState::Executing) return;
    ui::RectTransform* rect = RectPicture();
    if (!rect) return;
    const float multiplier = static_cast<ui::ScaleGesture&>(gesture).ScaleMultiplier();
    const float newWidth = std::max(rect->Width() * multiplier, FittedWidth());
    rect->Width(newWidth);
    FitHeightTo(newWidth);
    Centre();
}

float VelPopUpPicture::FittedWidth() {
    ui::RectTransform* viewport = scrollRect ? ui::RectOf(scrollRect.Get()) : nullptr;
    const engine::Sprite* sprite = imgPicture ? imgPicture->Sprite() : nullptr;
    if (!viewport) return MIN_WIDTH;
    float width = viewport->Width();
    if (sprite && sprite->Rect().width > 0 && sprite->Rect().height > 0)
        width = std::min(width, viewport->Height() * sprite->Rect().width / sprite->Rect().height);
    return std::max(width, MIN_WIDTH);
}

void VelPopUpPicture::Centre() {
    ui::RectTransform* viewport = scrollRect ? ui::RectOf(scrollRect.Get()) : nullptr;
    ui::RectTransform* content = scrollRect ? scrollRect->Content() : nullptr;
    ui::RectTransform* rect = RectPicture();
    auto* group = content ? content->Owner()->GetComponent<ui::VerticalLayoutGroup>() : nullptr;
    if (!viewport || !rect || !group) return;
    const float x = std::max(0.0f, (viewport->Width() - rect->Width()) / 2);
    const float y = std::max(0.0f, (viewport->Height() - rect->Height()) / 2);
    group->Padding({x, x, y, y});
}

void VelPopUpPicture::FitHeightTo(float width) {
    ui::RectTransform* rect = RectPicture();
    const engine::Sprite* sprite = imgPicture ? imgPicture->Sprite() : nullptr;
    if (!rect || !sprite || sprite->Rect().width <= 0) return;
    const engine::Rect pixels = sprite->Rect();
    rect->Height(pixels.height / (pixels.width / width));
}

void VelPopUpPicture::RemapReferences(const engine::CloneContext& context) {
    scrollRect = context.Map(scrollRect);
    imgPicture = context.Map(imgPicture);
}

}  // namespace Vellor::UI

Vellor::UI::VelPopUpPicture* AppSettings::PopUpPicture() {
    using Vellor::UI::VelPopUpPicture;
    AppSettings* settings = Instance();
    if (!settings->popUpPicture.IsAlive()) {
        flow::Popup* popup = flow::PopupDatabase::GetPopup(NamePopup::PICTURE);
        popup->Owner()->Name("PopUpPicture");
        auto* made = popup->Owner()->GetComponentInChildren<VelPopUpPicture>(engine::IncludeInactive::Yes);
        if (!made) {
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
