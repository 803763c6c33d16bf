// AppodealADS: the advertising service on the ad-mediation SDK of the services platform.
//
//     auto ads = AppSettings::GetADS(servicesObject);   // an AppodealADS
//     ads->Init();                        // configures the SDK; initialised 100 ms later
//     ads->ShowInterstitial();            // now if loaded, else when the next one loads
//
// With an empty ad key it asks the SDK to skip its location check at construction, makes no
// SDK call in Init and every request returns at once: the service still reports initialised.
//
// An interstitial the SDK refuses ("may not be shown now") is reported 1 s later as a failed
// show. A load failure while a request waits starts the request over (analytics "Failed"
// for interstitials). At most one pending wait per ad kind: a new request replaces it.
//
// Threading: the SDK's callbacks arrive on a thread of its own; each is handed to the main
// thread (engine::MainThread::Post) and dropped there if this service has gone. Everything
// else runs on the main thread. The receivers are unregistered in the destructor, before
// anything else goes.
#pragma once

#include "app/ExternalServices/Advertisement/DummyADS.h"
#include "platform/ads/AdMediation.h"

#include <functional>

namespace Vellor::ExternalServices::Advertisement {

class AppodealADS final : public DummyADS {
public:
    static constexpr std::int64_t REFUSED_INTERSTITIAL_DELAY_MS = 1000;

    AppodealADS(std::string adsKey, engine::SceneObject* servicesObject);
    ~AppodealADS() override;

    void Init() override;
    void ShowInterstitial() override;
    void ShowBanner() override;
    void HideBanner() override;
    void UpdateConsent(bool hasConsent) override;

    // The 13 SDK callbacks, as handled on the main thread (the receiver posts them here).
    enum class Callback {
        InterstitialLoaded, InterstitialFailedToLoad, InterstitialShowFailed, InterstitialShown,
        InterstitialClosed, InterstitialClicked, InterstitialExpired,
        BannerLoaded, BannerFailedToLoad, BannerShown, BannerShowFailed, BannerClicked, BannerExpired,
    };
    void Handle(Callback callback);

protected:
    void OnApplicationFocus(bool hasFocus) override;

private:
    class Receiver;
    void HandleInterstitialShowFailed();
    void BannerGone();

    // Shared: the service may outlive the platform's choice (it unregisters at the end).
    std::shared_ptr<platform::IAdMediation> sdkHolder;
    platform::IAdMediation& sdk;
    std::unique_ptr<Receiver> receiver;
    bool receiversRegistered = false;
};

}  // namespace Vellor::ExternalServices::Advertisement
