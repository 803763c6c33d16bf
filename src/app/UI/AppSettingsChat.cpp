/*
 * Defines the chat part of AppSettings and registers the chat types for authored data. Both popup
 * accessors go through one helper, which reuses the component cached on the settings asset or
 * makes the popup from the database and caches it. The nickname is encoded on its way into the
 * preferences and decoded on its way out, so its two overloads must stay a matching pair. Message
 * colours come from a table on the settings asset.
 */
#include "app/UI/AppSettingsChat.h"

#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/EssentialExtensions.h"
#include "app/Failures.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "app/ExternalServices/Chat/VelChatRow.h"
#include "app/UI/VelButtonAppodealTestScreen.h"
#include "app/UI/VelButtonPromo.h"
#include "app/UI/VelPopUpChat.h"
#include "app/UI/VelPopUpChatNick.h"
#include "assets/Registry.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/ListView.h"
#include "ui/Text.h"

#include <stdexcept>

namespace {

// The cached component when it is still there; else a new popup from the database, renamed
// to the class name and cached. The cache may also hold the popup's flow::Popup (the
// navigation controller's stand-in stored that): its component is taken then.
template <class T>
T* CachedPopup(engine::Ref<engine::Object>& cache, const char* popupName, const char* className) {
    engine::Object* cached = cache.Get();
    // An object whose destruction has been requested can still be reached through the reference,
    // so it is ruled out here; otherwise a caller could show a popup that is about to go.
    if (cached && !cached->IsDestroyRequested()) {
        if (auto* component = dynamic_cast<T*>(cached)) return component;
        if (auto* shown = dynamic_cast<flow::Popup*>(cached))
            if (T* component = shown->GetComponent<T>()) {
                // The cache now holds the component instead of the flow::Popup, so the next call
                // ends at the first cast.
                cache = component;
                return component;
            }
    }
    flow::Popup* made = flow::PopupDatabase::GetPopup(popupName);
    T* component = made->GetComponent<T>();
    if (!component) {
        // The popup was already made, so it is destroyed before the throw and does not stay behind
        // unused. The cache has not been touched by then, and a later call tries the database
        // again.
        engine::Destroy(made->Owner());
        throw std::runtime_error(std::string("popup '") + popupName + "' has no " + className + " component");
    }
    // Naming and caching wait until the component is known to exist, so the cache never receives a
    // popup that lacks it.
    made->Owner()->Name(className);
    cache = component;
    return component;
}

}  // namespace

engine::Color AppSettings::ChatGetMessageColor(Vellor::ExternalServices::Chat::MessageTypeAuthor messageType) {
    const auto& colors = AppSettings::Instance()->messagesColors;
    // The table is optional. The first entry of the wanted type wins, so a duplicate further down
    // has no effect; without a table or a matching entry the colour is opaque white.
    if (colors)
        for (const AppSettings::MessageColor& entry : *colors)
            if (entry.MessageType() == static_cast<std::int32_t>(messageType)) return entry.Color();
    return engine::Color{1, 1, 1, 1};
}

Vellor::UI::VelPopUpChat* AppSettings::PopUpChat() {
    // The helper takes the settings field by reference and writes to it, which is how the popup
    // made on the first call is found again on the next one.
    return CachedPopup<Vellor::UI::VelPopUpChat>(AppSettings::Instance()->popUpChat, AppSettings::NamePopup::CHAT,
                                                 "VelPopUpChat");
}

Vellor::UI::VelPopUpChatNick* AppSettings::PopUpChatNick() {
    return CachedPopup<Vellor::UI::VelPopUpChatNick>(AppSettings::Instance()->popUpChatNick,
                                                     AppSettings::NamePopup::CHAT_NICK, "VelPopUpChatNick");
}

std::string AppSettings::ChatNickName() {
    std::string stored = engine::Preferences::GetString(PPKEY::CHAT_NICK, "");
    try {
        // Only FormatError is caught here: text that cannot be decoded counts as an empty
        // nickname, while other exceptions still reach the caller.
        return EssentialExtensions::Decode(stored);
    } catch (const FormatError& e) {
        // The client reads the nickname at every reconnection: an unreadable one must not end
        // the chat. The stored text itself is not logged: it is the user's data.
        engine::LogWarning(std::string("chat: the stored nickname is not readable and is taken as empty (") +
                           e.what() + ")");
        return "";
    }
}

