/*
 * Finds `[text](target)` links in one left-to-right scan and rewrites text around them. FindLinks
 * records byte offsets, and both rewriting functions rest on these: they copy the gaps between
 * links and put a replacement where each link stood. That works because the links come in
 * ascending order and do not overlap.
 */
#include "app/Contents/TextLinks.h"

#include <cctype>

namespace Vellor::Contents {

namespace {

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not count as blank; a signed one
// would be negative and pass `<= ' '`.
bool IsBlank(unsigned char c) { return c <= ' ' || c == 0x7F; }

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool HasBlank(std::string_view s) {
    for (unsigned char c : s)
        if (IsBlank(c)) return true;
    return false;
}

}  // namespace

bool IsWebAddress(std::string_view target) {
    std::size_t scheme = StartsWithNoCase(target, "https://") ? 8 : StartsWithNoCase(target, "http://") ? 7 : 0;
    return scheme != 0 && target.size() > scheme && !HasBlank(target);
}

std::vector<TextLink> FindLinks(std::string_view text) {
    std::vector<TextLink> links;
    std::size_t open = std::string_view::npos;  // the last `[` with no `]` after it yet
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            // A later `[` takes over: `[a [b](c)` links only `b`.
            open = i;
            continue;
        }
        if (c != ']' || open == std::string_view::npos) continue;
        const std::size_t textStart = open + 1, textEnd = i;
        open = std::string_view::npos;
        if (textEnd == textStart || i + 1 >= text.size() || text[i + 1] != '(') continue;
        const std::size_t targetStart = i + 2;
        const std::size_t close = text.find(')', targetStart);
        if (close == std::string_view::npos) continue;
        const std::string_view target = text.substr(targetStart, close - targetStart);
        TextLink link;
        // Web goes first, since its colon would fail the item test. A refused target leaves `i` at
        // the `]`, so brackets further on still count: `[a](x [b](c))` links `b`.
        if (IsWebAddress(target)) link.kind = TextLink::Kind::Web;
        else if (!target.empty() && !HasBlank(target) && target.find(':') == std::string_view::npos) link.kind = TextLink::Kind::Item;
        else continue;
        link.target = std::string(target);
        link.start = textStart - 1;
        link.end = close + 1;
        link.textStart = textStart;
        link.textEnd = textEnd;
        link.targetStart = targetStart;
        links.push_back(std::move(link));
        // Resuming after the `)` keeps a bracket inside the target from starting an overlapping
        // link.
        i = close;
    }
    return links;
}

// `links` must belong to this same text and be in order: the unsigned `link.start - at` would wrap
// if a link began before the last one ended.
std::string WithLinkMarkup(std::string_view text, const std::vector<TextLink>& links) {
    std::string out;
    out.reserve(text.size() + links.size() * 16);
    std::size_t at = 0;
    for (std::size_t n = 0; n < links.size(); ++n) {
        const TextLink& link = links[n];
        out.append(text.substr(at, link.start - at));
        out += "<link=" + std::to_string(n) + ">";
        out.append(link.Text(text));
        out += "</link>";
        at = link.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string WithoutLinkTargets(std::string_view text) {
    const std::vector<TextLink> links = FindLinks(text);
    if (links.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const TextLink& link : links) {
        out.append(text.substr(at, link.start - at));
        out.append(link.Text(text));
        at = link.end;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace Vellor::Contents
