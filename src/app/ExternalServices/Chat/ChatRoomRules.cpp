/*
 * Decides what the chat room shows around a line's text, keeping no state between calls. Mentions,
 * colours, the command word and the roster order all go through FoldIrc, so "Bob" and "bob" are
 * treated alike throughout. NamesWithStatus and OrderRoster both rank a status by its position in
 * statusPrefixes, the earlier being the higher. The views that NickCommandOf and NamesWithStatus
 * return point into the caller's text, which must outlive them.
 */
#include "app/ExternalServices/Chat/ChatRoomRules.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace Vellor::ExternalServices::Chat {

namespace {

// RFC 1459 case mapping: {}|^ are the lower case of []\~.
char FoldIrc(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    switch (c) {
        case '[': return '{';
        case ']': return '}';
        case '\\': return '|';
        case '~': return '^';
        default: return c;
    }
}

bool IsNickByte(unsigned char c) {
    if (c >= 0x80) return true;  // part of a letter outside ASCII: "bobé" is not "bob"
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '[': case ']': case '\\': case '`': case '^': case '{': case '|': case '}': return true;
        default: return false;
    }
}

}  // namespace

// Tries each start position and tests the neighbouring bytes before comparing letters. For "bob"
// in "bobby bob", position 0 is refused because 'b' follows, and position 6 matches.
bool MentionsNick(std::string_view text, std::string_view nick) {
    // Without the empty test, an empty nick would match an empty text.
    if (nick.empty() || nick.size() > text.size()) return false;
    for (std::size_t at = 0; at + nick.size() <= text.size(); ++at) {
        if (at > 0 && IsNickByte(static_cast<unsigned char>(text[at - 1]))) continue;
        const std::size_t end = at + nick.size();
        if (end < text.size() && IsNickByte(static_cast<unsigned char>(text[end]))) continue;
        bool same = true;
        for (std::size_t i = 0; i < nick.size() && same; ++i) same = FoldIrc(text[at + i]) == FoldIrc(nick[i]);
        if (same) return true;
    }
    return false;
}

int NickColorToken(std::string_view nick) {
    // FNV-1a: cheap, and spreads short similar nicks ("bob1", "bob2") over the palette.
    std::uint32_t hash = 2166136261u;
    for (char c : nick) {
        // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which
        // would change the hash from one platform to another.
        hash ^= static_cast<unsigned char>(FoldIrc(c));
        hash *= 16777619u;
    }
    return ui::Theme::NICK_1 + static_cast<int>(hash % static_cast<std::uint32_t>(ui::Theme::NICK_COLOR_COUNT));
}

std::optional<std::string_view> NickCommandOf(std::string_view line) {
    constexpr std::string_view COMMAND = "/nick";
    if (line.size() < COMMAND.size()) return std::nullopt;
    for (std::size_t i = 0; i < COMMAND.size(); ++i)
        if (FoldIrc(line[i]) != COMMAND[i]) return std::nullopt;
    std::string_view rest = line.substr(COMMAND.size());
    if (!rest.empty() && rest.front() != ' ') return std::nullopt;  // "/nickname" is a message
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    return rest;
}

std::vector<std::pair<char, std::string_view>> NamesWithStatus(std::string_view list, std::string_view statusPrefixes) {
    std::vector<std::pair<char, std::string_view>> names;
    while (!list.empty()) {
        const std::size_t end = list.find(' ');
        std::string_view piece = list.substr(0, end);
        // The last piece has no space after it, so the whole rest is dropped and the loop ends.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        char highest = 0;
        std::size_t start = 0;
        // The symbols may come in either order: with prefixes "~&@%+", "+@alice" gives '@', since
        // position 2 comes before position 4. A piece made of symbols alone ends up empty and is
        // skipped.
        for (; start < piece.size() && statusPrefixes.find(piece[start]) != std::string_view::npos; ++start)
            if (!highest || statusPrefixes.find(piece[start]) < statusPrefixes.find(highest)) highest = piece[start];
        piece.remove_prefix(start);
        if (!piece.empty()) names.emplace_back(highest, piece);
    }
    return names;
}

std::vector<RosterEntry> OrderRoster(const std::vector<std::string>& users,
                                     const std::function<char(std::string_view)>& statusOf,
                                     std::string_view statusPrefixes) {
    std::vector<RosterEntry> roster;
    roster.reserve(users.size());
    // The status is asked once for each user, before sorting, so the comparisons work on fixed
    // values.
    for (const std::string& nick : users) roster.push_back({nick, statusOf ? statusOf(nick) : char(0)});
    // With "~&@%+", '@' ranks 2 and '+' ranks 4; no status, or an unlisted one, ranks 5 and sorts
    // last.
    auto rank = [&](char status) {
        const std::size_t at = status ? statusPrefixes.find(status) : std::string_view::npos;
        return at == std::string_view::npos ? statusPrefixes.size() : at;
    };
    auto folded = [](const std::string& nick) {
        std::string out(nick);
        for (char& c : out) c = FoldIrc(c);
        return out;
    };
    std::stable_sort(roster.begin(), roster.end(), [&](const RosterEntry& a, const RosterEntry& b) {
        const std::size_t ra = rank(a.status), rb = rank(b.status);
        if (ra != rb) return ra < rb;
        return folded(a.nick) < folded(b.nick);
    });
    return roster;
}

std::string ChatTimeText(MessageTime time) {
    if (time == MessageTime{}) return {};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace Vellor::ExternalServices::Chat
