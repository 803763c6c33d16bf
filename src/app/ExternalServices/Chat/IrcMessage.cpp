/*
 * Parses by eating a shrinking view of the line from its front: each helper removes what it has
 * read, so tags, prefix, command and parameters must be taken in that order. Nothing is copied.
 * Name comparison folds ASCII letters only, whatever the locale.
 */
#include "app/ExternalServices/Chat/IrcMessage.h"

namespace Vellor::ExternalServices::Chat {

namespace {

void SkipSpaces(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    s.remove_prefix(n);
}

// The token up to the next space; `s` is left at that space (or empty).
std::string_view TakeToken(std::string_view& s) {
    std::size_t end = s.find(' ');
    if (end == std::string_view::npos) end = s.size();
    std::string_view token = s.substr(0, end);
    s.remove_prefix(end);
    return token;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Without a '!', as in "irc.example" or "bob@h", or with nothing before it, the result is empty.
std::string_view IrcMessage::Nick() const {
    std::size_t bang = prefix.find('!');
    if (bang == std::string_view::npos || bang == 0) return {};
    return prefix.substr(0, bang);
}

bool IrcMessage::Is(std::string_view name) const { return EqualsIgnoringAsciiCase(command, name); }

bool ParseIrcMessage(std::string_view line, IrcMessage& out) {
    // Clears what a reused message held; after a false return, tags and prefix may still be set.
    out = IrcMessage{};
    std::string_view rest = line;
    SkipSpaces(rest);
    if (!rest.empty() && rest.front() == '@') {
        rest.remove_prefix(1);
        out.tags = TakeToken(rest);
        SkipSpaces(rest);
    }
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        out.prefix = TakeToken(rest);
        SkipSpaces(rest);
    }
    out.command = TakeToken(rest);
    if (out.command.empty()) return false;
    while (true) {
        SkipSpaces(rest);
        // Trailing spaces add no parameter, whereas a final " :" adds an empty one.
        if (rest.empty()) break;
        // With 14 stored, the rest goes whole into params[14], keeping the index in bounds. Only
        // one colon is dropped: "::)" gives ":)".
        if (rest.front() == ':' || out.paramCount == IrcMessage::MAX_PARAMS - 1) {
            if (rest.front() == ':') rest.remove_prefix(1);
            out.params[out.paramCount++] = rest;
            break;
        }
        out.params[out.paramCount++] = TakeToken(rest);
    }
    return true;
}

}  // namespace Vellor::ExternalServices::Chat
