/*
 * Connects to the chat server on a worker task, then passes its bytes to the main thread. Open
 * runs OpenStream on a worker, which connects directly or through the proxy, adds TLS when asked,
 * and hands the stream to a SocketChatLink. StartReading then keeps a second worker reading and
 * posting chunks, while WriteLine sends from the caller's thread without waiting. Cancelling works
 * the same way at each stage: a token callback calls ChatSocket::Shutdown, which wakes whatever
 * wait is in progress. ReaderState belongs to the main thread, and ReadCredit is the locked state
 * that slows the reader down.
 */
#include "app/ExternalServices/Chat/ChatSocket.h"

#include "app/ExternalServices/Chat/ChatTls.h"
#include "app/ExternalServices/Chat/Socks5.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Vellor::ExternalServices::Chat {

namespace {

[[noreturn]] void Fail(const std::string& what, int error = 0) {
    throw ChatSocketError(error ? what + ": " + std::strerror(error) : what);
}

}  // namespace

ChatSocket::ChatSocket() {
    // Shutdown makes this descriptor readable and nothing ever drains it, so each later poll also
    // returns at once.
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) Fail("eventfd", errno);
}

ChatSocket::~ChatSocket() {
    if (fd >= 0) ::close(fd);
    if (wakeFd >= 0) ::close(wakeFd);
}

// The flag is set first, then the wake-up is written, then the socket is shut down. A thread about
// to poll sees the flag, and one already polling sees wakeFd, even when no socket exists yet.
// Repeated calls return at the first line.
void ChatSocket::Shutdown() {
    if (shutdownRequested.exchange(true)) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
    // The peer sees the end at once; the descriptor stays open until the destructor.
    std::lock_guard lock(fdMutex);
    // The descriptor is read under the lock, so Connect cannot close it between this load and the
    // shutdown call.
    if (int s = fd.load(); s >= 0) ::shutdown(s, SHUT_RDWR);
}

// True means "try the operation", not "it will succeed": it is also returned on a timeout and on a
// socket error or hang-up, which the following recv, send or getsockopt then reports.
bool ChatSocket::WaitFor(short events, int timeoutMs) {
    while (true) {
        if (shutdownRequested.load()) return false;
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("poll", errno);
        }
        // The wake-up is tested before the socket, so a shutdown wins even when data is ready too.
        if (fds[1].revents) return false;
        if (fds[0].revents || n == 0) return true;
    }
}

// Also gives -1 when no socket is connected.
int ChatSocket::WaitReadable(int timeoutMs) {
    if (fd < 0 || shutdownRequested.load()) return -1;
    pollfd probe{fd, POLLIN, 0};
    if (!WaitFor(POLLIN, timeoutMs)) return -1;
    // WaitFor answers true for both readiness and timeout, so a second poll that does not wait
    // tells them apart. A hang-up or error counts as readable, and the next read reports it.
    return ::poll(&probe, 1, 0) > 0 ? 1 : 0;
}

void ChatSocket::Connect(const std::string& host, int port) {
    // A socket object carries one connection in its life; a new attempt after success needs a new
    // object.
    if (fd >= 0) Fail("the socket is already connected");
    if (port <= 0 || port > 65535) Fail("port out of range: " + std::to_string(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        Fail("cannot resolve " + host + ": " + ::gai_strerror(rc));
    std::string lastError = "no address for " + host;
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Each address gets a fresh socket, in the resolver's order and whether IPv4 or IPv6. It
        // is non-blocking so that connect returns with EINPROGRESS and the wait happens in
        // WaitFor, where Shutdown can end it.
        int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) continue;
        {
            // Published before connecting, because WaitFor polls fd and Shutdown must be able to
            // reach it.
            std::lock_guard lock(fdMutex);
            fd = s;
        }
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            if (!WaitFor(POLLOUT)) {
                ::freeaddrinfo(found);
                // The descriptor stays in fd here, and the destructor closes it.
                Fail("connection cancelled");
            }
            // Writability only says that the attempt has finished; SO_ERROR tells how. Its value
            // is copied to errno so that the message below reads the same for immediate and
            // delayed failures.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
            rc = error ? -1 : 0;
            errno = error;
        }
        if (rc == 0) {
            // Turns off the delay that gathers small writes, so a short chat line is not held back
            // for an earlier acknowledgement.
            int on = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::freeaddrinfo(found);
            return;
        }
        lastError = "cannot connect to " + host + ":" + service + ": " + std::strerror(errno);
        // The lock covers both the reset to -1 and the close, so Shutdown sees either an open
        // descriptor or none.
        std::lock_guard lock(fdMutex);
        fd = -1;
        ::close(s);
    }
    ::freeaddrinfo(found);
    Fail(lastError);
}

