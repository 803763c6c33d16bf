/*
 * Runs the interstitial pacing as a chain of one-shot subscriptions, each step arming the one
 * after it. The constructor counts the first transitions and then calls ShowInterstitial, which
 * arms RunNewWaiter for the end of that show; RunNewWaiter waits and calls ShowInterstitial again
 * at a later transition. StartInterstitialPacing feeds the chain from the wizard's transition
 * state and needs the advertising service to exist by then.
 */
#include "app/ExternalServices/Advertisement/InterstitialActivator.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/Services.h"
#include "engine/Log.h"
#include "rx/Rx.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Vellor::ExternalServices::Advertisement {

int InterstitialActivator::CountTransitions() {
    return std::max(1, AppSettings::Instance()->ADSCountTransitionForShowInterstitial());
}

int InterstitialActivator::DelaySeconds() { return std::max(0, AppSettings::Instance()->ADSDelaySecBetwenShowInterstitial()); }

InterstitialActivator::InterstitialActivator(::ContentWizard* wizard) : contentWizard(wizard) {
    IAdvertisement* advertisement = Services::Advertisement();
    if (!advertisement) throw std::logic_error("The interstitial pacing needs the advertising service");
    onInterstitialClosed = advertisement->OnInterstitialClosed().AsObservable();
    onInterstitialShowFailed = advertisement->OnInterstitialShowFailed().AsObservable();

    std::weak_ptr<bool> live = alive;
    // `this` is alive while `live` is; the same holds for every subscription below.
    Keep(onTransition.Buffer(CountTransitions()).Take(1).Subscribe([this, live](const std::vector<rx::Unit>&) {
        if (!live.expired()) ShowInterstitial();
    }));
}

InterstitialActivator::~InterstitialActivator() {
    alive.reset();
    subscriptions.Dispose();
}

void InterstitialActivator::Keep(const rx::Subscription& subscription) {
    if (engine::Object* owner = contentWizard.Get()) {
        auto* component = dynamic_cast<engine::Component*>(owner);
        subscription.AddTo(component && component->Owner() ? static_cast<engine::Object*>(component->Owner()) : owner);
    }
    subscriptions.Add(subscription);
}

// The chain goes on through the two end signals alone: a service that sends neither gets no
// further request.
void InterstitialActivator::ShowInterstitial() {
    std::weak_ptr<bool> live = alive;
    // Subscribed before the request, so that no end of it can be missed.
    Keep(onInterstitialClosed.Merge(onInterstitialShowFailed).Take(1).Subscribe([this, live](rx::Unit) {
        if (!live.expired()) RunNewWaiter();
    }));
    if (IAdvertisement* advertisement = Services::Advertisement()) advertisement->ShowInterstitial();
    if (Analytics::IAnalytics* analytics = Services::Analytics())
        analytics->Interstitial(Analytics::AnalyticsNameEvents::InterstitialEvent::Call);
}

// The transition that triggers the show makes up N, so one fewer is counted here. With N = 3 and D
// = 30, two transitions and 30 seconds have to pass, in either order, and the next transition
// shows. With N = 1 Empty completes at once and the delay alone decides.
void InterstitialActivator::RunNewWaiter() {
    const int count = CountTransitions();
    rx::Observable<rx::Unit> transitions =
        count > 1 ? onTransition.Take(count - 1).AsUnitObservable() : rx::Empty<rx::Unit>();
    rx::Observable<rx::Unit> delay =
        rx::Timer(std::chrono::seconds(DelaySeconds()), rx::TimeKind::Unscaled).Take(1).AsUnitObservable();
    std::weak_ptr<bool> live = alive;
    Keep(rx::WhenAll({transitions, delay}).Take(1).Subscribe([this, live](rx::Unit) {
        if (live.expired()) return;
        Keep(onTransition.Take(1).Subscribe([this, live](rx::Unit) {
            if (!live.expired()) ShowInterstitial();
        }));
    }));
}

void StartInterstitialPacing(::ContentWizard& wizard) {
    if (!Services::Advertisement()) {
        // The navigation works without the services (tools, tests); it just shows no ads.
        engine::LogWarning("Interstitial pacing not started: the services have not started");
        return;
    }
    // The subscription's lambda holds this shared pointer and so keeps the activator alive. The
    // polling lambda holds a Ref instead and reads false once the wizard is gone.
    auto activator = std::make_shared<InterstitialActivator>(&wizard);
    engine::Ref<::ContentWizard> self(&wizard);
    rx::ObserveEveryValueChanged([self] { return self.Get() ? self.Get()->TransitionState() : false; }, &wizard)
        .Where([](bool locked) { return locked; })
        .Subscribe([activator](bool) { activator->OnTransition(); })
        .AddTo(wizard.Owner());
}

}  // namespace Vellor::ExternalServices::Advertisement
