// UIViewChildAbstract: base of the components that control a view or a popup (the screens,
// the top bar, the popups). It gives them the four hooks that the view or popup calls around
// its show and hide animations, the navigation controller, and button bindings with one
// shared click throttle per call.
//
//     void OnCreate() override {
//         AddButtonsListenersEvent({{btnGoBack, AppSettings::EVENT_GO_BACK},
//                                   {btnOpenChat, AppSettings::EVENT_OPEN_CHAT}});
//     }
//
// A binding call merges the click streams of its live buttons (missing or destroyed ones,
// and entries without an action, are skipped) and lets one click through per 250 ms of the
// engine clock across all of them; separate calls have separate windows. Bindings end when
// the component's scene object is destroyed.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "flow/ViewChild.h"
#include "rx/Rx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ContentWizard;

namespace ui {
class Button;
}

namespace Vellor::Holders {

class UIViewChildAbstract : public engine::Component, public flow::IViewChild {
public:
    // Button → game event name, in this order.
    using ButtonsEvents = std::vector<std::pair<engine::Ref<ui::Button>, std::string>>;
    // Button → action, in this order.
    using ButtonsActions = std::vector<std::pair<engine::Ref<ui::Button>, std::function<void()>>>;

    static constexpr std::int64_t BUTTONS_THROTTLE_MS = 250;

    void OnStartShow() override {}
    void OnFinishShow() override {}
    void OnStartHide() override {}
    void OnFinishHide() override {}

protected:
    UIViewChildAbstract() : Component(engine::FrameUpdates::No) {}
    UIViewChildAbstract(const UIViewChildAbstract& other) : Component(other), flow::IViewChild(other) {}

    // The navigation controller (ContentWizard::Instance()).
    ::ContentWizard* ContentWizard() const;

    // A click on a button broadcasts its game event.
    void AddButtonsListenersEvent(const ButtonsEvents& buttonsEvents);
    // A click on a button runs its action.
    void AddButtonsListenersAction(const ButtonsActions& buttonsActions);

    // Subscriptions that the subclass ends itself, as a rule when it hides.
    rx::CompositeDisposable disposableHide;
};

}  // namespace Vellor::Holders
