// The stored chat nickname: the preference "vl.chat.nick", Base64 of the nickname's UTF-8
// bytes. The chat client reads it on every reconnection of its own.
//
//     ChatNickStore::ChatNickName("bob");        // stored as "Ym9i"
//     std::string nick = ChatNickStore::ChatNickName();
//
// FIXME: this is the settings asset's accessor AppSettings::ChatNickName(), kept here until
// that asset exists; it moves there unchanged and this file goes.
//
// A stored value that is not Base64 reads as "" (and is logged): a failure here would end
// the chat for good, since the client reads the nickname each time it reconnects.
//
// Threading: main thread only (the preferences store is).
#pragma once

#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

class ChatNickStore {
public:
    static constexpr const char* PPKEY_CHAT_NICK = "vl.chat.nick";

    static std::string ChatNickName();
    static void ChatNickName(std::string_view value);
};

}  // namespace Vellor::ExternalServices::Chat
