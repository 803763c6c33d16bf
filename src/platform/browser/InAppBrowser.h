// The in-app browser: opens an address over the application, with display options, and
// reports its page events as named messages to the scene object "InAppBrowserBridge".
//
//     platform::BrowserDisplayOptions options;
//     options.backButtonText = "Back in Game";
//     browser.Open("https://promo.example/page", options);
//     // later frames: the bridge's scene object receives "OnBrowserFinishedLoading" with
//     // the address, or "OnBrowserFinishedLoadingWithError" with "address,error"
//
// Messages (engine::SceneObject::SendMessageTo on the main thread, never inside Open):
//   OnBrowserFinishedLoading            argument: the address
//   OnBrowserFinishedLoadingWithError   argument: the address and the error text, joined
//                                       by a comma (the error text itself holds none)
//   OnBrowserClosed                     no argument
//   OnAndroidBackButtonPressed          no argument
//   OnBrowserJSCallback                 argument: the text the page's script sent
//
// Only http and https addresses are opened; an address comes from a remote document, so any
// other one is reported as a load error without being opened.
//
// Threading: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr const char* BROWSER_BRIDGE_OBJECT = "InAppBrowserBridge";
constexpr const char* MESSAGE_BROWSER_FINISHED_LOADING = "OnBrowserFinishedLoading";
constexpr const char* MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR = "OnBrowserFinishedLoadingWithError";
constexpr const char* MESSAGE_BROWSER_CLOSED = "OnBrowserClosed";
constexpr const char* MESSAGE_ANDROID_BACK_BUTTON_PRESSED = "OnAndroidBackButtonPressed";
constexpr const char* MESSAGE_BROWSER_JS_CALLBACK = "OnBrowserJSCallback";

// How the browser presents the page. Empty entries and false switches leave the browser's
// own defaults. Colours are "#RRGGBB" texts.
struct BrowserDisplayOptions {
    std::optional<std::string> pageTitle;
    std::optional<std::string> backButtonText;
    std::optional<std::string> barBackgroundColor;
    std::optional<std::string> textColor;
    std::optional<std::string> browserBackgroundColor;
    std::optional<std::string> loadingIndicatorColor;
    bool displayUrlAsPageTitle = false;
    bool hideTopBar = false;
    bool pinchAndZoomEnabled = false;
    bool mediaPlaybackCategory = false;
    bool stickToPortrait = false;
    bool stickToLandscape = false;
    bool customBackButtonBehaviour = false;
    std::optional<int> titleFontSize;
    std::optional<int> titleLeftRightPadding;
    std::optional<int> backButtonFontSize;
    std::optional<int> backButtonLeftRightMargin;
    friend bool operator==(const BrowserDisplayOptions&, const BrowserDisplayOptions&) = default;
};

class IInAppBrowser {
public:
    virtual ~IInAppBrowser() = default;
    virtual void Open(const std::string& url, const BrowserDisplayOptions& options) = 0;
    // Closes the page if one is open; "OnBrowserClosed" follows.
    virtual void Close() = 0;
};

// Sends a page event to the bridge now; false (and a note in the log) when no active scene
// object of that name knew the message. Main thread only.
bool SendBrowserEvent(std::string_view message, std::optional<std::string> argument = std::nullopt);
// The argument of "OnBrowserFinishedLoadingWithError": the address, a comma, and the error
// text with its own commas replaced (the receiver splits at commas).
std::string BrowserErrorArgument(std::string_view url, std::string_view error);

}  // namespace platform
