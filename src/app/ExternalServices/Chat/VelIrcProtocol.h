// The IRC client of the chat: one server, one public channel.
//
//     VelIrcProtocol irc("irc.example.net", 6667, "lobby", &chat);   // chat: the IChat controller
//     irc.Connect("bob");          // returns at once; the set-up runs on worker tasks
//     ... each frame: irc.Update();   // hands at most one queued message to the controller
//     irc.SendMessageToChannel("hi");
//
// What it does, in order: opens the connection (directly or through a SOCKS5 proxy), sends
// CAP LS 302, NICK and USER as soon as the connection stands (a server without capability
// negotiation ignores the CAP line; one with it gets CAP REQ for server-time and
// echo-message where offered, then CAP END), treats the nickname of the 001 reply as its
// own, sends JOIN on the first 005 reply, and is in the channel when its own JOIN comes back
// (posting "Connected" and calling the controller's OnConnected; only then do the user's
// lines go out). It keeps the channel's user list from 353, JOIN, PART, QUIT, KICK and NICK
// (a change of nick in the room is said: "alice is now known as alicia", ours "You are now
// known as bob_"),
// answers PING with exactly the bytes received, and turns PRIVMSG lines into messages; a line
// with a server-time tag hands its messages over with that time (OnReciveMessageAt), others
// take the time they reach the controller.
//
// A refused JOIN (403, 405, 471, 473, 474, 475, 476, 477, 489, or a channel name no server
// takes) posts "Cannot join #lobby: REASON" and sets JoinRefusal(); the client stays
// registered and out of the channel until Connect is called again, which sends JOIN anew.
// With TLS (VelIrcProtocolParts::isEnableTls) a secure connection that fails (a certificate
// that does not verify: "The server's certificate is not valid for irc.example.net") posts
// that sentence once and sets JoinRefusal() to it; the attempts go on as after any failure,
// and never in plain text.
// A kick of ourselves posts who kicked and why, calls OnDisconnected (out of the channel)
// and sends JOIN once after kickRejoinDelay; a second kick within kickRepeatWindow of the
// first stays out, and says so. A refused nickname (431, 432, 433, 436, 437, 461 to NICK, 484) before
// registration sets NicknameRefusal() to why, runs the controller's NicknameIsAlreadyInUse
// handlers and leaves the connection open: Connect with another nickname re-sends NICK and
// USER on it. A refused nickname is never sent again by a reconnection of its own.
//
// No wait is without an end (ChatLimits): an attempt to open the connection that has not
// succeeded within connectTimeout is abandoned; a failed attempt is tried again after
// ReconnectBackoff's delay (1 s, doubling to 60 s, ±20 %; the transport waits it out on its
// worker) without a new note in the history.
// The registration must be accepted within registrationTimeout (the clock stops while a
// refused nickname waits for the user's next one). Once registered, pingAfterSilence of
// silence sends a PING, and pingReplyTimeout more without a byte counts as a lost connection.
//
// A lost connection (end of stream, an empty line, a failed read or write, a time-out, a
// failure while a line is handled) posts "Disconnected", tells the controller, closes, and
// reconnects with the stored nickname (AppSettings::ChatNickName) after ReconnectBackoff's
// delay. Nothing received is dropped then: the messages not yet shown stay queued behind
// the "Disconnected" note, and "Connecting" follows them. Dispose() stops all of it for good.
//
// Received lines are handled as they arrive (the transport hands over a bounded amount per
// frame), so a PING is answered at once whatever the display has still to do. The messages
// they make wait in a queue of at most historyLimit; beyond that the oldest chat messages go
// and the next one shown is preceded by one note "N messages skipped". Update hands queued
// messages to the controller, in order, for at most frameBudget of the engine's live clock.
//
// The user's messages go through a ChatSendQueue: split into lines, kept while the
// connection is being set up or re-established, written only once the channel is joined, at
// sendBurst lines at once and then one per sendInterval; each reaches the history (as `My`)
// when its last line has been written, never before. Until then PendingMessages() holds it.
//
// Text that is shown (messages, nicknames, user lists) goes through ShownText: valid UTF-8,
// no control characters but formatting codes.
//
// Threading: main thread only; the socket work runs on worker tasks and comes back through
// the main-thread queue. Lifetime: the controller must outlive the client (the chat service
// owns its client). An engine must run while the client exists; the client registers a
// per-frame hook with it and removes it when destroyed.
#pragma once

