// MainMenuView: the component of the main menu view. Each finished show of the main menu
// executes the navigation controller's OnFinishShow, which ends the running transition (and,
// the first time, runs the controller's set-up).
//
// The main menu's catalogue buttons are authored item buttons bound to root items; none is
// made at run time. When the component is created it fills each of them from its item
// (Configurate), as the authoring step of a menu button would.
//
// The first show also starts the start-up sequence (MainMenuStartUp): one second after the
// services hub is up the promotion page opens (if there is one); when that page is done the
// banner is asked for, and from then on each time the user leaves the application is
// reported ("leave", at most once per 500 ms of real time).
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

#include <cstdint>

namespace Vellor::Holders {

class MainMenuView : public engine::Cloneable<MainMenuView, UIViewChildAbstract> {
public:
    void OnFinishShow() override;

protected:
    void OnCreate() override;

private:
    void Init();
};

// The start-up sequence of a main menu; the watches end with its scene object.
void MainMenuStartUp(UIViewChildAbstract& mainMenu);

constexpr std::int64_t PROMO_OPEN_DELAY_MS = 1000;
constexpr std::int64_t LEAVE_THROTTLE_MS = 500;

}  // namespace Vellor::Holders
