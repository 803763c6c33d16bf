// DummyADS: the advertising service without an ad SDK. It keeps the state, reports itself
// initialised 100 ms after Init, shows no ads, and does the banner-area bookkeeping for the
// SDK-driven service derived from it (AppodealADS).
//
// Banner area: the content holder is the direct child "Content" of the master canvas. A
// banner on screen shortens it by AppSettings::ADSBannerHeight from the height it had when
// first measured (pivot decides which edges move); without a banner its edge offsets are
// zero. A missing holder fails the banner operation with NullReferenceError. Popups keep
// their controls out of the band as well: a popup stretched over the canvas's height has
// its bottom edge raised by the band while a banner shows (from its show on, and whenever
// the banner comes or goes while it is visible); its shade then ends at the banner.
// BannerAreaPixels is that band in window pixels now: what an ad SDK that draws its own
// banner must be told (the shell hands it to the simulated SDK of the desktop).
//
// Threading: main thread only. Lifetime: timers and the focus subscription end with the
// services object, and at the latest with the service.
#pragma once

#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "rx/Disposables.h"
#include "rx/Subjects.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace flow {
class Popup;
}
namespace ui {
class RectTransform;
}

namespace Vellor::ExternalServices::Advertisement {

// An authored reference the service cannot work without is missing.
class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DummyADS : public IAdvertisement {
public:
    static constexpr const char* CONTENT_HOLDER_MISSING = "Holder of content in MasterCanvas must have a name 'Content'";
    static constexpr std::int64_t INIT_DELAY_MS = 100;

    DummyADS(std::string adsKey, engine::SceneObject* servicesObject);
    ~DummyADS() override;
    DummyADS(const DummyADS&) = delete;
    DummyADS& operator=(const DummyADS&) = delete;

    // AppSettings::ADSBannerHeight (canvas units) × the master canvas's scale factor now;
    // the settings value itself when there is no master canvas.
    static float BannerAreaPixels();

    bool IsInitialized() const override { return isInitialized; }
    bool IsBannerShowed() const override { return isBannerShowed; }
    // True shortens the content holder; false gives it its full area back.
    void IsBannerShowed(bool value);

    void Init() override;
    void ShowInterstitial() override {}
    void ShowBanner() override {}
    void HideBanner() override {}
    void UpdateConsent(bool /*hasConsent*/) override {}
    rx::ReactiveCommand<>& OnInterstitialClosed() override;
    rx::ReactiveCommand<>& OnInterstitialShowFailed() override;

protected:
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    void IsInitialized(bool value) { isInitialized = value; }
    // A banner height in screen pixels, stored in canvas units.
    void AdsBannerHeight(float value);
    // The content holder's edge offsets back to zero, without touching isBannerShowed.
    void ResetContentHolder();
    // For subscriptions that end with the services object and with this service.
    void Keep(const rx::Subscription& subscription);
    // Stores the flag without touching the content holder (visible popups follow it).
    void StoreBannerShowed(bool value);

    std::string adsKey;
    engine::Ref<engine::SceneObject> servicesObject;
    rx::ReactiveCommand<> OnBannerLoaded;
    rx::ReactiveCommand<> OnBannerFailedToLoad;
    rx::CompositeDisposable DisposableShowBanner;
    rx::ReactiveCommand<> OnInterstitialLoaded;
    rx::ReactiveCommand<> OnInterstitialFailedToLoad;
    rx::CompositeDisposable DisposableShowInterstitial;
    // Handlers posted to the main thread run only while this holds.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

private:
    ui::RectTransform* ContentHolder();
    void GiveWayToBanner(flow::Popup& popup) const;
    float ContentDefaultHeight();
    float ScaleFactor();

    bool isInitialized = false;
    std::unique_ptr<rx::ReactiveCommand<>> interstitialClosed;
    std::unique_ptr<rx::ReactiveCommand<>> interstitialShowFailed;
    engine::Ref<ui::RectTransform> contentHolder;
    std::optional<float> contentDefaultHeight;
    std::optional<float> scaleFactor;
    float adsBannerHeight = 0;
    bool isBannerShowed = false;
    std::uint64_t popupListener = 0;
    // Last, so that it goes first: the subscriptions call into this service.
    rx::CompositeDisposable lifetime;
};

}  // namespace Vellor::ExternalServices::Advertisement
