// The advertising service as the rest of the application sees it (Services::Advertisement).
//
//     Services::Advertisement()->ShowBanner();            // as soon as one is available
//     Services::Advertisement()->OnInterstitialClosed().Subscribe(...);
//
// Threading: main thread only.
#pragma once

#include "rx/Subjects.h"

namespace Vellor::ExternalServices::Advertisement {

class IAdvertisement {
public:
    virtual ~IAdvertisement() = default;
    // Init has finished.
    virtual bool IsInitialized() const = 0;
    // A banner is on screen and the content area is shortened.
    virtual bool IsBannerShowed() const = 0;
    virtual void Init() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    // The user changed their consent answer (already stored): ads requested from now on
    // follow it. Before Init nothing is to be done: Init reads the stored answer.
    virtual void UpdateConsent(bool hasConsent) = 0;
    virtual rx::ReactiveCommand<>& OnInterstitialClosed() = 0;
    virtual rx::ReactiveCommand<>& OnInterstitialShowFailed() = 0;
};

}  // namespace Vellor::ExternalServices::Advertisement
