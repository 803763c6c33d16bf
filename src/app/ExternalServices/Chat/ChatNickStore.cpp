#include "app/ExternalServices/Chat/ChatNickStore.h"

#include "app/EssentialExtensions.h"
#include "app/Failures.h"
#include "engine/Log.h"
#include "engine/Preferences.h"

namespace Vellor::ExternalServices::Chat {

std::string ChatNickStore::ChatNickName() {
    std::string stored = engine::Preferences::GetString(PPKEY_CHAT_NICK, "");
    try {
        return EssentialExtensions::Decode(stored);
    } catch (const FormatError& e) {
        // The stored text itself is not logged: it is the user's data, and it is not ours to repeat.
        engine::LogWarning(std::string("chat: the stored nickname is not readable and is taken as empty (") +
                           e.what() + ")");
        return "";
    }
}

void ChatNickStore::ChatNickName(std::string_view value) {
    engine::Preferences::SetString(PPKEY_CHAT_NICK, EssentialExtensions::Encode(value));
}

}  // namespace Vellor::ExternalServices::Chat