// The result 0 stands for both the peer's end and a local Shutdown; IsShutdown tells them apart.
std::size_t ChatSocket::ReadSome(char* buffer, std::size_t size) {
    if (fd < 0) Fail("read on a socket that is not connected");
    while (true) {
        if (!WaitFor(POLLIN)) return 0;
        ssize_t n = ::recv(fd, buffer, size, 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        // Readiness can be gone by the time recv runs, so the loop polls again instead of failing.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        Fail("read failed", errno);
    }
}

void ChatSocket::ReadExact(std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        std::size_t n = ReadSome(reinterpret_cast<char*>(buffer) + got, size - got);
        // An early end is an error here, unlike in ReadSome: one byte out of two gives "the
        // connection ended after 1 of 2 bytes".
        if (n == 0) Fail("the connection ended after " + std::to_string(got) + " of " + std::to_string(size) + " bytes");
        got += n;
    }
}

// Sends what the kernel accepts and drops that part from the view until nothing is left. A failure
// may come after some bytes have gone, so the caller cannot resume on the same connection: the
// peer may hold half a line.
void ChatSocket::WriteAll(std::string_view bytes, Wait wait) {
    if (fd < 0 || shutdownRequested.load()) Fail("write on a closed socket");
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait == Wait::No) Fail("the server does not take data any more");
            if (!WaitFor(POLLOUT)) Fail("write cancelled");
            continue;
        }
        Fail("write failed", n < 0 ? errno : 0);
    }
}

void Socks5Connect(ChatSocket& socket, const std::string& proxyHost, int proxyPort, const std::string& destination,
                   int destinationPort) {
    // The request is built before connecting, so an unusable name fails without touching the
    // network. The proxy receives the name itself; only the proxy's own host is resolved here.
    auto request = Socks5ConnectRequest(destination, static_cast<std::uint16_t>(destinationPort));
    if (!request) Fail("the destination name cannot be sent to a SOCKS5 proxy (empty or over 255 bytes)");
    socket.Connect(proxyHost, proxyPort);
    auto greeting = Socks5Greeting();
    socket.WriteAll(std::string_view(reinterpret_cast<const char*>(greeting.data()), greeting.size()),
                    ChatSocket::Wait::Yes);
    std::uint8_t method[2];
    socket.ReadExact(method, 2);
    if (!Socks5MethodAccepted(method)) Fail("the SOCKS5 proxy accepts no connection without authentication");
    socket.WriteAll(std::string_view(reinterpret_cast<const char*>(request->data()), request->size()),
                    ChatSocket::Wait::Yes);
    // Read exactly the reply: its length depends on its address type.
    std::vector<std::uint8_t> reply;
    // The reply starts empty and is parsed again after each read. While it is incomplete, r.length
    // is the total wanted: with 5 bytes held and a length of 10, exactly 5 more are read. Reading
    // further would swallow the start of the server's stream.
    while (true) {
        Socks5Reply r = ReadSocks5Reply(reply);
        switch (r.status) {
            case Socks5Reply::Status::Succeeded: return;
            case Socks5Reply::Status::Refused:
                Fail("the SOCKS5 proxy refused the connection (reply code " + std::to_string(r.code) + ")");
            case Socks5Reply::Status::Malformed: Fail("the SOCKS5 proxy sent a malformed reply");
            case Socks5Reply::Status::Incomplete: {
                std::size_t have = reply.size();
                reply.resize(r.length);
                socket.ReadExact(reply.data() + have, r.length - have);
                break;
            }
        }
    }
}

// Returns nothing to tell a full pause from a cancelled one, so the caller checks the token
// afterwards.
void PauseUnlessCancelled(const engine::CancellationToken& token, std::chrono::milliseconds duration) {
    if (duration <= std::chrono::milliseconds(0)) return;
    struct Waiter {
        std::mutex mutex;
        std::condition_variable wake;
        bool cancelled = false;
    };
    // Shared with the callback, so the mutex and flag stay alive for as long as the callback can
    // use them.
    auto waiter = std::make_shared<Waiter>();
    std::uint64_t id = token.Register([waiter] {
        std::lock_guard lock(waiter->mutex);
        waiter->cancelled = true;
        waiter->wake.notify_all();
    });
    {
        std::unique_lock lock(waiter->mutex);
        // The predicate covers a cancellation that came before the wait began as well as a wake-up
        // without cause; a bare wait would miss the first and end early on the second.
        waiter->wake.wait_for(lock, duration, [&] { return waiter->cancelled; });
    }
    token.Unregister(id);
}

