#include "app/Holders/MainMenuView.h"

#include "app/ContentWizard.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/VelButton.h"
#include "app/AppSettings.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "rx/Rx.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace Vellor::Holders {

using Vellor::ExternalServices::Services;
using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;

void MainMenuView::OnCreate() {
    // The menu's buttons are authored with their items. Filling them from those items is the
    // authoring step of a button on the menu, done here as the scene is built: titles,
    // colours and pictures then come from the catalogue instead of being written twice.
    std::vector<const Contents::Item*> shown;
    for (auto* button : Owner()->GetComponentsInChildren<Vellor::UI::VelButton>(engine::IncludeInactive::Yes)) {
        button->Configurate(button->ItemSettings());
        shown.push_back(button->ItemSettings());
    }
    // A root item without a button would be missing from the menu without a word.
    for (const auto& root : AppSettings::RootItems())
        if (root && std::find(shown.begin(), shown.end(), root.Get()) == shown.end())
            engine::LogWarning("main menu: rootItems lists '" + root->Id + "', but no button of the main menu shows it (a VelButton with itemSettings: " +
                               root->Id + ")");
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard) return;
    engine::Ref<MainMenuView> self(this);
    wizard->OnFinishShow.Take(1)
        .Subscribe([self](rx::Unit) {
            if (MainMenuView* view = self.Get()) view->Init();
        })
        .AddTo(this);
}

void MainMenuView::OnFinishShow() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->OnFinishShow.Execute();
}

void MainMenuView::Init() {
    // Once the services are up: the promotion page a second later, then the banner and the
    // "leave" reports.
    MainMenuStartUp(*this);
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
