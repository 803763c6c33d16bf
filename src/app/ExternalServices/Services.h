// Services: the hub that owns the outside-facing services (advertising, analytics, the chat
// and the promotion configuration), starts them in order and from then on keeps one popup
// on screen at a time.
//
//     Services::Initialize();                       // the start-up screen, once it has shown
//     ... frames later ...
//     if (Services::IsInitialized()) Services::Advertisement()->ShowBanner();
//
// Start-up: advertising is made at once; the promotion fetch and the chat start at once;
// the consent popup is shown when no answer is stored; advertising is initialised once the
// answer is known, and analytics is made in the first frame that sees advertising
// initialised. When the promotion fetch has ended, the answer is known, analytics exists
// and the chat is ready, IsInitialized turns true for the rest of the run. Nothing here has
// a time limit of its own; the promotion fetch has one (AppSettings::PromoFetchTimeLimitSec).
//
// The accessors return nullptr before the matching step of start-up (and before Initialize);
// they never make a hub.
//
// Platform: which ad SDK, analytics reporter and in-app browser the services use is the
// shell's choice, set with Platform::Use before start-up. Unset parts are the do-nothing
// reporter, a scripted ad SDK that never loads anything, the headless browser and a location
// service without positions.
//
// Threading: main thread only. Lifetime: a persistent singleton; every subscription of the
// start-up, and of the services, ends with the hub's scene object.
#pragma once

#include "app/PersistentSingleton.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class IAdMediation;
class IAnalyticsReporter;
class IInAppBrowser;
class ILocationService;
}  // namespace platform
namespace flow {
class Popup;
enum class AnimationKind;
}  // namespace flow
namespace Vellor::ExternalServices::Advertisement {
class IAdvertisement;
}
namespace Vellor::ExternalServices::Analytics {
class IAnalytics;
}
namespace Vellor::ExternalServices::Chat {
class IChat;
class VelChat;
}  // namespace Vellor::ExternalServices::Chat
namespace Vellor::ExternalServices::PromoSDK {
class VelPromoSDK;
}

namespace Vellor::ExternalServices {

class Platform {
public:
    struct Parts {
        std::shared_ptr<platform::IAdMediation> adMediation;
        std::shared_ptr<platform::IAnalyticsReporter> analyticsReporter;
        std::shared_ptr<platform::IInAppBrowser> inAppBrowser;
        std::shared_ptr<platform::ILocationService> locationService;
        // Certificates (PEM) the chat's secure connection trusts besides the system's: a
        // private server's authority, or a test's.
        std::string chatTlsCaFile;
    };
    // Replaces the parts (empty entries: the defaults). Takes effect for services made later.
    static void Use(Parts parts);
    static std::shared_ptr<platform::IAdMediation> AdMediation();
    static std::shared_ptr<platform::IAnalyticsReporter> AnalyticsReporter();
    static platform::IInAppBrowser& InAppBrowser();
    static platform::ILocationService& LocationService();
    static const std::string& ChatTlsCaFile();
};

class Services : public PersistentSingleton<Services> {
public:
    Services();
    ~Services() override;

    static bool IsInitialized();
    static void Initialize();

    static Analytics::IAnalytics* Analytics();
    static Advertisement::IAdvertisement* Advertisement();
    static Chat::IChat* Chat();
    static PromoSDK::VelPromoSDK* PromoSDK();

    // The reader's privacy choices, changed after start-up (the settings screen): each stores
    // the answer and applies it at once. A changed ad consent is told to the ad SDK and
    // reported; usage statistics off stops every analytics call from now on.
    static void PersonalisedAds(bool consent);
    static void UsageStatistics(bool enabled);

protected:
    void OnDestroy() override;

private:
    void Init();
    void OnUIPopupAction(flow::Popup& popup, flow::AnimationKind kind);
    static void IsInitialized(bool value);

    // Owned here; the accessors' pointers are set as start-up reaches each step.
    std::unique_ptr<Advertisement::IAdvertisement> advertisement;
    std::unique_ptr<Analytics::IAnalytics> analytics;
    std::unique_ptr<Chat::VelChat> chatService;
    Chat::IChat* chat = nullptr;
    std::unique_ptr<PromoSDK::VelPromoSDK> promoService;
    PromoSDK::VelPromoSDK* promoSDK = nullptr;
    bool started = false;
    std::uint64_t popupActionListener = 0;
    bool listening = false;
};

// The authored types of the services, the consent and system message popups and the
// services screen, for the application's registration list.
void RegisterServicesTypes();

}  // namespace Vellor::ExternalServices
