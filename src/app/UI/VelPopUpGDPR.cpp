/*
 * Stores the answer to the consent question and replaces the question with the matching
 * confirmation. Clicks are attached only when the show has finished and dropped when the hide
 * starts, so taps during either animation do nothing. Answer then runs a fixed chain: save, fade
 * the main panel out, fade the chosen panel in, and only then let that panel take touches.
 */
#include "app/UI/VelPopUpGDPR.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "engine/Device.h"
#include "engine/SceneObject.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Streams.h"
#include "ui/Tween.h"

#include <chrono>

namespace Vellor::UI {

namespace {
constexpr engine::Micros CLICK_WINDOW = std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS);

void SetActive(ui::CanvasGroup* group, bool active) {
    if (group) group->Owner()->SetActive(active);
}
}  // namespace

void VelPopUpGDPR::RemapReferences(const engine::CloneContext& context) {
    mainPanel = context.Map(mainPanel);
    yesPanel = context.Map(yesPanel);
    noPanel = context.Map(noPanel);
    for (auto* list : {&btnsPrivacyPolicy, &btnsYes, &btnsNo})
        for (auto& button : *list) button = context.Map(button);
}

// Merging comes before the callers' throttle, so all buttons of one list share a window: two Yes
// buttons tapped 100 ms apart count once. Buttons that are gone at the time of the call are
// skipped.
rx::Observable<rx::Unit> VelPopUpGDPR::Clicks(const std::vector<engine::Ref<ui::Button>>& buttons) const {
    std::vector<rx::Observable<rx::Unit>> streams;
    for (const auto& button : buttons)
        if (ui::Button* live = button.Get()) streams.push_back(ui::OnClickAsObservable(live));
    return rx::Merge(std::move(streams));
}

void VelPopUpGDPR::OnStartShow() {
    const bool hasPolicy = !AppSettings::PrivacyPolicyURL().empty();
    for (const auto& button : btnsPrivacyPolicy)
        if (ui::Button* live = button.Get()) live->Owner()->SetActive(hasPolicy);
    // The confirmation panels take no touches until Answer has faded one of them in completely.
    if (ui::CanvasGroup* yes = yesPanel.Get()) yes->BlocksRaycasts(false);
    if (ui::CanvasGroup* no = noPanel.Get()) no->BlocksRaycasts(false);
}

void VelPopUpGDPR::OnFinishShow() {
    engine::Ref<VelPopUpGDPR> self(this);
    // The address is read again at the tap, so the page opened is the one set at that moment.
    if (!AppSettings::PrivacyPolicyURL().empty()) {
        Clicks(btnsPrivacyPolicy)
            .ThrottleFirst(CLICK_WINDOW)
            .Subscribe([](rx::Unit) { engine::Device::OpenUrl(AppSettings::PrivacyPolicyURL()); })
            .AddTo(disposableHide);
    }
    Clicks(btnsYes)
        .ThrottleFirst(CLICK_WINDOW)
        .Subscribe([self](rx::Unit) {
            if (VelPopUpGDPR* popup = self.Get()) popup->Answer(true);
        })
        .AddTo(disposableHide);
    Clicks(btnsNo)
        .ThrottleFirst(CLICK_WINDOW)
        .Subscribe([self](rx::Unit) {
            if (VelPopUpGDPR* popup = self.Get()) popup->Answer(false);
        })
        .AddTo(disposableHide);
}

void VelPopUpGDPR::OnStartHide() { disposableHide.Clear(); }

void VelPopUpGDPR::Answer(bool consent) {
    // Saved before any fade starts, so the answer is kept even if the popup goes away halfway
    // through.
    AppSettings::GDPRStatus(consent);
    ui::CanvasGroup* main = mainPanel.Get();
    engine::Ref<ui::CanvasGroup> chosen = consent ? yesPanel : noPanel;
    engine::Ref<ui::CanvasGroup> mainRef = mainPanel;
    // Runs after Answer has returned, so it holds references to the panels and looks each one up
    // again; a panel destroyed meanwhile ends the chain quietly.
    auto fadeIn = [mainRef, chosen] {
        SetActive(mainRef.Get(), false);
        ui::CanvasGroup* panel = chosen.Get();
        if (!panel) return;
        // Made transparent before it is activated, otherwise it could flash at its old opacity.
        panel->Alpha(0);
        SetActive(panel, true);
        ui::Tween::Fade(panel, 1, durationFade).OnComplete([chosen] {
            if (ui::CanvasGroup* shown = chosen.Get()) shown->BlocksRaycasts(true);
        });
    };
    if (!main) {
        fadeIn();
        return;
    }
    // Yes and No are throttled separately and stay subscribed after an answer; without this, a No
    // tapped 100 ms after a Yes would run Answer a second time.
    main->BlocksRaycasts(false);
    ui::Tween::Fade(main, 0, durationFade).OnComplete(fadeIn);
}

}  // namespace Vellor::UI
