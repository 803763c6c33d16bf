/*
 * Shows interstitial and banner ads through the mediation SDK, on top of the DummyADS base. A
 * request shows an ad that is ready at once; otherwise it subscribes to the load commands and
 * shows the ad when a load is reported. Those reports start on the SDK's thread, are posted to the
 * main thread as a Callback value, and Handle turns them into commands, banner state and analytics
 * events. Init has to run first, because it initialises the SDK and registers the receiver. With
 * an empty key the SDK is never initialised and show requests do nothing.
 */
#include "app/ExternalServices/Advertisement/AppodealADS.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "engine/MainThread.h"
#include "rx/Rx.h"

#include <chrono>

namespace Vellor::ExternalServices::Advertisement {

using Analytics::AnalyticsNameEvents;
using platform::AdType;

namespace {
// The event is dropped when there is no analytics service.
void ReportInterstitial(AnalyticsNameEvents::InterstitialEvent event) {
    if (Analytics::IAnalytics* analytics = Services::Analytics()) analytics->Interstitial(event);
}
void ReportBanner(AnalyticsNameEvents::BannerEvent event) {
    if (Analytics::IAnalytics* analytics = Services::Analytics()) analytics->Banner(event);
}
}  // namespace

// The SDK's receiver: called on the SDK's thread, it hands every callback to the main
// thread, where it runs only if the service is still there.
class AppodealADS::Receiver final : public platform::IInterstitialCallbacks, public platform::IBannerCallbacks {
public:
    // Holds the token weakly, so a receiver or a queued callback does not keep it alive past the
    // service's destructor.
    Receiver(AppodealADS* owner, std::weak_ptr<bool> live) : service(owner), alive(std::move(live)) {}

