#include "app/ExternalServices/AppSettingsServices.h"

#include "app/ExternalServices/Advertisement/AppodealADS.h"
#include "app/UI/VelPopUpGDPR.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "engine/Preferences.h"
#include "flow/Popup.h"
#include "rx/Rx.h"

#include <algorithm>

namespace {

struct PromoSettings {
    std::string baseAddress;
    double timeLimitSec = AppSettingsServices::PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC;
};

PromoSettings& Promo() {
    static PromoSettings settings;
    return settings;
}

}  // namespace

bool AppSettingsServices::GDPRStatus() { return engine::Preferences::GetInt(AppSettings::PPKEY::GDPR_STATUS(), 0) > 0; }

void AppSettingsServices::GDPRStatus(bool value) { engine::Preferences::SetInt(AppSettings::PPKEY::GDPR_STATUS(), value ? 1 : 0); }

rx::Observable<Vellor::UI::VelPopUpGDPR*> AppSettingsServices::PopUpGDPR() {
    using Vellor::UI::VelPopUpGDPR;
    // Kept alive by the popup's buttons (not by the stream: its subscribers would keep it
    // in a cycle). Once it has gone, the question is settled or its popup destroyed.
    auto subject = std::make_shared<rx::Subject<VelPopUpGDPR*>>();
    if (engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS())) {
        subject->OnCompleted();
    } else {
        flow::Popup* popup = flow::PopupDatabase::GetPopup(AppSettings::NamePopup::GDPR);
        popup->Owner()->Name("PopUpGDPR");
        engine::Ref<flow::Popup> popupRef(popup);
        engine::Ref<VelPopUpGDPR> consent(popup->Owner()->GetComponentInChildren<VelPopUpGDPR>(engine::IncludeInactive::Yes));
        auto close = [popupRef, subject] {
            if (flow::Popup* shown = popupRef.Get()) shown->Hide();
            subject->OnCompleted();
        };
        popup->Data().SetButtonCallbacks({close, close});
        rx::NextFrame()
            .Subscribe([consent, subject](rx::Unit) {
                if (!subject->IsCompleted()) subject->OnNext(consent.Get());
            })
            .AddTo(popup->Owner());
    }
    std::weak_ptr<rx::Subject<VelPopUpGDPR*>> weak = subject;
    return rx::Create<VelPopUpGDPR*>([weak](const rx::ObserverPtr<VelPopUpGDPR*>& observer) {
               if (auto live = weak.lock()) return live->Subscribe(observer);
               observer->OnCompleted();
               return rx::Subscription();
           })
        .DelayFrame(1)
        .Share();
}

const AppSettings::SystemMessageInfo* AppSettingsServices::GetSystemMessageInfo(
    AppSettings::SystemMessageInfo::SystemMessageType systemMessageType) {
    const auto& infos = AppSettings::Instance()->systemMessageInfos;
    auto it = infos.find(systemMessageType);
    return it == infos.end() ? nullptr : &it->second;
}

Vellor::UI::VelPopUpSystemMessage* AppSettingsServices::PopUpSystemMessage() {
    using Vellor::UI::VelPopUpSystemMessage;
    AppSettings* settings = AppSettings::Instance();
    auto* cached = dynamic_cast<VelPopUpSystemMessage*>(settings->popUpSystemMessage.Get());
    if (!cached) {
        flow::Popup* popup = flow::PopupDatabase::GetPopup(AppSettings::NamePopup::SYSTEM_MESSAGE);
        cached = popup->Owner()->GetComponent<VelPopUpSystemMessage>();
        if (!cached) throw std::runtime_error("The popup 'VelPopUpSystemMessage' has no VelPopUpSystemMessage component");
        popup->Owner()->Name("VelPopUpSystemMessage");
        settings->popUpSystemMessage = cached;
    }
    return cached;
}

std::unique_ptr<Vellor::ExternalServices::Advertisement::IAdvertisement> AppSettingsServices::GetADS(
    engine::SceneObject* servicesObject) {
    return std::make_unique<Vellor::ExternalServices::Advertisement::AppodealADS>(ADSKey(), servicesObject);
}

const std::string& AppSettingsServices::ADSKey() { return AppSettings::Instance()->adsAppodealAndroidKey; }

const std::string& AppSettingsServices::ADSName() {
    static const std::string NAME = "Appodeal";
    return NAME;
}

bool AppSettingsServices::ADSisTestMode() {
    const AppSettings* settings = AppSettings::Instance();
    return !settings->isAutoSetTestMode && settings->isTestMode;
}

const std::string& AppSettingsServices::PromoEndpointBaseAddress() { return Promo().baseAddress; }
void AppSettingsServices::PromoEndpointBaseAddress(std::string value) { Promo().baseAddress = std::move(value); }
double AppSettingsServices::PromoFetchTimeLimitSec() { return Promo().timeLimitSec; }
void AppSettingsServices::PromoFetchTimeLimitSec(double value) {
    Promo().timeLimitSec = std::max(0.001, value);  // NaN too: max keeps the floor
}
