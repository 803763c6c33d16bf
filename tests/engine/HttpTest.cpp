/*
 * Drives the HTTP client over real sockets against a small server inside the test process. The
 * server runs on its own thread and sends raw bytes that a test's callback picks by the request
 * line, or keeps the connection open in silence. Fetch starts a GET and runs engine frames until
 * the continuation has delivered a result, since nothing arrives while no frames run. The last
 * test checks the address filter alone, without any network.
 */
#include "engine/Http.h"
#include "engine/MainThread.h"
#include "engine/Tasks.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::HttpErrorKind;
using engine::HttpResult;

// A one-thread HTTP server on 127.0.0.1. `reply` gets the request's first line and returns
// the raw bytes to send; std::nullopt keeps the connection open without answering.
class LoopbackServer {
public:
    using Reply = std::function<std::optional<std::string>(const std::string& requestLine)>;

    explicit LoopbackServer(Reply replyWith) : reply(std::move(replyWith)) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, so the system picks a free one and getsockname
        // reads it back. Test runs side by side therefore don't collide.
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 8) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("loopback server: cannot listen");
        port = ntohs(address.sin_port);
        // Started last, because Serve uses the listener and the reply callback from its first
        // round on.
        thread = std::thread([this] { Serve(); });
    }
    // The thread is joined before any descriptor is closed: until then it may still poll the
    // listener or add to the held connections. It sees the stop flag within about 20 ms when idle.
    ~LoopbackServer() {
        stop = true;
        thread.join();
        for (int fd : held) close(fd);
        close(listener);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Returns a copy made under the lock, as the server thread may append at any time.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    void Serve() {
        while (!stop) {
            // A plain accept would block and keep the destructor waiting. Polling with a 20 ms
            // limit brings the loop back to the stop flag.
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Bounded: a request head arrives within a few reads, or the client is dropped.
            for (int reads = 0; reads < 100 && request.find("\r\n\r\n") == std::string::npos && !stop; ++reads) {
                pollfd c{client, POLLIN, 0};
                if (poll(&c, 1, 20) <= 0) continue;
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Without a line end, find returns npos and substr takes all there is. A client that
            // sent nothing is recorded as an empty line.
            std::string line = request.substr(0, request.find("\r\n"));
            {
                std::lock_guard lock(mutex);
                // Recorded before the reply is chosen, so a test can see that a request has come
                // in even when the server then stays silent.
                requests.push_back(line);
            }
            // Runs on the server thread, so a callback must not touch test state without care for
            // threads.
            std::optional<std::string> answer = reply(line);
            if (!answer) {
                // Keeping the descriptor open is what makes the silence. Closing it would show the
                // client a finished connection instead of a wait.
                held.push_back(client);
                continue;
            }
            // send may take only part of the data, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a client that has hung up, say over a body too large for it, into
            // an error return instead of a signal that ends the process.
            for (std::size_t sent = 0; sent < answer->size();) {
                ssize_t n = send(client, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            close(client);
        }
    }

    Reply reply;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    // Needs no lock: the server thread alone touches it until the destructor has joined that
    // thread.
    std::vector<int> held;
    std::mutex mutex;
    std::vector<std::string> requests;
};

// The length counts bytes, so text beyond ASCII is measured correctly. Extra headers must bring
// their own line ends, because the blank line that closes the head follows them directly.
std::string Response(int status, const std::string& body, const std::string& headers = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

class HttpGet : public vtest::FrameFixture {
protected:
    // Starts a GET and runs frames until its continuation came (or 10 s of real time passed).
    std::optional<HttpResult> Fetch(const std::string& url, engine::HttpOptions options = {}) {
        std::optional<HttpResult> result;
        bool onMainThread = false;
        engine::Http::Get(
            url,
            [&](HttpResult r) {
                onMainThread = engine::MainThread::IsMainThread();
                result = std::move(r);
            },
            {}, options);
        EXPECT_FALSE(result) << "the continuation must not run inside Get";
        // The return value isn't needed: after a timeout the result is still empty, and the
        // callers assert on that.
        RunUntilReal([&] { return result.has_value(); }, 10s);
        if (result) {
            EXPECT_TRUE(onMainThread);
        }
        return result;
    }
};

TEST_F(HttpGet, DeliversTheBodyOfASuccessfulReply) {
    // Holds letters outside ASCII, so the comparison below also shows that the bytes arrive
    // unchanged.
    const std::string body = "{\"needShowPage\": \"true\", \"note\": \"Grüße\"}";
    LoopbackServer server([&](const std::string&) { return Response(200, body); });
    auto result = Fetch(server.Url("/_sdk/json/org.vellor.app.json?v=133"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->error;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->text, body);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /_sdk/json/org.vellor.app.json?v=133 HTTP/1.1");
}

TEST_F(HttpGet, ReportsEachFailureWithItsKind) {
    // A port that nobody listens on: bound, then closed again.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // Nothing listens on this port number once the socket is closed, so a connection to it is
    // refused.
    close(probe);
    const std::string closedPort = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    // 100 bytes against a limit of 16. In the chunked reply the same length is written in
    // hexadecimal, as 64.
    const std::string big(100, 'b');
    LoopbackServer server([&](const std::string& line) -> std::optional<std::string> {
        if (line.find("/missing") != std::string::npos) return Response(404, "not here");
        if (line.find("/broken") != std::string::npos) return Response(500, "oops");
        // Doesn't catch "/chunked-big", where a '-' and not a '/' stands before "big".
        if (line.find("/big") != std::string::npos) return Response(200, big);
        if (line.find("/chunked-big") != std::string::npos)  // no length given up front
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n64\r\n" + big +
                   "\r\n0\r\n\r\n";
        if (line.find("/to-file") != std::string::npos)
            return Response(302, "", "Location: file:///etc/passwd\r\n");
        return Response(200, "ok");
    });
    engine::HttpOptions small;
    small.maxBodyBytes = 16;

    // The status tells how far a request got: 0 when no reply came at all, otherwise the code
    // received, even if the transfer was then given up. A redirect to a file address is reported
    // with its 302 and not followed.
    struct Case {
        std::string url;
        engine::HttpOptions options;
        HttpErrorKind kind;
        int status;
    } cases[] = {
        {server.Url("/missing"), {}, HttpErrorKind::HttpStatus, 404},
        {server.Url("/broken"), {}, HttpErrorKind::HttpStatus, 500},
        {closedPort, {}, HttpErrorKind::Network, 0},
        {server.Url("/big"), small, HttpErrorKind::Other, 200},
        {server.Url("/chunked-big"), small, HttpErrorKind::Other, 200},
        {server.Url("/to-file"), {}, HttpErrorKind::Other, 302},
        {"file:///etc/passwd", {}, HttpErrorKind::Other, 0},
        {"ftp://127.0.0.1/x", {}, HttpErrorKind::Other, 0},
        {"http://127.0.0.1/a b", {}, HttpErrorKind::Other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = Fetch(c.url, c.options);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->errorKind, c.kind) << result->error;
        EXPECT_EQ(result->status, c.status);
        EXPECT_FALSE(result->error.empty());
        EXPECT_TRUE(result->text.empty());
    }
    // The refused addresses never reached the server; the others did, once each.
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(HttpGet, GivesUpOnASilentServerAtTheTimeLimit) {
    LoopbackServer server([](const std::string&) { return std::nullopt; });
    engine::HttpOptions options;
    options.totalTimeout = 200ms;
    auto started = std::chrono::steady_clock::now();
    auto result = Fetch(server.Url("/slow"), options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorKind, HttpErrorKind::Network) << result->error;
    // Far above the limit of 200 ms to leave room for a slow machine, yet below the 10 s after
    // which Fetch itself stops waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpGet, ACancelledGetStopsAtOnceAndNeverCallsBack) {
    LoopbackServer server([](const std::string&) { return std::nullopt; });
    engine::CancellationSource cancel;
    bool called = false;
    engine::Http::Get(server.Url("/slow"), [&](HttpResult) { called = true; }, cancel.Token());
    // Waits until the server has the request, so the cancellation hits a transfer under way and
    // not one that hasn't begun.
    ASSERT_TRUE(RunUntilReal([&] { return !server.Requests().empty(); }, 5s));

    auto cancelledAt = std::chrono::steady_clock::now();
    cancel.Cancel();
    // The default limits are 10 s and 30 s; the transfer must end long before them.
    EXPECT_TRUE(RunUntilReal([] { return engine::Tasks::Running() == 0; }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 3s);
    // Gives a continuation that was already queued its chance to run, so that its absence means
    // something.
    RunFrames(3);
    EXPECT_FALSE(called);
}

// The scheme is matched without regard to case and needs "://" and a host after it. Blanks and
// line breaks are refused wherever they stand.
TEST(HttpUrl, AcceptsOnlyAbsoluteHttpAddressesWithoutBlanks) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://example.org/", true},   {"https://example.org/a?b=c", true}, {"HTTPS://Example.org", true},
        {"http://", false},              {"https:/example.org", false},     {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"ftp://example.org", false},      {"", false},
        {" http://example.org", false},  {"http://a b", false},             {"http://a\nb", false},
        {"mailto:a@example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::Http::IsHttpUrl(c.url), c.ok) << c.url;
}

}  // namespace
