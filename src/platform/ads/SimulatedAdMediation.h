// A simulated ad-mediation SDK for the desktop: fake ads that behave like served ones.
//
//     platform::SimulatedAdMediation sdk({.loadDelay = 2s, .fillRate = 0.8f});
//     sdk.SetAutoCache(platform::AdType::BannerBottom, true);
//     sdk.Initialize("key", platform::AdType::BannerBottom, true);   // loading starts
//     ...  OnBannerLoaded arrives on the SDK's thread about 2 s later (or failed to load)
//     sdk.Show(platform::AdType::BannerBottom);                      // the test strip appears
//
// Loading: a load takes `loadDelay` of the engine's unscaled time; it succeeds with the
// chance `fillRate` and a success is a precache ad with the chance `precacheShare` (draws of
// engine::Random, so engine::Random::Seed makes runs repeat). With automatic caching on for
// a type, Initialize starts its first load, a precache load is followed by a load of a full
// ad, a failed load is retried, and a shown interstitial is replaced by a new load. A failed
// banner load is reported only while no banner is on screen: one that fails behind a shown
// banner leaves that banner up, and "failed to load" would tell the application it is gone.
// Frequency cap: an interstitial may not be shown within `interstitialCap` after the last
// one went on screen, nor while one is on screen (CanShow answers false).
//
// What it shows is state (IsBannerVisible, BannerHeightPixels, IsInterstitialVisible) and,
// with `drawOnCanvas`, a canvas of its own on top of everything: a labelled test banner strip
// along the bottom edge and a full-window test interstitial with a close button. The close
// button (or CloseInterstitial) ends the interstitial, and so does the device back key, which
// the interstitial takes before the application sees it (a phone's full-screen ad does).
//
// Banner height: a served banner has a height in window pixels, and the application keeps a
// band of the same height free for it. The application knows that band in its own canvas
// units, so the shell passes `bannerHeight`, which turns it into pixels at the current
// scale; it is asked when a banner loads or shows and at every frame while one shows, so a
// resized window keeps strip and band in step. Without it the height is `bannerHeightPixels`.
//
// Threading: operations on the main thread, inside a running engine (it counts time in the
// engine's update phase). Callbacks are delivered in order on a thread owned by the SDK,
// one at a time; see AdMediation.h for what receivers must do with them.
// Lifetime: destroy it before the engine, or after; either way its frame hook and canvas go.
#pragma once

#include "engine/Clock.h"
#include "platform/ads/AdMediation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace platform {

enum class DrawOnCanvas { No, Yes };

struct SimulatedAdOptions {
    engine::Micros loadDelay = std::chrono::milliseconds(1500);
    float fillRate = 0.9f;       // 0: every load fails; 1: none does
    float precacheShare = 0.3f;  // of the successful loads
    engine::Micros interstitialCap = std::chrono::seconds(10);
    int bannerHeightPixels = 150;
    std::function<float()> bannerHeight;  // window pixels, now; empty: bannerHeightPixels
    DrawOnCanvas drawOnCanvas = DrawOnCanvas::Yes;
};

// What the application configured, for inspection.
struct SimulatedAdConfiguration {
    int logLevel = 0;
    bool testing = false;
    bool smartBanners = false;
    bool bannerAnimation = false;
    bool tabletBanners = false;
    bool childDirected = false;
    bool muteVideosIfCallsMuted = false;
    bool locationCheckDisabled = false;
    bool initialized = false;
    bool hasConsent = false;
    AdTypes initializedTypes;
};

class SimulatedAdMediation final : public IAdMediation {
public:
    explicit SimulatedAdMediation(SimulatedAdOptions options = {});
    ~SimulatedAdMediation() override;
    SimulatedAdMediation(const SimulatedAdMediation&) = delete;
    SimulatedAdMediation& operator=(const SimulatedAdMediation&) = delete;

    void SetLogLevel(int level) override { configuration.logLevel = level; }
    void SetTesting(bool testMode) override { configuration.testing = testMode; }
    void SetSmartBanners(bool enabled) override { configuration.smartBanners = enabled; }
    void SetBannerAnimation(bool enabled) override { configuration.bannerAnimation = enabled; }
    void SetTabletBanners(bool enabled) override { configuration.tabletBanners = enabled; }
    void SetChildDirectedTreatment(bool enabled) override { configuration.childDirected = enabled; }
    void MuteVideosIfCallsMuted(bool mute) override { configuration.muteVideosIfCallsMuted = mute; }
    void SetAutoCache(AdType type, bool enabled) override { Slot(type).autoCache = enabled; }
    void DisableLocationPermissionCheck() override { configuration.locationCheckDisabled = true; }
    void Initialize(const std::string& appKey, AdTypes types, bool hasConsent) override;
    void UpdateConsent(bool hasConsent) override;
    void SetBannerCallbacks(IBannerCallbacks* receiver) override;
    void SetInterstitialCallbacks(IInterstitialCallbacks* receiver) override;
    bool CanShow(AdType type) override;
    bool IsLoaded(AdType type) override { return Slot(type).loaded; }
    bool IsPrecache(AdType type) override { return Slot(type).loaded && Slot(type).precache; }
    bool Show(AdType type) override;
    void Cache(AdType type) override;
    void HideBanner() override;

    // What is on screen.
    bool IsBannerVisible() const { return bannerVisible; }
    // The banner's height in window pixels, as it is now (see bannerHeight).
    float BannerHeightPixels() const;
    bool IsInterstitialVisible() const { return interstitialVisible; }
    // The close action of the interstitial: it leaves the screen, "closed" is delivered.
    void CloseInterstitial();
    // The canvas objects, while shown with drawOnCanvas (else nullptr).
    engine::SceneObject* BannerObject() const;
    engine::SceneObject* InterstitialObject() const;
    engine::SceneObject* CloseButtonObject() const;

    const SimulatedAdConfiguration& Configuration() const { return configuration; }
    bool IsLoading(AdType type) const { return Slot(type).loading; }
    const SimulatedAdOptions& Options() const { return options; }

private:
    struct TypeSlot {
        bool autoCache = false;
        bool loading = false;
        engine::Micros readyAt{0};
        bool loaded = false;
        bool precache = false;
    };
    struct Delivery;  // the callback thread
    class Screen;     // the canvas objects

    TypeSlot& Slot(AdType type) { return type == AdType::Interstitial ? interstitial : banner; }
    const TypeSlot& Slot(AdType type) const { return type == AdType::Interstitial ? interstitial : banner; }
    void Tick();  // once per frame: finishes the loads that are due
    void FinishLoad(AdType type);
    void StartLoad(AdType type);
    void DeliverInterstitial(std::function<void(IInterstitialCallbacks&)> call);
    void DeliverBanner(std::function<void(IBannerCallbacks&)> call);

    SimulatedAdOptions options;
    SimulatedAdConfiguration configuration;
    TypeSlot interstitial, banner;
    bool bannerVisible = false;
    bool interstitialVisible = false;
    bool interstitialShownOnce = false;
    engine::Micros lastInterstitialAt{0};

    engine::Engine* hookEngine = nullptr;
    std::uint64_t hookRun = 0;
    std::uint64_t hookId = 0;
    std::uint64_t keyHookId = 0;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<Delivery> delivery;  // last: joined first, while the rest still exists
};

}  // namespace platform
