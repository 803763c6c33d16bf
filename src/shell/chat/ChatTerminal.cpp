/*
 * Runs a chat session at about sixty frames a second on the calling thread while a worker task
 * reads the input. The worker cuts the bytes into lines and posts them to the main thread, so the
 * line queue needs no lock. Each turn runs an engine frame, prints new messages and user counts,
 * then takes the waiting lines as a nickname, a nick command or a message. A stop signal or the
 * end of input leaves the loop, and the chat is taken down while the engine still exists.
 */
#include "shell/chat/ChatTerminal.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "app/ExternalServices/Chat/VelChat.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"

#include <csignal>
#include <deque>
#include <memory>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace shell::chat {

using namespace Vellor::ExternalServices::Chat;

namespace {

// A type that a signal handler may write; the handler does nothing else, and the frame loop polls
// the flag once a turn.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) { stopRequested = 1; }

void InstallStopSignals() {
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a signal can interrupt a blocking call with
    // EINTR; the reader retries for that reason.
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Lines of standard input, filled through the main-thread queue.
struct Input {
    // Shared ownership keeps this alive for posted closures that run after the reader or the
    // terminal run is gone.
    std::deque<std::string> lines;
    bool ended = false;
};

// Reads `fd` on a worker task until its end, or until the token is cancelled.
void StartReading(int fd, const std::shared_ptr<Input>& input, engine::CancellationToken token) {
    engine::Tasks::Run<int>(
        [fd, input](engine::CancellationToken workerToken) {
            // Gives poll a second descriptor to wait on. Without it a cancelled reader would
            // sleep, with no timeout, until more input came.
            int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            std::uint64_t id = workerToken.Register([wake] {
                std::uint64_t one = 1;
                [[maybe_unused]] ssize_t ignored = ::write(wake, &one, sizeof one);
            });
            std::string partial;
            char buffer[4096];
            while (true) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                // Looked at before the input, so cancellation wins even when more bytes are
                // waiting.
                if (fds[1].revents) break;
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                partial.append(buffer, static_cast<std::size_t>(n));
                // A read may end anywhere: "hi\nyo" posts "hi" and keeps "yo" until its newline
                // arrives.
                for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
                    std::string line = partial.substr(0, end);
                    partial.erase(0, end + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    engine::MainThread::Post([input, line] { input->lines.push_back(line); });
                }
            }
            // The last line counts even when the input ends without a newline.
            if (!partial.empty())
                engine::MainThread::Post([input, line = partial] { input->lines.push_back(line); });
            // Unregistered before the close, so that the callback can't write to a descriptor
            // number already reused for something else.
            workerToken.Unregister(id);
            ::close(wake);
            return 0;
        },
        [input](engine::TaskResult<int>) { input->ended = true; }, token);
}

}  // namespace

