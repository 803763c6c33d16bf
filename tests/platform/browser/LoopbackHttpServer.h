// A small HTTP/1.1 server on 127.0.0.1 for the browser tests, on a thread of its own.
//
//     LoopbackHttpServer server({{"/page", {200, "<html>hi</html>"}}});
//     browser.Open(server.Url("/page"), {});
//
// Each connection gets one reply, then is closed: the route's status and body, after the
// route's delay; an unknown path gets 404. Every loop is bounded by poll timeouts.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browsertest {

struct Route {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::map<std::string, Route> routes);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string Url(const std::string& path, const std::string& scheme = "http") const;
    // Request paths, in order of arrival.
    std::vector<std::string> Requests();
    // Connections fully answered (the reply sent and the socket closed).
    int Answered() const { return answered; }

private:
    void Serve();
    void Answer(int client);

    std::map<std::string, Route> routes;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::mutex mutex;
    std::vector<std::string> requests;
    std::thread thread;
};

}  // namespace browsertest
