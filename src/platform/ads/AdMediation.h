// The ad-mediation SDK as the application sees it: configuration, initialisation with an
// application key, ad types and the consent flag, caching, can-show / is-loaded queries,
// show and hide, and two callback receivers (interstitial and banner, 13 callbacks).
//
//     sdk.SetAutoCache(platform::AdType::Interstitial, true);
//     sdk.Initialize(key, platform::AdType::Interstitial | platform::AdType::BannerBottom, consent);
//     sdk.SetInterstitialCallbacks(&receiver);
//     if (sdk.CanShow(platform::AdType::Interstitial) && sdk.IsLoaded(platform::AdType::Interstitial))
//         sdk.Show(platform::AdType::Interstitial);
//
// Implementations: SimulatedAdMediation (the desktop: fake ads on a canvas of its own) and
// ScriptedAdMediation (tests: records calls, fires callbacks on demand). The shell chooses.
//
// Threading: every operation is called on the main thread. Callbacks arrive on a thread of
// the SDK's choosing (the simulated SDK uses one of its own): a receiver hands them to the
// main thread (engine::MainThread::Post) and never calls back into the SDK from them.
// Lifetime: a receiver stays registered until it is replaced or set to nullptr; once that
// call has returned, the old receiver is not called any more.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The ad types the application requests; a set of them is an AdTypes.
enum class AdType : std::uint8_t { Interstitial = 1, BannerBottom = 2 };

class AdTypes {
public:
    constexpr AdTypes() = default;
    constexpr AdTypes(AdType type) : bits(static_cast<std::uint8_t>(type)) {}
    constexpr bool Has(AdType type) const { return (bits & static_cast<std::uint8_t>(type)) != 0; }
    constexpr bool Empty() const { return bits == 0; }
    constexpr std::uint8_t Bits() const { return bits; }
    friend constexpr AdTypes operator|(AdTypes a, AdTypes b) { return FromBits(a.bits | b.bits); }
    friend constexpr bool operator==(AdTypes, AdTypes) = default;

private:
    static constexpr AdTypes FromBits(int value) {
        AdTypes t;
        t.bits = static_cast<std::uint8_t>(value);
        return t;
    }
    std::uint8_t bits = 0;
};

constexpr AdTypes operator|(AdType a, AdType b) { return AdTypes(a) | AdTypes(b); }

// "Interstitial", "BannerBottom"; "Interstitial|BannerBottom" for a set, "" for none.
const char* AdTypeName(AdType type);
std::string AdTypesText(AdTypes types);

// Interstitial callbacks (7).
class IInterstitialCallbacks {
public:
    virtual ~IInterstitialCallbacks() = default;
    // A precache ad is a quicker, cheaper ad that the SDK loads before a full one.
    virtual void OnInterstitialLoaded(bool isPrecache) = 0;
    virtual void OnInterstitialFailedToLoad() = 0;
    virtual void OnInterstitialShowFailed() = 0;
    virtual void OnInterstitialShown() = 0;
    virtual void OnInterstitialClosed() = 0;
    virtual void OnInterstitialClicked() = 0;
    virtual void OnInterstitialExpired() = 0;
};

// Banner callbacks (6).
class IBannerCallbacks {
public:
    virtual ~IBannerCallbacks() = default;
    virtual void OnBannerLoaded(int heightPixels, bool isPrecache) = 0;
    virtual void OnBannerFailedToLoad() = 0;
    virtual void OnBannerShown() = 0;
    virtual void OnBannerShowFailed() = 0;
    virtual void OnBannerClicked() = 0;
    virtual void OnBannerExpired() = 0;
};

class IAdMediation {
public:
    virtual ~IAdMediation() = default;

    // Configuration, before Initialize.
    virtual void SetLogLevel(int level) = 0;  // the SDK's own code, passed through
    virtual void SetTesting(bool testMode) = 0;
    virtual void SetSmartBanners(bool enabled) = 0;
    virtual void SetBannerAnimation(bool enabled) = 0;
    virtual void SetTabletBanners(bool enabled) = 0;
    virtual void SetChildDirectedTreatment(bool enabled) = 0;
    virtual void MuteVideosIfCallsMuted(bool mute) = 0;
    virtual void SetAutoCache(AdType type, bool enabled) = 0;
    virtual void DisableLocationPermissionCheck() = 0;

    virtual void Initialize(const std::string& appKey, AdTypes types, bool hasConsent) = 0;
    // The user changed their consent answer after Initialize; later ad requests follow it.
    virtual void UpdateConsent(bool hasConsent) = 0;
    virtual void SetBannerCallbacks(IBannerCallbacks* receiver) = 0;
    virtual void SetInterstitialCallbacks(IInterstitialCallbacks* receiver) = 0;

    // May an ad of the type be shown now (placement rules, frequency caps)? Independent of
    // whether one is loaded.
    virtual bool CanShow(AdType type) = 0;
    virtual bool IsLoaded(AdType type) = 0;
    // True when the loaded ad of the type is a precache ad.
    virtual bool IsPrecache(AdType type) = 0;
    // Returns whether the ad went on screen; the outcome also comes as a callback.
    virtual bool Show(AdType type) = 0;
    virtual void Cache(AdType type) = 0;
    virtual void HideBanner() = 0;
};

}  // namespace platform
