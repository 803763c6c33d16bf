#include "app/ExternalServices/Chat/VelIrcProtocol.h"

#include "app/AppSettings.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"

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

VelIrcProtocol::VelIrcProtocol(ChatEndpoint endpointValue, std::string channel, IChat* controllerValue,
                               VelIrcProtocolParts parts)
    : endpoint(std::move(endpointValue)),
      channelName(std::move(channel)),
      controller(controllerValue),
      transport(parts.transport ? std::move(parts.transport) : MakeSocketChatTransport()),
      backoff(std::move(parts.jitter)) {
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

// ---------------------------------------------------------------------------------------
// Connection set-up

void VelIrcProtocol::Connect(const std::string& nickValue) {
    if (isApplicationQuit || isConnectedState) return;
    if (link) {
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
    cancelTokenSource.emplace();
    std::uint64_t started = ++generation;
    users = std::make_shared<const std::vector<std::string>>();
    framer = IrcLineFramer{};
    inbox.clear();
    endOfStream = false;
    statusPrefixes = DEFAULT_STATUS_PREFIXES;
    establishedAt.reset();
    registrationNick = nickValue;
    OnMessageToChannel(MessageTypeAuthor::System, "Connecting", "");
    // `this` is safe: the transport calls back only while the token stands, and Close
    // (also run by the destructor) cancels it.
    transport->Open(endpoint, cancelTokenSource->Token(),
                    [this, started](std::shared_ptr<IChatLink> opened) { OnLinkOpened(std::move(opened), started); });
}

void VelIrcProtocol::OnLinkOpened(std::shared_ptr<IChatLink> opened, std::uint64_t started) {
    if (!opened) return;
    if (started != generation || !cancelTokenSource || cancelTokenSource->IsCancellationRequested()) {
        opened->Close();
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
}

void VelIrcProtocol::Tick() {
    if (registrationNick && isConnectEstablished && cancelTokenSource &&
        !cancelTokenSource->IsCancellationRequested()) {
        std::string requested = std::move(*registrationNick);
        registrationNick.reset();
        if (!isSuccessConnected) {
            nick = std::move(requested);
            actions.clear();
            Guarded("sending the registration", [&] {
                WriteOnServer(NickLine(nick));
                WriteOnServer(UserLine(nick, channelName));
            });
        }
    }
    if (reconnectAt && Now() >= *reconnectAt) {
        reconnectAt.reset();
        Connect(AppSettings::ChatNickName());
    }
    HandlePendingLines();
}

// ---------------------------------------------------------------------------------------
// Received lines

void VelIrcProtocol::OnData(std::string_view bytes, std::uint64_t started) {
    if (started != generation || !link) return;
    std::vector<std::string> lines;
    if (std::size_t cut = framer.Feed(bytes, lines))
        engine::LogWarning("chat: " + std::to_string(cut) + " server line(s) longer than " +
                           std::to_string(IrcLineFramer::MAX_LINE_BYTES) + " bytes were cut");
    for (std::string& line : lines) inbox.push_back(std::move(line));
    HandlePendingLines();
}

void VelIrcProtocol::OnEnd(std::uint64_t started) {
    if (started != generation || !link) return;
    endOfStream = true;
    HandlePendingLines();
}

void VelIrcProtocol::HandlePendingLines() {
    std::int64_t frame = engine::Time::FrameCount();
    if (frame != linesFrame) {
        linesFrame = frame;
        linesThisFrame = 0;
    }
    while (!inbox.empty() && linesThisFrame < MAX_LINES_PER_FRAME) {
        std::string line = std::move(inbox.front());
        inbox.pop_front();
        ++linesThisFrame;
        HandleLine(line);
        if (!link) return;  // the connection ended while the line was handled
    }
    if (inbox.empty() && endOfStream) {
        endOfStream = false;
        ConnectionLost();
    }
}

void VelIrcProtocol::HandleLine(const std::string& line) {
    if (line.empty()) {
        ConnectionLost();
        return;
    }
    Guarded("handling a server line", [&] { ApplyLine(line); });
}

void VelIrcProtocol::ApplyLine(const std::string& line) {
    IrcMessage scratch;
    IrcLineAction a = ClassifyIrcLine(line, {isSuccessConnected, nick}, scratch);
    switch (a.kind) {
        case IrcLineKind::Ignore: break;
        case IrcLineKind::Ping: WriteOnServer(PongLine(a.text)); break;
        case IrcLineKind::Welcome:
            // Servers may shorten a long nickname without refusing it.
            nick = std::string(a.author);
            break;
        case IrcLineKind::NicknameRefused:
            if (controller && controller->NicknameIsAlreadyInUse().Count() > 0)
                controller->NicknameIsAlreadyInUse().Invoke();
            break;
        case IrcLineKind::ServerSupport:
            if (a.hasStatusPrefixes) statusPrefixes = std::string(a.statusPrefixes);
            if (a.completesRegistration) {
                WriteOnServer(JoinLine(channelName));
                OnMessageToChannel(MessageTypeAuthor::System, "Connected", "");
                if (controller) controller->OnConnected(nick);
                isSuccessConnected = true;
            }
            break;
        case IrcLineKind::Names:
            users = UnionUsers(users, SplitNames(a.text, statusPrefixes));
            isSuccessConnected = true;
            break;
        case IrcLineKind::PrivateMessage:
            OnMessageToUser(MessageTypeAuthor::Other, std::string(a.text), std::string(a.author),
                            std::string(a.target));
            break;
        case IrcLineKind::ChannelMessage:
            OnMessageToChannel(MessageTypeAuthor::Other, std::string(a.text), std::string(a.author));
            break;
        case IrcLineKind::Leave:
            users = RemoveUser(users, a.author);
            OnMessageToChannel(MessageTypeAuthor::System, std::string(a.author) + " leaved", "");
            break;
        case IrcLineKind::Join:
            users = UnionUsers(users, {a.author});
            OnMessageToChannel(MessageTypeAuthor::System, std::string(a.author) + " joined", "");
            break;
        case IrcLineKind::Kick:
            if (!EqualsIgnoringAsciiCase(a.target, "#" + channelName)) break;
            // Put out ourselves, we see nobody in the channel any more.
            if (EqualsIgnoringAsciiCase(a.author, nick)) users = std::make_shared<const std::vector<std::string>>();
            else users = RemoveUser(users, a.author);
            OnMessageToChannel(MessageTypeAuthor::System, std::string(a.author) + " leaved", "");
            break;
        case IrcLineKind::NickChange:
            users = RenameUser(users, a.author, a.text);
            // The server may rename us too (a forced change); our own lines follow it.
            if (EqualsIgnoringAsciiCase(a.author, nick)) nick = std::string(a.text);
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Loss, close and quit

void VelIrcProtocol::Guarded(const char* what, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("chat: ") + what + " failed (" + e.what() + "); the connection counts as lost");
        ConnectionLost();
    }
}

void VelIrcProtocol::ConnectionLost() {
    if (!link && !isConnectedState) return;  // already closed
    if (isApplicationQuit) {
        Close();
        return;
    }
    engine::Micros uptime = establishedAt ? Now() - *establishedAt : engine::Micros{0};
    // A reader of the history sees the loss; the reconnection then posts "Connecting".
    OnMessageToChannel(MessageTypeAuthor::System, "Disconnected", "");
    if (controller) controller->OnDisconnected();
    Close();
    auto delay = backoff.NextDelay(std::chrono::duration_cast<std::chrono::milliseconds>(uptime));
    reconnectAt = Now() + std::chrono::duration_cast<engine::Micros>(delay);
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
    inbox.clear();
    endOfStream = false;
    establishedAt.reset();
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

void VelIrcProtocol::SendMessageToChannel(const std::string& message) {
    if (!link) {
        OnMessageToChannel(MessageTypeAuthor::System, "Not Connected", "");
        return;
    }
    std::string text = StripLineBreaks(message);
    OnMessageToChannel(MessageTypeAuthor::My, text, nick);
    Guarded("sending a message", [&] {
        for (const std::string& line : PrivmsgLines("#" + channelName, text)) WriteOnServer(line);
    });
}

void VelIrcProtocol::SendMessageToUser(const std::string& userNick, const std::string& message) {
    if (!link) {
        OnMessageToUser(MessageTypeAuthor::System, "Not Connected", "", "");
        return;
    }
    std::string text = StripLineBreaks(message);
    OnMessageToUser(MessageTypeAuthor::My, text, nick, userNick);
    Guarded("sending a private message", [&] {
        for (const std::string& line : PrivmsgLines(userNick, text)) WriteOnServer(line);
    });
}

void VelIrcProtocol::OnMessageToChannel(MessageTypeAuthor typeAuthor, std::string message,
                                        std::string authorMessageNick) {
    actions.push_back({false, typeAuthor, std::move(message), std::move(authorMessageNick), {}});
}

void VelIrcProtocol::OnMessageToUser(MessageTypeAuthor typeAuthor, std::string message,
                                     std::string authorMessageNick, std::string targetMessageNick) {
    actions.push_back(
        {true, typeAuthor, std::move(message), std::move(authorMessageNick), std::move(targetMessageNick)});
}

void VelIrcProtocol::Update() {
    if (actions.empty()) return;
    Delivery d = std::move(actions.front());
    actions.pop_front();
    if (!controller) return;
    if (d.personal)
        controller->OnRecivePersonalMessage(d.typeAuthor, d.message, d.author, d.target);
    else
        controller->OnReciveMessage(d.typeAuthor, d.message, d.author);
}

}  // namespace Vellor::ExternalServices::Chat
