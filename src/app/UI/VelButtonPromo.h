// VelButtonPromo: the main menu's promotion button. It is hidden from its creation until the
// services hub has started; then it shows only when the remote configuration has switched a
// promotion on, and a click opens the promotion page in the in-app browser, reporting the
// opening to analytics ("OpenBrowser" with the parameter named after `type`) just before.
// Clicks are thinned to one per 200 ms. The decision is taken once, when the hub is first
// seen initialised; without a promotion the button stays hidden for the rest of the run.
//
// Authored field: type (PromoSDKOpenType, default MainMenu), written `openType` in authored
// data, where `type` names the component. It uses the Button on its own scene object.
//
// Threading: main thread only. Lifetime: its subscriptions end with the component; the wait
// goes on while its scene object is inactive.
#pragma once

#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "engine/Component.h"

#include <cstdint>

namespace Vellor::UI {

class VelButtonPromo : public engine::Cloneable<VelButtonPromo> {
public:
    static constexpr std::int64_t CLICK_THROTTLE_MS = 200;

    VelButtonPromo() : Cloneable(engine::FrameUpdates::No) {}

    Vellor::ExternalServices::Analytics::AnalyticsNameEvents::PromoSDKOpenType type =
        Vellor::ExternalServices::Analytics::AnalyticsNameEvents::PromoSDKOpenType::MainMenu;

protected:
    void OnCreate() override;

private:
    void ShowIfPromotionIsActive();
};

}  // namespace Vellor::UI
