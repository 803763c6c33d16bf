/*
 * Stands in for an ad SDK in tests by writing each operation down as text and doing nothing else
 * on its own. Queries and Show answer from per-type flags that the test sets, and no operation
 * here changes those flags. Callbacks run only through Fire, straight on the receiver registered
 * last. Tests compare the recorded text, so changing its spelling or spacing changes what they
 * match.
 */
#include "platform/ads/ScriptedAdMediation.h"

#include <stdexcept>

namespace platform {

namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

void ScriptedAdMediation::SetLogLevel(int level) { Record("SetLogLevel(" + std::to_string(level) + ")"); }
void ScriptedAdMediation::SetTesting(bool testMode) { Record("SetTesting(" + Flag(testMode) + ")"); }
void ScriptedAdMediation::SetSmartBanners(bool enabled) { Record("SetSmartBanners(" + Flag(enabled) + ")"); }
void ScriptedAdMediation::SetBannerAnimation(bool enabled) { Record("SetBannerAnimation(" + Flag(enabled) + ")"); }
void ScriptedAdMediation::SetTabletBanners(bool enabled) { Record("SetTabletBanners(" + Flag(enabled) + ")"); }
void ScriptedAdMediation::SetChildDirectedTreatment(bool enabled) {
    Record("SetChildDirectedTreatment(" + Flag(enabled) + ")");
}
void ScriptedAdMediation::MuteVideosIfCallsMuted(bool mute) { Record("MuteVideosIfCallsMuted(" + Flag(mute) + ")"); }
void ScriptedAdMediation::SetAutoCache(AdType type, bool enabled) {
    Record(std::string("SetAutoCache(") + AdTypeName(type) + ", " + Flag(enabled) + ")");
}
void ScriptedAdMediation::DisableLocationPermissionCheck() { Record("DisableLocationPermissionCheck()"); }

void ScriptedAdMediation::Initialize(const std::string& appKey, AdTypes types, bool hasConsent) {
    // An empty set of types leaves its place blank, as in "Initialize(key, , consent=0)".
    Record("Initialize(" + appKey + ", " + AdTypesText(types) + ", consent=" + Flag(hasConsent) + ")");
}

void ScriptedAdMediation::UpdateConsent(bool hasConsent) { Record("UpdateConsent(" + Flag(hasConsent) + ")"); }

void ScriptedAdMediation::SetBannerCallbacks(IBannerCallbacks* receiver) {
    // The text tells only a receiver from null, so it stays the same from run to run whatever the
    // address is.
    Record(receiver ? "SetBannerCallbacks(receiver)" : "SetBannerCallbacks(null)");
    // The receiver is not owned; it has to stay alive until it is replaced or cleared here,
    // because Fire calls through this pointer.
    bannerReceiver = receiver;
}

void ScriptedAdMediation::SetInterstitialCallbacks(IInterstitialCallbacks* receiver) {
    Record(receiver ? "SetInterstitialCallbacks(receiver)" : "SetInterstitialCallbacks(null)");
    interstitialReceiver = receiver;
}

bool ScriptedAdMediation::CanShow(AdType type) {
    Record(std::string("CanShow(") + AdTypeName(type) + ")");
    // The query itself is recorded too, so code that polls adds an entry to the call list each
    // time.
    return State(type).canShow;
}

bool ScriptedAdMediation::IsLoaded(AdType type) {
    Record(std::string("IsLoaded(") + AdTypeName(type) + ")");
    return State(type).loaded;
}

bool ScriptedAdMediation::IsPrecache(AdType type) {
    Record(std::string("IsPrecache(") + AdTypeName(type) + ")");
    return State(type).precache;
}

bool ScriptedAdMediation::Show(AdType type) {
    Record(std::string("Show(") + AdTypeName(type) + ")");
    // The can-show flag plays no part here, and the loaded flag stays set: after SetLoaded(type,
    // true), two shows in a row both return true.
    return State(type).loaded;
}

// Only recorded: the type does not become loaded until the test calls SetLoaded.
void ScriptedAdMediation::Cache(AdType type) { Record(std::string("Cache(") + AdTypeName(type) + ")"); }
void ScriptedAdMediation::HideBanner() { Record("HideBanner()"); }

void ScriptedAdMediation::Fire(AdCallback callback, bool isPrecache, int heightPixels) {
    // Relies on the order of the enumerators: those for banners must all follow BannerLoaded, and
    // those for interstitials must all come before it.
    bool isBanner = callback >= AdCallback::BannerLoaded;
    // Only the receiver of the callback's own kind is checked. The other pointer may be null,
    // which does no harm because the switch never calls through it for this callback.
    if (isBanner ? bannerReceiver == nullptr : interstitialReceiver == nullptr)
        throw std::logic_error(isBanner ? "no banner callback receiver is registered"
                                        : "no interstitial callback receiver is registered");
    IInterstitialCallbacks* i = interstitialReceiver;
    IBannerCallbacks* b = bannerReceiver;
    switch (callback) {
    case AdCallback::InterstitialLoaded: i->OnInterstitialLoaded(isPrecache); break;
    case AdCallback::InterstitialFailedToLoad: i->OnInterstitialFailedToLoad(); break;
    case AdCallback::InterstitialShowFailed: i->OnInterstitialShowFailed(); break;
    case AdCallback::InterstitialShown: i->OnInterstitialShown(); break;
    case AdCallback::InterstitialClosed: i->OnInterstitialClosed(); break;
    case AdCallback::InterstitialClicked: i->OnInterstitialClicked(); break;
    case AdCallback::InterstitialExpired: i->OnInterstitialExpired(); break;
    // The receiver takes the height first and the precache flag second, the reverse of Fire's own
    // parameters.
    case AdCallback::BannerLoaded: b->OnBannerLoaded(heightPixels, isPrecache); break;
    case AdCallback::BannerFailedToLoad: b->OnBannerFailedToLoad(); break;
    case AdCallback::BannerShown: b->OnBannerShown(); break;
    case AdCallback::BannerShowFailed: b->OnBannerShowFailed(); break;
    case AdCallback::BannerClicked: b->OnBannerClicked(); break;
    case AdCallback::BannerExpired: b->OnBannerExpired(); break;
    }
}

// Count("Show") counts "Show(Interstitial)" but not "CanShow(Interstitial)", since the match
// starts at the first character. Count("SetBanner") does not count "SetBannerCallbacks(null)",
// since the next character is not a parenthesis. A full text such as "Show(Interstitial)" counts
// exact matches.
int ScriptedAdMediation::Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls)
        if (c == call || (c.size() > call.size() && c.compare(0, call.size(), call) == 0 && c[call.size()] == '('))
            ++n;
    return n;
}

}  // namespace platform
