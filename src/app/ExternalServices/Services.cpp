/*
 * Starts the external services of the application in a fixed order and gives access to them
 * through static functions. Init makes advertising, the promotion configuration and the chat
 * itself; advertising is initialised when the consent stream ends, and analytics is made once
 * advertising reports itself up. When all four streams have ended, a popup listener is added and
 * the run is marked as initialised. The accessors read the started hub from per-run state and give
 * null while there is no hub or the service is not there yet. Platform supplies the underlying
 * parts: those passed to Use, or defaults made on first request.
 */
#include "app/ExternalServices/Services.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/Analytics/YandexAnalytics.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Chat/VelChat.h"
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/Holders/ServicesView.h"
#include "app/UI/VelPopUpGDPR.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "assets/Registry.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Preferences.h"
#include "flow/Popup.h"
#include "platform/ads/ScriptedAdMediation.h"
#include "platform/analytics/AnalyticsReporter.h"
#include "platform/analytics/LocationService.h"
#include "platform/browser/HeadlessInAppBrowser.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

namespace Vellor::ExternalServices {

// ---- Platform ---------------------------------------------------------------------------

namespace {

// The chat on sockets, bounded and secured as the settings say.
Chat::VelIrcProtocolParts ChatParts() {
    Chat::VelIrcProtocolParts parts;
    parts.limits = AppSettings::ChatBounds();
    parts.isEnableTls = AppSettings::ChatIsEnableTls();
    parts.tlsCaFile = Platform::ChatTlsCaFile();
    return parts;
}

struct PlatformState {
    // Parts given to Use stay across engine runs; only the defaults below are renewed.
    Platform::Parts chosen;
    // Defaults belong to one engine run (the headless browser posts to its queue).
    std::uint64_t defaultsRun = 0;
    Platform::Parts defaults;
};

PlatformState& PlatformParts() {
    static PlatformState state;
    return state;
}

Platform::Parts& Defaults() {
    PlatformState& state = PlatformParts();
    // Defaults made in run 7 are dropped by the first request in run 8, before that request can be
    // given one of them.
    if (state.defaultsRun != engine::Engine::RunId()) {
        state.defaults = {};
        state.defaultsRun = engine::Engine::RunId();
    }
    return state.defaults;
}

struct RunState {
    std::uint64_t runId = 0;
    bool isInitialized = false;
    // The hub that started; the accessors read it without finding or making one.
    engine::Ref<Services> started;
};

RunState& Run() {
    static RunState state;
    // A new run resets the whole state: the flag goes back to false and the hub reference is
    // empty, even though the static object lives on.
    if (state.runId != engine::Engine::RunId()) state = RunState{engine::Engine::RunId()};
    return state;
}

}  // namespace

// Replaces the whole set at once, so a part left empty goes back to its default, including one
// chosen by an earlier call.
void Platform::Use(Parts parts) { PlatformParts().chosen = std::move(parts); }

// The caller shares ownership, so a mediation already handed out lives on after a later Use or a
// new run.
std::shared_ptr<platform::IAdMediation> Platform::AdMediation() {
    if (auto& chosen = PlatformParts().chosen.adMediation) return chosen;
    auto& fallback = Defaults().adMediation;
    if (!fallback) fallback = std::make_shared<platform::ScriptedAdMediation>();  // never loads an ad
    return fallback;
}

std::shared_ptr<platform::IAnalyticsReporter> Platform::AnalyticsReporter() {
    if (auto& chosen = PlatformParts().chosen.analyticsReporter) return chosen;
    auto& fallback = Defaults().analyticsReporter;
    if (!fallback) fallback = std::make_shared<platform::NullAnalyticsReporter>();
    return fallback;
}

// Returns a reference into the parts. A later Use or a new run can release the object behind it,
// so ask again for each use instead of keeping it.
platform::IInAppBrowser& Platform::InAppBrowser() {
    if (auto& chosen = PlatformParts().chosen.inAppBrowser) return *chosen;
    auto& fallback = Defaults().inAppBrowser;
    if (!fallback) fallback = std::make_shared<platform::HeadlessInAppBrowser>();
    return *fallback;
}

platform::ILocationService& Platform::LocationService() {
    if (auto& chosen = PlatformParts().chosen.locationService) return *chosen;
    auto& fallback = Defaults().locationService;
    if (!fallback) fallback = std::make_shared<platform::NullLocationService>();
    return *fallback;
}

const std::string& Platform::ChatTlsCaFile() { return PlatformParts().chosen.chatTlsCaFile; }

// ---- Services ---------------------------------------------------------------------------

Services::Services() = default;
// Defined here, where the included headers give the full service types, which destroying them
// through owning pointers needs.
Services::~Services() = default;

// The flag belongs to the engine run and not to the hub, so it can be read when no hub exists, and
// a new run reads false.
bool Services::IsInitialized() { return Run().isInitialized; }
void Services::IsInitialized(bool value) { Run().isInitialized = value; }

void Services::Initialize() {
    if (Services* hub = Instance()) hub->Init();
}

// Null until advertising has come up, because only then does Init make the reporter. Callers have
// to test for it.
Analytics::IAnalytics* Services::Analytics() {
    Services* hub = Run().started.Get();
    return hub ? hub->analytics.get() : nullptr;
}

// Available from step 3 of Init on, so a pointer here does not mean that advertising is
// initialised.
Advertisement::IAdvertisement* Services::Advertisement() {
    Services* hub = Run().started.Get();
    return hub ? hub->advertisement.get() : nullptr;
}

void Services::PersonalisedAds(bool consent) {
    // Has to be worked out before the new answer is stored, or the two would compare equal. The
    // key test makes a first answer count as a change even when it matches what GDPRStatus returns
    // with nothing stored: a first "no" is still passed on.
    const bool changed = !engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS()) || AppSettings::GDPRStatus() != consent;
    AppSettings::GDPRStatus(consent);
    // Giving the same answer again stops here, so advertising and analytics are told about real
    // changes only.
    if (!changed) return;
    if (auto* ads = Advertisement()) ads->UpdateConsent(consent);
    if (auto* reporter = Analytics())
        reporter->Consent(consent ? Analytics::AnalyticsNameEvents::ConsentAnswer::Yes
                                  : Analytics::AnalyticsNameEvents::ConsentAnswer::No);
}

