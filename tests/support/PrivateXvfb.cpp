/*
 * Starts an Xvfb server as a child process and learns its display from a pipe, then ends it on
 * destruction. The server picks a free display number itself, so parallel tests need not agree on
 * one. If any step fails, the constructor returns without setting pid or display.
 */
#include "support/PrivateXvfb.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {  // up to 2 s, then it is killed
        // WNOHANG gives 0 while the child still runs; its pid comes back once it has been reaped.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateXvfb::PrivateXvfb(const std::string& screen) {
    std::string program = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(program)) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The read end first: it may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Puts the write end at descriptor 3, the number that -displayfd is given below.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string screenSize = screen;
    const char* argv[] = {program.c_str(), "-displayfd", "3", "-screen", "0", screenSize.c_str(), "-nolisten", "tcp", nullptr};
    pid_t started = -1;
    if (posix_spawn(&started, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) started = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that dies early gives end of file, and the loop
    // below stops at once instead of waiting out its time.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Up to 10 s for the server to say which display it took.
    for (int i = 0; started > 0 && i < 100 && number.find('\n') == std::string::npos; ++i) {
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (started <= 0) return;
    // Without the newline the number may be missing or cut short, so the server is stopped.
    if (number.find('\n') == std::string::npos) {
        Stop(started);
        return;
    }
    pid = started;
    // The text "99\n" becomes ":99".
    display = ":" + number.substr(0, number.find('\n'));
}

PrivateXvfb::~PrivateXvfb() {
    if (pid > 0) Stop(pid);
}

}  // namespace vtest
