// The settings accessors that the services, the consent popup and the system message popup
// add to the settings asset, kept here until they move into AppSettings itself.
//
//     if (!AppSettingsServices::GDPRStatus()) ...                 // the stored consent answer
//     AppSettingsServices::PopUpGDPR().Subscribe(show, settled);  // the consent question
//     AppSettingsServices::PopUpSystemMessage()->Show(SystemMessageType::ChatConnecting);
//
// The promotion endpoint: PromoEndpointBaseAddress is the scheme and host (and optional path
// prefix) under which "/_sdk/json/<app id>.json" is fetched; empty means that nothing is
// fetched and the promotion start ends at once. PromoFetchTimeLimitSec bounds the fetch
// (default 10 s; the fetch then ends as a failed one). The shell sets both (--promo-base);
// the values last for the process.
//
// Threading: main thread only.
#pragma once

#include "app/AppSettings.h"
#include "rx/Observable.h"

#include <memory>
#include <string>

namespace engine {
class SceneObject;
}
namespace Vellor::UI {
class VelPopUpGDPR;
class VelPopUpSystemMessage;
}  // namespace Vellor::UI
namespace Vellor::ExternalServices::Advertisement {
class IAdvertisement;
}

class AppSettingsServices {
public:
    // The stored consent answer: true exactly when the stored integer is above 0 (absent: false).
    static bool GDPRStatus();
    // Stores 1 for true, 0 for false.
    static void GDPRStatus(bool value);

    // A new shared stream of consent popups: it completes one frame after the read when an
    // answer is stored; otherwise it yields a new hidden popup "PopUpGDPR" two frames after
    // the read and completes one frame after either of the popup's two content buttons
    // closed it.
    static rx::Observable<Vellor::UI::VelPopUpGDPR*> PopUpGDPR();

    // The authored entry of a message type, or nullptr.
    static const AppSettings::SystemMessageInfo* GetSystemMessageInfo(
        AppSettings::SystemMessageInfo::SystemMessageType systemMessageType);
    // The system message popup, made on first use (and again once destroyed); not shown.
    static Vellor::UI::VelPopUpSystemMessage* PopUpSystemMessage();

    // A new advertising service on the ad key of the settings (not initialised).
    static std::unique_ptr<Vellor::ExternalServices::Advertisement::IAdvertisement> GetADS(
        engine::SceneObject* servicesObject);
    static const std::string& ADSKey();
    static const std::string& ADSName();
    static bool ADSisTestMode();

    static const std::string& PromoEndpointBaseAddress();
    static void PromoEndpointBaseAddress(std::string value);
    static double PromoFetchTimeLimitSec();
    static void PromoFetchTimeLimitSec(double value);  // values below 0.001 count as 0.001

    static constexpr double PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC = 10.0;
};
