/*
 * Plays the browser without a window: it fetches the page over HTTP and sends the bridge messages
 * for loaded, failed and closed. Open records the request and starts the fetch, and Close cancels
 * what is pending and posts the closed message. Both take a fresh token from Restart, which
 * silences whatever the previous one still had under way.
 */
#include "platform/browser/HeadlessInAppBrowser.h"

#include "engine/Log.h"
#include "engine/MainThread.h"

namespace platform {

namespace {

std::string ErrorText(const engine::HttpResult& result) {
    // For a status failure the number is reported and `result.error` is not used, for example
    // "HTTP status 404".
    if (result.errorKind == engine::HttpErrorKind::HttpStatus) return "HTTP status " + std::to_string(result.status);
    return result.error.empty() ? std::string("load failed") : result.error;
}

}  // namespace

HeadlessInAppBrowser::HeadlessInAppBrowser(engine::HttpOptions options)
    : httpOptions(options), pending(std::make_unique<engine::CancellationSource>()) {}

HeadlessInAppBrowser::~HeadlessInAppBrowser() { pending->Cancel(); }

engine::CancellationToken HeadlessInAppBrowser::Restart() {
    pending->Cancel();
    pending = std::make_unique<engine::CancellationSource>();
    return pending->Token();
}

void HeadlessInAppBrowser::Later(engine::CancellationToken token, std::string message,
                                 std::optional<std::string> argument) {
    engine::MainThread::Post([token, message = std::move(message), argument = std::move(argument)] {
        if (!token.IsCancellationRequested()) SendBrowserEvent(message, argument);
    });
}

void HeadlessInAppBrowser::Open(const std::string& url, const BrowserDisplayOptions& options) {
    engine::CancellationToken token = Restart();
    // Recorded before the address is checked, so refused addresses appear in `requests` too.
    requests.push_back({url, options});
    if (!engine::Http::IsHttpUrl(url)) {
        // The address came from outside: nothing but the web is opened.
        open = false;
        Later(token, MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR,
              BrowserErrorArgument(url, "only http and https addresses are opened"));
        return;
    }
    open = true;
    // Capturing `this` is safe: the destructor cancels the token, and a cancelled fetch
    // never calls its continuation.
    engine::Http::Get(
        url,
        [this, url](engine::HttpResult result) {
            if (result.ok) {
                // Stored before the event is sent, so a handler can already read the new text. A
                // failed load leaves the earlier text in place.
                pageText = std::move(result.text);
                SendBrowserEvent(MESSAGE_BROWSER_FINISHED_LOADING, url);
            } else {
                SendBrowserEvent(MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR, BrowserErrorArgument(url, ErrorText(result)));
            }
        },
        token, httpOptions);
}

void HeadlessInAppBrowser::Close() {
    // A failed fetch leaves `open` true, so Close still reports after it; a second Close does
    // nothing.
    if (!open) return;
    open = false;
    Later(Restart(), MESSAGE_BROWSER_CLOSED, std::nullopt);
}

}  // namespace platform