void Services::UsageStatistics(bool enabled) {
    // Stored first and in any case, so the choice is kept when no reporter exists yet.
    AppSettings::UsageStatistics(enabled);
    if (auto* reporter = Analytics()) reporter->UsageStatistics(enabled);
}

// Gives the pointer published by the chat's stream, not chatService, so it stays null between the
// making of the chat and its ready signal.
Chat::IChat* Services::Chat() {
    Services* hub = Run().started.Get();
    return hub ? hub->chat : nullptr;
}

PromoSDK::VelPromoSDK* Services::PromoSDK() {
    Services* hub = Run().started.Get();
    return hub ? hub->promoSDK : nullptr;
}

void Services::Init() {
    // A second call while start-up runs would make every service twice.
    if (IsInitialized() || started) return;
    started = true;
    // Published before any service is made, so callbacks that run during start-up can already use
    // the accessors.
    Run().started = this;
    engine::SceneObject* servicesObject = Owner();
    servicesObject->HiddenInHierarchy(true);
    // The callbacks below capture this reference instead of the raw pointer and test Get() on each
    // run, because they can fire after the hub has gone.
    engine::Ref<Services> self(this);

    // 3. Advertising, not yet initialised.
    advertisement = AppSettings::GetADS(servicesObject);

    // 4. Analytics once advertising reports initialised (subscribed in step 8).
    rx::Observable<rx::Unit> analyticsReady =
        rx::ObserveEveryValueChanged(
            [self] {
                // Watched for changes: a false is dropped by Where, and the first true passes and
                // ends the stream through Take(1).
                Services* hub = self.Get();
                return hub && hub->advertisement && hub->advertisement->IsInitialized();
            },
            servicesObject)
            .Where([](bool up) { return up; })
            .Take(1)
            .Do([self](bool) {
                // This step runs once for each subscription to analyticsReady, so the stream must
                // keep its single subscriber in step 8; a second one would make another reporter
                // in place of the first.
                Services* hub = self.Get();
                if (!hub) return;
                hub->analytics = std::make_unique<Analytics::YandexAnalytics>(hub->Owner());
                // The navigation controller reports its transitions here.
                ContentWizard::AnalyticsTransitionHook([](ContentWizard::TransitionDestination destination, const std::string& itemId) {
                    // The reporter is looked up at each transition and not captured, so the hook
                    // does nothing once the hub has gone.
                    if (Analytics::IAnalytics* reporter = Services::Analytics())
                        reporter->Transition(destination == ContentWizard::TransitionDestination::Section
                                                 ? Analytics::AnalyticsNameEvents::TransitionDestination::Section
                                                 : Analytics::AnalyticsNameEvents::TransitionDestination::Content,
                                             itemId);
                });
            })
            .AsUnitObservable();

    // 5. The promotion configuration; its fetch starts on the next frame.
    promoService = std::make_unique<PromoSDK::VelPromoSDK>();
    rx::Observable<PromoSDK::VelPromoSDK*> promoStream = promoService->InitAsObservable();
    // The service sends its value before it fetches, so PromoSDK() can be set while IsActive() is
    // still false. Code that needs the page has to wait for the end of the stream, as step 8 does.
    promoStream.Take(1)
        .Subscribe([self](PromoSDK::VelPromoSDK* promo) {
            if (Services* hub = self.Get()) hub->promoSDK = promo;
        })
        .AddTo(servicesObject);

    // 6. Consent first, then advertising.
    rx::Observable<Vellor::UI::VelPopUpGDPR*> consentStream = AppSettings::PopUpGDPR();
    consentStream
        .Subscribe(
            [self](Vellor::UI::VelPopUpGDPR* popup) {
                Services* hub = self.Get();
                // No popup means no question to show, and with advertising already initialised the
                // question would come too late to precede it.
                if (!popup || !hub || hub->advertisement->IsInitialized()) return;
                if (auto* shown = popup->GetComponentInParent<flow::Popup>()) shown->Show();
            },
            [self] {
                // Tied to the end of the stream and not to its value, so showing the popup does
                // not start advertising. Analytics and step 8 depend on this call: while the
                // consent stream stays open, neither is reached.
                if (Services* hub = self.Get()) hub->advertisement->Init();
            })
        .AddTo(servicesObject);

    // 7. The chat: ready without connecting.
    if (AppSettings::ChatIsEnableSocks5())
        chatService = std::make_unique<Chat::VelChat>(AppSettings::ChatHostName(), AppSettings::ChatHostPort(),
                                                      AppSettings::ChatSocks5HostName(), AppSettings::ChatSocks5HostPort(),
                                                      AppSettings::ChatChannelName(), servicesObject, ChatParts());
    else
        chatService = std::make_unique<Chat::VelChat>(AppSettings::ChatHostName(), AppSettings::ChatHostPort(),
                                                      AppSettings::ChatChannelName(), servicesObject, ChatParts());
    // The room's lines of earlier runs come first; a data directory that cannot be made
    // leaves the chat without them.
    try {
        // The second argument names the room as host:port/#channel; with port 6667 and channel
        // lobby it ends in ":6667/#lobby". Another host, port or channel therefore gives another
        // name.
        chatService->KeepHistory(std::make_unique<Chat::ChatHistoryStore>(
            engine::Paths::DataDirectory() / Chat::ChatHistoryStore::FILE_NAME,
            AppSettings::ChatHostName() + ":" + std::to_string(AppSettings::ChatHostPort()) + "/#" +
                AppSettings::ChatChannelName()));
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("chat history: not kept: ") + e.what());
    }
    rx::Observable<Chat::IChat*> chatStream = chatService->InitAsObservable();
    // Subscribed here for the value and again in step 8 for the end, as with the promotion stream.
    chatStream.Take(1)
        .Subscribe([self](Chat::IChat* ready) {
            if (Services* hub = self.Get()) hub->chat = ready;
        })
        .AddTo(servicesObject);

    // 8. All four have ended.
    rx::WhenAll({promoStream.AsUnitObservable(), consentStream.AsUnitObservable(), analyticsReady,
                 chatStream.AsUnitObservable()})
        .Subscribe([self](rx::Unit) {
            Services* hub = self.Get();
            if (!hub) return;
            // The returned handle is kept because OnDestroy needs it to remove the listener. The
            // listener captures self, so a popup action after the hub has gone finds null and does
            // nothing.
            hub->popupActionListener = flow::Popup::AddActionListener([self](flow::Popup& popup, flow::AnimationKind kind) {
                if (Services* live = self.Get()) live->OnUIPopupAction(popup, kind);
            });
            hub->listening = true;
            // Set last, so whoever sees the flag finds the listener in place. From then on Init
            // returns at once for any hub of this run.
            IsInitialized(true);
        })
        .AddTo(servicesObject);
}

