/*
 * Gives message records their one-line text form, built by MessageText from the IMessage interface
 * alone, and fills a VelChatMessage through Set.
 */
#include "app/ExternalServices/Chat/ChatMessages.h"

namespace Vellor::ExternalServices::Chat {

std::string MessageTypeAuthorName(MessageTypeAuthor type) {
    switch (type) {
        case MessageTypeAuthor::System: return "System";
        case MessageTypeAuthor::My: return "My";
        case MessageTypeAuthor::Other: return "Other";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

void VelChatMessage::Set(MessageTypeAuthor typeAuthorValue, std::string messageValue, std::string authorNickValue) {
    // Only the message text marks a record as filled: after a Set with an empty message, a later
    // Set still overwrites the type, message and nickname.
    if (!message.empty()) return;
    typeAuthor = typeAuthorValue;
    message = std::move(messageValue);
    authorNick = std::move(authorNickValue);
}

std::string MessageText(const IMessage& m) {
    return "TypeAuthor:" + MessageTypeAuthorName(m.TypeAuthor()) + " | AuthorNick:" + m.AuthorNick() +
           " | Message:" + m.Message();
}

std::string VelChatMessage::ToString() const { return MessageText(*this); }

}  // namespace Vellor::ExternalServices::Chat
