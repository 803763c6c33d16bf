// HTTP GET on a worker task, its result handed back to the main thread.
//
//     engine::Http::Get("https://promo.example/_sdk/json/app.json?v=1",
//                       [](engine::HttpResult r) {
//                           if (r.ok) Apply(r.text);
//                           else engine::LogWarning(r.error);
//                       });
//
// Only http and https addresses are fetched, redirects included (at most
// HttpOptions::maxRedirects of them). A reply with a 2xx status is a success and its body,
// as the bytes came, is the text. Everything else is an error of one kind:
//   Network     the server could not be reached or the transfer broke off (timeouts too)
//   HttpStatus  the server answered with a status outside 2xx (`status` holds it)
//   Other       anything else: a refused address, a body over the size limit, ...
// Connecting and the whole transfer have time limits, and the body a size limit; the
// defaults are safe for the small documents the application fetches.
//
// Threading: Get and its continuation belong to the main thread; the continuation runs in
// the main-thread-queue phase of a later frame, never inside Get. Once the token is
// cancelled the transfer stops and the continuation is not called; the same holds when
// the engine stops. GetBlocking is for code that already runs on a worker.
#pragma once

#include "engine/Clock.h"
#include "engine/Tasks.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class HttpErrorKind { Network, HttpStatus, Other };

struct HttpOptions {
    Micros connectTimeout = std::chrono::seconds(10);  // values below 1 ms count as 1 ms
    Micros totalTimeout = std::chrono::seconds(30);
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
    int maxRedirects = 5;
};

struct HttpResult {
    bool ok = false;
    std::string text;                                 // the body, when ok
    int status = 0;                                   // the reply's status, when one came
    HttpErrorKind errorKind = HttpErrorKind::Other;   // when not ok
    std::string error;                                // what went wrong, when not ok
};

class Http {
public:
    static void Get(std::string url, std::function<void(HttpResult)> continuation, CancellationToken token = {},
                    HttpOptions options = {});

    // The same transfer on the calling thread. A cancelled token ends it with an Other error.
    static HttpResult GetBlocking(const std::string& url, const HttpOptions& options, CancellationToken token = {});

    // True for an absolute http:// or https:// address (the scheme in any letter case).
    static bool IsHttpUrl(std::string_view url);
};

}  // namespace engine