int RunChatTerminal(const ChatOptions& options, int inputFd, std::ostream& out, std::ostream& err) {
    // The flag outlives a run; left set, it would end the next one at once.
    stopRequested = 0;
    InstallStopSignals();
    engine::RealClock clock;
    engine::EngineOptions engineOptions;
    engineOptions.clock = &clock;
    engineOptions.platform = engine::RuntimePlatform::Headless;
    if (!options.dataDirectory.empty()) engineOptions.dataDirectory = options.dataDirectory;
    engine::Engine running(engineOptions);

    // A given nickname is stored first and read back below, so given and remembered names take the
    // same path.
    if (options.nick && !AppSettings::ChatNickName(*options.nick)) {
        err << "vellor-chat: the nickname could not be stored: " << engine::Preferences::Store().LastError() << "\n";
        return 1;
    }
    std::string nick = AppSettings::ChatNickName();
    if (nick.empty()) {
        err << "vellor-chat: no nickname is stored; give one with --nick\n";
        return 2;
    }

    auto* services = engine::SceneObject::Create("Services");
    VelIrcProtocolParts parts;
    parts.isEnableTls = options.useTls;
    parts.tlsCaFile = options.tlsCaFile;
    std::unique_ptr<VelChat> chat =
        options.useSocks5 ? std::make_unique<VelChat>(options.host, options.port, options.socks5Host,
                                                      options.socks5Port, options.channel, services, parts)
                          : std::make_unique<VelChat>(options.host, options.port, options.channel, services, parts);
    bool awaitingNick = false;
    // The handler captures locals by reference, so the chat must be gone before they are.
    chat->NicknameIsAlreadyInUse().Add([&] {
        out << "nickname refused: " << chat->NicknameRefusal() << std::endl;
        awaitingNick = true;
    });

    auto input = std::make_shared<Input>();
    engine::CancellationSource stopInput;
    StartReading(inputFd, input, stopInput.Token());
    // A nickname no server takes is not sent: the next input line is asked for instead.
    if (std::string problem = NicknameProblem(nick, chat->NickLength()); !problem.empty()) {
        out << "nickname refused: " << problem << std::endl;
        awaitingNick = true;
    } else {
        chat->Connect(nick);
    }

    int printed = 0;
    // Starts from the current list, so that only later changes are printed.
    UserList shownUsers = chat->Users();
    const engine::Micros frame = std::chrono::microseconds(1000000 / 60);
    engine::Micros next = clock.Now();
    while (!stopRequested) {
        running.RunFrame();
        // A flood may push messages out of the history before they were printed.
        if (printed < chat->FirstMessageId()) printed = chat->FirstMessageId();
        // Here printed is the id of the next message to show: if it was 10 and the history now
        // begins at 25, printing goes on from 25.
        for (; printed < chat->TotalMessageCount(); ++printed)
            if (const IMessage* m = chat->GetMessageById(printed)) out << MessageText(*m) << std::endl;
        if (UserList users = chat->Users(); users != shownUsers) {
            shownUsers = users;
            if (users) out << "users: " << users->size() << std::endl;
        }
        while (!input->lines.empty()) {
            std::string line = std::move(input->lines.front());
            input->lines.pop_front();
            if (line.empty()) continue;
            // Tested before the other cases, so while a nickname is awaited no line reaches the
            // channel.
            if (awaitingNick) {
                if (std::string problem = NicknameProblem(line, chat->NickLength()); !problem.empty()) {
                    out << "nickname refused: " << problem << std::endl;
                    continue;
                }
                awaitingNick = false;
                if (!AppSettings::ChatNickName(line))
                    err << "vellor-chat: the nickname could not be stored (" << engine::Preferences::Store().LastError()
                        << "); it is used until vellor-chat ends" << std::endl;
                chat->Connect(line);
            } else if (line.size() > chat->IrcProtocol()->Limits().maxInputBytes) {
                // Such a line would take minutes at the send rate: a paste gone wrong, most likely.
                err << "vellor-chat: not sent: the line is " << line.size() << " bytes long, over the limit of "
                    << chat->IrcProtocol()->Limits().maxInputBytes << " bytes" << std::endl;
            } else if (std::optional<std::string_view> wanted = NickCommandOf(line)) {
                chat->ChangeNick(std::string(*wanted));  // a refusal prints as the history's note
            } else {
                chat->SendMessageToChannel(line);
            }
        }
        // Tested after the queue is drained, so lines that came in just before the end are still
        // handled.
        if (input->ended) break;
        // Deadlines advance by a fixed 16666 microseconds, so small delays don't add up. After a
        // long stall the deadline moves to now, which avoids a burst of catch-up frames.
        next += frame;
        if (engine::Micros now = clock.Now(); next < now) next = now;
        clock.WaitUntil(next);
    }
    // Closing for good: no reconnection, the socket shut now.
    chat->IrcProtocol()->Dispose();
    // Destroyed here, ahead of the engine and of the locals its nickname handler refers to.
    chat.reset();
    // Wakes the reader out of its poll if the run ended by a signal.
    stopInput.Cancel();
    return 0;
}

}  // namespace shell::chat
