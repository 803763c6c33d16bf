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

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The names of a 353 list with the highest status symbol each has (0 for none): split at
// spaces, symbols of `statusPrefixes` taken off the front; "@+alice" gives {'@', "alice"}
// (a server listing several symbols puts the highest first). Empty pieces are left out.
std::vector<std::pair<char, std::string_view>> NamesWithStatus(std::string_view list, std::string_view statusPrefixes);

// One person in the room's user list.
struct RosterEntry {
    std::string nick;
    char status = 0;  // the highest status symbol ('@' an operator, '+' a voice), or 0
    friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

// The users in the order the list shows them: by status, highest first (the order of
// `statusPrefixes`, "~&@%+"), those without one last; within each, by nick, case-blind.
std::vector<RosterEntry> OrderRoster(const std::vector<std::string>& users,
                                     const std::function<char(std::string_view)>& statusOf,
                                     std::string_view statusPrefixes);

// "HH:MM" of `time` in the local time zone; "" for a time not known (the epoch).
std::string ChatTimeText(MessageTime time);

}  // namespace Vellor::ExternalServices::Chat
