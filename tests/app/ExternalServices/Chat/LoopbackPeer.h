// A scripted TCP peer on 127.0.0.1 for the chat's socket tests: a listening socket on a
// free port, and blocking helpers with time limits, for use on a helper thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace chattest {

class LoopbackListener {
public:
    LoopbackListener();  // binds 127.0.0.1 on a free port
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port; }
    // One accepted connection, or -1 after `timeout`. The caller closes it (CloseFd).
    int Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Close();

private:
    int fd = -1;
    int port = 0;
};

// Exactly `count` bytes within `timeout`, else what arrived (shorter).
std::string ReadBytes(int fd, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// One line without its terminator (LF, CR LF), or "" on timeout or end.
std::string ReadLine(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(5));
bool WriteBytes(int fd, std::string_view bytes);
void CloseFd(int fd);
// A port on 127.0.0.1 that nobody listens on (bound, then released).
int UnusedPort();

}  // namespace chattest
