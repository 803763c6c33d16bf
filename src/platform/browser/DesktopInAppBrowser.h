// The in-app browser of the desktop: each Open starts the browser window program
// (vellor-browser, a WebKitGTK window) for the page, reads the events it writes on its stdout
// (see DesktopBrowserProtocol.h) on a worker task, and delivers them to "InAppBrowserBridge"
// in the main-thread phase of a later frame.
//
//     platform::DesktopInAppBrowser browser;          // the program next to this executable
//     browser.Open("https://promo.example/", options);
//     browser.Close();                                 // ends the window; "OnBrowserClosed" follows
//
// The application never waits on the window: the program is started with posix_spawn (no
// shell, the address as one argument) and everything after that happens on the worker. A
// window that cannot be shown (no display, the program missing or failing before it reports)
// is reported as "OnBrowserFinishedLoadingWithError", with the reason in the log. A window
// that ends without saying so (killed, crashed after it reported) is reported as closed. Only
// http and https addresses are opened; the program refuses others as well.
//
// One window at a time: opening another page ends the window that is open (its later events
// are dropped). Events are never delivered inside Open or Close.
//
// Threading: main thread only. Lifetime: destroying it ends the window and drops what it has
// not yet reported; the engine's stop ends it too.
#pragma once

#include "engine/Tasks.h"
#include "platform/browser/InAppBrowser.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The browser window program beside the running executable.
std::filesystem::path DefaultBrowserProgram();

class DesktopInAppBrowser final : public IInAppBrowser {
public:
    // `parentWindow`: the application's X11 window, which the browser window stands over.
    explicit DesktopInAppBrowser(std::filesystem::path program = DefaultBrowserProgram(),
                                 std::optional<unsigned long> parentWindow = std::nullopt);
    ~DesktopInAppBrowser() override;
    DesktopInAppBrowser(const DesktopInAppBrowser&) = delete;
    DesktopInAppBrowser& operator=(const DesktopInAppBrowser&) = delete;

    void Open(const std::string& url, const BrowserDisplayOptions& options) override;
    void Close() override;

    // A window was started and has not reported or been told to close.
    bool IsOpen() const { return *open; }
    const std::filesystem::path& Program() const { return program; }

private:
    // Ends what is under way (window, posted reports) and returns the token for the next.
    engine::CancellationToken Restart();

    std::filesystem::path program;
    std::optional<unsigned long> parentWindow;
    std::unique_ptr<engine::CancellationSource> session;
    // Shared with the reports in flight, which are the only others to touch it (main thread).
    std::shared_ptr<bool> open = std::make_shared<bool>(false);
};

}  // namespace platform
