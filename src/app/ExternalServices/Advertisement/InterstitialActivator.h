// InterstitialActivator: decides when an interstitial is shown. The first one comes with the
// N-th transition after the activator was made; after one has ended (closed, or failed to
// show), the next needs N - 1 further transitions and D seconds (unscaled time), and is
// shown with the next transition after both are met.
//
//     N = 2, D = 3 s:  t  t(show) ..closed.. t  --3 s--  t(show)
//
// N is AppSettings' ADSCountTransitionForShowInterstitial and D its
// ADSDelaySecBetwenShowInterstitial, read when each wait begins. N below 1 counts as 1 and
// D below 0 as 0, so a bad value never stops or floods the pacing.
//
//     StartInterstitialPacing(*wizard);   // the navigation controller's set-up, steps 8 and 9
//
// Threading: main thread only. Lifetime: every subscription ends with the wizard's scene
// object, and at the latest with the activator.
#pragma once

#include "engine/Object.h"
#include "rx/Disposables.h"
#include "rx/Subjects.h"

#include <memory>

class ContentWizard;

namespace Vellor::ExternalServices::Advertisement {

class InterstitialActivator {
public:
    // Services::Advertisement() must exist.
    explicit InterstitialActivator(::ContentWizard* contentWizard);
    ~InterstitialActivator();
    InterstitialActivator(const InterstitialActivator&) = delete;
    InterstitialActivator& operator=(const InterstitialActivator&) = delete;

    void OnTransition() { onTransition.Execute(); }

    // N and D as the pacing uses them (N >= 1, D >= 0).
    static int CountTransitions();
    static int DelaySeconds();

private:
    void ShowInterstitial();
    void RunNewWaiter();
    void Keep(const rx::Subscription& subscription);

    engine::Ref<engine::Object> contentWizard;
    rx::ReactiveCommand<> onTransition;
    rx::Observable<rx::Unit> onInterstitialClosed;
    rx::Observable<rx::Unit> onInterstitialShowFailed;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Last, so that it goes first: the subscriptions call into this activator.
    rx::CompositeDisposable subscriptions;
};

// Makes the wizard's activator and calls its OnTransition each time the wizard's
// TransitionState is seen turning true (checked once per frame). Both live as long as the
// wizard's scene object.
void StartInterstitialPacing(::ContentWizard& wizard);

}  // namespace Vellor::ExternalServices::Advertisement