void Services::OnUIPopupAction(flow::Popup& popup, flow::AnimationKind kind) {
    // Hiding the others below can bring further actions to this listener. They are not of the Show
    // kind and end here, so the popup just shown is the one that stays.
    if (kind != flow::AnimationKind::Show) return;
    // A copy of the set: hiding changes the live one.
    for (flow::Popup* other : flow::Popup::VisiblePopups())
        if (other != &popup) other->Hide();
}

void Services::OnDestroy() {
    // The hub can be destroyed before step 8, when no handle has been given out yet; the flag
    // tells the two cases apart. Clearing it afterwards keeps a repeated call from removing the
    // handle twice.
    if (listening) flow::Popup::RemoveActionListener(popupActionListener);
    listening = false;
    PersistentSingleton::OnDestroy();
}

// Ties names used in asset data to C++ types and members. The strings are independent of the
// identifiers: renaming a member changes only the pointer here, while a changed string no longer
// matches assets that use the old one.
void RegisterServicesTypes() {
    using Vellor::UI::VelPopUpGDPR;
    using Vellor::UI::VelPopUpSystemMessage;
    // Registered without a field list, so no members of these two are bound by name here, unlike
    // the popups below.
    assets::RegisterComponent<Services>("Services");
    assets::RegisterComponent<Vellor::Holders::ServicesView>("ServicesView");
    assets::RegisterComponent<VelPopUpGDPR>("VelPopUpGDPR", [](assets::Fields<VelPopUpGDPR>& f) {
        f.Field("mainPanel", &VelPopUpGDPR::mainPanel)
            .Field("yesPanel", &VelPopUpGDPR::yesPanel)
            .Field("noPanel", &VelPopUpGDPR::noPanel)
            .Field("btnsPrivacyPolicy", &VelPopUpGDPR::btnsPrivacyPolicy)
            .Field("btnsYes", &VelPopUpGDPR::btnsYes)
            .Field("btnsNo", &VelPopUpGDPR::btnsNo);
    });
    assets::RegisterComponent<VelPopUpSystemMessage>("VelPopUpSystemMessage", [](assets::Fields<VelPopUpSystemMessage>& f) {
        f.Field("imgIcon", &VelPopUpSystemMessage::imgIcon)
            .Field("txtTitle", &VelPopUpSystemMessage::txtTitle)
            .Field("txtMessage", &VelPopUpSystemMessage::txtMessage)
            .Field("btnClose", &VelPopUpSystemMessage::btnClose);
    });
}

}  // namespace Vellor::ExternalServices
