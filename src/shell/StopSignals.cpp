#include "shell/StopSignals.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr int HANDLED[] = {SIGINT, SIGTERM};
constexpr char QUIT = 0;  // written by the destructor: the loop has ended

std::atomic<int> received{0};  // the first signal's number, 0 before one
int wakeRead = -1, wakeWrite = -1;
struct sigaction previous[2];

void OnStopSignal(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    int saved = errno;
    char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
    errno = saved;
}

// Waits for one byte; false when `timeout` (negative: none) passed first.
bool ReadByte(char& byte, int timeoutMs) {
    pollfd wait{wakeRead, POLLIN, 0};
    while (true) {
        int ready = ::poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::read(wakeRead, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

[[noreturn]] void EndAsTheSignalWould(int signal) {
    const char text[] = "vellor: stopping now: the program did not end in time\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    std::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);  // should the signal be blocked on every thread
}

}  // namespace

StopSignals::StopSignals(std::chrono::milliseconds grace) {
    received = 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    if (wakeWrite >= 0) ::fcntl(wakeWrite, F_SETFL, O_NONBLOCK);  // a flood of signals never blocks the handler
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) ::sigaction(HANDLED[i], &action, &previous[i]);
    if (wakeRead >= 0) watchdog = std::thread([this, grace] { Watch(grace); });
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i) ::sigaction(HANDLED[i], &previous[i], nullptr);
    if (watchdog.joinable()) {
        char byte = QUIT;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
        watchdog.join();
    }
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

bool StopSignals::Requested() const { return received.load() != 0; }

void StopSignals::Watch(std::chrono::milliseconds grace) {
    char byte = 0;
    if (!ReadByte(byte, -1) || byte == QUIT) return;
    int signal = byte;
    // A frame loop asleep in the window's event wait sees the flag at once.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    // The loop ends by itself in the grace time, unless a second signal insists.
    if (ReadByte(byte, static_cast<int>(grace.count())) && byte == QUIT) return;
    EndAsTheSignalWould(signal);
}

}  // namespace shell
