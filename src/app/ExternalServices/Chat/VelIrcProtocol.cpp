#include "app/ExternalServices/Chat/VelIrcProtocol.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "engine/Engine.h"
#include "engine/FrameDemand.h"
#include "engine/Log.h"
#include "engine/Time.h"

#include <algorithm>
#include <stdexcept>

namespace Vellor::ExternalServices::Chat {

namespace {

class ChatWriteFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ChatEndpoint DirectEndpoint(std::string hostName, int hostPort) {
    ChatEndpoint e;
    e.hostName = std::move(hostName);
    e.hostPort = hostPort;
    return e;
}

ChatEndpoint ProxyEndpoint(std::string hostName, int hostPort, std::string socks5HostName, int socks5HostPort) {
    ChatEndpoint e = DirectEndpoint(std::move(hostName), hostPort);
    e.isEnableSocks5 = true;
    e.socks5HostName = std::move(socks5HostName);
    e.socks5HostPort = socks5HostPort;
    return e;
}

}  // namespace

VelIrcProtocol::VelIrcProtocol(std::string hostName, int hostPort, std::string channel, IChat* controllerValue,
                               VelIrcProtocolParts parts)
    : VelIrcProtocol(DirectEndpoint(std::move(hostName), hostPort), std::move(channel), controllerValue,
                     std::move(parts)) {}

VelIrcProtocol::VelIrcProtocol(std::string hostName, int hostPort, std::string socks5HostName, int socks5HostPort,
                               std::string channel, IChat* controllerValue, VelIrcProtocolParts parts)
    : VelIrcProtocol(ProxyEndpoint(std::move(hostName), hostPort, std::move(socks5HostName), socks5HostPort),
                     std::move(channel), controllerValue, std::move(parts)) {}

namespace {

ChatEndpoint Secured(ChatEndpoint e, const VelIrcProtocolParts& parts) {
    e.isEnableTls = parts.isEnableTls;
    e.tlsCaFile = parts.tlsCaFile;
    // Half the attempt's time: the rest is for reaching the server (and the proxy).
    e.tlsHandshakeTimeout = std::max(parts.limits.connectTimeout / 2, std::chrono::milliseconds(1));
    return e;
}

}  // namespace

VelIrcProtocol::VelIrcProtocol(ChatEndpoint endpointValue, std::string channel, IChat* controllerValue,
                               VelIrcProtocolParts parts)
    : endpoint(Secured(std::move(endpointValue), parts)),
      channelName(std::move(channel)),
      controller(controllerValue),
      limits(parts.limits),
      transport(parts.transport ? std::move(parts.transport) : MakeSocketChatTransport()),
      backoff(std::move(parts.jitter)),
      sendQueue(parts.limits.sendBurst, parts.limits.sendInterval) {
    engine::Engine& running = engine::Engine::Current();
    hookRun = engine::Engine::RunId();
    // `this` is safe here: the destructor removes the hook.
    hookId = running.AddPhaseHook(engine::FramePhase::Update, [this] { Tick(); });
}

VelIrcProtocol::~VelIrcProtocol() {
    Close();
    engine::Engine* running = engine::Engine::TryCurrent();
    if (running && engine::Engine::RunId() == hookRun) running->RemovePhaseHook(hookId);
}

engine::Micros VelIrcProtocol::Now() const { return engine::Time::UnscaledNow(); }

namespace {

std::string Seconds(std::chrono::milliseconds d) {
    auto tenths = d.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

engine::Micros ToMicros(std::chrono::milliseconds d) { return std::chrono::duration_cast<engine::Micros>(d); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Connection set-up

void VelIrcProtocol::Connect(const std::string& nickValue) {
    if (isApplicationQuit || isConnectedState) return;
    if (link) {
        // Registered but out of the channel (a refused JOIN, a kick that stays out): the
        // user's new try is another JOIN.
        if (isSuccessConnected) {
            if (!isJoined) Guarded("sending JOIN", [&] { SendJoin(); });
            return;
        }
        // The connection stands: only the registration goes out again (a new nickname
        // after a refusal).
        registrationNick = nickValue;
        return;
    }
    if (std::string why = CheckChatEndpoint(endpoint); !why.empty()) {
        engine::LogError("chat: cannot connect: " + why);
        return;
    }
    isConnectedState = true;
    reconnectAt.reset();
    ++generation;
    users = std::make_shared<const std::vector<std::string>>();
    userStatus.clear();
    framer = IrcLineFramer{};
    statusPrefixes = DEFAULT_STATUS_PREFIXES;
    establishedAt.reset();
    registrationNick = nickValue;
    joinRefusal.clear();
    OnMessageToChannel(MessageTypeAuthor::System, "Connecting", "", Keep::Yes);
    StartAttempt();
}

void VelIrcProtocol::StartAttempt(std::chrono::milliseconds after) {
    cancelTokenSource.emplace();
    attemptDeadline = Now() + ToMicros(after + limits.connectTimeout);
    std::uint64_t started = generation;
    std::uint64_t attempt = ++attemptId;
    // `this` is safe: the transport calls back only while the token stands, and Close
    // (also run by the destructor) cancels it.
    transport->Open(endpoint, after, cancelTokenSource->Token(),
                    [this, started, attempt](std::shared_ptr<IChatLink> opened, std::string problem) {
                        OnAttemptEnded(std::move(opened), std::move(problem), started, attempt);
                    });
}

void VelIrcProtocol::OnAttemptEnded(std::shared_ptr<IChatLink> opened, std::string problem, std::uint64_t started,
                                    std::uint64_t attempt) {
    if (started != generation || attempt != attemptId || !isConnectedState || link) {
        if (opened) opened->Close();
        return;
    }
    attemptDeadline.reset();
    if (!opened) {
        // What the user must know (a certificate that does not verify) is told once, not at
        // every retry; it also keeps us out of the channel as a refusal does.
        if (!problem.empty() && problem != joinRefusal) {
            joinRefusal = problem;
            OnMessageToChannel(MessageTypeAuthor::System, problem, "", Keep::Yes);
        }
        AttemptFailed(problem.empty() ? "the connection could not be opened" : problem);
        return;
    }
    link = std::move(opened);
    // `this` is safe: the link calls back only until it is closed, and Close closes it.
    link->StartReading([this, started](std::string_view bytes) { OnData(bytes, started); },
                       [this, started] { OnEnd(started); });
    isConnectedState = false;
    // The registration goes out without waiting for the server to speak first: some
    // servers say nothing until the client has.
    isConnectEstablished = true;
    establishedAt = Now();
    lastHeardAt = Now();
}

void VelIrcProtocol::AttemptFailed(const std::string& why) {
    if (cancelTokenSource) cancelTokenSource->Cancel();
    attemptDeadline.reset();
    // A failed attempt is a connection that was never up: the delay grows as after losses.
    auto delay = backoff.NextDelay(std::chrono::milliseconds(0));
    engine::LogInfo("chat: " + why + "; next attempt in " + Seconds(delay));
    StartAttempt(delay);
}

void VelIrcProtocol::Tick() {
    const engine::Micros now = Now();
    if (attemptDeadline && now >= *attemptDeadline)
        AttemptFailed("the connection did not stand within " + Seconds(limits.connectTimeout));

    if (registrationNick && link && isConnectEstablished) {
        std::string requested = std::move(*registrationNick);
        registrationNick.reset();
        if (!isSuccessConnected) {
            nick = std::move(requested);
            registrationDeadline = now + ToMicros(limits.registrationTimeout);
            Guarded("sending the registration", [&] {
                if (!capRequested) {
                    // Before NICK: a server that negotiates holds the registration until
                    // CAP END; one that does not answers 421 or nothing.
                    capRequested = true;
                    capNegotiating = true;
                    WriteOnServer(CapLsLine());
                }
                WriteOnServer(NickLine(nick));
                WriteOnServer(UserLine(nick, channelName));
            });
        }
    }
    if (link && registrationDeadline && now >= *registrationDeadline)
        ConnectionLost("the server did not accept the registration within " + Seconds(limits.registrationTimeout));

    if (link && isSuccessConnected) {
        if (!keepAlivePingAt && now - lastHeardAt >= ToMicros(limits.pingAfterSilence)) {
            keepAlivePingAt = now;
            Guarded("sending a keep-alive PING", [&] { WriteOnServer(KeepAlivePingLine()); });
        } else if (keepAlivePingAt && now - *keepAlivePingAt >= ToMicros(limits.pingReplyTimeout)) {
            ConnectionLost("the server did not answer for " + Seconds(limits.pingAfterSilence + limits.pingReplyTimeout));
        }
    }

    if (kickRejoinAt && now >= *kickRejoinAt) {
        kickRejoinAt.reset();
        if (link && isSuccessConnected && !isJoined) Guarded("sending JOIN", [&] { SendJoin(); });
    }

    if (reconnectAt && now >= *reconnectAt) {
        reconnectAt.reset();
        // A nickname the server refused is not offered again on its own: that would be
        // refused for ever. The user's next Connect brings another.
        std::string stored = AppSettings::ChatNickName();
        if (!refusedNick || stored != *refusedNick) Connect(stored);
    }
    FlushSendQueue();
    // The deadlines above are polled: the frames they need are asked for.
    if (reconnectAt) engine::FrameDemand::At(*reconnectAt, engine::TimeBase::Unscaled);
    if (kickRejoinAt) engine::FrameDemand::At(*kickRejoinAt, engine::TimeBase::Unscaled);
    if (link && registrationDeadline) engine::FrameDemand::At(*registrationDeadline, engine::TimeBase::Unscaled);
    if (link && isJoined && sendQueue.HasUnwritten()) engine::FrameDemand::NextFrame();
}

// ---------------------------------------------------------------------------------------
// Received lines

void VelIrcProtocol::OnData(std::string_view bytes, std::uint64_t started) {
    if (started != generation || !link) return;
    lastHeardAt = Now();
    keepAlivePingAt.reset();  // any byte shows the server is there
    std::vector<std::string> lines;
    if (std::size_t cut = framer.Feed(bytes, lines))
        engine::LogWarning("chat: " + std::to_string(cut) + " server line(s) longer than " +
                           std::to_string(IrcLineFramer::MAX_LINE_BYTES) + " bytes were cut");
    for (const std::string& line : lines) {
        HandleLine(line);
        if (!link) return;  // the connection ended while the line was handled
    }
}

void VelIrcProtocol::OnEnd(std::uint64_t started) {
    if (started != generation || !link) return;
    ConnectionLost("the server closed the connection");
}

void VelIrcProtocol::HandleLine(const std::string& line) {
    if (line.empty()) {
        ConnectionLost("the server sent an empty line");
        return;
    }
    Guarded("handling a server line", [&] { ApplyLine(line); });
    lineTime.reset();
}

void VelIrcProtocol::ApplyLine(const std::string& line) {
    IrcMessage scratch;
    const std::string channel = "#" + channelName;
    IrcLineAction a = ClassifyIrcLine(line, {isSuccessConnected, nick, channel}, scratch);
    // The server's own time of the line where it says it (server-time).
    if (std::optional<std::int64_t> ms = scratch.tags.empty() ? std::nullopt : ServerTimeMs(scratch.tags))
        lineTime = MessageTime(std::chrono::milliseconds(*ms));
    switch (a.kind) {
        case IrcLineKind::Ignore: break;
        case IrcLineKind::Ping: WriteOnServer(PongLine(a.text)); break;
        case IrcLineKind::Welcome:
            // Servers may shorten a long nickname without refusing it.
            nick = ShownText(a.author);
            registrationDeadline.reset();
            break;
        case IrcLineKind::NicknameRefused:
            // The user chooses another: no time limit on that.
            registrationDeadline.reset();
            nicknameRefusal = std::string(a.text);
            refusedNick = nick;
            if (controller && controller->NicknameIsAlreadyInUse().Count() > 0)
                controller->NicknameIsAlreadyInUse().Invoke();
            break;
        case IrcLineKind::NickChangeRefused:
            // Only our own /nick is answered so; the nick we have stays.
            if (!pendingNick) break;
            OnMessageToChannel(MessageTypeAuthor::System, std::string(a.text) + ": " + *pendingNick, "", Keep::Yes);
            pendingNick.reset();
            break;
        case IrcLineKind::ServerSupport:
            if (a.hasStatusPrefixes) statusPrefixes = std::string(a.statusPrefixes);
            if (a.nickLength > 0) nickLength = a.nickLength;
            if (a.completesRegistration) {
                registrationDeadline.reset();
                refusedNick.reset();
                isSuccessConnected = true;
                SendJoin();
            }
            break;
        case IrcLineKind::JoinRefused:
            if (!isJoined) OnJoinRefused(std::string(a.text));
            break;
        case IrcLineKind::SendRefused: {
            // Our line was shown as sent: the room says it went nowhere, in the server's words
            // (which mode keeps it back differs between servers).
            std::string why = ShownText(a.text);
            OnMessageToChannel(MessageTypeAuthor::System,
                               "Not delivered to #" + ShownText(channelName) + (why.empty() ? "" : ": " + why), "",
                               Keep::Yes);
            break;
        }
        case IrcLineKind::CapList:
        case IrcLineKind::CapAck:
        case IrcLineKind::CapNak: OnCapabilities(a); break;
        case IrcLineKind::Names: {
            std::vector<std::string> shown;
            for (auto [status, name] : NamesWithStatus(a.text, statusPrefixes)) {
                shown.push_back(ShownText(name));
                if (status) userStatus[shown.back()] = status;
                else userStatus.erase(shown.back());
            }
            users = UnionUsers(users, std::vector<std::string_view>(shown.begin(), shown.end()));
            registrationDeadline.reset();
            isSuccessConnected = true;
            break;
        }
        case IrcLineKind::PrivateMessage:
        case IrcLineKind::ChannelMessage: {
            std::string author = ShownText(a.author);
            std::string text = ShownText(a.text);
            if (a.isAction) text = "* " + author + " " + text;
            if (a.kind == IrcLineKind::PrivateMessage)
                OnMessageToUser(MessageTypeAuthor::Other, std::move(text), std::move(author), ShownText(a.target));
            else
                OnMessageToChannel(MessageTypeAuthor::Other, std::move(text), std::move(author));
            break;
        }
        case IrcLineKind::Leave: {
            std::string who = ShownText(a.author);
            users = RemoveUser(users, who);
            userStatus.erase(who);
            OnMessageToChannel(MessageTypeAuthor::System, who + " leaved", "");
            break;
        }
        case IrcLineKind::Join: {
            if (!a.target.empty() && !EqualsIgnoringAsciiCase(a.target, channel)) break;  // not our room
            std::string who = ShownText(a.author);
            users = UnionUsers(users, {who});
            userStatus.erase(who);  // one who comes in has no status yet
            if (EqualsIgnoringAsciiCase(a.author, nick)) {
                if (isJoined) break;
                // Our own JOIN came back: now we are in, and the user's lines may go.
                // "Connected" says so; no join notice of our own.
                isJoined = true;
                joinRefusal.clear();
                kickRejoinAt.reset();
                OnMessageToChannel(MessageTypeAuthor::System, "Connected", "", Keep::Yes);
                if (controller) controller->OnConnected(nick);
                sendQueue.ResetRate();
                break;
            }
            OnMessageToChannel(MessageTypeAuthor::System, who + " joined", "");
            break;
        }
        case IrcLineKind::Kick: {
            if (!EqualsIgnoringAsciiCase(a.target, channel)) break;
            std::string who = ShownText(a.author);
            if (EqualsIgnoringAsciiCase(a.author, nick)) {
                OnKicked(a.by, a.text);
                break;
            }
            users = RemoveUser(users, who);
            userStatus.erase(who);
            std::string by = ShownText(a.by);
            std::string reason = ShownText(a.text);
            // Servers give the kicker's nick as the reason when none was typed.
            std::string why = reason.empty() || reason == by || reason == who ? "" : " (" + reason + ")";
            OnMessageToChannel(MessageTypeAuthor::System, who + " was kicked by " + by + why, "");
            break;
        }
        case IrcLineKind::NickChange: {
            std::string from = ShownText(a.author);
            std::string to = ShownText(a.text);
            const bool inRoom = users && std::find(users->begin(), users->end(), from) != users->end();
            users = RenameUser(users, from, to);
            if (auto status = userStatus.find(from); status != userStatus.end()) {
                const char symbol = status->second;
                userStatus.erase(status);
                userStatus[to] = symbol;
            }
            // The server may rename us too (a forced change); our own lines follow it.
            if (EqualsIgnoringAsciiCase(from, nick)) {
                nick = to;
                // A change we asked for is the nick of the next connections too.
                if (pendingNick && EqualsIgnoringAsciiCase(*pendingNick, to)) AppSettings::ChatNickName(to);
                pendingNick.reset();
                if (controller) controller->OnNickChanged(nick);
                // Said in the room: our lines carry the new nick from here on.
                OnMessageToChannel(MessageTypeAuthor::System, "You are now known as " + to, "");
            } else if (inRoom) {
                // Who talks under the new nick is the one the reader knew by the old.
                OnMessageToChannel(MessageTypeAuthor::System, from + " is now known as " + to, "");
            }
            break;
        }
    }
}

void VelIrcProtocol::SendJoin() {
    joinRefusal.clear();
    kickRejoinAt.reset();
    // A name the server would split or refuse is not sent: the history says why.
    if (std::string problem = ChannelNameProblem(channelName); !problem.empty()) {
        OnJoinRefused(problem);
        return;
    }
    WriteOnServer(JoinLine(channelName));
}

void VelIrcProtocol::OnJoinRefused(std::string why) {
    joinRefusal = "Cannot join #" + ShownText(channelName) + ": " + why;
    engine::LogInfo("chat: " + joinRefusal);
    OnMessageToChannel(MessageTypeAuthor::System, joinRefusal, "", Keep::Yes);
}

void VelIrcProtocol::OnKicked(std::string_view byRaw, std::string_view reasonRaw) {
    const engine::Micros now = Now();
    isJoined = false;
    // Put out ourselves, we see nobody in the channel any more.
    users = std::make_shared<const std::vector<std::string>>();
    const bool again = lastKickAt && now - *lastKickAt < ToMicros(KICK_REPEAT_WINDOW);
    lastKickAt = now;
    std::string by = ShownText(byRaw);
    std::string reason = ShownText(reasonRaw);
    std::string text = "You were kicked by " + by + (again ? " again" : "");
    if (!reason.empty() && reason != by && !EqualsIgnoringAsciiCase(reason, nick)) text += " (" + reason + ")";
    if (again) {
        kickRejoinAt.reset();
        text += "; staying out of #" + ShownText(channelName);
    } else {
        kickRejoinAt = now + ToMicros(KICK_REJOIN_DELAY);
        text += "; rejoining in " + Seconds(KICK_REJOIN_DELAY);
    }
    OnMessageToChannel(MessageTypeAuthor::System, std::move(text), "", Keep::Yes);
    if (controller) controller->OnDisconnected();
}

void VelIrcProtocol::OnCapabilities(const IrcLineAction& a) {
    if (!capNegotiating) return;  // a late or unasked reply changes nothing
    if (a.kind == IrcLineKind::CapList) {
        if (!capOffered.empty()) capOffered.push_back(' ');
        capOffered.append(a.text);
        if (a.capMore) return;  // more LS lines follow
        std::string wanted = WantedCapabilities(capOffered);
        if (!wanted.empty()) {
            WriteOnServer(CapReqLine(wanted));
            return;
        }
    } else if (a.kind == IrcLineKind::CapAck) {
        capabilities = ShownText(a.text);
    }
    capNegotiating = false;
    WriteOnServer(CapEndLine());
}

// ---------------------------------------------------------------------------------------
// Loss, close and quit

void VelIrcProtocol::Guarded(const char* what, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        ConnectionLost(std::string(what) + " failed (" + e.what() + ")");
    }
}

void VelIrcProtocol::ConnectionLost(const std::string& why) {
    if (!link && !isConnectedState) return;  // already closed
    if (isApplicationQuit) {
        Close();
        return;
    }
    engine::LogWarning("chat: " + why + "; the connection counts as lost");
    engine::Micros uptime = establishedAt ? Now() - *establishedAt : engine::Micros{0};
    // A reader of the history sees the loss; the reconnection then posts "Connecting".
    OnMessageToChannel(MessageTypeAuthor::System, "Disconnected", "", Keep::Yes);
    if (controller) controller->OnDisconnected();
    Close();
    auto delay = backoff.NextDelay(std::chrono::duration_cast<std::chrono::milliseconds>(uptime));
    reconnectAt = Now() + ToMicros(delay);
}

void VelIrcProtocol::Close() {
    if (cancelTokenSource) cancelTokenSource->Cancel();
    if (link) {
        std::shared_ptr<IChatLink> closing = std::move(link);
        link.reset();
        closing->Close();
    }
    isConnectEstablished = false;
    isSuccessConnected = false;
    isConnectedState = false;
    isJoined = false;
    kickRejoinAt.reset();
    pendingNick.reset();
    capRequested = false;
    capNegotiating = false;
    capOffered.clear();
    capabilities.clear();
    establishedAt.reset();
    attemptDeadline.reset();
    registrationDeadline.reset();
    keepAlivePingAt.reset();
}

void VelIrcProtocol::Dispose() {
    isApplicationQuit = true;
    reconnectAt.reset();
    Close();
}

// ---------------------------------------------------------------------------------------
// Sending and the message queue

void VelIrcProtocol::WriteOnServer(const std::string& sendingString) {
    if (!link) return;
    if (!link->WriteLine(sendingString)) throw ChatWriteFailed("the server connection took no more data");
}

bool VelIrcProtocol::CanQueue() const {
    return !isApplicationQuit && (link || isConnectedState || reconnectAt);
}

void VelIrcProtocol::Send(bool personal, const std::string& target, const std::string& message) {
    if (!CanQueue()) {
        if (personal) OnMessageToUser(MessageTypeAuthor::System, "Not Connected", "", "", Keep::Yes);
        else OnMessageToChannel(MessageTypeAuthor::System, "Not Connected", "", Keep::Yes);
        return;
    }
    for (std::string& text : SplitInputLines(message)) {
        if (std::optional<std::string_view> action = ActionOfInput(text)) {
            std::vector<std::string> lines = ActionLines(target, *action);
            sendQueue.Push({personal, target, "* " + nick + " " + ShownText(*action), std::move(lines)});
            continue;
        }
        std::vector<std::string> lines = PrivmsgLines(target, text);
        sendQueue.Push({personal, target, std::move(text), std::move(lines)});
    }
    FlushSendQueue();
}

void VelIrcProtocol::FlushSendQueue() {
    // Only into the joined channel: a line before that would be refused, or lost.
    if (!link || !isJoined) return;
    const engine::Micros now = Now();
    while (const std::string* line = sendQueue.NextLine(now)) {
        if (!link->WriteLine(*line)) {
            // Not written: it stays first in line for the next connection.
            ConnectionLost("sending a message failed");
            return;
        }
        if (const ChatSendQueue::Message* sent = sendQueue.LineWritten(now)) {
            Delivery d{sent->personal, MessageTypeAuthor::My, sent->text, nick, sent->personal ? sent->target : "",
                       Keep::Yes, true};
            Enqueue(std::move(d));
        }
    }
}

bool VelIrcProtocol::ChangeNick(const std::string& newNick) {
    if (!link || !isSuccessConnected) return false;
    pendingNick = newNick;
    Guarded("sending a change of nick", [&] { WriteOnServer(NickLine(newNick)); });
    return link != nullptr;
}

void VelIrcProtocol::SendMessageToChannel(const std::string& message) { Send(false, "#" + channelName, message); }

void VelIrcProtocol::SendMessageToUser(const std::string& userNick, const std::string& message) {
    Send(true, StripLineBreaks(userNick), message);
}

void VelIrcProtocol::OnMessageToChannel(MessageTypeAuthor typeAuthor, std::string message,
                                        std::string authorMessageNick, Keep keep) {
    Enqueue({false, typeAuthor, std::move(message), std::move(authorMessageNick), {}, keep, false, 0, lineTime});
}

void VelIrcProtocol::OnMessageToUser(MessageTypeAuthor typeAuthor, std::string message,
                                     std::string authorMessageNick, std::string targetMessageNick, Keep keep) {
    Enqueue({true, typeAuthor, std::move(message), std::move(authorMessageNick), std::move(targetMessageNick), keep, false,
             0, lineTime});
}

void VelIrcProtocol::Enqueue(Delivery delivery) {
    // More waiting than the history keeps: the oldest the history would lose anyway go now,
    // and the one after them says how many.
    const std::size_t capacity = std::max<std::size_t>(limits.historyLimit, 1);
    if (actions.size() >= capacity) {
        auto dropped = std::find_if(actions.begin(), actions.end(), [](const Delivery& d) { return d.keep == Keep::No; });
        if (dropped != actions.end()) {
            std::size_t count = dropped->skippedBefore + 1;
            auto next = actions.erase(dropped);
            if (next != actions.end()) next->skippedBefore += count;
            else delivery.skippedBefore += count;
        }
    }
    actions.push_back(std::move(delivery));
}

void VelIrcProtocol::Update() {
    if (actions.empty()) return;
    const engine::Micros started = engine::Time::RealTimeSinceStart();
    do {
        Delivery d = std::move(actions.front());
        actions.pop_front();
        if (d.mine) sendQueue.Shown();
        if (!controller) continue;
        if (d.skippedBefore > 0)
            controller->OnReciveMessage(MessageTypeAuthor::System, std::to_string(d.skippedBefore) + " messages skipped", "");
        if (d.personal)
            controller->OnRecivePersonalMessage(d.typeAuthor, d.message, d.author, d.target);
        else if (d.said)
            controller->OnReciveMessageAt(d.typeAuthor, d.message, d.author, *d.said);
        else
            controller->OnReciveMessage(d.typeAuthor, d.message, d.author);
    } while (!actions.empty() && engine::Time::RealTimeSinceStart() - started < limits.frameBudget);
    // Deliveries beyond the frame's budget want the frames after.
    if (!actions.empty()) engine::FrameDemand::NextFrame();
}

}  // namespace Vellor::ExternalServices::Chat
