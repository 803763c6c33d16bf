// An ad-mediation SDK for tests: it records every call in order, answers the queries with
// what the test set, and fires any of the 13 callbacks when the test says so.
//
//     platform::ScriptedAdMediation sdk;
//     sdk.SetCanShow(platform::AdType::Interstitial, false);
//     service.ShowInterstitial();
//     EXPECT_THAT(sdk.Calls(), Contains("CanShow(Interstitial)"));
//     sdk.Fire(platform::AdCallback::InterstitialClosed);   // on the calling thread
//
// Calls are recorded as text: the operation's name and its arguments, as in
// "Initialize(key, Interstitial|BannerBottom, consent=1)" or "SetAutoCache(BannerBottom, 1)".
// Show(type) answers the loaded state of the type and fires no callback by itself.
//
// Threading: main thread only; callbacks fire synchronously inside Fire.
#pragma once

#include "platform/ads/AdMediation.h"

#include <string>
#include <vector>

namespace platform {

enum class AdCallback {
    InterstitialLoaded,
    InterstitialFailedToLoad,
    InterstitialShowFailed,
    InterstitialShown,
    InterstitialClosed,
    InterstitialClicked,
    InterstitialExpired,
    BannerLoaded,
    BannerFailedToLoad,
    BannerShown,
    BannerShowFailed,
    BannerClicked,
    BannerExpired,
};

class ScriptedAdMediation final : public IAdMediation {
public:
    void SetLogLevel(int level) override;
    void SetTesting(bool testMode) override;
    void SetSmartBanners(bool enabled) override;
    void SetBannerAnimation(bool enabled) override;
    void SetTabletBanners(bool enabled) override;
    void SetChildDirectedTreatment(bool enabled) override;
    void MuteVideosIfCallsMuted(bool mute) override;
    void SetAutoCache(AdType type, bool enabled) override;
    void DisableLocationPermissionCheck() override;
    void Initialize(const std::string& appKey, AdTypes types, bool hasConsent) override;
    void UpdateConsent(bool hasConsent) override;
    void SetBannerCallbacks(IBannerCallbacks* receiver) override;
    void SetInterstitialCallbacks(IInterstitialCallbacks* receiver) override;
    bool CanShow(AdType type) override;
    bool IsLoaded(AdType type) override;
    bool IsPrecache(AdType type) override;
    bool Show(AdType type) override;
    void Cache(AdType type) override;
    void HideBanner() override;

    // Answers of the queries, per type (all false at first).
    void SetCanShow(AdType type, bool value) { State(type).canShow = value; }
    void SetLoaded(AdType type, bool value) { State(type).loaded = value; }
    void SetPrecache(AdType type, bool value) { State(type).precache = value; }

    // Fires one callback on the registered receiver of its kind. The loaded callbacks pass
    // `isPrecache` (and `heightPixels` for the banner). Throws std::logic_error when no
    // receiver of that kind is registered: a test that fires into nothing is wrong.
    void Fire(AdCallback callback, bool isPrecache = false, int heightPixels = 150);

    IInterstitialCallbacks* InterstitialReceiver() const { return interstitialReceiver; }
    IBannerCallbacks* BannerReceiver() const { return bannerReceiver; }

    const std::vector<std::string>& Calls() const { return calls; }
    // How many recorded calls are exactly `call`, or start with `call` followed by '('.
    int Count(const std::string& call) const;
    void ClearCalls() { calls.clear(); }

private:
    struct TypeState {
        bool canShow = false;
        bool loaded = false;
        bool precache = false;
    };
    TypeState& State(AdType type) { return type == AdType::Interstitial ? interstitial : banner; }
    void Record(std::string call) { calls.push_back(std::move(call)); }

    TypeState interstitial, banner;
    IInterstitialCallbacks* interstitialReceiver = nullptr;
    IBannerCallbacks* bannerReceiver = nullptr;
    std::vector<std::string> calls;
};

}  // namespace platform
