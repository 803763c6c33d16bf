/*
 * Keeps the state of an advertising service without ads and moves the layout out of a banner's
 * way. IsBannerShowed changes the content holder first, then stores the flag and walks the visible
 * popups; the popup listener set up in the constructor applies the same rule to a popup as it
 * shows. The holder, its default height and the canvas scale are looked up on first use and
 * cached.
 */
#include "app/ExternalServices/Advertisement/DummyADS.h"

#include "app/AppSettings.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "rx/Rx.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

#include <chrono>

namespace Vellor::ExternalServices::Advertisement {

DummyADS::DummyADS(std::string key, engine::SceneObject* services)
    : adsKey(std::move(key)), servicesObject(services), adsBannerHeight(AppSettings::ADSBannerHeight()) {
    std::weak_ptr<bool> live = alive;
    // `this` is alive while `live` is: the subscription goes with the service.
    Keep(rx::OnApplicationFocusAsObservable().Subscribe([this, live](bool hasFocus) {
        if (!live.expired()) OnApplicationFocus(hasFocus);
    }));
    // Removed in the destructor, so `this` is alive whenever it is called.
    popupListener = flow::Popup::AddActionListener([this](flow::Popup& popup, flow::AnimationKind kind) {
        if (kind == flow::AnimationKind::Show) GiveWayToBanner(popup);
    });
}

// The popup listener holds a bare this, so it goes first. Dropping alive before the subscriptions
// are disposed makes a handler that still runs meanwhile see an expired pointer and return.
DummyADS::~DummyADS() {
    flow::Popup::RemoveActionListener(popupListener);
    alive.reset();
    lifetime.Dispose();
    DisposableShowBanner.Dispose();
    DisposableShowInterstitial.Dispose();
}

// Whichever ends first, the services object or this service, ends the subscription. With the
// services object already gone, lifetime alone holds it.
void DummyADS::Keep(const rx::Subscription& subscription) {
    if (engine::SceneObject* owner = servicesObject.Get()) subscription.AddTo(owner);
    lifetime.Add(subscription);
}

void DummyADS::Init() {
    std::weak_ptr<bool> live = alive;
    Keep(rx::Timer(std::chrono::milliseconds(INIT_DELAY_MS)).Subscribe([this, live](std::int64_t) {
        if (!live.expired()) IsInitialized(true);
    }));
}

rx::ReactiveCommand<>& DummyADS::OnInterstitialClosed() {
    if (!interstitialClosed) interstitialClosed = std::make_unique<rx::ReactiveCommand<>>();
    return *interstitialClosed;
}

rx::ReactiveCommand<>& DummyADS::OnInterstitialShowFailed() {
    if (!interstitialShowFailed) interstitialShowFailed = std::make_unique<rx::ReactiveCommand<>>();
    return *interstitialShowFailed;
}

float DummyADS::BannerAreaPixels() {
    float height = AppSettings::ADSBannerHeight();
    engine::SceneObject* master = flow::MasterCanvas::Object();
    ui::Canvas* canvas = master ? master->GetComponent<ui::Canvas>() : nullptr;
    return canvas ? height * canvas->ScaleFactor() : height;
}

// The cached reference is used while it holds; once empty, the canvas's direct children are
// searched again and the first "Content" wins. A missing canvas throws just like a missing child.
ui::RectTransform* DummyADS::ContentHolder() {
    if (ui::RectTransform* found = contentHolder.Get()) return found;
    engine::SceneObject* canvas = flow::MasterCanvas::Object();
    engine::Transform* holder = nullptr;
    if (canvas) {
        for (engine::Transform* child : canvas->GetTransform()->Children())
            if (child->Owner()->Name() == "Content") {
                holder = child;
                break;
            }
    }
    if (!holder) throw NullReferenceError(CONTENT_HOLDER_MISSING);
    contentHolder = ui::RectTransform::AsRect(holder);
    return contentHolder.Get();
}

float DummyADS::ContentDefaultHeight() {
    if (!contentDefaultHeight) {
        ui::RectTransform* holder = ContentHolder();
        contentDefaultHeight = holder ? holder->Height() : 0.0f;
    }
    return *contentDefaultHeight;
}

float DummyADS::ScaleFactor() {
    if (!scaleFactor) {
        engine::SceneObject* canvas = flow::MasterCanvas::Object();
        scaleFactor = canvas ? canvas->GetTransform()->LocalScale().x : 1.0f;
    }
    return *scaleFactor;
}

// At a canvas scale of 2, a banner 100 pixels high is stored as 50 units. With a zero scale there
// is nothing to divide by, so the value is kept undivided.
void DummyADS::AdsBannerHeight(float value) {
    float scale = ScaleFactor();
    adsBannerHeight = scale != 0 ? value / scale : value;
}

void DummyADS::ResetContentHolder() {
    if (ui::RectTransform* holder = ContentHolder()) {
        holder->OffsetMin({0, 0});
        holder->OffsetMax({0, 0});
    }
}

void DummyADS::IsBannerShowed(bool value) {
    if (value) {
        float height = ContentDefaultHeight();  // measured before the first change
        // Taken from the default height, not the current one: with 1000 and a band of 50, a
        // repeated call gives 950 again, not 900.
        if (ui::RectTransform* holder = ContentHolder()) holder->Height(height - AppSettings::ADSBannerHeight());
    } else {
        ResetContentHolder();
    }
    // Comes last: if the holder is missing, the throw above leaves the flag and the popups as they
    // were.
    StoreBannerShowed(value);
}

void DummyADS::StoreBannerShowed(bool value) {
    isBannerShowed = value;
    for (flow::Popup* popup : flow::Popup::VisiblePopups()) GiveWayToBanner(*popup);
}

void DummyADS::GiveWayToBanner(flow::Popup& popup) const {
    ui::RectTransform* rect = ui::RectOf(popup.Owner());
    // Only a popup as tall as the canvas reaches down into the band.
    if (!rect || rect->AnchorMin().y != 0 || rect->AnchorMax().y != 1) return;
    rect->OffsetMin({rect->OffsetMin().x, isBannerShowed ? AppSettings::ADSBannerHeight() : 0});
}

}  // namespace Vellor::ExternalServices::Advertisement