// ---------------------------------------------------------------------------------------
// The socket transport.

namespace {

// With eight chunks in flight, at most 8 x 16 KiB = 128 KiB of chunk data waits for the main
// thread.
constexpr std::size_t READ_CHUNK_BYTES = 16 * 1024;
// Chunks read but not yet handled on the main thread; the reader waits beyond this, so at
// most this many chunks are handled in one frame and a flood costs no memory.
constexpr int MAX_CHUNKS_IN_FLIGHT = 8;

// Main-thread state shared with the closures the reader posts.
struct ReaderState {
    bool closed = false;
    std::function<void(std::string_view)> onData;
    std::function<void()> onEnd;
};

// The reader's credit: it waits while MAX_CHUNKS_IN_FLIGHT chunks are posted and not run.
struct ReadCredit {
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    bool cancelled = false;

    // False when cancelled first.
    bool Acquire() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return cancelled || inFlight < MAX_CHUNKS_IN_FLIGHT; });
        if (cancelled) return false;
        ++inFlight;
        return true;
    }
    void Release() {
        std::lock_guard lock(mutex);
        --inFlight;
        changed.notify_all();
    }
    // Needed beside the socket's Shutdown, because a reader waiting in Acquire is not polling the
    // socket.
    void Cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
};

// Given back when the posted chunk has run, or has been dropped with the engine's queue.
class CreditReturn {
public:
    // Made only after a successful Acquire, so that each Release matches one credit taken.
    explicit CreditReturn(std::shared_ptr<ReadCredit> c) : credit(std::move(c)) {}
    CreditReturn(const CreditReturn&) = delete;
    CreditReturn& operator=(const CreditReturn&) = delete;
    ~CreditReturn() { credit->Release(); }

private:
    std::shared_ptr<ReadCredit> credit;
};

class SocketChatLink final : public IChatLink {
public:
    explicit SocketChatLink(std::shared_ptr<ChatStream> s) : stream(std::move(s)), state(std::make_shared<ReaderState>()) {}
    ~SocketChatLink() override { Close(); }

    // The worker and its completion capture the stream and the state, not the link, so the link
    // may be destroyed while a read is still running.
    void StartReading(std::function<void(std::string_view)> onData, std::function<void()> onEnd) override {
        state->onData = std::move(onData);
        state->onEnd = std::move(onEnd);
        std::shared_ptr<ChatStream> s = stream;
        std::shared_ptr<ReaderState> st = state;
        engine::Tasks::Run<int>(
            [s, st](engine::CancellationToken token) {
                auto credit = std::make_shared<ReadCredit>();
                // The worker may be waiting in ReadSome or in Acquire, and each call here ends one
                // of the two.
                std::uint64_t id = token.Register([s, credit] {
                    s->Socket().Shutdown();
                    credit->Cancel();
                });
                std::string buffer(READ_CHUNK_BYTES, '\0');
                try {
                    while (credit->Acquire()) {
                        // Held by shared_ptr so that copies of the posted closure return the
                        // credit just once. It is also returned when the read ends the loop or
                        // throws.
                        auto back = std::make_shared<CreditReturn>(credit);
                        std::size_t n = s->ReadSome(buffer.data(), buffer.size());
                        if (n == 0) break;
                        // The chunk is a copy, because the next read overwrites the buffer.
                        engine::MainThread::Post([st, back, chunk = buffer.substr(0, n)] {
                            if (!st->closed && st->onData) st->onData(chunk);
                        });
                    }
                } catch (const std::exception& e) {
                    // A read failure ends the stream, as its end does.
                    engine::LogInfo(std::string("chat: ") + e.what());
                }
                token.Unregister(id);
                return 0;
            },
            // Runs after every chunk posted above: the same queue keeps the order.
            [st](engine::TaskResult<int>) {
                if (st->closed) return;
                // Moved out before the call, so a callback that closes or destroys the link does
                // not destroy the function being run.
                auto onEndNow = std::move(st->onEnd);
                st->onData = nullptr;
                if (onEndNow) onEndNow();
            },
            cancel.Token());
    }

    // Appends the newline itself and sends both in a single buffer. False means that the line may
    // have gone in part or not at all, which is why a failure also shuts the socket down.
    bool WriteLine(std::string_view line) override {
        if (state->closed) return false;
        std::string bytes;
        bytes.reserve(line.size() + 1);
        bytes.append(line);
        bytes.push_back('\n');
        try {
            stream->WriteAll(bytes, ChatSocket::Wait::No);
            return true;
        } catch (const std::exception& e) {
            engine::LogInfo(std::string("chat: ") + e.what());
            stream->Socket().Shutdown();  // the reader ends, and reports the end
            return false;
        }
    }