bool AppSettings::ChatNickName(std::string_view value) {
    // The result of the write passes through TellWhenNotSaved and back to the caller, so a failed
    // save shows in the return value.
    return TellWhenNotSaved(engine::Preferences::SetString(PPKEY::CHAT_NICK, EssentialExtensions::Encode(value)));
}

namespace Vellor::UI {

// Each quoted name is the key that templates and scenes use, and the member pointer beside it says
// where the value lands. Renaming a member is therefore free, but changing a quoted name breaks
// the authored files that use it.
void RegisterChatTypes() {
    using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;
    using Vellor::ExternalServices::Chat::VelChatListItem;
    assets::RegisterComponent<VelPopUpChat>("VelPopUpChat", [](assets::Fields<VelPopUpChat>& f) {
        f.Field("txtCountUsers", &VelPopUpChat::txtCountUsers)
            .Field("txtInputField", &VelPopUpChat::txtInputField)
            .Field("btnSend", &VelPopUpChat::btnSend)
            .Field("btnClose", &VelPopUpChat::btnClose)
            .Field("loopList", &VelPopUpChat::loopList)
            .Field("btnNewMessages", &VelPopUpChat::btnNewMessages)
            .Field("btnUsers", &VelPopUpChat::btnUsers)
            .Field("panelUsers", &VelPopUpChat::panelUsers)
            .Field("listUsers", &VelPopUpChat::listUsers)
            .Field("btnCloseUsers", &VelPopUpChat::btnCloseUsers)
            .Field("notConnectedText", &VelPopUpChat::notConnectedText)
            .Field("notJoinedText", &VelPopUpChat::notJoinedText);
    });
    assets::RegisterComponent<VelChatUnreadBadge>("VelChatUnreadBadge", [](assets::Fields<VelChatUnreadBadge>& f) {
        f.Field("badge", &VelChatUnreadBadge::badge).Field("txtCount", &VelChatUnreadBadge::txtCount);
    });
    assets::RegisterComponent<VelPopUpChatNick>("VelPopUpChatNick", [](assets::Fields<VelPopUpChatNick>& f) {
        f.Field("txtMessageInfo", &VelPopUpChatNick::txtMessageInfo)
            .Field("txtInputNick", &VelPopUpChatNick::txtInputNick)
            .Field("btnClose", &VelPopUpChatNick::btnClose)
            .Field("txtNickProblem", &VelPopUpChatNick::txtNickProblem);
    });
    assets::RegisterComponent<VelChatListItem>("VelChatListItem", [](assets::Fields<VelChatListItem>& f) {
        f.Field("txtMessage", &VelChatListItem::txtMessage)
            .Field("txtNick", &VelChatListItem::txtNick)
            .Field("txtFullNick", &VelChatListItem::txtFullNick)
            .Field("txtTime", &VelChatListItem::txtTime)
            .Field("markMention", &VelChatListItem::markMention)
            .Field("headerHeight", &VelChatListItem::headerHeight)
            .Field("imgBackground", &VelChatListItem::imgBackground)
            .Field("graphicsColored", &VelChatListItem::graphicsColored);
    });
    // Lets authored data write the value as the word "Auto" or "MainMenu"; an enumerator added
    // later needs its own pair here to be usable there.
    assets::RegisterEnum<AnalyticsNameEvents::PromoSDKOpenType>(
        "PromoSDKOpenType",
        {{"Auto", AnalyticsNameEvents::PromoSDKOpenType::Auto}, {"MainMenu", AnalyticsNameEvents::PromoSDKOpenType::MainMenu}});
    assets::RegisterComponent<VelButtonPromo>("VelButtonPromo",
                                              [](assets::Fields<VelButtonPromo>& f) {
        // "type" names the component itself in authored data.
        f.Field("openType", &VelButtonPromo::type);
    });
    assets::RegisterComponent<VelButtonAppodealTestScreen>("VelButtonAppodealTestScreen");
}

}  // namespace Vellor::UI