    void OnInterstitialLoaded(bool) override { Post(Callback::InterstitialLoaded); }
    void OnInterstitialFailedToLoad() override { Post(Callback::InterstitialFailedToLoad); }
    void OnInterstitialShowFailed() override { Post(Callback::InterstitialShowFailed); }
    void OnInterstitialShown() override { Post(Callback::InterstitialShown); }
    void OnInterstitialClosed() override { Post(Callback::InterstitialClosed); }
    void OnInterstitialClicked() override { Post(Callback::InterstitialClicked); }
    void OnInterstitialExpired() override { Post(Callback::InterstitialExpired); }
    void OnBannerLoaded(int, bool) override { Post(Callback::BannerLoaded); }
    void OnBannerFailedToLoad() override { Post(Callback::BannerFailedToLoad); }
    void OnBannerShown() override { Post(Callback::BannerShown); }
    void OnBannerShowFailed() override { Post(Callback::BannerShowFailed); }
    void OnBannerClicked() override { Post(Callback::BannerClicked); }
    void OnBannerExpired() override { Post(Callback::BannerExpired); }

private:
    void Post(Callback callback) {
        // `service` is read only on the main thread, and only while `alive` holds.
        engine::MainThread::Post([service = service, live = alive, callback] {
            // Test and call are two steps without a lock, so the service must be destroyed on the
            // main thread; elsewhere its destructor could run between them.
            if (!live.expired()) service->Handle(callback);
        });
    }
    AppodealADS* service;
    std::weak_ptr<bool> alive;
};

// `sdk` is bound to `*sdkHolder`, so the class must declare `sdkHolder` first: members are
// initialised in declaration order, whatever the order here.
AppodealADS::AppodealADS(std::string key, engine::SceneObject* services)
    : DummyADS(std::move(key), services), sdkHolder(Platform::AdMediation()), sdk(*sdkHolder) {
    // `alive` must already be set here, since a weak pointer taken from an empty one counts as
    // expired and each callback would be dropped.
    receiver = std::make_unique<Receiver>(this, alive);
    if (adsKey.empty()) sdk.DisableLocationPermissionCheck();
}

AppodealADS::~AppodealADS() {
    // Before anything else goes: once these calls return, the SDK calls nothing of ours.
    if (receiversRegistered) {
        sdk.SetBannerCallbacks(nullptr);
        sdk.SetInterstitialCallbacks(nullptr);
    }
    // Callbacks already queued on the main thread outlive the receiver; they find the token
    // expired and do nothing.
    alive.reset();
}

void AppodealADS::Init() {
    if (!adsKey.empty()) {
        sdk.SetLogLevel(static_cast<int>(AppSettings::ADSAppodealLogLevel()));
        sdk.SetTesting(AppSettings::ADSisTestMode());
        sdk.SetSmartBanners(true);
        sdk.SetBannerAnimation(false);
        sdk.SetTabletBanners(false);
        sdk.SetChildDirectedTreatment(false);
        sdk.MuteVideosIfCallsMuted(true);
        sdk.SetAutoCache(AdType::Interstitial, true);
        sdk.SetAutoCache(AdType::BannerBottom, true);
        sdk.Initialize(adsKey, AdType::Interstitial | AdType::BannerBottom, AppSettings::GDPRStatus());
        sdk.SetBannerCallbacks(receiver.get());
        sdk.SetInterstitialCallbacks(receiver.get());
        // Also serves as the mark of an initialised SDK, which UpdateConsent tests.
        receiversRegistered = true;
    }
    // The base is initialised with an empty key too.
    DummyADS::Init();
}

void AppodealADS::UpdateConsent(bool hasConsent) {
    // Only an initialised SDK is told; Init reads the stored answer itself.
    if (!adsKey.empty() && receiversRegistered) sdk.UpdateConsent(hasConsent);
}

void AppodealADS::ShowInterstitial() {
    if (adsKey.empty()) return;
    // Ends an earlier wait, so two requests made before a load finishes lead to one Show, not two.
    DisposableShowInterstitial.Clear();
    std::weak_ptr<bool> live = alive;
    // A refusal is reported after the delay, once this call has returned, and takes the same path
    // as a show failure from the SDK.
    if (!sdk.CanShow(AdType::Interstitial)) {
        // Not a pending wait: a later request does not cancel it.
        Keep(rx::Timer(std::chrono::milliseconds(REFUSED_INTERSTITIAL_DELAY_MS)).Subscribe([this, live](std::int64_t) {
            if (!live.expired()) HandleInterstitialShowFailed();
        }));
        return;
    }
    // A precache ad does not count as ready: it is not shown here, and the request waits for the
    // next load report.
    if (sdk.IsLoaded(AdType::Interstitial) && !sdk.IsPrecache(AdType::Interstitial)) {
        sdk.Show(AdType::Interstitial);
        return;
    }
    // `this` outlives the wait: DisposableShowInterstitial goes with the service.
    OnInterstitialLoaded.Select([](rx::Unit) { return true; })
        .Merge(OnInterstitialFailedToLoad.Select([](rx::Unit) { return false; }))
        .Subscribe([this, live](bool loaded) {
            if (live.expired()) return;
            if (loaded) {
                // The wait ends before showing; with auto-caching on, a later load would otherwise
                // show an ad nobody asked for.
                DisposableShowInterstitial.Clear();
                sdk.Show(AdType::Interstitial);
            } else {
                // Reported here and not in Handle, so a load that fails while no request waits
                // leaves no event.
                ReportInterstitial(AnalyticsNameEvents::InterstitialEvent::Failed);
                // Starts over with a new wait, without a retry limit; it stops once a load
                // succeeds or CanShow refuses.
                ShowInterstitial();
            }
        })
        .AddTo(DisposableShowInterstitial);
    // Comes after the subscription so that the report finds a listener. Loaded and precache both
    // true skips this call as well as the immediate show.
    if (!sdk.IsLoaded(AdType::Interstitial) && !sdk.IsPrecache(AdType::Interstitial)) sdk.Cache(AdType::Interstitial);
}

// Unlike an interstitial, a refused banner is not reported, and an earlier wait stays. The banner
// is not recorded as shown here; that waits for BannerShown.
void AppodealADS::ShowBanner() {
    if (adsKey.empty() || !sdk.CanShow(AdType::BannerBottom)) return;
    DisposableShowBanner.Clear();
    if (sdk.IsLoaded(AdType::BannerBottom) && !sdk.IsPrecache(AdType::BannerBottom)) {
        sdk.Show(AdType::BannerBottom);
        return;
    }
    std::weak_ptr<bool> live = alive;
    OnBannerLoaded.Select([](rx::Unit) { return true; })
        .Merge(OnBannerFailedToLoad.Select([](rx::Unit) { return false; }))
        .Subscribe([this, live](bool loaded) {
            if (live.expired()) return;
            if (loaded) {
                DisposableShowBanner.Clear();
                sdk.Show(AdType::BannerBottom);
            } else {
                ShowBanner();
            }
        })
        .AddTo(DisposableShowBanner);
    if (!sdk.IsLoaded(AdType::BannerBottom) && !sdk.IsPrecache(AdType::BannerBottom)) sdk.Cache(AdType::BannerBottom);
}

void AppodealADS::HideBanner() {
    if (adsKey.empty() || !sdk.CanShow(AdType::BannerBottom) || !IsBannerShowed()) return;
    sdk.HideBanner();
    ResetContentHolder();
    // No callback handled here reports a hidden banner, so the state is changed at once.
    StoreBannerShowed(false);
}

// On return to the application, a banner recorded as shown is shown again; losing focus changes
// nothing.
void AppodealADS::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus || adsKey.empty() || !sdk.CanShow(AdType::BannerBottom) || !IsBannerShowed()) return;
    sdk.Show(AdType::BannerBottom);
    IsBannerShowed(true);
}

