// ServicesView: the start-up screen. When it has finished showing it starts the services hub
// and, one frame after the hub is first seen initialised, broadcasts "ServicesInitiliazed"
// (the view flow then moves to the main menu). When it starts to hide it reports the
// application start to analytics.
//
// MainMenuStartUp: what the main menu does once, after its first show: one second after the
// hub is up it opens the promotion page (if there is one); when that page is done it asks
// for the banner and reports each time the user leaves the application ("leave", at most
// once per 500 ms of real time).
//
//     void MainMenuView::Init() { Vellor::Holders::MainMenuStartUp(*this); }
//
// Threading: main thread only. Lifetime: the watches end with the view's scene object.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

#include <cstdint>

namespace Vellor::Holders {

class MainMenuView;

class ServicesView : public engine::Cloneable<ServicesView, UIViewChildAbstract> {
public:
    void OnFinishShow() override;
    void OnStartHide() override;
};

void MainMenuStartUp(UIViewChildAbstract& mainMenu);

constexpr std::int64_t PROMO_OPEN_DELAY_MS = 1000;
constexpr std::int64_t LEAVE_THROTTLE_MS = 500;

}  // namespace Vellor::Holders