#include "app/ExternalServices/Chat/ChatLimits.h"
#include "app/ExternalServices/Chat/ChatSendQueue.h"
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
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Vellor::ExternalServices::Chat {

// What a test or a tool may put in place of the real parts.
struct VelIrcProtocolParts {
    std::shared_ptr<IChatTransport> transport;  // null: TCP sockets
    std::function<double()> jitter;             // values in [0, 1]; null: random
    ChatLimits limits;
    bool isEnableTls = false;                   // TLS to the server, verified (ChatTls.h)
    std::string tlsCaFile;                      // a CA to trust besides the system's (PEM)
};

class VelIrcProtocol final : public engine::IDisposable {
public:
    VelIrcProtocol(std::string hostName, int hostPort, std::string channelName, IChat* controller,
                   VelIrcProtocolParts parts = {});
    VelIrcProtocol(std::string hostName, int hostPort, std::string socks5HostName, int socks5HostPort,
                   std::string channelName, IChat* controller, VelIrcProtocolParts parts = {});
    ~VelIrcProtocol() override;
    VelIrcProtocol(const VelIrcProtocol&) = delete;
    VelIrcProtocol& operator=(const VelIrcProtocol&) = delete;

    // Starts a connection unless one is being set up, and registers `nick` on it.
    void Connect(const std::string& nick);
    // Asks the server for another nick while registered (/nick); false when not connected.
    // The server's NICK reply renames us (and stores the nick for the next connections); a
    // refusal leaves the nick as it was and says why in the history ("That nickname is
    // taken: NEW").
    bool ChangeNick(const std::string& newNick);
    void SendMessageToChannel(const std::string& message);
    void SendMessageToUser(const std::string& userNick, const std::string& message);
    // Hands queued messages to the controller, oldest first, for at most the frame budget
    // (at least one).
    void Update();
    // Quits: closes the connection and never reconnects.
    void Dispose() override;
    bool IsDisposed() const override { return isApplicationQuit; }

    // True while a connection is being set up: from Connect until its reader runs.
    bool IsConnectedState() const { return isConnectedState; }
    UserList Users() const { return users; }
    // The highest status symbol of a user in the channel (from the names list), or 0.
    char UserStatus(std::string_view userNick) const {
        auto found = userStatus.find(userNick);
        return found == userStatus.end() ? char(0) : found->second;
    }
    const std::string& StatusPrefixes() const { return statusPrefixes; }

    // For tests and tools: the registered nickname, and whether registration was accepted.
    const std::string& RegisteredNick() const { return nick; }
    bool IsRegistered() const { return isSuccessConnected; }
    bool IsWaitingToReconnect() const { return reconnectAt.has_value(); }
    std::size_t QueuedMessageCount() const { return actions.size(); }
    // The user's messages not yet shown in the history (being sent, or waiting to be).
    const std::deque<ChatSendQueue::Message>& PendingMessages() const { return sendQueue.Messages(); }
    const ChatLimits& Limits() const { return limits; }
    // Why the last nickname was refused (NICK_TAKEN or NICK_NOT_ALLOWED); empty before any.
    const std::string& NicknameRefusal() const { return nicknameRefusal; }
    // The longest nickname the server takes (its NICKLEN, else DEFAULT_NICK_LENGTH).
    std::size_t NickLength() const { return nickLength; }
    // In the channel: our JOIN came back and no kick put us out since.
    bool IsJoined() const { return isJoined; }
    // The history's line about the last refused JOIN or failed secure connection; empty while
    // none stands.
    const std::string& JoinRefusal() const { return joinRefusal; }
    // The capabilities the server acknowledged on this connection ("server-time echo-message").
    const std::string& Capabilities() const { return capabilities; }

    static constexpr std::chrono::seconds KICK_REJOIN_DELAY{5};
    static constexpr std::chrono::seconds KICK_REPEAT_WINDOW{60};

private:
    VelIrcProtocol(ChatEndpoint endpoint, std::string channelName, IChat* controller, VelIrcProtocolParts parts);

    enum class Keep { No, Yes };  // a delivery a flood may not push out
    struct Delivery {
        bool personal = false;
        MessageTypeAuthor typeAuthor = MessageTypeAuthor::System;
        std::string message;
        std::string author;
        std::string target;
        Keep keep = Keep::No;
        bool mine = false;               // the send queue's oldest written message
        std::size_t skippedBefore = 0;   // messages dropped just before this one
        std::optional<MessageTime> said; // the server's time of the line (server-time)
    };

    void Tick();  // per frame: time-outs, retries, registration, keep-alive, the send queue
    void StartAttempt(std::chrono::milliseconds after = std::chrono::milliseconds(0));
    void OnAttemptEnded(std::shared_ptr<IChatLink> opened, std::string problem, std::uint64_t generation,
                        std::uint64_t attempt);
    void AttemptFailed(const std::string& why);
    void OnData(std::string_view bytes, std::uint64_t generation);
    void OnEnd(std::uint64_t generation);
    void HandleLine(const std::string& line);
    void ApplyLine(const std::string& line);
    void ConnectionLost(const std::string& why);
    void Close();
    // Writes one line; throws ChatWriteFailed when the connection took it no more.
    void WriteOnServer(const std::string& sendingString);
    // Runs `work`; a failure in it counts as a lost connection.
    void Guarded(const char* what, const std::function<void()>& work);
    // Queues the user's `message` (one entry per line of it), or says "Not Connected".
    void Send(bool personal, const std::string& target, const std::string& message);
    void FlushSendQueue();
    bool CanQueue() const;
    void OnMessageToChannel(MessageTypeAuthor typeAuthor, std::string message, std::string authorMessageNick,
                            Keep keep = Keep::No);
    void OnMessageToUser(MessageTypeAuthor typeAuthor, std::string message, std::string authorMessageNick,
                         std::string targetMessageNick, Keep keep = Keep::No);
    void Enqueue(Delivery delivery);
    engine::Micros Now() const;
    void SendJoin();
    void OnJoinRefused(std::string why);
    void OnKicked(std::string_view by, std::string_view reason);
    void OnCapabilities(const IrcLineAction& a);

    // The opening in progress; cancelled by Close and when it takes too long.
    std::optional<engine::CancellationSource> cancelTokenSource;
    bool isConnectedState = false;
    UserList users;
    std::map<std::string, char, std::less<>> userStatus;
    const ChatEndpoint endpoint;
    const std::string channelName;
    IChat* const controller;  // owns this client
    std::deque<Delivery> actions;
    std::string nick;
    bool isConnectEstablished = false;
    bool isSuccessConnected = false;
    bool isApplicationQuit = false;
    std::shared_ptr<IChatLink> link;  // the socket with its streams

    const ChatLimits limits;
    std::shared_ptr<IChatTransport> transport;
    ReconnectBackoff backoff;
    ChatSendQueue sendQueue;
    std::uint64_t generation = 0;  // counts connection starts; stale callbacks compare it
    std::uint64_t attemptId = 0;   // counts attempts to open
    IrcLineFramer framer;
    std::string statusPrefixes{DEFAULT_STATUS_PREFIXES};
    std::string nicknameRefusal;
    std::optional<std::string> refusedNick;  // until a registration is accepted
    std::optional<std::string> pendingNick;  // a /nick sent and not yet answered
    std::size_t nickLength = DEFAULT_NICK_LENGTH;
    std::optional<std::string> registrationNick;  // NICK and USER to send once established
    std::optional<engine::Micros> attemptDeadline;
    std::optional<engine::Micros> reconnectAt;
    std::optional<engine::Micros> establishedAt;
    std::optional<engine::Micros> registrationDeadline;
    engine::Micros lastHeardAt{0};
    std::optional<engine::Micros> keepAlivePingAt;
    bool isJoined = false;
    std::string joinRefusal;
    std::optional<engine::Micros> kickRejoinAt;
    std::optional<engine::Micros> lastKickAt;  // kept across connections: no kick loop
    bool capRequested = false;    // CAP LS sent on this connection
    bool capNegotiating = false;  // until CAP END
    std::string capOffered;       // the LS lines so far
    std::string capabilities;     // acknowledged
    std::optional<MessageTime> lineTime;  // the server's time of the line being handled
    std::uint64_t hookId = 0;
    std::uint64_t hookRun = 0;
};

}  // namespace Vellor::ExternalServices::Chat
