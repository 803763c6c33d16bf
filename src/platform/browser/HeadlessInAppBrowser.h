// An in-app browser without a window, for tests and headless runs: it fetches the page with
// engine::Http and reports finished loading, or finished loading with an error (a refused
// address, an unreachable server, a status outside 2xx).
//
//     platform::HeadlessInAppBrowser browser;
//     browser.Open(url, options);     // the outcome reaches "InAppBrowserBridge" later
//     browser.Close();                // "OnBrowserClosed" in the next frame
//
// One page at a time: opening another one, or closing, drops the fetch under way (its
// outcome is never reported). Events are never delivered inside Open or Close: a refused
// address is reported, and closing is announced, in the main-thread phase of the next
// frame; a fetch reports when it ends.
//
// Threading: main thread only. Lifetime: destroying it drops what it has not yet reported.
#pragma once

#include "engine/Http.h"
#include "engine/Tasks.h"
#include "platform/browser/InAppBrowser.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class HeadlessInAppBrowser final : public IInAppBrowser {
public:
    struct OpenRequest {
        std::string url;
        BrowserDisplayOptions options;
    };

    explicit HeadlessInAppBrowser(engine::HttpOptions httpOptions = {});
    ~HeadlessInAppBrowser() override;
    HeadlessInAppBrowser(const HeadlessInAppBrowser&) = delete;
    HeadlessInAppBrowser& operator=(const HeadlessInAppBrowser&) = delete;

    void Open(const std::string& url, const BrowserDisplayOptions& options) override;
    void Close() override;

    bool IsOpen() const { return open; }
    // Every Open, in order, refused ones included.
    const std::vector<OpenRequest>& Requests() const { return requests; }
    // The body of the page that loaded last (empty until one has).
    const std::string& PageText() const { return pageText; }

private:
    // Cancels what is under way (fetch or posted report) and returns the token for the next.
    engine::CancellationToken Restart();
    void Later(engine::CancellationToken token, std::string message, std::optional<std::string> argument);

    engine::HttpOptions httpOptions;
    std::unique_ptr<engine::CancellationSource> pending;
    bool open = false;
    std::vector<OpenRequest> requests;
    std::string pageText;
};

}  // namespace platform
