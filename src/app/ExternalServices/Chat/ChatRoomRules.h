// What the chat room shows of a line beyond its text, decided without side effects: whether
// it names the reader, the colour of its author's nick, its time.
//
//     MentionsNick("bob: lunch?", "Bob");     // true
//     NickColorToken("alice");                // one of ui::Theme::NICK_1 .. NICK_8, always the same
//     ChatTimeText(message.Time());           // "14:05" in the reader's time zone
//
// Threading: pure functions (ChatTimeText reads the process's time zone).
#pragma once

#include "app/ExternalServices/Chat/ChatMessages.h"

#include <optional>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

// True when `nick` stands in `text` as a word of its own: IRC's case-blind comparison
// (ASCII letters, and [ ] \ ~ as { } | ^), with no nickname character (letters, digits,
// - _ [ ] \ ` ^ { | }, or any non-ASCII byte) right before or after it. An empty nick
// never matches.
bool MentionsNick(std::string_view text, std::string_view nick);

// The theme token of `nick`'s colour: a hash of the nick under the same case-blind
// comparison, so "Bob" and "bob" (one user to a server) share it.
int NickColorToken(std::string_view nick);

// The nick asked for by a typed line "/nick NEW" (case-blind "/nick", the rest without the
// spaces around it; "" for a bare "/nick"); nothing for any other line.
std::optional<std::string_view> NickCommandOf(std::string_view line);

// "HH:MM" of `time` in the local time zone; "" for a time not known (the epoch).
std::string ChatTimeText(MessageTime time);

}  // namespace Vellor::ExternalServices::Chat
