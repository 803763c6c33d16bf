// AppSettings: the one settings asset of the application — the catalogue's roots, the widget
// templates, the pool tuning, the chat, analytics and advertising settings, and the names the
// whole system shares (game events, popup names, preference keys).
//
//     for (auto& item : AppSettings::RootItems()) ...
//     auto* page = AppSettings::GetItemByID<Vellor::Contents::ContentItem>("pictures-zoom");
//     flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
//
// The asset is the YAML resource "AppSettings" (resources/AppSettings.yaml), loaded on the
// first read of Instance() and never written back. Its keys are the field names below; an
// absent key keeps the construction default; a value outside its authoring range fails the
// load with assets::AuthoringError naming the file, the line and the field. The catalogue
// items live in the catalogue files that the key `catalogue` lists (resource names); items
// refer to each other, and `rootItems` to them, by id. A section graph with a cycle fails the
// load with an error naming the cycle. docs/catalogue.md describes both formats.
//
// The section and page lists are derived once (level by level from the roots, each item once,
// sorted stably by Id, culture-aware) and indexed by Id, so GetItemByID does not scan.
//
// Threading: main thread only (the background read of the catalogue is the asset's own
// business). Lifetime: the asset and its items are engine objects owned by
// the running engine; a new engine run loads the asset again at its first read.
#pragma once

#include "app/Contents/Item.h"
#include "app/ExternalServices/Chat/ChatLimits.h"
#include "engine/Assets.h"
#include "engine/Math.h"
#include "engine/Object.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {
class Transform;
}

namespace engine {
class SceneObject;
}
namespace rx {
template <class T>
class Observable;
}
namespace Vellor::Contents {
struct SearchDocument;
}
namespace Vellor::ExternalServices::Advertisement {
class IAdvertisement;
}
namespace Vellor::ExternalServices::Chat {
enum class MessageTypeAuthor : std::int32_t;
}
namespace Vellor::UI {
class VelPopUpGDPR;
class VelPopUpSystemMessage;
class VelPopUpSettings;
class VelPopUpSearch;
class VelPopUpChat;
class VelPopUpChatNick;
class VelButton;
class VelDescription;
class VelNotice;
class VelPicture;
class VelVideo;
class VelPopUpPicture;
}  // namespace Vellor::UI

// The ad-mediation SDK's log level, as authored.
enum class AppodealLogLevel : std::int32_t { none = 0, debug = 1, verbose = 2 };

class AppSettings : public engine::Object {
public:
    // ---- Game events -----------------------------------------------------------------
    static constexpr const char* SERVICES_INITILIAZED = "ServicesInitiliazed";
    static constexpr const char* EVENT_GO_TO_ITEMS_LIST = "GoItemsList";
    static constexpr const char* EVENT_GO_TO_ITEM_VIEW = "GoItemView";
    static constexpr const char* EVENT_GO_TO_MAIN_MENU = "GoMainMenu";
    static constexpr const char* EVENT_GO_BACK = "GoBack";
    static constexpr const char* EVENT_OPEN_CHAT = "OpenChat";

    // Names under which the popup database holds the popups.
    class NamePopup {
    public:
        static constexpr const char* GDPR = "VelPopUpGDPR";
        static constexpr const char* PICTURE = "VelPopUpPicture";
        static constexpr const char* CHAT = "VelPopUpChat";
        static constexpr const char* CHAT_NICK = "VelPopUpChatNick";
        static constexpr const char* SYSTEM_MESSAGE = "VelPopUpSystemMessage";
        static constexpr const char* SETTINGS = "VelPopUpSettings";
        static constexpr const char* SEARCH = "VelPopUpSearch";
    };
    // The templates the prefab fields take when the settings name none: the shipped
    // widgets, so that a guide of settings and a catalogue needs no template names.
    class DefaultTemplate {
    public:
        static constexpr const char* BUTTON = "VelButton";
        static constexpr const char* DESCRIPTION = "VelDescription";
        static constexpr const char* NOTICE = "VelNotice";
        static constexpr const char* PICTURE = "VelPicture";
        static constexpr const char* VIDEO = "VelVideo";
    };

