/*
 * Translates browser display options to a command line and back, and window events to text lines
 * and back. Both command line directions walk the same three tables, so an option is written and
 * read under one name and stored in one field. On the reading side, raw pipe bytes go through the
 * framer, which yields whole lines, and each line then goes to ParseBrowserLine. The line writers
 * clean what they embed, so that an address or an error text cannot add a field or a line. The
 * framer's buffer and flag are the only state kept between calls; the other functions work on
 * their arguments and constant tables.
 */
#include "platform/browser/DesktopBrowserProtocol.h"

#include "ui/Theme.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace platform {

namespace {

bool IsControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test below
    // 0x20; the cast keeps such bytes out.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// A blank would end the address field in ParseBrowserLine and a line feed would end the line, so
// both are percent-encoded: '\n' (0x0A) becomes "%0A", its high half giving '0' and its low half
// 'A'. An existing '%' is copied unchanged, so an address that is already encoded is not encoded
// twice.
std::string CleanUrl(std::string_view url) {
    std::string out;
    for (char c : url) {
        if (c == ' ') out += "%20";
        else if (IsControl(c)) {
            out += '%';
            out += "0123456789ABCDEF"[(c >> 4) & 0xf];
            out += "0123456789ABCDEF"[c & 0xf];
        }
        else out += c;
    }
    return out;
}

// Replaces byte for byte, so the length stays the same: "a\nb" becomes "a b" and remains on one
// line.
std::string CleanText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (IsControl(c)) c = ' ';
    return out;
}

// The application's window, which is no display option of the page.
constexpr std::string_view PARENT_OPTION = "parent-window";
// WCAG's minimum for body text.
constexpr double MIN_TEXT_CONTRAST = 4.5;

// The options of the command line: one table, read by both directions.
struct TextOption {
    const char* name;
    // A pointer to member lets one loop read the field when writing the command line and set it
    // when parsing.
    std::optional<std::string> BrowserDisplayOptions::*field;
    // When set, the parser accepts the value only if IsBrowserColor does.
    bool color;
};
struct FlagOption {
    const char* name;
    bool BrowserDisplayOptions::*field;
};
struct NumberOption {
    const char* name;
    std::optional<int> BrowserDisplayOptions::*field;
};

constexpr TextOption TEXT_OPTIONS[] = {
    {"title", &BrowserDisplayOptions::pageTitle, false},
    {"back-text", &BrowserDisplayOptions::backButtonText, false},
    {"bar-color", &BrowserDisplayOptions::barBackgroundColor, true},
    {"text-color", &BrowserDisplayOptions::textColor, true},
    {"background-color", &BrowserDisplayOptions::browserBackgroundColor, true},
    {"indicator-color", &BrowserDisplayOptions::loadingIndicatorColor, true},
};
constexpr FlagOption FLAG_OPTIONS[] = {
    {"url-as-title", &BrowserDisplayOptions::displayUrlAsPageTitle},
    {"hide-top-bar", &BrowserDisplayOptions::hideTopBar},
    {"pinch-zoom", &BrowserDisplayOptions::pinchAndZoomEnabled},
    {"media-playback", &BrowserDisplayOptions::mediaPlaybackCategory},
    {"portrait", &BrowserDisplayOptions::stickToPortrait},
    {"landscape", &BrowserDisplayOptions::stickToLandscape},
    {"custom-back", &BrowserDisplayOptions::customBackButtonBehaviour},
};
constexpr NumberOption NUMBER_OPTIONS[] = {
    {"title-font-size", &BrowserDisplayOptions::titleFontSize},
    {"title-padding", &BrowserDisplayOptions::titleLeftRightPadding},
    {"back-font-size", &BrowserDisplayOptions::backButtonFontSize},
    {"back-margin", &BrowserDisplayOptions::backButtonLeftRightMargin},
};

