/*
 * Works in two stages: OnCreate hides the object and waits for the services hub, then
 * ShowIfPromotionIsActive either leaves it hidden or shows it and wires the click. Neither stage
 * repeats, so a promotion switched on later goes unnoticed. Each click looks the promotion service
 * up again.
 */
#include "app/UI/VelButtonPromo.h"

#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services.h"
#include "engine/SceneObject.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Streams.h"

#include <chrono>

namespace Vellor::UI {

using Vellor::ExternalServices::Services;

void VelButtonPromo::OnCreate() {
    engine::Ref<VelButtonPromo> self(this);
    rx::ObserveEveryValueChanged([] { return Services::IsInitialized(); }, this)
        .DoOnSubscribe([self] {
            // Hidden from the first frame; the watch goes on while the object is inactive.
            if (VelButtonPromo* button = self.Get()) button->Owner()->SetActive(false);
        })
        .Where([](bool initialized) { return initialized; })
        .Take(1)
        .Subscribe([self](bool) {
            // Depends on the Take(1) above: a second call would add a second click subscription
            // and open the page twice per click.
            if (VelButtonPromo* button = self.Get()) button->ShowIfPromotionIsActive();
        })
        .AddTo(this);
}

void VelButtonPromo::ShowIfPromotionIsActive() {
    Vellor::ExternalServices::PromoSDK::VelPromoSDK* promo = Services::PromoSDK();
    if (!promo || !promo->IsActive()) return;
    Owner()->SetActive(true);
    // Copied so that the click handler needs nothing from this component; a later change of type
    // is not picked up.
    const auto openType = type;
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(CLICK_THROTTLE_MS))
        .Subscribe([openType](rx::Unit) {
            Vellor::ExternalServices::PromoSDK::VelPromoSDK* page = Services::PromoSDK();
            if (!page) return;
            page->OpenBrowser(
                [openType] {
                    if (auto* analytics = Services::Analytics()) analytics->OpenPromo(openType);
                },
                {});
        })
        .AddTo(this);
}

}  // namespace Vellor::UI