    // Keys of the preferences store.
    class PPKEY {
    public:
        static constexpr const char* CHAT_NICK = "vl.chat.nick";
        static std::string GDPR_STATUS() { return "vl.ads.appodealgdpg"; }
        static constexpr const char* USAGE_STATISTICS = "vl.analytics.usage";
        static constexpr const char* TEXT_SIZE = "vl.ui.textsize";  // percent, 80 to 200
    };

    // The chat text colour of one author kind (MessageTypeAuthor as its number: System 0,
    // My 1, Other 2).
    class MessageColor {
    public:
        std::int32_t messageType = 0;
        engine::Color color{0, 0, 0, 0};
        std::int32_t MessageType() const { return messageType; }
        engine::Color Color() const { return color; }
    };

    // The texts of one system message.
    class SystemMessageInfo {
    public:
        // PreferencesNotSaved: a choice of the reader (nickname, consent, a setting) could
        // not be saved and holds until the application ends. ChatLongMessage: asked before
        // a chat message over ChatLimits::maxInputBytes is sent.
        enum class SystemMessageType : std::int32_t { ChatConnecting = 0, PreferencesNotSaved = 1, ChatLongMessage = 2 };
        engine::Ref<engine::Sprite> icon;
        engine::Color color{1, 1, 1, 1};
        std::string title;
        std::string message;
        engine::Sprite* Icon() const { return icon.Get(); }
        engine::Color Color() const { return color; }
        const std::string& Title() const { return title; }
        const std::string& Message() const { return message; }
    };

    AppSettings();
    ~AppSettings() override;

    // ---- The asset ---------------------------------------------------------------------
    // The loaded asset: the resource "AppSettings", loaded at the first read (and again
    // after the engine unloaded it). Throws engine::ResourceError while the resource is
    // missing and assets::AuthoringError / Vellor::Contents::CatalogueCycleError for a bad
    // one; every read tries again.
    static AppSettings* Instance();

    // Parses a settings document (catalogue files named in it are read as resources) into
    // a new asset owned by the running engine. Errors as Instance().
    static AppSettings* Load(std::string_view yamlText, const std::string& fileName);
    // The program's start: the first read of Instance() in this engine run then reads the
    // settings' own fields at once and the catalogue files on a worker, keeping their records
    // in `cacheFile` for the next start (empty: no cache). Until the worker is done the first
    // screens draw; what reads the catalogue (RootItems, GetItemByID, the item lists) waits
    // for it, and CatalogueReady says whether it would. A problem is reported as the plain
    // load reports it, at the first catalogue read (and every read after loads again).
    static void LoadCatalogueInBackground(std::filesystem::path cacheFile);
    // Instance() whose catalogue can be read without waiting (always, unless it is being read
    // in the background). Throws as Instance() does.
    static bool CatalogueReady();
    // Instance() with its catalogue read (waiting for the worker when need be).
    static AppSettings* Catalogued();
    // Without waiting: what stops the guide from loading, once that is known (the settings
    // or, when the worker is done, the catalogue); nullptr while the catalogue is being read
    // and once the guide has loaded. The program's start asks each frame, so that a guide
    // with a mistake ends the run with it instead of waiting at the start-up screen.
    static std::exception_ptr LoadProblem();
    // The search documents of the catalogue, when the worker that read it made them too
    // (taken once; nullptr otherwise: the caller makes them from the items).
    static std::shared_ptr<std::vector<Vellor::Contents::SearchDocument>> TakeSearchDocuments();

    // Makes `settings` the asset that Instance() returns (a loaded file of the shell's
    // choice, or one built by a test); nullptr lets the next read load the resource again.
    static void UseInstance(AppSettings* settings);

