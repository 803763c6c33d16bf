// The settings accessors of the chat popups: the chat colours, the two popups made on first
// use, and the stored nickname. They belong to AppSettings and are kept here until they move
// into it; the names are the ones they will have there.
//
//     AppSettingsChat::PopUpChat()->Show();                 // what "OpenChat" does
//     AppSettingsChat::ChatNickName("bob");                 // stored as "Ym9i"
//     engine::Color c = AppSettingsChat::ChatGetMessageColor(MessageTypeAuthor::System);
//
// PopUpChat / PopUpChatNick make their popup from the popup database ("VelPopUpChat",
// "VelPopUpChatNick") when the cache on the settings asset is empty or its object was
// destroyed, rename the popup's scene object to the class name, and cache the component.
// The popup comes hidden. A database entry without the component fails with a runtime error
// naming the popup.
//
// Threading: main thread only.
#pragma once

#include "app/AppSettings.h"
#include "app/ExternalServices/Chat/ChatMessages.h"
#include "engine/Math.h"

#include <string>
#include <string_view>

namespace Vellor::UI {
class VelPopUpChat;
class VelPopUpChatNick;
}  // namespace Vellor::UI

class AppSettingsChat {
public:
    // The colour of the first `messagesColors` entry for this author kind; white when there
    // is none (or no list).
    static engine::Color ChatGetMessageColor(Vellor::ExternalServices::Chat::MessageTypeAuthor messageType);

    static Vellor::UI::VelPopUpChat* PopUpChat();
    static Vellor::UI::VelPopUpChatNick* PopUpChatNick();

    // The preference "vl.chat.nick", Base64 of the nickname's UTF-8 bytes; "" when absent.
    static std::string ChatNickName();
    static void ChatNickName(std::string_view value);
};

namespace Vellor::UI {
// The authored types of the chat popups, the chat rows, the promo button and the ads test
// button, for the application's registration list.
void RegisterChatTypes();
}  // namespace Vellor::UI