    // The flag is set first, so chunks already queued are ignored when they run. After Close
    // neither callback is called again, onEnd included; a second call, such as the destructor's,
    // does nothing.
    void Close() override {
        if (state->closed) return;
        state->closed = true;
        state->onData = nullptr;
        state->onEnd = nullptr;
        cancel.Cancel();
        stream->Socket().Shutdown();
    }

private:
    std::shared_ptr<ChatStream> stream;
    std::shared_ptr<ReaderState> state;
    engine::CancellationSource cancel;
};

// What one attempt ended with: the stream, or what the user must be told (else it threw).
struct Opened {
    std::shared_ptr<ChatStream> stream;
    std::string problem;
};

// One attempt: a connected socket (through the proxy's tunnel when configured), secured when
// the endpoint asks for TLS, or an error.
Opened OpenStream(const ChatEndpoint& endpoint, const engine::CancellationToken& token) {
    auto socket = std::make_shared<ChatSocket>();
    // The callback holds the socket, so both ways out below unregister it. Left registered, a
    // later cancellation of the token would shut down a stream already handed over.
    std::uint64_t id = token.Register([socket] { socket->Shutdown(); });
    Opened opened;
    try {
        if (endpoint.isEnableSocks5)
            Socks5Connect(*socket, endpoint.socks5HostName, endpoint.socks5HostPort, endpoint.hostName, endpoint.hostPort);
        else
            socket->Connect(endpoint.hostName, endpoint.hostPort);
        // Never plain text in place of a secure connection that failed.
        opened.stream = endpoint.isEnableTls
                            ? StartChatTls(socket, endpoint.hostName, endpoint.tlsCaFile, endpoint.tlsHandshakeTimeout)
                            : PlainChatStream(socket);
    } catch (const ChatTlsRefused& refused) {
        // Only a TLS refusal becomes text for the user; other failures are thrown on and reach the
        // task's result as an error.
        opened.problem = refused.what();
    } catch (...) {
        token.Unregister(id);
        throw;
    }
    token.Unregister(id);
    return opened;
}

class SocketChatTransport final : public IChatTransport {
public:
    void Open(const ChatEndpoint& endpoint, std::chrono::milliseconds after, engine::CancellationToken token,
              std::function<void(std::shared_ptr<IChatLink>, std::string)> done) override {
        engine::Tasks::Run<Opened>(
            [endpoint, after](engine::CancellationToken workerToken) {
                PauseUnlessCancelled(workerToken, after);
                // The pause may have ended early through cancellation, so no connection is started
                // then.
                if (workerToken.IsCancellationRequested()) return Opened{};
                return OpenStream(endpoint, workerToken);
            },
            [done = std::move(done)](engine::TaskResult<Opened> result) {
                // After a cancellation done is not called at all, so the caller must not wait for
                // it.
                if (result.cancelled) return;
                if (!result.value || !result.value->stream) {
                    std::string why = result.value ? result.value->problem : result.error;
                    engine::LogInfo("chat: connection attempt failed: " + why);
                    // The log gets either reason, but done gets text only for a TLS refusal; an
                    // ordinary failure, such as a refused connection, arrives as a null link with
                    // "".
                    done(nullptr, result.value ? result.value->problem : std::string());
                    return;
                }
                done(std::make_shared<SocketChatLink>(std::move(result.value->stream)), {});
            },
            token);
    }
};

}  // namespace

// Returns the first problem found, or "" when there is none. The length limit and the proxy's name
// matter only with SOCKS5, where the server's name travels inside the request. Ports are left to
// Connect, which rejects those outside 1 to 65535.
std::string CheckChatEndpoint(const ChatEndpoint& endpoint) {
    if (endpoint.hostName.empty()) return "the chat server's host name is empty";
    if (endpoint.isEnableSocks5) {
        if (endpoint.hostName.size() > SOCKS5_MAX_NAME_BYTES)
            return "the chat server's host name is " + std::to_string(endpoint.hostName.size()) +
                   " bytes long; a SOCKS5 proxy takes at most 255";
        if (endpoint.socks5HostName.empty()) return "the SOCKS5 proxy's host name is empty";
    }
    return "";
}

std::shared_ptr<IChatTransport> MakeSocketChatTransport() { return std::make_shared<SocketChatTransport>(); }

}  // namespace Vellor::ExternalServices::Chat
