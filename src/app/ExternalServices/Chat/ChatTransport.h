// How the chat client reaches its IRC server: the seam between the client's state machine
// and the sockets, so that the state machine is tested with a fake.
//
//     transport->Open(endpoint, 2000ms, token, [](std::shared_ptr<IChatLink> link, std::string problem) {
//         ... null: failed; `problem`: what the user is told, if anything ... });
//     link->StartReading([](std::string_view bytes) { ... }, [] { ... end of stream ... });
//     link->WriteLine("NICK bob");
//
// The real transport (ChatSocket.h) makes one attempt to open the connection on a worker
// task, after a pause there (the caller's back-off: waiting on a worker keeps a headless
// script's frames at real speed meanwhile, so the server's real time passes too), and waits
// for incoming data on another worker; results reach the main thread through the
// main-thread queue. The caller decides when to try again and how long an attempt may take
// (cancelling its token ends it). The reader takes no more from the socket
// while the main thread has not handled what it read before, so a flood waits in the
// kernel's buffers and the server's, not in our memory.
//
// Threading: every call and every callback is on the main thread. Lifetime: no callback
// runs after Close(), nor after `token` is cancelled for Open.
#pragma once

#include "engine/Tasks.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

struct ChatEndpoint {
    std::string hostName;
    int hostPort = 6667;
    bool isEnableSocks5 = false;
    std::string socks5HostName;
    int socks5HostPort = 1080;
    bool isEnableTls = false;  // TLS to the server (through the proxy's tunnel too), verified for hostName
    std::string tlsCaFile;     // certificates to trust besides the system's (PEM); empty: none
    // The TLS handshake's own limit: a server that takes the connection and never completes
    // one (a plain port) is told to the user as such.
    std::chrono::milliseconds tlsHandshakeTimeout{5000};
};

// The reason the endpoint cannot be reached at all, or "" when it is usable.
std::string CheckChatEndpoint(const ChatEndpoint& endpoint);

// One connected byte stream to the IRC server (directly, or through the proxy's tunnel).
class IChatLink {
public:
    virtual ~IChatLink() = default;
    // Starts the wait for data: `onData` for each piece received, in order, then `onEnd`
    // once when the stream ends or a read fails. Call once.
    virtual void StartReading(std::function<void(std::string_view bytes)> onData, std::function<void()> onEnd) = 0;
    // Sends `line` and a line feed at once. False when that failed; the link is then
    // closing, and the reader ends.
    virtual bool WriteLine(std::string_view line) = 0;
    // Closes the connection; idempotent.
    virtual void Close() = 0;
};

class IChatTransport {
public:
    virtual ~IChatTransport() = default;
    // One attempt to open a link to `endpoint`, `after` that long: `done` gets it once it
    // stands, or nullptr when the attempt failed (the reason is logged); then `problem` is
    // what the user must be told, when they must (a certificate that does not verify), else
    // empty. After `token` is cancelled `done` is not called.
    virtual void Open(const ChatEndpoint& endpoint, std::chrono::milliseconds after, engine::CancellationToken token,
                      std::function<void(std::shared_ptr<IChatLink>, std::string problem)> done) = 0;
};

// The transport over TCP sockets.
std::shared_ptr<IChatTransport> MakeSocketChatTransport();

}  // namespace Vellor::ExternalServices::Chat
