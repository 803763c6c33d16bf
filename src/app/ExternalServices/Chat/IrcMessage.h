// Splits one IRC line into prefix, command and parameters, by the protocol's grammar:
//
//   <message>  ::= ['@' <tags> <SPACE>] [':' <prefix> <SPACE>] <command> <params>
//   <prefix>   ::= <servername> | <nick> ['!' <user>] ['@' <host>]
//   <command>  ::= <letter> {<letter>} | <digit> <digit> <digit>
//   <params>   ::= {<SPACE> <middle>} [<SPACE> ':' <trailing>]   (at most 15 in all)
//   <middle>   ::= any bytes but SPACE, NUL, CR, LF, not starting with ':'
//   <trailing> ::= any bytes but NUL, CR, LF
//
//     IrcMessage m;
//     ParseIrcMessage(":bob!b@host PRIVMSG #lobby :hi there", m);
//     m.command == "PRIVMSG", m.Param(0) == "#lobby", m.Param(1) == "hi there", m.Nick() == "bob"
//
// Runs of spaces between tokens are taken as one, as servers in the wild do. The
// fifteenth parameter takes the rest of the line. The parser makes one pass over the
// line, touches each byte a bounded number of times and allocates nothing: its cost is
// linear in the line's length whatever the line holds.
//
// Lifetime: the views point into the parsed line, which must outlive the message.
// Threading: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

struct IrcMessage {
    static constexpr std::size_t MAX_PARAMS = 15;

    std::string_view tags;     // without the '@'; empty when absent
    std::string_view prefix;   // without the ':'; empty when absent
    std::string_view command;  // as sent (case is not changed)
    std::array<std::string_view, MAX_PARAMS> params{};
    std::size_t paramCount = 0;

    // The i-th parameter, or "" when there are fewer.
    std::string_view Param(std::size_t i) const { return i < paramCount ? params[i] : std::string_view{}; }
    std::string_view LastParam() const { return paramCount ? params[paramCount - 1] : std::string_view{}; }
    // The nickname part of a "nick!user@host" prefix; "" when the prefix names no user.
    std::string_view Nick() const;
    // True when the command equals `name`, ignoring ASCII case (commands are case-blind).
    bool Is(std::string_view name) const;
};

// Fills `out` from `line` (without its terminator). False when the line holds no command.
bool ParseIrcMessage(std::string_view line, IrcMessage& out);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace Vellor::ExternalServices::Chat
