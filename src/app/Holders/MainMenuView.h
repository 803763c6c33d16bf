// MainMenuView: the component of the main menu view. Each finished show of the main menu
// executes the navigation controller's OnFinishShow, which ends the running transition (and,
// the first time, runs the controller's set-up).
//
// The main menu's catalogue buttons are made from the settings' rootItems, in their order,
// when the component is created: one copy of the menu button template (prefabMenuAppButton,
// else prefabAppButton) per root item under `content`, filled with Configurate, so that the
// layout group on `content` places them. A scene that places its buttons by hand says so
// (`buttonsByHand: true`): then no button is made, each authored button is filled from its
// item, and a mismatch with rootItems (a root item without a button, a button for an item
// that is not a root item) is logged as a warning (MenuButtonProblems).
//
// The first show also starts the start-up sequence (MainMenuStartUp): one second after the
// services hub is up the promotion page opens (if there is one); when that page is done the
// banner is asked for, and from then on each time the user leaves the application is
// reported ("leave", at most once per 500 ms of real time).
//
// Threading: main thread only.
#pragma once

#include "app/Contents/Item.h"
#include "app/Holders/UIViewChildAbstract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vellor::Holders {

class MainMenuView : public engine::Cloneable<MainMenuView, UIViewChildAbstract> {
public:
    void OnFinishShow() override;

    // Authored.
    engine::Ref<engine::Transform> content;  // where the buttons made from rootItems go
    bool buttonsByHand = false;              // the scene places the buttons itself

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;

private:
    void Fill();  // the buttons and the start-up once the services are up
    void Init();
    void MakeButtons();
};

// What does not match between the root items and the items of hand-placed menu buttons, one
// sentence a problem, in root order then button order; empty when every root item has a
// button and every button stands for a root item.
std::vector<std::string> MenuButtonProblems(const std::vector<engine::Ref<Vellor::Contents::Item>>& rootItems,
                                            const std::vector<Vellor::Contents::Item*>& buttonItems);

// The start-up sequence of a main menu; the watches end with its scene object.
void MainMenuStartUp(UIViewChildAbstract& mainMenu);

constexpr std::int64_t PROMO_OPEN_DELAY_MS = 1000;
constexpr std::int64_t LEAVE_THROTTLE_MS = 500;

}  // namespace Vellor::Holders