void AppodealADS::HandleInterstitialShowFailed() {
    // Listeners run first, so the banner test below sees the state they leave.
    OnInterstitialShowFailed().Execute();
    ReportInterstitial(AnalyticsNameEvents::InterstitialEvent::CantShow);
    if (!IsBannerShowed()) ShowBanner();
}

void AppodealADS::BannerGone() {
    ResetContentHolder();
    StoreBannerShowed(false);
}

void AppodealADS::Handle(Callback callback) {
    switch (callback) {
    case Callback::InterstitialLoaded: OnInterstitialLoaded.Execute(); break;
    case Callback::InterstitialFailedToLoad: OnInterstitialFailedToLoad.Execute(); break;
    case Callback::InterstitialShowFailed: HandleInterstitialShowFailed(); break;
    case Callback::InterstitialClosed:
        OnInterstitialClosed().Execute();
        ReportInterstitial(AnalyticsNameEvents::InterstitialEvent::Skipped);
        if (!IsBannerShowed()) ShowBanner();
        break;
    case Callback::BannerLoaded: OnBannerLoaded.Execute(); break;
    case Callback::BannerFailedToLoad:
        // Must precede the command: a waiting ShowBanner retries inside Execute, and clearing
        // afterwards could undo what that retry set up.
        BannerGone();
        OnBannerFailedToLoad.Execute();
        break;
    case Callback::BannerShown:
        IsBannerShowed(true);
        ReportBanner(AnalyticsNameEvents::BannerEvent::Show);
        break;
    case Callback::BannerShowFailed:
        BannerGone();
        ReportBanner(AnalyticsNameEvents::BannerEvent::Failed);
        break;
    case Callback::BannerExpired: BannerGone(); break;
    // Named one by one without a default, so compiler switch warnings can point out a Callback
    // value added later.
    case Callback::InterstitialShown:
    case Callback::InterstitialClicked:
    case Callback::InterstitialExpired:
    case Callback::BannerClicked: break;
    }
}

}  // namespace Vellor::ExternalServices::Advertisement