// Lets the parser set the reason and return in one statement; a null `error` means the caller does
// not want the reason.
std::optional<BrowserWindowRequest> Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<BrowserEvent> ParseBrowserLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t space = line.find(' ');
    std::string_view word = line.substr(0, space);
    // Without a blank, `space + 1` would wrap to 0 and `rest` would be the whole line, so a bare
    // "closed" would fail the test for an empty rest.
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

    if (word == "closed" && rest.empty()) return BrowserEvent{MESSAGE_BROWSER_CLOSED, std::nullopt};
    if (word == "back" && rest.empty()) return BrowserEvent{MESSAGE_ANDROID_BACK_BUTTON_PRESSED, std::nullopt};
    // This also turns away "closed now" and "back now", which failed the tests above because of
    // their extra text.
    if (word != "loaded" && word != "error") return std::nullopt;

    std::size_t urlEnd = rest.find(' ');
    std::string_view url = rest.substr(0, urlEnd);
    if (url.empty()) return std::nullopt;
    if (word == "loaded") {
        // The address holds no blanks, so a second blank makes the line malformed.
        if (urlEnd != std::string_view::npos) return std::nullopt;
        return BrowserEvent{MESSAGE_BROWSER_FINISHED_LOADING, std::string(url)};
    }
    std::string_view text = urlEnd == std::string_view::npos ? std::string_view{} : rest.substr(urlEnd + 1);
    return BrowserEvent{MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR,
                        BrowserErrorArgument(url, text.empty() ? std::string_view("load failed") : text)};
}

std::string LoadedLine(std::string_view url) { return "loaded " + CleanUrl(url) + "\n"; }
std::string LoadErrorLine(std::string_view url, std::string_view error) {
    return "error " + CleanUrl(url) + " " + CleanText(error) + "\n";
}
std::string ClosedLine() { return "closed\n"; }
std::string BackLine() { return "back\n"; }

