#include "app/Holders/ServicesView.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services.h"
#include "flow/GameEvents.h"
#include "rx/Rx.h"

#include <chrono>

namespace Vellor::Holders {

using Vellor::ExternalServices::Services;
using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;

void ServicesView::OnFinishShow() {
    rx::ObserveEveryValueChanged([] { return Services::IsInitialized(); }, Owner())
        .DoOnSubscribe([] { Services::Initialize(); })
        .Where([](bool up) { return up; })
        .Take(1)
        .DelayFrame(1)
        .Subscribe([](bool) { flow::GameEvents::Send(AppSettings::SERVICES_INITILIAZED); })
        .AddTo(Owner());
}

void ServicesView::OnStartHide() {
    if (auto* analytics = Services::Analytics()) analytics->AppEvent(AnalyticsNameEvents::AppEvent::Start);
}

namespace {

void AfterPromotion(const engine::Ref<engine::SceneObject>& menu) {
    engine::SceneObject* owner = menu.Get();
    if (!owner) return;
    if (auto* advertisement = Services::Advertisement()) advertisement->ShowBanner();
    rx::OnApplicationFocusAsObservable()
        .Where([](bool focused) { return !focused; })
        .AsUnitObservable()
        .Merge(rx::OnApplicationPauseAsObservable().Where([](bool paused) { return paused; }).AsUnitObservable())
        .ThrottleFirst(std::chrono::milliseconds(LEAVE_THROTTLE_MS), rx::TimeKind::Real)
        .Subscribe([](rx::Unit) {
            if (auto* analytics = Services::Analytics()) analytics->AppEvent(AnalyticsNameEvents::AppEvent::Leave);
        })
        .AddTo(owner);
}

}  // namespace

void MainMenuStartUp(UIViewChildAbstract& mainMenu) {
    engine::Ref<engine::SceneObject> menu(mainMenu.Owner());
    rx::ObserveEveryValueChanged([] { return Services::IsInitialized(); }, mainMenu.Owner())
        .Where([](bool up) { return up; })
        .Take(1)
        .Delay(std::chrono::milliseconds(PROMO_OPEN_DELAY_MS))
        .Subscribe([menu](bool) {
            if (!menu) return;
            auto onStartOpen = [] {
                if (auto* analytics = Services::Analytics()) analytics->OpenPromo(AnalyticsNameEvents::PromoSDKOpenType::Auto);
            };
            auto onClosed = [menu] { AfterPromotion(menu); };
            if (auto* promo = Services::PromoSDK()) promo->OpenBrowser(onStartOpen, onClosed);
            else onClosed();
        })
        .AddTo(mainMenu.Owner());
}

}  // namespace Vellor::Holders
