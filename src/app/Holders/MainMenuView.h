// MainMenuView: the component of the main menu view. Each finished show of the main menu
// executes the navigation controller's OnFinishShow, which ends the running transition (and,
// the first time, runs the controller's set-up).
//
// The main menu's catalogue buttons are authored item buttons bound to root items; none is
// made at run time. When the component is created it fills each of them from its item
// (Configurate), as the authoring step of a menu button would.
//
// FIXME: the start-up sequence after the first show (promotion page, banner, "leave" reports)
// comes with the services hub.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

namespace Vellor::Holders {

class MainMenuView : public engine::Cloneable<MainMenuView, UIViewChildAbstract> {
public:
    void OnFinishShow() override;

protected:
    void OnCreate() override;

private:
    void Init();
};

}  // namespace Vellor::Holders
