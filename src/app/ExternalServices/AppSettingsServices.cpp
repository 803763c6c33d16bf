#include "app/ExternalServices/AppSettingsServices.h"

#include "app/UI/CachedPopup.h"
#include "app/ExternalServices/Advertisement/AppodealADS.h"
#include "app/UI/VelPopUpGDPR.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "flow/Popup.h"
#include "rx/Rx.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// What the shell set over the asset's values (--promo-base), for the engine run in which it
// was set: a later run (another test, another program run in the process) starts from the
// asset again, as it does for every other setting.
struct PromoSettings {
    std::uint64_t runId = 0;
    std::optional<std::string> baseAddress;
    std::optional<double> timeLimitSec;
};

PromoSettings& Promo() {
    static PromoSettings settings;
    if (settings.runId != engine::Engine::RunId()) settings = PromoSettings{engine::Engine::RunId()};
    return settings;
}

}  // namespace

bool AppSettings::GDPRStatus() { return engine::Preferences::GetInt(AppSettings::PPKEY::GDPR_STATUS(), 0) > 0; }

bool AppSettings::GDPRStatus(bool value) {
    return TellWhenNotSaved(engine::Preferences::SetInt(AppSettings::PPKEY::GDPR_STATUS(), value ? 1 : 0));
}

bool AppSettings::UsageStatistics() { return engine::Preferences::GetInt(AppSettings::PPKEY::USAGE_STATISTICS, 1) > 0; }

bool AppSettings::UsageStatistics(bool value) {
    return TellWhenNotSaved(engine::Preferences::SetInt(AppSettings::PPKEY::USAGE_STATISTICS, value ? 1 : 0));
}

rx::Observable<Vellor::UI::VelPopUpGDPR*> AppSettings::PopUpGDPR() {
    using Vellor::UI::VelPopUpGDPR;
    // Kept alive by the popup's buttons (not by the stream: its subscribers would keep it
    // in a cycle). Once it has gone, the question is settled or its popup destroyed.
    auto subject = std::make_shared<rx::Subject<VelPopUpGDPR*>>();
    // Without an ad key there are no ads to consent to: nothing is asked, nothing stored, so
    // a guide that adds a key later asks then.
    if (engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS()) || ADSKey().empty()) {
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

const AppSettings::SystemMessageInfo* AppSettings::GetSystemMessageInfo(
    AppSettings::SystemMessageInfo::SystemMessageType systemMessageType) {
    const auto& infos = AppSettings::Instance()->systemMessageInfos;
    auto it = infos.find(systemMessageType);
    if (it != infos.end()) return &it->second;
    if (systemMessageType == SystemMessageInfo::SystemMessageType::PreferencesNotSaved) {
        // Guides written before this message existed still tell the reader.
        static const SystemMessageInfo builtIn = [] {
            SystemMessageInfo info;
            info.title = "Not saved";
            info.message = "This choice could not be saved on this computer. It holds until Vellor closes.";
            return info;
        }();
        return &builtIn;
    }
    return nullptr;
}

bool AppSettings::TellWhenNotSaved(bool stored) {
    // vellor-chat and bare scenes have no such popup; the store has logged the reason.
    if (!stored && flow::PopupDatabase::Contains(AppSettings::NamePopup::SYSTEM_MESSAGE))
        AppSettings::PopUpSystemMessage()->Show(SystemMessageInfo::SystemMessageType::PreferencesNotSaved);
    return stored;
}

Vellor::UI::VelPopUpSystemMessage* AppSettings::PopUpSystemMessage() {
    return Vellor::UI::CachedPopup<Vellor::UI::VelPopUpSystemMessage>(Instance()->popUpSystemMessage,
                                                                       NamePopup::SYSTEM_MESSAGE);
}

std::unique_ptr<Vellor::ExternalServices::Advertisement::IAdvertisement> AppSettings::GetADS(
    engine::SceneObject* servicesObject) {
    return std::make_unique<Vellor::ExternalServices::Advertisement::AppodealADS>(ADSKey(), servicesObject);
}

const std::string& AppSettings::ADSKey() { return AppSettings::Instance()->adsAppodealAndroidKey; }

const std::string& AppSettings::ADSName() {
    static const std::string NAME = "Appodeal";
    return NAME;
}

bool AppSettings::ADSisTestMode() {
    const AppSettings* settings = AppSettings::Instance();
    return !settings->isAutoSetTestMode && settings->isTestMode;
}

const std::string& AppSettings::PromoEndpointBaseAddress() {
    const PromoSettings& promo = Promo();
    return promo.baseAddress ? *promo.baseAddress : Instance()->promoEndpointBaseAddress;
}
void AppSettings::PromoEndpointBaseAddress(std::string value) { Promo().baseAddress = std::move(value); }
double AppSettings::PromoFetchTimeLimitSec() {
    const PromoSettings& promo = Promo();
    return std::max(0.001, promo.timeLimitSec ? *promo.timeLimitSec : Instance()->promoFetchTimeLimitSec);
}
void AppSettings::PromoFetchTimeLimitSec(double value) {
    Promo().timeLimitSec = std::max(0.001, value);  // NaN too: max keeps the floor
}
