// VelPromoSDK: the remote configuration of the application and the opener of its promotion
// page. At start-up it fetches one JSON document from the promotion endpoint:
//
//     {"needShowPage": true, "urlAndroid": "https://promo.example/page", "portrait": false,
//      "languages": "en_US,en_GB", "countToAds": 3, "delayAds": 10}
//
// which may switch on a promotion page (opened in the in-app browser, optionally in another
// screen orientation), replace the languages without extended content, and override the
// interstitial pacing (N, D). Every key is optional.
//
//     VelPromoSDK promo;
//     promo.InitAsObservable().Subscribe(...);   // yields `promo`, completes when the fetch ended
//     promo.OpenBrowser([] { report(); }, [] { ShowBanner(); });
//
// Bad documents apply nothing bad: a body that is not a JSON object applies nothing; a value
// of the wrong kind (a boolean that is not true/false, a count that is not a whole number or
// is out of range, an address that is not http(s)) leaves its setting as it was. The fetch
// ends, as a failure, after AppSettings::PromoFetchTimeLimitSec of unscaled time;
// with no endpoint configured nothing is fetched and the start ends at once. Each switch of
// the screen orientation for the page, and back, is logged as an info message.
//
// Threading: main thread only. Lifetime: its subscriptions end with the browser bridge's
// scene object, and at the latest with the service.
#pragma once

#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/Tasks.h"
#include "platform/browser/InAppBrowser.h"
#include "rx/Disposables.h"
#include "rx/Subjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::PromoSDK {

class VelInAppBrowserBridge;

class VelPromoSDK {
public:
    // How long OpenBrowser waits at most before it reports the page as done.
    static constexpr std::int64_t OPEN_BROWSER_LIMIT_MS = 6660;
    static constexpr std::int64_t ORIENTATION_THROTTLE_MS = 250;
    // Accepted ranges of the pacing overrides.
    static constexpr int COUNT_TO_ADS_MAX = 10000;
    static constexpr int DELAY_ADS_MAX_SEC = 86400;

    VelPromoSDK();
    ~VelPromoSDK();
    VelPromoSDK(const VelPromoSDK&) = delete;
    VelPromoSDK& operator=(const VelPromoSDK&) = delete;

    rx::Observable<VelPromoSDK*> InitAsObservable();
    void OpenBrowser(std::function<void()> onStartOpen = {}, std::function<void()> onClosed = {});
    bool IsActive() const { return !pageURL.empty(); }

    // Applies a fetched document as the start does (for tests and tools). Returns false when
    // the text is not a JSON object (nothing applied).
    bool ApplyDocument(std::string_view text);

    // The address fetched: <base>/_sdk/json/<application id, lower case>.json?v=<UTC file time>;
    // empty when no base address is configured.
    static std::string JSON_URL();
    // 100-nanosecond intervals since 1601-01-01 00:00 UTC.
    static std::int64_t WindowsFileTime(std::chrono::system_clock::time_point time);

    const std::string& PageURL() const { return pageURL; }
    engine::ScreenOrientation ScreenOrientationPromo() const { return screenOrientationPromo; }
    const platform::BrowserDisplayOptions& DisplayOptions() const { return displayOptions; }

private:
    void Fetch();
    void Finish();
    void SetupOrientationSwitching();
    void Keep(const rx::Subscription& subscription);

    platform::BrowserDisplayOptions displayOptions;
    engine::Ref<VelInAppBrowserBridge> browserBridge;
    rx::Subject<VelPromoSDK*> subject;
    engine::ScreenOrientation screenOrientationApp = engine::ScreenOrientation::Portrait;
    engine::ScreenOrientation screenOrientationPromo = engine::ScreenOrientation::Portrait;
    std::string pageURL;

    rx::Observable<VelPromoSDK*> initStream;
    std::unique_ptr<engine::CancellationSource> fetch;
    bool orientationSwitching = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Last, so that it goes first: the subscriptions call into this service.
    rx::CompositeDisposable subscriptions;
};

}  // namespace Vellor::ExternalServices::PromoSDK
