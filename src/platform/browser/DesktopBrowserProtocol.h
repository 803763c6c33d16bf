// What the desktop browser window program (vellor-browser) and the application say to each
// other: the command line that opens a page with its display options, and the event lines the
// program writes on its stdout. Both sides use these functions, so the format lives here once.
//
//     auto args = platform::BrowserCommandLine("https://promo.example/", options);
//     // {"--back-text=Back in Game", "--bar-color=#C0C0C0", ..., "--", "https://promo.example/"}
//
//     platform::BrowserLineFramer framer;
//     for (std::string& line : framer.Push(bytesFromThePipe))
//         if (auto event = platform::ParseBrowserLine(line)) ... event->message, event->argument
//
// Event lines, one per event, each ended by '\n' (a '\r' before it is tolerated):
//
//     <line>   ::= "loaded" SP <url>
//                | "error" SP <url> [ SP <text> ]     ; <text> runs to the end of the line
//                | "closed"
//                | "back"
//     <url>    ::= one or more characters other than SP and control characters
//
// Unknown or malformed lines are ignored (a newer program may say more). The writer replaces
// control characters in <text> with blanks and percent-encodes blanks in <url>.
//
// Threading: pure functions and a value type; use from any thread.
#pragma once

#include "platform/browser/InAppBrowser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An event of the window, as the message it becomes for "InAppBrowserBridge".
struct BrowserEvent {
    std::string message;                 // one of the MESSAGE_BROWSER_* names
    std::optional<std::string> argument;  // as the message expects it
    friend bool operator==(const BrowserEvent&, const BrowserEvent&) = default;
};

std::optional<BrowserEvent> ParseBrowserLine(std::string_view line);

// The line (with its '\n') for each event the program reports.
std::string LoadedLine(std::string_view url);
std::string LoadErrorLine(std::string_view url, std::string_view error);
std::string ClosedLine();
std::string BackLine();

// Cuts a byte stream into lines. A line longer than MAX_BROWSER_LINE is dropped whole.
class BrowserLineFramer {
public:
    static constexpr std::size_t MAX_BROWSER_LINE = 16 * 1024;
    // The complete lines the bytes finish, without their ends.
    std::vector<std::string> Push(std::string_view bytes);

private:
    std::string partial;
    bool overlong = false;  // inside a line that is being dropped
};

// What the program is asked to show.
struct BrowserWindowRequest {
    std::string url;
    BrowserDisplayOptions options;
    // The application's X11 window: the browser window stands over it, centred on it.
    std::optional<unsigned long> parentWindow;
};

// The program's arguments (without the program name) for a page; the address comes last,
// after "--", so that no address is read as an option.
std::vector<std::string> BrowserCommandLine(const std::string& url, const BrowserDisplayOptions& options,
                                            std::optional<unsigned long> parentWindow = std::nullopt);
// The reverse; nullopt (with the reason in `error`) for an unknown option, a colour that is
// not "#RRGGBB", a size that is not a number, or a missing address. Options not on the command
// line keep their defaults.
std::optional<BrowserWindowRequest> ParseBrowserCommandLine(const std::vector<std::string>& args,
                                                            std::string* error = nullptr);
// "#RRGGBB" exactly: the colours end up in a style sheet, where anything else could say more.
bool IsBrowserColor(std::string_view text);
// The bar's text colour as shown: `text` where it keeps a contrast of 4.5:1 on `bar`, else
// black or white, whichever reads better there. Both are "#RRGGBB".
std::string ReadableBarTextColor(std::string_view bar, std::string_view text);
// The window's title for a page: "TITLE — Vellor", the page's own title first, else the
// authored one; "Vellor" when neither has one.
std::string BrowserWindowTitle(std::string_view pageTitle, std::string_view authoredTitle);

// The port of an http or https address when web pages may not be loaded from it (the
// ports of other services that browsers block, such as 25 for mail or 6000 for X11);
// none for any other address. WebKit does not load such a page and says nothing, so the
// window reports it itself.
std::optional<int> BlockedPortOf(std::string_view url);

}  // namespace platform
