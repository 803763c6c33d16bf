/*
 * Runs the browser window as a child process and turns the lines on its stdout into bridge
 * messages. Open starts the child on the calling thread and hands its pid and pipe to a worker
 * task, which reads until the pipe ends or the session is cancelled, then closes the pipe and
 * reaps the child. Reports go through ReportLater to the main thread, where the shared `open` flag
 * is also changed. Each session has its own cancellation token: cancelling it makes the worker end
 * the child and makes reports still queued drop themselves.
 */
#include "platform/browser/DesktopInAppBrowser.h"

#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "platform/browser/DesktopBrowserProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using namespace std::chrono_literals;

constexpr int READ_POLL_MS = 50;                  // how soon a cancelled session notices
constexpr auto EXIT_POLL = 10ms;                  // between looks at an ending window
constexpr auto TERMINATE_GRACE = 2000ms;          // SIGTERM, then SIGKILL after this long

// A pid of -1 means that nothing was started. Otherwise the holder must close `output` and reap
// `pid`, as the worker in Open does.
struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the program's stdout
};

// Starts the program without a shell: its stdout is a pipe to us, its stdin /dev/null.
Child Spawn(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of other programs started meanwhile; a stray copy of the write
    // end would hold back the end of file. The copy that dup2 makes as the child's stdout does not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Sockets and files of the application are none of the window's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    // Blocked and ignored signals are inherited through exec. With an empty mask and default
    // actions, the SIGTERM sent by Reap reaches the window whatever the application has set for
    // itself.
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(path.data());
    // argv needs writable char pointers, so the arguments are copied. The pointers lead into
    // `owned` and `path`, which must stay alive and unchanged until posix_spawn returns.
    std::vector<std::string> owned = args;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's own write end must go, or the read end would not see end of file when the
    // window exits.
    close(fds[1]);
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        close(fds[0]);
        error = "cannot start " + path + ": " + std::strerror(rc);
        return {};
    }
    return {pid, fds[0]};
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Waits for the window to end, ending it when `token` is cancelled; returns its wait status.
int Reap(pid_t pid, const engine::CancellationToken& token) {
    int status = 0;
    bool terminated = false;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop can look at the token between polls.
        // Without cancellation it waits as long as the window lives.
        pid_t done = waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD, cannot be cured by waiting, so it ends the
        // loop as well.
        if (done == pid || (done < 0 && errno != EINTR)) return status;
        // SIGTERM is sent once, and the grace period counts from that moment, not from the start
        // of the wait.
        if (token.IsCancellationRequested() && !terminated) {
            kill(pid, SIGTERM);
            terminated = true;
            since = std::chrono::steady_clock::now();
        }
        if (terminated && std::chrono::steady_clock::now() - since > TERMINATE_GRACE) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);  // bounded: SIGKILL cannot be refused
            return status;
        }
        std::this_thread::sleep_for(EXIT_POLL);
    }
}

// Delivers an event in a later frame unless its session ended first. Callable from any thread.
void ReportLater(const engine::CancellationToken& token, const std::shared_ptr<bool>& open, std::string message,
                 std::optional<std::string> argument) {
    engine::MainThread::Post([token, open, message = std::move(message), argument = std::move(argument)] {
        // Tested at delivery, not when posting, so a report already queued when its session is
        // cancelled is dropped as well.
        if (token.IsCancellationRequested()) return;
        // Cleared before the event goes out, so code that reacts to it already finds IsOpen()
        // false.
        if (message == MESSAGE_BROWSER_CLOSED) *open = false;
        SendBrowserEvent(message, argument);
    });
}

}  // namespace

std::filesystem::path DefaultBrowserProgram() {
    // The overload with an error code does not throw; if the link cannot be read, the bare program
    // name is returned.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "vellor-browser";
    return self.parent_path() / "vellor-browser";
}

// A source exists from the start, so Restart and the destructor can cancel without a null check.
DesktopInAppBrowser::DesktopInAppBrowser(std::filesystem::path programPath, std::optional<unsigned long> parent)
    : program(std::move(programPath)), parentWindow(parent), session(std::make_unique<engine::CancellationSource>()) {}

