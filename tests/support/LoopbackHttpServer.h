// A small HTTP/1.1 server on 127.0.0.1 for tests, on a thread of its own.
//
//     vtest::LoopbackHttpServer server({{"/page", {200, "<html>hi</html>"}}});
//     browser.Open(server.Url("/page"), {});
//     vtest::LoopbackHttpServer any({{"*", {200, "{}", {}, "application/json"}}});  // every path
//
// Each connection gets one reply, then is closed: the route's status and body, after the
// route's delay; a silent route answers nothing and holds the connection until the server
// goes. The path is matched whole (query included); "*" stands for every other path; an
// unknown path gets 404. Every loop is bounded by poll timeouts.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtest {

struct Route {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    std::string contentType = "text/html";
    bool silent = false;
};

// A loopback port on which nothing listens (bound, then closed).
int UnusedLoopbackPort();

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::map<std::string, Route> routes);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string Url(const std::string& path, const std::string& scheme = "http") const;
    // "http://127.0.0.1:<port>"
    std::string Base() const { return Url(""); }
    // Request paths, in order of arrival.
    std::vector<std::string> Requests();
    // Connections fully answered (the reply sent and the socket closed).
    int Answered() const { return answered; }

private:
    void Serve();
    // Answers one request; true when the route is silent (the caller keeps the connection).
    bool Answer(int client);

    std::map<std::string, Route> routes;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<int> held;  // connections of silent routes, closed at the end
    std::thread thread;
};

}  // namespace vtest