// Bytes may be cut anywhere, so an unfinished line waits in `partial` for the next call: "clo"
// yields nothing, then "sed\nba" yields "closed" and keeps "ba".
std::vector<std::string> BrowserLineFramer::Push(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        if (!overlong) {
            // Testing before appending keeps `partial` within MAX_BROWSER_LINE, however many bytes
            // arrive without a line end. Once the limit is passed, the bytes up to the next '\n'
            // are skipped.
            if (partial.size() + piece.size() > MAX_BROWSER_LINE) {
                overlong = true;
                partial.clear();
            } else {
                partial.append(piece);
            }
        }
        if (end == std::string_view::npos) break;
        if (!overlong) lines.push_back(std::move(partial));
        // A string that was moved from has an unspecified value, so it is cleared before the next
        // line is gathered. The flag is reset here too, because the '\n' also ends a dropped line.
        partial.clear();
        overlong = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

bool IsBrowserColor(std::string_view text) {
    // The length is tested first, which makes reading text[0] valid for empty input.
    if (text.size() != 7 || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string ReadableBarTextColor(std::string_view bar, std::string_view text) {
    auto colour = [](std::string_view hex) {
        unsigned value = 0;
        std::from_chars(hex.data() + 1, hex.data() + hex.size(), value, 16);
        // Takes one byte and scales it to 0..1: for "#C0C0C0", shift 16 gives 0xC0 = 192, and 192
        // / 255 is about 0.753.
        auto channel = [&](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
        return engine::Color{channel(16), channel(8), channel(0), 1};
    };
    // The lambda skips the '#' and ignores the result of from_chars, so it must see only checked
    // colours. If either one is malformed, the text colour goes back unchanged.
    if (!IsBrowserColor(bar) || !IsBrowserColor(text)) return std::string(text);
    const engine::Color background = colour(bar);
    if (ui::ContrastRatio(colour(text), background) >= MIN_TEXT_CONTRAST) return std::string(text);
    const engine::Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
    // On a tie, black is chosen.
    return ui::ContrastRatio(black, background) >= ui::ContrastRatio(white, background) ? "#000000" : "#FFFFFF";
}

std::string BrowserWindowTitle(std::string_view pageTitle, std::string_view authoredTitle) {
    // An empty title and one made only of whitespace both count as blank, so a page titled "  "
    // falls back to the authored title.
    auto blank = [](std::string_view t) { return t.find_first_not_of(" \t\r\n") == std::string_view::npos; };
    std::string_view title = !blank(pageTitle) ? pageTitle : authoredTitle;
    if (blank(title)) return "Vellor";
    return CleanText(title) + " \u2014 Vellor";
}

// Writes each value in the same argument as its name, so blanks in a title need no quoting.
// Options that are not set are left out, and the order is that of the tables.
std::vector<std::string> BrowserCommandLine(const std::string& url, const BrowserDisplayOptions& options,
                                            std::optional<unsigned long> parentWindow) {
    std::vector<std::string> args;
    if (parentWindow) args.push_back("--" + std::string(PARENT_OPTION) + "=" + std::to_string(*parentWindow));
    for (const TextOption& o : TEXT_OPTIONS)
        if (options.*o.field) args.push_back(std::string("--") + o.name + "=" + *(options.*o.field));
    // A false flag is left out: the parser has no way to switch a flag off, only on.
    for (const FlagOption& o : FLAG_OPTIONS)
        if (options.*o.field) args.push_back(std::string("--") + o.name);
    for (const NumberOption& o : NUMBER_OPTIONS)
        if (options.*o.field) args.push_back(std::string("--") + o.name + "=" + std::to_string(*(options.*o.field)));
    args.push_back("--");
    args.push_back(url);
    return args;
}

std::optional<BrowserWindowRequest> ParseBrowserCommandLine(const std::vector<std::string>& args, std::string* error) {
    BrowserWindowRequest request;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // The first argument that does not begin with "--" ends the options too, but is not
        // skipped, since it is the address itself.
        if (arg.substr(0, 2) != "--") break;  // the address
        std::string_view body = arg.substr(2);
        // Splits at the first '=' only, so "--title=a=b" gives the name "title" and the value
        // "a=b".
        std::size_t eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        // Keeps "--title" (no value, an error) apart from "--title=" (an empty value, which a text
        // option without a colour accepts).
        std::optional<std::string_view> value;
        if (eq != std::string_view::npos) value = body.substr(eq + 1);

        bool known = false;
        if (name == PARENT_OPTION) {
            known = true;
            unsigned long id = 0;
            const char* end = value ? value->data() + value->size() : nullptr;
            // from_chars must use up the whole value, so "12px" and "-5" are refused. A number too
            // large for the type leaves `id` at 0, which the last test refuses.
            if (!value || value->empty() || std::from_chars(value->data(), end, id).ptr != end || id == 0)
                return Fail(error, "--" + std::string(name) + " wants a window id (a whole number)");
            request.parentWindow = id;
        }
        for (const TextOption& o : TEXT_OPTIONS) {
            if (name != o.name) continue;
            known = true;
            if (!value) return Fail(error, "--" + std::string(name) + " needs a value");
            if (o.color && !IsBrowserColor(*value))
                return Fail(error, "--" + std::string(name) + " wants a colour #RRGGBB, not \"" + std::string(*value) + "\"");
            // An option given twice keeps its last value.
            request.options.*o.field = std::string(*value);
        }
        for (const FlagOption& o : FLAG_OPTIONS) {
            if (name != o.name) continue;
            known = true;
            if (value) return Fail(error, "--" + std::string(name) + " takes no value");
            request.options.*o.field = true;
        }
        for (const NumberOption& o : NUMBER_OPTIONS) {
            if (name != o.name) continue;
            known = true;
            int number = 0;
            const char* end = value ? value->data() + value->size() : nullptr;
            // As with the window id, all characters must belong to the number, but here a minus
            // sign is accepted.
            if (!value || value->empty() || std::from_chars(value->data(), end, number).ptr != end)
                return Fail(error, "--" + std::string(name) + " wants a whole number");
            request.options.*o.field = number;
        }
        if (!known) return Fail(error, "unknown option " + std::string(arg));
    }
    // Exactly one argument must remain after the options; `i` is its index, or args.size() when
    // there is none.
    if (i + 1 != args.size()) return Fail(error, i == args.size() ? "no address given" : "more than one address given");
    request.url = args[i];
    return request;
}

namespace {
// The "bad ports" of the Fetch standard, which WebKit refuses, ascending.
constexpr int BLOCKED_PORTS[] = {1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,
                                 42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,
                                 111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,
                                 465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,  563,
                                 587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045, 5060,
                                 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6697, 10080};
}  // namespace

std::optional<int> BlockedPortOf(std::string_view url) {
    std::size_t start;
    if (url.rfind("http://", 0) == 0) start = 7;
    else if (url.rfind("https://", 0) == 0) start = 8;
    else return std::nullopt;
    // When no delimiter follows, find_first_of returns npos and the length is still huge, so
    // substr takes everything to the end.
    std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // The user part may itself hold a colon, so it is removed before the port's colon is searched
    // for.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = authority.rfind(':');
    // No port, or the last colon is inside an IPv6 address in brackets.
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) return std::nullopt;
    std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below within 99999, so `port` cannot overflow.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    // The binary search depends on BLOCKED_PORTS staying in ascending order; a port inserted out
    // of place could make lookups miss.
    if (!std::binary_search(std::begin(BLOCKED_PORTS), std::end(BLOCKED_PORTS), port)) return std::nullopt;
    return port;
}

}  // namespace platform
