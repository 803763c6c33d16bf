#include "app/ExternalServices/Chat/IrcLineRules.h"

#include "app/ExternalServices/Chat/IrcLineFramer.h"

#include <algorithm>
#include <unordered_set>

namespace Vellor::ExternalServices::Chat {

namespace {

std::string_view TrimAt(std::string_view s) {
    while (!s.empty() && s.front() == '@') s.remove_prefix(1);
    while (!s.empty() && s.back() == '@') s.remove_suffix(1);
    return s;
}

bool IsPlainUserChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string_view StatusSymbolsOfPrefix(std::string_view value) {
    if (!value.empty() && value.front() == '(') {
        std::size_t close = value.find(')');
        return close == std::string_view::npos ? std::string_view{} : value.substr(close + 1);
    }
    return value;
}

IrcLineAction ClassifyIrcLine(const IrcMessage& m, const IrcRuleState& state) {
    IrcLineAction a;
    const std::string_view command = m.command;
    // Numeric replies first: three digits.
    if (command.size() == 3 && command[0] >= '0' && command[0] <= '9') {
        if (command == "001") {
            if (m.paramCount >= 1 && !m.Param(0).empty()) {
                a.kind = IrcLineKind::Welcome;
                a.author = m.Param(0);
            }
        } else if (command == "433" || command == "436") {
            // Once registered, only a change of nick (/nick) can be refused.
            a.kind = state.isSuccessConnected ? IrcLineKind::NickChangeRefused : IrcLineKind::NicknameRefused;
            a.text = NICK_TAKEN;
        } else if (command == "431" || command == "432" || command == "437" || command == "484" ||
                   (command == "461" && m.paramCount >= 2 && EqualsIgnoringAsciiCase(m.Param(1), "NICK"))) {
            a.kind = state.isSuccessConnected ? IrcLineKind::NickChangeRefused : IrcLineKind::NicknameRefused;
            a.text = NICK_NOT_ALLOWED;
        } else if (std::string_view why = JoinRefusalText(command); !why.empty()) {
            // own nick, channel, remark
            if (state.isSuccessConnected && m.paramCount >= 2 &&
                (state.channel.empty() || EqualsIgnoringAsciiCase(m.Param(1), state.channel))) {
                a.kind = IrcLineKind::JoinRefused;
                a.target = m.Param(1);
                a.text = why;
            }
        } else if (command == "404") {
            // own nick, channel, remark: the server did not pass our line on
            if (state.isSuccessConnected && m.paramCount >= 2 &&
                (state.channel.empty() || EqualsIgnoringAsciiCase(m.Param(1), state.channel))) {
                a.kind = IrcLineKind::SendRefused;
                a.target = m.Param(1);
                a.text = m.paramCount >= 3 ? m.LastParam() : std::string_view{};
            }
        } else if (command == "005") {
            a.kind = IrcLineKind::ServerSupport;
            a.completesRegistration = !state.isSuccessConnected;
            // Parameters: own nick, tokens..., a closing remark.
            for (std::size_t i = 1; i + 1 < m.paramCount; ++i) {
                std::string_view token = m.params[i];
                if (token.starts_with("PREFIX=")) {
                    a.statusPrefixes = StatusSymbolsOfPrefix(token.substr(7));
                    a.hasStatusPrefixes = true;
                } else if (token == "PREFIX") {
                    a.statusPrefixes = {};
                    a.hasStatusPrefixes = true;
                } else if (token.starts_with("NICKLEN=")) {
                    std::size_t length = 0;
                    for (char c : token.substr(8)) {
                        if (c < '0' || c > '9' || length > 1000) {
                            length = 0;  // not a number we believe
                            break;
                        }
                        length = length * 10 + static_cast<std::size_t>(c - '0');
                    }
                    a.nickLength = length;
                }
            }
        } else if (command == "353") {
            // own nick, channel kind ('=', '*' or '@'), channel, names
            if (m.paramCount >= 4 && m.Param(2).starts_with('#')) {
                a.kind = IrcLineKind::Names;
                a.target = m.Param(2);
                a.text = m.Param(3);
            }
        }
        return a;
    }
    if (m.Is("PING")) {
        if (m.paramCount >= 1) {
            a.kind = IrcLineKind::Ping;
            a.text = m.Param(0);
        }
        return a;
    }
    if (m.Is("KICK")) {
        // Channel operators and services both put readers out; the prefix may be a server's.
        if (m.paramCount >= 2 && !m.Param(1).empty()) {
            a.kind = IrcLineKind::Kick;
            a.target = m.Param(0);
            a.author = m.Param(1);
            a.by = m.Nick().empty() ? m.prefix : m.Nick();
            a.text = m.Param(2);
        }
        return a;
    }
    if (m.Is("CAP")) {
        // target (our nick or '*'), subcommand, ["*" when more follow,] capabilities
        if (m.paramCount < 2) return a;
        std::string_view sub = m.Param(1);
        if (EqualsIgnoringAsciiCase(sub, "LS")) {
            a.kind = IrcLineKind::CapList;
            a.capMore = m.paramCount >= 4 && m.Param(2) == "*";
            a.text = m.LastParam();
            if (m.paramCount == 2) a.text = {};
        } else if (EqualsIgnoringAsciiCase(sub, "ACK") || EqualsIgnoringAsciiCase(sub, "NAK")) {
            a.kind = EqualsIgnoringAsciiCase(sub, "ACK") ? IrcLineKind::CapAck : IrcLineKind::CapNak;
            a.text = m.paramCount >= 3 ? m.LastParam() : std::string_view{};
        }
        return a;
    }
    std::string_view nick = m.Nick();
    if (nick.empty()) return a;  // the rest comes from users only
    if (m.Is("PRIVMSG")) {
        if (!state.isSuccessConnected || m.paramCount < 2) return a;
        std::string_view own = TrimAt(state.ownNick);
        // Nothing to read, or our own line coming back (echo-message): the send queue has
        // shown it already.
        if (m.Param(1).empty() || (!own.empty() && EqualsIgnoringAsciiCase(nick, own))) return a;
        a.author = nick;
        a.target = m.Param(0);
        a.text = m.Param(1);
        if (a.text.front() == '\x01') {
            // CTCP: an ACTION is shown ("* bob waves"); VERSION, PING and the rest are not.
            std::string_view body = a.text.substr(1);
            if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
            if (!body.starts_with("ACTION ") || body.size() == 7) return {};
            a.text = body.substr(7);
            a.isAction = true;
        }
        if (!own.empty() && EqualsIgnoringAsciiCase(a.target, own)) {
            a.kind = IrcLineKind::PrivateMessage;
        } else if (state.channel.empty() || EqualsIgnoringAsciiCase(a.target, state.channel)) {
            a.kind = IrcLineKind::ChannelMessage;
        } else {
            a = {};  // another channel's, or a notice to operators (@#lobby): not our room
        }
    } else if (m.Is("PART") || m.Is("QUIT")) {
        a.kind = IrcLineKind::Leave;
        a.author = nick;
    } else if (m.Is("JOIN")) {
        a.kind = IrcLineKind::Join;
        a.author = nick;
        a.target = m.Param(0);
    } else if (m.Is("NICK")) {
        if (m.paramCount >= 1 && !m.Param(0).empty()) {
            a.kind = IrcLineKind::NickChange;
            a.author = nick;
            a.text = m.Param(0);
        }
    }
    return a;
}

IrcLineAction ClassifyIrcLine(std::string_view line, const IrcRuleState& state, IrcMessage& scratch) {
    if (!ParseIrcMessage(line, scratch)) return {};
    return ClassifyIrcLine(scratch, state);
}

std::string_view JoinRefusalText(std::string_view numeric) {
    struct Refusal {
        std::string_view numeric, why;
    };
    static constexpr Refusal REFUSALS[] = {
        {"403", "there is no such channel"},
        {"405", "you are in too many channels"},
        {"471", "the channel is full"},
        {"473", "the channel is open to invited users only"},
        {"474", "you are banned from the channel"},
        {"475", "the channel needs a key"},
        {"476", "the channel name is not valid"},
        {"477", "the channel needs a registered nickname"},
        {"489", "the channel takes secure connections only"},
    };
    for (const Refusal& r : REFUSALS)
        if (r.numeric == numeric) return r.why;
    return {};
}

std::string ChannelNameProblem(std::string_view name) {
    if (name.empty()) return "the channel has no name";
    // "#" and the name: servers take at most 50 bytes.
    if (name.size() > 49) return "the channel name is longer than 49 bytes";
    for (char c : name) {
        if (c == ' ') return "a channel name cannot hold spaces";
        if (c == ',') return "a channel name cannot hold ,";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a channel name cannot hold control characters";
    }
    return {};
}

namespace {

// The leading bytes of UTF-8 sequences (any byte that is no continuation byte).
std::size_t CharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string NicknameProblem(std::string_view nick, std::size_t maxLength) {
    if (nick.empty()) return "Type a nickname";
    if (CharacterCount(nick) > maxLength) return "A nickname is at most " + std::to_string(maxLength) + " characters long here";
    if ((nick.front() >= '0' && nick.front() <= '9') || nick.front() == '-')
        return "A nickname cannot start with a digit or -";
    for (char c : nick) {
        if (c == ' ') return "A nickname cannot hold spaces";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "A nickname cannot hold control characters";
        if (std::string_view(",*?!@#&:").find(c) != std::string_view::npos)
            return std::string("A nickname cannot hold ") + c;
    }
    return {};
}

std::vector<std::string_view> SplitNames(std::string_view list, std::string_view statusPrefixes) {
    std::vector<std::string_view> names;
    while (!list.empty()) {
        std::size_t end = list.find(' ');
        std::string_view piece = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        std::size_t start = 0;
        while (start < piece.size() && statusPrefixes.find(piece[start]) != std::string_view::npos) ++start;
        piece.remove_prefix(start);
        if (!piece.empty()) names.push_back(piece);
    }
    return names;
}

UserList UnionUsers(const UserList& old, const std::vector<std::string_view>& names) {
    auto next = std::make_shared<std::vector<std::string>>();
    next->reserve((old ? old->size() : 0) + names.size());
    if (old) next->assign(old->begin(), old->end());
    // The set views the old list's strings, which stay in place; new names are views into
    // the caller's line, also stable for the length of this call.
    std::unordered_set<std::string_view> seen;
    if (old) seen.insert(old->begin(), old->end());
    for (std::string_view name : names) {
        if (seen.insert(name).second) next->emplace_back(name);
    }
    if (old && next->size() == old->size()) return old;  // nothing new: no change to see
    return next;
}

UserList RemoveUser(const UserList& old, std::string_view nick) {
    if (!old) return old;
    auto next = std::make_shared<std::vector<std::string>>();
    next->reserve(old->size());
    for (const std::string& user : *old)
        if (user != nick) next->push_back(user);
    if (next->size() == old->size()) return old;
    return next;
}

UserList RenameUser(const UserList& old, std::string_view from, std::string_view to) {
    if (!old || std::find(old->begin(), old->end(), from) == old->end()) return old;
    const bool listed = std::find(old->begin(), old->end(), to) != old->end();
    auto next = std::make_shared<std::vector<std::string>>();
    next->reserve(old->size());
    for (const std::string& user : *old) {
        if (user != from) next->push_back(user);
        else if (!listed) next->emplace_back(to);
    }
    return next;
}

std::string StripLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    return out;
}

std::string NickLine(std::string_view nick) { return "NICK " + StripLineBreaks(nick); }

std::string UserLine(std::string_view nickRaw, std::string_view channelRaw) {
    std::string nick = StripLineBreaks(nickRaw);
    std::string channel = StripLineBreaks(channelRaw);
    std::string user;
    for (char c : nick)
        if (IsPlainUserChar(c)) user.push_back(c);
    if (user.empty()) user = "guest";
    return "USER " + user + " " + channel + " server :" + nick;
}

std::vector<std::string> SplitInputLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string line = StripLineBreaks(text.substr(0, end));
        if (!line.empty()) lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

bool IsValidUtf8(std::string_view text) {
    std::string copy(text);
    RepairUtf8(copy);
    return copy == text;
}

bool HasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// UTF-8 but perhaps for a character cut at the end (a line the framer cut to its limit). The
// cut is believed only where the text before it holds UTF-8 letters: a lone lead byte at the
// end of a short line is a Latin-1 letter ("caf\xE9"), not half of one.
bool LooksLikeUtf8(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::string_view before = text.substr(0, start - 1);
        if (lead >= 0xC2 && lead <= 0xF4 && text.size() - (start - 1) < need && HasNonAscii(before))
            text = before;
    }
    return IsValidUtf8(text);
}

// Each byte as the Latin-1 character of that number, in UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// How many bytes after a colour code at text[i] belong to it: "4", "04,2", "12,07" for 0x03
// (a comma only with a digit after it); six hex digits, optionally ",RRGGBB", for 0x04.
std::size_t ColourArgumentLength(std::string_view text, std::size_t i) {
    const bool hex = text[i] == 0x04;
    const std::size_t width = hex ? 6 : 2;
    auto run = [&](std::size_t at) {
        std::size_t n = 0;
        while (n < width && at + n < text.size() && (hex ? IsHex(text[at + n]) : IsDigit(text[at + n]))) ++n;
        if (hex && n != 6) n = 0;
        return n;
    };
    std::size_t length = run(i + 1);
    if (length == 0) return 0;
    const std::size_t comma = i + 1 + length;
    if (comma < text.size() && text[comma] == ',') {
        if (std::size_t second = run(comma + 1)) length += 1 + second;
    }
    return length;
}

}  // namespace

