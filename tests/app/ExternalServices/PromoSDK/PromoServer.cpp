/*
 * Runs a minimal HTTP responder on loopback. The constructor opens the listening socket and starts
 * a thread that takes one connection at a time, records its request target, then replies or holds
 * the connection open. The mutex covers only the recorded targets, which tests read from their own
 * thread.
 */
#include "app/ExternalServices/PromoSDK/PromoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace promotest {

namespace {
int Listen(int& port) {
    // The port stays zero in the bind, so the kernel picks a free one; getsockname then reads it
    // back.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("promotion test server: cannot listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}
}  // namespace

PromoServer::PromoServer(std::string text, Answer how) : body(std::move(text)), answer(how) {
    // Must precede the thread start, since Serve polls this descriptor.
    listener = Listen(port);
    thread = std::thread([this] { Serve(); });
}

PromoServer::~PromoServer() {
    stop = true;
    // Joining first means Serve can no longer touch the listener or the held list, which has no
    // lock.
    thread.join();
    for (int fd : held) close(fd);
    close(listener);
}

int PromoServer::UnusedPort() {
    int port = 0;
    close(Listen(port));
    return port;
}

std::string PromoServer::Base() const { return "http://127.0.0.1:" + std::to_string(port); }

std::vector<std::string> PromoServer::Requests() {
    std::lock_guard lock(mutex);
    return requests;
}

void PromoServer::Serve() {
    while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::string request;
        char buffer[4096];
        // Stops at the blank line ending the headers, or after 100 polls of 20 ms, about two
        // seconds.
        for (int reads = 0; reads < 100 && request.find("\r\n\r\n") == std::string::npos && !stop; ++reads) {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 20) <= 0) continue;
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string line = request.substr(0, request.find("\r\n"));
        std::size_t from = line.find(' ');
        std::size_t to = from == std::string::npos ? from : line.find(' ', from + 1);
        {
            std::lock_guard lock(mutex);
            // For "GET /a HTTP/1.1", from is 3 and to is 6, so "/a" is stored; a line without
            // spaces is stored whole.
            requests.push_back(from == std::string::npos ? line : line.substr(from + 1, to - from - 1));
        }
        if (answer == Answer::Silent) {
            // Left open so the client sees neither data nor a close.
            held.push_back(client);
            continue;
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // MSG_NOSIGNAL keeps a client that has already hung up from killing the test process with
        // SIGPIPE.
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(client);
    }
}

}  // namespace promotest
