/*
 * Performs one GET through a curl multi handle of its own, so that a waiting transfer can be
 * interrupted from another thread. GetBlocking checks the address, sets the limits, then
 * alternates performing and polling until curl reports the end or the token is cancelled; Collect
 * gathers the body meanwhile. Get runs the same function in a worker task and turns its outcome
 * into a call of the continuation. The cancel callback and the transfer share a Wakeup, whose
 * pointer is cleared under its lock before the multi handle is destroyed.
 */
#include "engine/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace engine {

namespace {

constexpr int POLL_INTERVAL_MS = 1000;  // a wake-up from the token cuts it short
constexpr const char* USER_AGENT = "Vellor/0.1";

void GlobalInit() {
    // A second thread arriving during the first call waits for it, so no caller goes on with curl
    // half initialised.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds down to whole milliseconds but never to 0, which curl would take as "use the default" or
// "no limit": 2.9 ms gives 2, 0.4 ms gives 1.
long Millis(Micros value) {
    return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(value).count()));
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overLimit = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Tested before appending, so the body never grows past the limit: with a limit of 10 and 8
    // bytes held, a chunk of 2 is taken and a chunk of 3 is refused whole.
    if (sink->body.size() + n > sink->limit) {
        sink->overLimit = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body.append(data, n);
    return n;
}

// Separates failures of the connection or its peer, failed certificate checks included, from the
// rest; a code not listed here, such as too many redirects, is reported as Other.
bool IsNetworkFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return true;
        default:
            return false;
    }
}

HttpResult Failure(HttpErrorKind kind, std::string message, int status = 0) {
    HttpResult r;
    r.errorKind = kind;
    r.error = std::move(message);
    r.status = status;
    return r;
}

// What the token's cancel callback needs to wake the transfer; the callback may run on
// another thread after the transfer has ended, so it checks under the lock.
struct Wakeup {
    std::mutex mutex;
    CURLM* multi = nullptr;
};

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

bool Http::IsHttpUrl(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // Blanks and control characters have no place in an address; a program handed one
    // could read it as more than one argument or header line.
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets them pass.
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

HttpResult Http::GetBlocking(const std::string& url, const HttpOptions& options, CancellationToken token) {
    if (!IsHttpUrl(url)) return Failure(HttpErrorKind::Other, "only http and https addresses are fetched");
    GlobalInit();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return Failure(HttpErrorKind::Other, "cannot start an HTTP transfer");

    Sink sink;
    sink.limit = options.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // IsHttpUrl sees only the first address; these two settings hold curl to the same schemes for
    // every redirect it follows.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // curl reads -1 as unlimited redirects, so a negative option is turned into none.
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, options.maxRedirects)));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(options.connectTimeout));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(options.totalTimeout));
    // Refuses a reply early when the server announces its size; Collect covers replies of
    // unannounced size and those that grow when decoded.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // the limit applies to the decoded body
    curl_easy_setopt(e, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_multi_add_handle(multi.get(), e);

    // Shared with the callback, so the mutex outlives this call even if the callback runs late.
    auto wakeup = std::make_shared<Wakeup>();
    wakeup->multi = multi.get();
    std::uint64_t registration = token.Register([wakeup] {
        std::lock_guard lock(wakeup->mutex);
        if (wakeup->multi) curl_multi_wakeup(wakeup->multi);
    });

    CURLcode code = CURLE_OK;
    bool finished = false;
    bool cancelled = false;
    while (!finished) {
        // Tested before each step, so a token cancelled beforehand ends the call with nothing
        // sent.
        if (token.IsCancellationRequested()) {
            cancelled = true;
            break;
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            // The multi handle failed and there is no result for the transfer itself; this code
            // stands in and is reported as Other, not Network.
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // The result of the transfer arrives only as a message in this queue, not from
        // curl_multi_perform.
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                finished = true;
            }
        }
        // Skipped once finished, or the last round could wait for nothing. A wake-up sent between
        // the token check and this call is not lost: curl makes the next poll return at once.
        if (!finished) curl_multi_poll(multi.get(), nullptr, 0, POLL_INTERVAL_MS, nullptr);
    }

    token.Unregister(registration);
    {
        // Waits for a callback that is just waking the handle; one that runs later finds null and
        // does nothing. Without this it could touch a destroyed multi handle.
        std::lock_guard lock(wakeup->mutex);
        wakeup->multi = nullptr;
    }
    // The easy handle has to be detached before cleanup, and the multi handle, declared later, is
    // destroyed first.
    curl_multi_remove_handle(multi.get(), e);

    if (cancelled) return Failure(HttpErrorKind::Other, "cancelled");
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Comes before the general check because a refusal by Collect reaches here as a plain write
    // error, whose text would not mention the size.
    if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED)
        return Failure(HttpErrorKind::Other,
                       "the reply is larger than " + std::to_string(options.maxBodyBytes) + " bytes",
                       static_cast<int>(status));
    if (code != CURLE_OK) {
        // The buffer holds detail on this transfer when curl wrote any; otherwise it is still
        // empty and the general text for the code is used.
        std::string message = errorText[0] ? errorText : curl_easy_strerror(code);
        return Failure(IsNetworkFailure(code) ? HttpErrorKind::Network : HttpErrorKind::Other, std::move(message),
                       static_cast<int>(status));
    }
    // Redirects have been followed by now, so a 3xx status left over, such as 304, is an error
    // too, and its body is dropped.
    if (status < 200 || status > 299)
        return Failure(HttpErrorKind::HttpStatus, "the server answered with status " + std::to_string(status),
                       static_cast<int>(status));
    HttpResult r;
    r.ok = true;
    r.status = static_cast<int>(status);
    r.text = std::move(sink.body);
    return r;
}

void Http::Get(std::string url, std::function<void(HttpResult)> continuation, CancellationToken token,
               HttpOptions options) {
    GlobalInit();  // on the main thread, before any worker uses curl
    Tasks::Run<HttpResult>(
        [url = std::move(url), options](CancellationToken workerToken) {
            return GetBlocking(url, options, workerToken);
        },
        [continuation = std::move(continuation)](TaskResult<HttpResult> r) {
            // With an empty continuation the transfer still runs, but its result is discarded.
            if (r.cancelled || !continuation) return;
            if (r.value) continuation(std::move(*r.value));
            else continuation(Failure(HttpErrorKind::Other, r.error));
        },
        token);
}

}  // namespace engine