std::string ShownText(std::string_view raw) {
    // Text that is not UTF-8 is most likely Latin-1 (older clients): read it so.
    std::string text;
    if (LooksLikeUtf8(raw)) {
        text = raw;
        RepairUtf8(text);  // a cut character at the end
    } else {
        text = Latin1ToUtf8(raw);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            out.push_back(' ');
        } else if (c == 0x03 || c == 0x04) {
            i += ColourArgumentLength(text, i);  // the colour goes with its numbers
        } else if (c < 0x20 || c == 0x7F) {
            // other C0 controls (formatting codes among them, NUL) and DEL
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;  // a C1 control (U+0080..U+009F); the text holds only whole sequences
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string PongLine(std::string_view token) {
    // A line cannot hold its own terminator; every other byte goes back as it came.
    std::string line = "PONG :";
    for (char c : token)
        if (c != '\r' && c != '\n') line.push_back(c);
    return line;
}

std::string KeepAlivePingLine() { return "PING :vellor"; }

std::string JoinLine(std::string_view channelName) { return "JOIN #" + StripLineBreaks(channelName); }

std::string CapLsLine() { return "CAP LS 302"; }
std::string CapReqLine(std::string_view capabilities) { return "CAP REQ :" + StripLineBreaks(capabilities); }
std::string CapEndLine() { return "CAP END"; }

std::string WantedCapabilities(std::string_view offered) {
    // server-time: each line says when the server saw it. echo-message: the server confirms our
    // own lines (they are then dropped as echoes, see ClassifyIrcLine).
    static constexpr std::string_view WANTED[] = {"server-time", "echo-message"};
    std::string request;
    for (std::string_view want : WANTED) {
        std::string_view rest = offered;
        while (!rest.empty()) {
            std::size_t end = rest.find(' ');
            std::string_view token = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (token.substr(0, token.find('=')) == want) {
                if (!request.empty()) request.push_back(' ');
                request.append(want);
                break;
            }
        }
    }
    return request;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// `count` digits of `text` at `at` as a number; nothing when one is no digit.
std::optional<unsigned> Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> ServerTimeMs(std::string_view tags) {
    std::string_view value;
    bool found = false;
    while (!tags.empty() && !found) {
        std::size_t end = tags.find(';');
        std::string_view tag = tags.substr(0, end);
        tags.remove_prefix(end == std::string_view::npos ? tags.size() : end + 1);
        if (tag.starts_with("time=")) {
            value = tag.substr(5);
            found = true;
        }
    }
    // YYYY-MM-DDTHH:MM:SS[.fff]Z
    if (!found || value.size() < 20 || value[4] != '-' || value[7] != '-' || value[10] != 'T' || value[13] != ':' ||
        value[16] != ':' || value.back() != 'Z')
        return std::nullopt;
    auto year = Digits(value, 0, 4), month = Digits(value, 5, 2), day = Digits(value, 8, 2);
    auto hour = Digits(value, 11, 2), minute = Digits(value, 14, 2), second = Digits(value, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    unsigned millis = 0;
    std::string_view fraction = value.substr(19, value.size() - 20);
    if (!fraction.empty()) {
        if (fraction.front() != '.' || fraction.size() < 2) return std::nullopt;
        for (std::size_t i = 1; i < fraction.size(); ++i)
            if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
        for (std::size_t i = 1; i <= 3; ++i)
            millis = millis * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
    }
    const std::int64_t days = DaysFromCivil(*year, *month, *day);
    return ((days * 24 + *hour) * 60 + *minute) * 60000 + std::int64_t{*second} * 1000 + millis;
}

std::optional<std::string_view> ActionOfInput(std::string_view line) {
    if (line.size() > 4 && EqualsIgnoringAsciiCase(line.substr(0, 4), "/me ")) return line.substr(4);
    return std::nullopt;
}

std::vector<std::string> ActionLines(std::string_view target, std::string_view action) {
    // The pieces of a long action each go as an action of their own; the markers take 9 bytes
    // of the relay allowance's slack.
    std::vector<std::string> lines = PrivmsgLines(target, action);
    for (std::string& line : lines) {
        std::size_t colon = line.find(" :");
        line.insert(colon + 2, "\x01" "ACTION ");
        line.push_back('\x01');
    }
    return lines;
}

std::string PrivmsgLine(std::string_view target, std::string_view message) {
    return "PRIVMSG " + StripLineBreaks(target) + " :" + StripLineBreaks(message);
}

std::vector<std::string> PrivmsgLines(std::string_view targetRaw, std::string_view messageRaw) {
    const std::string target = StripLineBreaks(targetRaw);
    const std::string text = StripLineBreaks(messageRaw);
    const std::size_t head = std::string_view("PRIVMSG  :").size() + target.size();
    const std::size_t room = IRC_LINE_BYTES - IRC_RELAY_ALLOWANCE > head + 8 ? IRC_LINE_BYTES - IRC_RELAY_ALLOWANCE - head : 8;
    std::vector<std::string> lines;
    std::string_view rest = text;
    do {
        std::size_t take = rest.size();
        if (take > room) {
            take = room;
            while (take > 0 && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80) --take;  // a character's start
            if (take == 0) {
                take = room;  // no character starts in reach: not UTF-8, cut anyway
            } else {
                // A space in the last quarter ends the piece after it, so words stay whole.
                std::size_t space = rest.rfind(' ', take - 1);
                if (space != std::string_view::npos && space + 1 + room / 4 >= take) take = space + 1;
            }
        }
        lines.push_back("PRIVMSG " + target + " :" + std::string(rest.substr(0, take)));
        rest.remove_prefix(take);
    } while (!rest.empty());
    return lines;
}

}  // namespace Vellor::ExternalServices::Chat