DesktopInAppBrowser::~DesktopInAppBrowser() { session->Cancel(); }

engine::CancellationToken DesktopInAppBrowser::Restart() {
    session->Cancel();
    session = std::make_unique<engine::CancellationSource>();
    return session->Token();
}

void DesktopInAppBrowser::Open(const std::string& url, const BrowserDisplayOptions& options) {
    // Comes before the checks, so even a refused address ends the window that was open.
    engine::CancellationToken token = Restart();
    *open = false;
    // The failure is posted under the new token, so the caller hears of it after Open has
    // returned, and another Open before then drops it.
    auto refuse = [&](const std::string& why) {
        engine::LogWarning("in-app browser: " + why);
        ReportLater(token, open, MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR, BrowserErrorArgument(url, why));
    };
    // The address came from a remote document: nothing but the web is opened.
    if (!engine::Http::IsHttpUrl(url)) return refuse("only http and https addresses are opened");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return refuse("no display to show the browser window on");

    std::string error;
    Child child = Spawn(program, BrowserCommandLine(url, options, parentWindow), error);
    if (child.pid < 0) return refuse(error);
    *open = true;

    // The task captures copies and the shared flag but not `this`, so it can go on ending the
    // child after the browser object is destroyed.
    engine::Tasks::Run<int>(
        [child, url, token, open = open](engine::CancellationToken worker) {
            // Reads the window's events until it ends or the session is cancelled.
            BrowserLineFramer framer;
            bool heard = false, closed = false, shown = false;  // shown: more than errors heard
            char buffer[4096];
            while (!worker.IsCancellationRequested()) {
                pollfd p{child.output, POLLIN, 0};
                int ready = poll(&p, 1, READ_POLL_MS);
                if (ready < 0 && errno == EINTR) continue;
                // A timeout only leads back to the token test, so a silent window does not delay
                // cancellation by more than about READ_POLL_MS.
                if (ready == 0) continue;
                ssize_t n = ready < 0 ? -1 : read(child.output, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                // Zero is end of file, meaning that no write end is left; a negative result is a
                // real failure, since EINTR was handled above.
                if (n <= 0) break;
                for (const std::string& line : framer.Push(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                    std::optional<BrowserEvent> event = ParseBrowserLine(line);
                    if (!event) continue;
                    heard = true;
                    closed = closed || event->message == MESSAGE_BROWSER_CLOSED;
                    shown = shown || event->message != MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR;
                    ReportLater(token, open, event->message, event->argument);
                }
            }
            // Closed before waiting: a window that still writes then gets a broken pipe instead of
            // blocking on a full one that nobody reads.
            close(child.output);
            int status = Reap(child.pid, worker);
            if (worker.IsCancellationRequested()) return 0;
            // Clears the flag however the window ended, including the paths below that post no
            // closed event.
            engine::MainThread::Post([token, open] {
                if (!token.IsCancellationRequested()) *open = false;
            });
            if (closed) return 0;
            // No valid event line arrived, so the exit status is the only clue: a program that
            // exits at once with 3 is reported with "(exit status 3)".
            if (!heard) {
                std::string why = "the browser window ended before showing the page (" + ExitText(status) + ")";
                engine::LogWarning("in-app browser: " + why);
                ReportLater(token, open, MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR, BrowserErrorArgument(url, why));
            } else if (shown || !WIFEXITED(status) || WEXITSTATUS(status) == 0) {
                // Gone without a word (killed, crashed): for the application it is closed. A
                // window that only said why it could not start, then failed, has said it all.
                ReportLater(token, open, MESSAGE_BROWSER_CLOSED, std::nullopt);
            }
            return 0;
        },
        {}, token);
}

void DesktopInAppBrowser::Close() {
    if (!*open) return;
    *open = false;
    // Restart drops the old session's reports and makes its worker end the window. The closed
    // message carries the new token, so it survives that, but an Open before its delivery cancels
    // it.
    ReportLater(Restart(), open, MESSAGE_BROWSER_CLOSED, std::nullopt);
}

}  // namespace platform
