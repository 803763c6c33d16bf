/*
 * Serves canned HTTP replies from one background thread, which accepts a connection, reads the
 * request head, records the path and answers from the route table. Connections are handled one
 * after another, so a delayed route also holds up those behind it. The waits are short polls or
 * sleeps that recheck the stop flag, which lets the destructor join the thread soon. The request
 * list is shared with the test under a mutex.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vtest {

namespace {

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

int UnusedLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s >= 0) close(s);
        throw std::runtime_error("loopback HTTP server: no free port");
    }
    close(s);
    return ntohs(address.sin_port);
}

LoopbackHttpServer::LoopbackHttpServer(std::map<std::string, Route> table) : routes(std::move(table)) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) close(listener);
        throw std::runtime_error("loopback HTTP server: cannot listen");
    }
    port = ntohs(address.sin_port);
    // Started last, when the socket already listens and port is set. Clients that connect before
    // the first accept wait in the backlog.
    thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop = true;
    // After the join nothing else touches held or the listener, so they can be closed without a
    // lock.
    thread.join();
    for (int fd : held) close(fd);
    close(listener);
}

std::string LoopbackHttpServer::Url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() {
    std::lock_guard lock(mutex);
    return requests;
}

void LoopbackHttpServer::Serve() {
    while (!stop) {
        pollfd p{listener, POLLIN, 0};
        // Wakes at least every 20 ms to look at stop.
        if (poll(&p, 1, 20) <= 0) continue;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (Answer(client)) {
            held.push_back(client);  // a silent route: no reply, the connection stays open
            continue;
        }
        close(client);
        ++answered;
    }
}

bool LoopbackHttpServer::Answer(int client) {
    std::string request;
    char buffer[4096];
    // A request head arrives within a few reads, or the client is dropped.
    for (int reads = 0; reads < 100 && request.find("\r\n\r\n") == std::string::npos && !stop; ++reads) {
        // An idle poll uses up one of the 100 tries, so a client that sends nothing is dropped
        // after about 2 s.
        pollfd c{client, POLLIN, 0};
        if (poll(&c, 1, 20) <= 0) continue;
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        // Pieces are collected because the blank line that ends the head may be split between
        // reads.
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    std::string line = request.substr(0, request.find("\r\n"));
    std::size_t start = line.find(' ');
    // For "GET /page?x=1 HTTP/1.1" the spaces are at 3 and 13, which gives the 9 characters
    // "/page?x=1".
    std::size_t end = start == std::string::npos ? std::string::npos : line.find(' ', start + 1);
    if (end == std::string::npos) return false;
    std::string path = line.substr(start + 1, end - start - 1);
    {
        std::lock_guard lock(mutex);
        // Recorded before the delay and the reply, so a test can see a request that is still
        // waiting or will never be answered.
        requests.push_back(path);
    }
    auto found = routes.find(path);
    // An exact match wins over "*", and 404 is the last resort.
    if (found == routes.end()) found = routes.find("*");
    Route route = found == routes.end() ? Route{404, "no such page"} : found->second;
    if (route.silent) return true;
    auto until = std::chrono::steady_clock::now() + route.delay;
    while (std::chrono::steady_clock::now() < until && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string reply = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) +
                        "\r\nContent-Type: " + route.contentType + "\r\nContent-Length: " + std::to_string(route.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + route.body;
    for (std::size_t sent = 0; sent < reply.size();) {
        // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error instead of a SIGPIPE that would end the test process.
        ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return false;
}

}  // namespace vtest
