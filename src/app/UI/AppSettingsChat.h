// The settings accessors of the chat popups are AppSettings' (declared there, defined in
// AppSettingsChat.cpp): the chat colours, the two popups made on first use, and the stored
// nickname.
//
//     AppSettings::PopUpChat()->Show();                 // what "OpenChat" does
//     AppSettings::ChatNickName("bob");                 // stored as "Ym9i"
//     engine::Color c = AppSettings::ChatGetMessageColor(MessageTypeAuthor::System);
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



namespace Vellor::UI {
// The authored types of the chat popups, the chat rows, the promo button and the ads test
// button, for the application's registration list.
void RegisterChatTypes();
}  // namespace Vellor::UI
