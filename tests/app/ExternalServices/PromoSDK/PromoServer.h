// A promotion endpoint on 127.0.0.1 for the tests, on a thread of its own: every request gets
// the same JSON body, or (silent) no answer at all until the server goes. Every loop is
// bounded by poll timeouts.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace promotest {

enum class Answer { Body, Silent };

class PromoServer {
public:
    explicit PromoServer(std::string body, Answer answer = Answer::Body);
    ~PromoServer();
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Base() const;
    std::vector<std::string> Requests();

    // A loopback port on which nothing listens (bound, then closed).
    static int UnusedPort();

private:
    void Serve();

    std::string body;
    Answer answer;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<int> held;  // silent connections, closed at the end
    std::thread thread;
};

}  // namespace promotest
