/*
 * Prepares the main menu's buttons and runs what follows its first finished show. Fill needs the
 * catalogue, so OnCreate either calls it at once or waits for readiness. Fill then subscribes to
 * the wizard's OnFinishShow, the same signal this view executes when it has finished showing, and
 * the first one leads through Init to MainMenuStartUp. From there the chain is services up,
 * promotion, then AfterPromotion with the banner and the leave reports.
 */
#include "app/Holders/MainMenuView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/MissingReferenceError.h"
#include "app/UI/VelButton.h"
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
    if (AppSettings::CatalogueReady()) {
        Fill();
        return;
    }
    // The catalogue is still being read: the menu fills once it is there (the services
    // screen waits for it too, so the menu is full before it shows).
    engine::Ref<MainMenuView> self(this);
    // Emits the current value and then each change; the filter drops a false, and Take(1) makes
    // Fill run once.
    rx::ObserveEveryValueChanged([] { return AppSettings::CatalogueReady(); }, Owner())
        .Where([](bool ready) { return ready; })
        .Take(1)
        .Subscribe([self](bool) {
            if (MainMenuView* view = self.Get()) view->Fill();
        })
        .AddTo(this);
}

void MainMenuView::Fill() {
    if (!buttonsByHand) MakeButtons();
    // Buttons placed by hand carry their items as authored; filling them from those items is
    // the authoring step of a menu button, done here: titles, colours and pictures then come
    // from the catalogue instead of being written twice.
    std::vector<Vellor::Contents::Item*> buttonItems;
    // Buttons from MakeButtons carry only their item until this loop configures them, so it has to
    // come after the making. Inactive buttons are included.
    for (auto* button : Owner()->GetComponentsInChildren<Vellor::UI::VelButton>(engine::IncludeInactive::Yes)) {
        button->Configurate(button->ItemSettings());
        buttonItems.push_back(button->ItemSettings());
    }
    if (buttonsByHand)
        for (const std::string& problem : MenuButtonProblems(AppSettings::RootItems(), buttonItems))
            engine::LogWarning("main menu: " + problem);
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard) return;
    engine::Ref<MainMenuView> self(this);
    // Later shows fire the signal again; Take(1) keeps the start-up sequence from running twice.
    wizard->OnFinishShow.Take(1)
        .Subscribe([self](rx::Unit) {
            if (MainMenuView* view = self.Get()) view->Init();
        })
        .AddTo(this);
}

void MainMenuView::MakeButtons() {
    // This is where the menu departs from hand-placed buttons: an author lists the items once,
    // in the settings, and the menu follows.
    Vellor::UI::VelButton* prefab = AppSettings::PrefabMenuAppButton();
    if (!prefab) prefab = AppSettings::PrefabAppButton();
    const auto& roots = AppSettings::RootItems();
    // Leaving before the checks below means that a catalogue without root items needs neither
    // `content` nor a template.
    if (roots.empty()) return;
    engine::Transform* holder = content.Get();
    if (!holder)
        throw Vellor::UI::MissingReferenceError(
            "MainMenuView needs `content`, the object its buttons go under (or `buttonsByHand: true`)");
    // Both checks come before the loop, so a throw leaves no half-made menu.
    if (!prefab || !prefab->Owner())
        throw Vellor::UI::MissingReferenceError(
            "the main menu makes its buttons from rootItems, but the settings name no button template "
            "(prefabMenuAppButton or prefabAppButton)");
    for (const auto& item : roots) {
        if (!item) continue;
        engine::SceneObject* made = engine::SceneObject::Instantiate(*prefab->Owner(), holder, engine::WorldPositionStays::No);
        made->SetActive(true);
        if (auto* button = made->GetComponent<Vellor::UI::VelButton>()) button->itemSettings = item.Get();
    }
}

// Without the mapping a cloned menu would go on pointing at the original's `content`.
void MainMenuView::RemapReferences(const engine::CloneContext& context) { content = context.Map(content); }

// Matches by object identity, not by Id. Roots A and B with buttons for B and C give two
// sentences: A has no button, and C is not listed. Empty roots and buttons without an item are
// passed over, and two buttons for the same root item raise no problem.
std::vector<std::string> MenuButtonProblems(const std::vector<engine::Ref<Vellor::Contents::Item>>& rootItems,
                                            const std::vector<Vellor::Contents::Item*>& buttonItems) {
    std::vector<std::string> problems;
    auto label = [](const Vellor::Contents::Item* item) { return "'" + item->Id + "'"; };
    for (const auto& root : rootItems)
        if (root && std::find(buttonItems.begin(), buttonItems.end(), root.Get()) == buttonItems.end())
            problems.push_back("rootItems lists " + label(root.Get()) + ", but no button of the main menu shows it (a VelButton with itemSettings: " +
                               root->Id + ")");
    for (const Vellor::Contents::Item* item : buttonItems) {
        if (!item) continue;
        bool listed = std::any_of(rootItems.begin(), rootItems.end(), [&](const auto& r) { return r.Get() == item; });
        if (!listed) problems.push_back("the main menu has a button for " + label(item) + ", which rootItems does not list");
    }
    return problems;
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
    // Leaving can raise both a focus loss and a pause. Merged and throttled, a pause 100 ms after
    // the focus loss is dropped, while a focus loss 700 ms after the first report counts as a new
    // one.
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
    // The delay counts from the first moment the services are seen up, and it also applies when
    // they are up already.
    rx::ObserveEveryValueChanged([] { return Services::IsInitialized(); }, mainMenu.Owner())
        .Where([](bool up) { return up; })
        .Take(1)
        .Delay(std::chrono::milliseconds(PROMO_OPEN_DELAY_MS))
        .Subscribe([menu](bool) {
            if (!menu) return;
            auto onStartOpen = [] {
                if (auto* analytics = Services::Analytics()) analytics->OpenPromo(AnalyticsNameEvents::PromoSDKOpenType::Auto);
            };
            // The Ref lets AfterPromotion notice a menu destroyed while the promotion page was
            // open. Without a promotion service it is called directly, so the banner and the leave
            // reports still follow.
            auto onClosed = [menu] { AfterPromotion(menu); };
            if (auto* promo = Services::PromoSDK()) promo->OpenBrowser(onStartOpen, onClosed);
            else onClosed();
        })
        .AddTo(mainMenu.Owner());
}


}  // namespace Vellor::Holders