    // ---- Plain getters of Instance() ----------------------------------------------------
    static const std::vector<engine::Ref<Vellor::Contents::Item>>& RootItems();
    // Template prototypes (assets::TemplateLibrary::Prototype); nullptr when not authored.
    static Vellor::UI::VelButton* PrefabAppButton();
    static Vellor::UI::VelDescription* PrefabDescription();
    static Vellor::UI::VelNotice* PrefabNotice();
    static Vellor::UI::VelPicture* PrefabPicture();
    static Vellor::UI::VelVideo* PrefabVideo();
    static Vellor::UI::VelButton* PrefabMenuAppButton();
    static int CountObjectInInitialPool();
    static unsigned DelayInstantiateContentPrefabsInMS();
    static const std::string& ChatChannelName();
    static bool ChatIsEnableSocks5();
    // TLS to the chat server (verified against the system's certificate store).
    static bool ChatIsEnableTls();
    static const std::string& ChatHostName();
    // A chat host is set. Without one the guide has no chat: its chat buttons are hidden.
    static bool HasChat();
    // The asset's chatHostPort; when it names none, 6697 with TLS and 6667 without.
    static int ChatHostPort();
    static const std::string& ChatSocks5HostName();
    static int ChatSocks5HostPort();
    static const std::string& ChatWindowNickMessageDefault();
    static const std::string& ChatWindowNickMessageAlreadyInUse();
    static const std::string& ChatPrefixUserCount();
    // The chat's bounds: history size, time-outs, send rate, input size (ChatLimits.h).
    static const Vellor::ExternalServices::Chat::ChatLimits& ChatBounds();
    static bool YandexIsNeedLog();
    static const std::string& YandexApiKey();
    static unsigned YandexSessionTimeoutSec();
    static bool YandexLocationTracking();
    static float ADSBannerHeight();
    static AppodealLogLevel ADSAppodealLogLevel();
    static const std::string& PrivacyPolicyURL();

    // Read and written on Instance(), whatever object they are called on (the promotion
    // configuration overwrites them at run time).
    int ADSCountTransitionForShowInterstitial() const;
    void ADSCountTransitionForShowInterstitial(int value);
    int ADSDelaySecBetwenShowInterstitial() const;
    void ADSDelaySecBetwenShowInterstitial(int value);

    // The picture zoom popup, made on first use and cached. Defined with the popup.
    static Vellor::UI::VelPopUpPicture* PopUpPicture();

    // ---- Accessors of the features (each defined with its feature) ----------------------
    // Consent (with the consent popup): the stored answer, true exactly when the stored
    // integer is above 0 (absent: false); stores 1 or 0 (false when it did not reach the disk:
    // the answer then holds for this run only). PopUpGDPR: a new shared stream of
    // consent popups (see the consent popup for its timing).
    static bool GDPRStatus();
    static bool GDPRStatus(bool value);
    static rx::Observable<Vellor::UI::VelPopUpGDPR*> PopUpGDPR();
    // Usage statistics: the user's stored switch (absent: on); stores 1 or 0 (false as for
    // the consent answer).
    static bool UsageStatistics();
    static bool UsageStatistics(bool value);
    // The reader's settings popup, made on first use and cached. Defined with the popup.
    static Vellor::UI::VelPopUpSettings* PopUpSettings();
    // The search popup, made on first use and cached. Defined with the popup.
    static Vellor::UI::VelPopUpSearch* PopUpSearch();
    // System messages: the authored entry of a type (or nullptr; PreferencesNotSaved has a
    // built-in one), and the popup made on first use.
    static const SystemMessageInfo* GetSystemMessageInfo(SystemMessageInfo::SystemMessageType systemMessageType);
    static Vellor::UI::VelPopUpSystemMessage* PopUpSystemMessage();
    // Passes `stored` through; when a preference did not reach the disk, tells the reader
    // with the PreferencesNotSaved message (when the scene has the system message popup).
    static bool TellWhenNotSaved(bool stored);
    // Advertising: a new service on the settings' ad key (not initialised), the key, the
    // mediation's name, and the test mode (off whenever isAutoSetTestMode is set).
    static std::unique_ptr<Vellor::ExternalServices::Advertisement::IAdvertisement> GetADS(
        engine::SceneObject* servicesObject);
    static const std::string& ADSKey();
    static const std::string& ADSName();
    static bool ADSisTestMode();
    // The promotion endpoint: the base address under which "/_sdk/json/<app id>.json" is
    // fetched (the asset's promoEndpointBaseAddress; empty: nothing is fetched) and the fetch's
    // time limit (promoFetchTimeLimitSec). The setters override the asset for the current
    // engine run (the shell's --promo-base).
    static const std::string& PromoEndpointBaseAddress();
    static void PromoEndpointBaseAddress(std::string value);
    static double PromoFetchTimeLimitSec();
    static void PromoFetchTimeLimitSec(double value);  // values below 0.001 count as 0.001
    static constexpr double PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC = 10.0;
    // The chat: the text colour of an author kind (the first matching entry; white when
    // none), the two popups made on first use, and the stored nickname: the preference
    // "vl.chat.nick", Base64 of its UTF-8 bytes; "" when absent or not readable (logged).
    // Storing it returns false when it did not reach the disk (it holds for this run only;
    // engine::Preferences::Store().LastError() says why).
    static engine::Color ChatGetMessageColor(Vellor::ExternalServices::Chat::MessageTypeAuthor messageType);
    static Vellor::UI::VelPopUpChat* PopUpChat();
    static Vellor::UI::VelPopUpChatNick* PopUpChatNick();
    static std::string ChatNickName();
    static bool ChatNickName(std::string_view value);

