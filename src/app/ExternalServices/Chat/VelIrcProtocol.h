// The IRC client of the chat: one server, one public channel.
//
//     VelIrcProtocol irc("irc.example.net", 6667, "lobby", &chat);   // chat: the IChat controller
//     irc.Connect("bob");          // returns at once; the set-up runs on worker tasks
//     ... each frame: irc.Update();   // hands at most one queued message to the controller
//     irc.SendMessageToChannel("hi");
//
// What it does, in order: opens the connection (directly or through a SOCKS5 proxy, retried
// about once a second), sends NICK and USER as soon as the connection stands, treats the
// nickname of the 001 reply as its own, joins the channel on the first 005 reply (posting
// "Connected" and calling the controller's OnConnected), keeps the channel's user list
// from 353, JOIN, PART and QUIT, answers PING, and turns PRIVMSG lines into messages. A
// refused nickname (432, 433) before registration runs the controller's
// NicknameIsAlreadyInUse handlers and leaves the connection open: Connect with another
// nickname re-sends NICK and USER on it.
//
// A lost connection (end of stream, an empty line, a failed read or write, a failure while
// a line is handled) posts "Disconnected", tells the controller, closes, and reconnects with the stored nickname
// (AppSettings::ChatNickName) after ReconnectBackoff's delay: 1000 ms at first, longer while
// connections keep failing. Dispose() stops all of that for good.
//
// Server lines are handled at most MAX_LINES_PER_FRAME per frame, so that a burst from the
// server never stalls the frame loop; messages reach the controller one per Update call.
//
// Threading: main thread only; the socket work runs on worker tasks and comes back through
// the main-thread queue. Lifetime: the controller must outlive the client (the chat service
// owns its client). An engine must run while the client exists; the client registers a
// per-frame hook with it and removes it when destroyed.
#pragma once

#include "app/ExternalServices/Chat/ChatTransport.h"
#include "app/ExternalServices/Chat/IChat.h"
#include "app/ExternalServices/Chat/IrcLineFramer.h"
#include "app/ExternalServices/Chat/IrcLineRules.h"
#include "app/ExternalServices/Chat/ReconnectBackoff.h"
#include "engine/Clock.h"
#include "engine/Disposable.h"
#include "engine/Tasks.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Vellor::ExternalServices::Chat {

// What a test or a tool may put in place of the real parts.
struct VelIrcProtocolParts {
    std::shared_ptr<IChatTransport> transport;  // null: TCP sockets
    std::function<double()> jitter;             // values in [0, 1]; null: random
};

class VelIrcProtocol final : public engine::IDisposable {
public:
    static constexpr std::size_t MAX_LINES_PER_FRAME = 2000;

    VelIrcProtocol(std::string hostName, int hostPort, std::string channelName, IChat* controller,
                   VelIrcProtocolParts parts = {});
    VelIrcProtocol(std::string hostName, int hostPort, std::string socks5HostName, int socks5HostPort,
                   std::string channelName, IChat* controller, VelIrcProtocolParts parts = {});
    ~VelIrcProtocol() override;
    VelIrcProtocol(const VelIrcProtocol&) = delete;
    VelIrcProtocol& operator=(const VelIrcProtocol&) = delete;

    // Starts a connection unless one is being set up, and registers `nick` on it.
    void Connect(const std::string& nick);
    void SendMessageToChannel(const std::string& message);
    void SendMessageToUser(const std::string& userNick, const std::string& message);
    // Hands the oldest queued message to the controller; at most one per call.
    void Update();
    // Quits: closes the connection and never reconnects.
    void Dispose() override;
    bool IsDisposed() const override { return isApplicationQuit; }

    // True while a connection is being set up: from Connect until its reader runs.
    bool IsConnectedState() const { return isConnectedState; }
    UserList Users() const { return users; }

    // For tests and tools: the registered nickname, and whether registration was accepted.
    const std::string& RegisteredNick() const { return nick; }
    bool IsRegistered() const { return isSuccessConnected; }
    std::size_t QueuedMessageCount() const { return actions.size(); }
    std::size_t PendingLineCount() const { return inbox.size(); }

private:
    VelIrcProtocol(ChatEndpoint endpoint, std::string channelName, IChat* controller, VelIrcProtocolParts parts);

    struct Delivery {
        bool personal = false;
        MessageTypeAuthor typeAuthor = MessageTypeAuthor::System;
        std::string message;
        std::string author;
        std::string target;
    };

    void Tick();  // per frame: registration, reconnection, pending lines
    void OnLinkOpened(std::shared_ptr<IChatLink> opened, std::uint64_t generation);
    void OnData(std::string_view bytes, std::uint64_t generation);
    void OnEnd(std::uint64_t generation);
    void HandlePendingLines();
    void HandleLine(const std::string& line);
    void ApplyLine(const std::string& line);
    void ConnectionLost();
    void Close();
    // Writes one line; throws ChatWriteFailed when the connection took it no more.
    void WriteOnServer(const std::string& sendingString);
    // Runs `work`; a failure in it counts as a lost connection.
    void Guarded(const char* what, const std::function<void()>& work);
    void OnMessageToChannel(MessageTypeAuthor typeAuthor, std::string message, std::string authorMessageNick);
    void OnMessageToUser(MessageTypeAuthor typeAuthor, std::string message, std::string authorMessageNick,
                         std::string targetMessageNick);
    engine::Micros Now() const;

    std::optional<engine::CancellationSource> cancelTokenSource;
    bool isConnectedState = false;
    UserList users;
    const ChatEndpoint endpoint;
    const std::string channelName;
    IChat* const controller;  // owns this client
    std::deque<Delivery> actions;
    std::string nick;
    bool isConnectEstablished = false;
    bool isSuccessConnected = false;
    bool isApplicationQuit = false;
    std::shared_ptr<IChatLink> link;  // the socket with its streams

    std::shared_ptr<IChatTransport> transport;
    ReconnectBackoff backoff;
    std::uint64_t generation = 0;  // counts connection starts; stale callbacks compare it
    IrcLineFramer framer;
    std::deque<std::string> inbox;  // lines received, not yet handled
    bool endOfStream = false;       // the reader ended after the lines in `inbox`
    std::string statusPrefixes{DEFAULT_STATUS_PREFIXES};
    std::optional<std::string> registrationNick;  // NICK and USER to send once established
    std::optional<engine::Micros> reconnectAt;
    std::optional<engine::Micros> establishedAt;
    std::int64_t linesFrame = -1;  // the frame that `linesThisFrame` counts for
    std::size_t linesThisFrame = 0;
    std::uint64_t hookId = 0;
    std::uint64_t hookRun = 0;
};

}  // namespace Vellor::ExternalServices::Chat
