/*
 * Turns lists of buttons into click subscriptions bound to the component's lifetime. The event
 * form only wraps each name in a sending action and hands the list to the action form, so
 * skipping, throttling and disposal are done in one place.
 */
#include "app/Holders/UIViewChildAbstract.h"

#include "app/ContentWizard.h"
#include "app/EssentialExtensions.h"
#include "flow/GameEvents.h"
#include "ui/Button.h"
#include "ui/Streams.h"

#include <chrono>

namespace Vellor::Holders {

::ContentWizard* UIViewChildAbstract::ContentWizard() const { return ::ContentWizard::Instance(); }

void UIViewChildAbstract::AddButtonsListenersEvent(const ButtonsEvents& buttonsEvents) {
    ButtonsActions actions;
    EssentialExtensions::Each(buttonsEvents, [&](const std::pair<engine::Ref<ui::Button>, std::string>& pair) {
        std::string eventName = pair.second;
        actions.emplace_back(pair.first, [eventName] { flow::GameEvents::Send(eventName); });
    });
    AddButtonsListenersAction(actions);
}

void UIViewChildAbstract::AddButtonsListenersAction(const ButtonsActions& buttonsActions) {
    using Action = std::function<void()>;
    std::vector<rx::Observable<Action>> clicks;
    for (const auto& [button, action] : buttonsActions) {
        if (!button.IsAlive() || !action) continue;
        // Maps the click to its action without running it, so the throttle after the merge
        // decides: a click on a second button 100 ms after the first is dropped and its action
        // never runs.
        clicks.push_back(ui::OnClickAsObservable(button.Get()).Select([action](const rx::Unit&) { return action; }).Share());
    }
    if (clicks.empty()) return;
    // One window for every button of this call.
    rx::Merge(std::move(clicks))
        .ThrottleFirst(std::chrono::milliseconds(BUTTONS_THROTTLE_MS))
        .Subscribe([](const Action& action) { action(); })
        .AddTo(this);
}

}  // namespace Vellor::Holders