    // ---- Catalogue lookups -------------------------------------------------------------
    // The first section with exactly this Id in the sorted section list, else the first
    // such page, else nullptr.
    static Vellor::Contents::Item* GetItemByID(const std::string& itemId);
    // T exactly SectionItem or ContentItem searches that list only; any other T finds nothing.
    template <class T>
    static T* GetItemByID(const std::string& itemId);

    // Every section / page of the catalogue, each once, sorted by Id (derived on first use;
    // an empty derivation is repeated at every read).
    const std::vector<Vellor::Contents::SectionItem*>& SectionItems();
    const std::vector<Vellor::Contents::ContentItem*>& ContentItems();

    // ---- Fields, as authored (construction defaults) -------------------------------------
    // rootItems and catalogueItems are empty until the catalogue is read: read them through
    // Catalogued() (or RootItems()).
    std::vector<engine::Ref<Vellor::Contents::Item>> rootItems;
    // Every item the catalogue files define, reached from rootItems or not (authoring checks).
    std::vector<engine::Ref<Vellor::Contents::Item>> catalogueItems;
    engine::Ref<Vellor::UI::VelButton> prefabAppButton;
    engine::Ref<Vellor::UI::VelDescription> prefabDescription;
    engine::Ref<Vellor::UI::VelNotice> prefabNotice;
    engine::Ref<Vellor::UI::VelPicture> prefabPicture;
    engine::Ref<Vellor::UI::VelVideo> prefabVideo;
    int countObjectInInitialPool = 10;                    // 0 to 50
    unsigned delayInstantiateContentPrefabsInMS = 10;     // 0 to 250
    // The longest text a catalogue block may have, in characters (code points): a longer
    // one is a load error at its place. Read before the catalogue files.
    long long maxTextBlockCharacters = MAX_TEXT_BLOCK_CHARACTERS_DEFAULT;
    engine::Ref<Vellor::UI::VelPopUpPicture> popUpPicture;  // cache, not authored
    std::string chatChannelName;
    bool chatIsEnableSocks5 = false;
    bool chatIsEnableTls = false;
    std::string chatHostName;
    unsigned chatHostPort = 6667;
    bool chatHostPortGiven = false;  // set by the loader when the asset names a port
    std::string chatSocks5HostName = "127.0.0.1";
    unsigned chatSocks5HostPort = 1080;
    std::string chatWindowNickMessageDefault;
    std::string chatWindowNickMessageAlreadyInUse;
    std::string chatPrefixUserCount;
    Vellor::ExternalServices::Chat::ChatLimits chatLimits;  // chatHistoryLimit, chat...TimeoutSec, ...
    std::optional<std::vector<MessageColor>> messagesColors;
    engine::Ref<engine::Object> popUpChat;                // cache, not authored
    engine::Ref<engine::Object> popUpChatNick;            // cache, not authored
    bool yandexIsNeedLog = true;
    std::string yandexApiKey;
    std::string promoEndpointBaseAddress;
    double promoFetchTimeLimitSec = PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC;
    unsigned yandexSessionTimeoutSec = 60;
    bool yandexLocationTracking = true;
    float adsBannerHeight = 150.0f;                       // 10 to 500
    float readingColumnWidth = 1400.0f;                   // canvas units, 200 to 10000
    // Whether a start reopens the page the reader had open (the reader may also turn it off).
    bool resumeReading = true;
    bool isAutoSetTestMode = true;
    bool isTestMode = true;
    int adsCountTransitionForShowInterstitial = 5;        // 1 to 500
    int adsDelaySecBetwenShowInterstitial = 3;            // 1 to 500
    std::string adsAppodealAndroidKey;
    std::string adsAppodealIOSKey;
    std::string adsAppodealPrivacyPolicyURL = "https://appodeal.com/privacy-policy";
    AppodealLogLevel adsAppodealLogLevel = AppodealLogLevel::none;
    std::string adsSecondNetworkAndroidKey;
    std::string adsSecondNetworkIOSKey;
    std::map<SystemMessageInfo::SystemMessageType, SystemMessageInfo> systemMessageInfos;
    engine::Ref<engine::Object> popUpSystemMessage;       // cache, not authored
    engine::Ref<engine::Object> popUpSettings;            // cache, not authored
    engine::Ref<engine::Object> popUpSearch;              // cache, not authored
    engine::Ref<engine::Transform> rootForItemsMainMenu;  // authoring only
    engine::Ref<Vellor::UI::VelButton> prefabMenuAppButton;  // the main menu's buttons (else prefabAppButton)
    // The guide's own header (GuideHeader); left out, the scene's texts and colours stay.
    std::optional<std::string> guideTitle;
    std::optional<std::string> guideSubtitle;
    std::optional<engine::Color> guideHeaderColor;
    std::optional<engine::Color> guideTitleColor;
    std::optional<engine::Color> guideSubtitleColor;

    // Authoring limits, enforced on load.
    static constexpr long long MAX_TEXT_BLOCK_CHARACTERS_DEFAULT = 200000;
    static constexpr long long MAX_TEXT_BLOCK_CHARACTERS_MAX = 100000000;
    static constexpr int COUNT_OBJECT_IN_INITIAL_POOL_MAX = 50;
    static constexpr unsigned DELAY_INSTANTIATE_MAX_MS = 250;
    static constexpr float ADS_BANNER_HEIGHT_MIN = 10, ADS_BANNER_HEIGHT_MAX = 500;
    static constexpr float READING_COLUMN_WIDTH_MIN = 200, READING_COLUMN_WIDTH_MAX = 10000;
    static constexpr int ADS_PACING_MIN = 1, ADS_PACING_MAX = 500;
    static constexpr unsigned PORT_MAX = 65535;
    static constexpr int TLS_PORT_DEFAULT = 6697;  // the chat port with TLS when the asset names none

private:
    struct Derived;
    struct Background;
    Derived& Lists();
    // Waits for the catalogue read in the background and makes its items; on a problem the
    // asset is destroyed and the problem thrown.
    void WaitForCatalogue();
    Vellor::Contents::SectionItem* FindSection(const std::string& itemId);
    Vellor::Contents::ContentItem* FindPage(const std::string& itemId);

    std::unique_ptr<Derived> derived;  // section and page lists with their indexes
    std::shared_ptr<Background> background;  // the catalogue being read on a worker
    std::shared_ptr<std::vector<Vellor::Contents::SearchDocument>> searchDocuments;  // made by that worker
};

template <class T>
T* AppSettings::GetItemByID(const std::string& itemId) {
    if constexpr (std::is_same_v<T, Vellor::Contents::SectionItem>) return Catalogued()->FindSection(itemId);
    else if constexpr (std::is_same_v<T, Vellor::Contents::ContentItem>) return Catalogued()->FindPage(itemId);
    else return nullptr;
}
