/*
 * Joins the IRC client, the message history and the optional store on disk into one service driven
 * by the frame loop. Lines come in through the client's Update, which calls back into
 * OnReciveMessage or OnReciveMessageAt; there they are added to the history, stamped, checked for
 * a mention and handed to the store. Outgoing text goes straight to the client and reaches the
 * history by the same callbacks once it has been written. The connection callbacks keep the nick
 * and the connected flag in step with the client.
 */
#include "app/ExternalServices/Chat/VelChat.h"

#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "rx/EngineStreams.h"
#include "rx/Timers.h"

namespace Vellor::ExternalServices::Chat {

// Both public constructors delegate here and create the client afterwards, so the callbacks test
// ircProtocol on each run instead of capturing the client.
VelChat::VelChat(engine::SceneObject* servicesObjectValue, std::size_t historyLimit)
    : servicesObject(servicesObjectValue), context(historyLimit) {
    // `this` is safe in these subscriptions: they are disposed by `subscriptions` when the
    // service goes, if the services object has not ended them before.
    auto pump = rx::EveryUpdate().Subscribe([this](std::int64_t) {
        // The client delivers first, so lines that arrive in this frame are part of the flush
        // below.
        if (ircProtocol) ircProtocol->Update();
        // The frame's lines in one transaction.
        if (historyStore && historyStore->HasUnflushed()) historyStore->Flush();
    });
    subscriptions.Add(pump);
    // This can run more than once, on quit, on destruction and on disposal. The client's Dispose
    // allows that: a second Close finds no link left to close.
    auto shutDown = [this] {
        if (ircProtocol) ircProtocol->Dispose();
        if (historyStore) historyStore->Flush();
    };
    auto quit = rx::OnApplicationQuitAsObservable()
                    .Merge(rx::OnDestroyAsObservable(servicesObjectValue))
                    .Subscribe([shutDown](rx::Unit) { shutDown(); });
    subscriptions.Add(quit);
    // Ending the shut-down watch early also closes the connection.
    auto closeAtEnd = rx::CreateDisposable(shutDown);
    subscriptions.Add(closeAtEnd);
    // Without a services object, only `subscriptions` ends these three.
    if (servicesObjectValue) {
        pump.AddTo(servicesObjectValue);
        quit.AddTo(servicesObjectValue);
        closeAtEnd.AddTo(servicesObjectValue);
    }
}

VelChat::VelChat(std::string chatHostName, int chatHostPort, std::string chatChannelName,
                 engine::SceneObject* servicesObjectValue, VelIrcProtocolParts parts)
    : VelChat(servicesObjectValue, parts.limits.historyLimit) {
    // `parts` is moved only here, after the delegated constructor has read the history limit from
    // it.
    ircProtocol = std::make_unique<VelIrcProtocol>(std::move(chatHostName), chatHostPort, std::move(chatChannelName),
                                                   this, std::move(parts));
}

VelChat::VelChat(std::string chatHostName, int chatHostPort, std::string chatSocks5HostName, int chatSocks5HostPort,
                 std::string chatChannelName, engine::SceneObject* servicesObjectValue, VelIrcProtocolParts parts)
    : VelChat(servicesObjectValue, parts.limits.historyLimit) {
    ircProtocol = std::make_unique<VelIrcProtocol>(std::move(chatHostName), chatHostPort, std::move(chatSocks5HostName),
                                                   chatSocks5HostPort, std::move(chatChannelName), this,
                                                   std::move(parts));
}

VelChat::~VelChat() {
    // Goes before the members are destroyed, because disposing closeAtEnd runs shutDown, which
    // uses the client and the store.
    subscriptions.Dispose();
    if (ircProtocol) ircProtocol->Dispose();
}

UserList VelChat::Users() const {
    if (!ircProtocol) return std::make_shared<const std::vector<std::string>>();
    return ircProtocol->Users();
}

std::vector<RosterEntry> VelChat::Roster() const {
    UserList users = Users();
    // The list can be null even with a client, namely before its first connection start, so both
    // are tested before the list is dereferenced.
    if (!users || !ircProtocol) return {};
    const VelIrcProtocol* client = ircProtocol.get();
    return OrderRoster(*users, [client](std::string_view nick) { return client->UserStatus(nick); },
                       client->StatusPrefixes());
}

rx::Observable<IChat*> VelChat::InitAsObservable() {
    // `this` is safe: disposed with the service (or the services object, if first).
    auto ready = rx::NextFrame().Subscribe([this](rx::Unit) {
        subject.OnNext(this);
        subject.OnCompleted();
    });
    subscriptions.Add(ready);
    if (engine::SceneObject* owner = servicesObject.Get()) ready.AddTo(owner);
    // The stream is built once and shared by later callers. NextFrame and DelayFrame(1) together
    // make up the two frames until a subscriber hears of it.
    if (!initStream) initStream = subject.AsObservable().DelayFrame(1).Share();
    return initStream;
}

std::string VelChat::NicknameRefusal() const {
    return ircProtocol ? ircProtocol->NicknameRefusal() : std::string();
}

std::string VelChat::JoinRefusal() const { return ircProtocol ? ircProtocol->JoinRefusal() : std::string(); }

std::size_t VelChat::NickLength() const { return ircProtocol ? ircProtocol->NickLength() : DEFAULT_NICK_LENGTH; }

int VelChat::PendingMessageCount() const {
    if (!ircProtocol) return 0;
    int count = 0;
    // Personal messages are left out here and in PendingMessage alike, so the indices 0 to count -
    // 1 match what that method finds.
    for (const ChatSendQueue::Message& m : ircProtocol->PendingMessages())
        if (!m.personal) ++count;
    return count;
}

const std::string* VelChat::PendingMessage(int index) const {
    if (!ircProtocol || index < 0) return nullptr;
    for (const ChatSendQueue::Message& m : ircProtocol->PendingMessages()) {
        if (m.personal) continue;
        // Only room messages lower the index. With room A, personal B and room C queued, index 1
        // passes A, skips B and returns C.
        if (index-- == 0) return &m.text;
    }
    return nullptr;
}

void VelChat::Connect(const std::string& nickValue) {
    // Only a running attempt blocks the call. On an open link the client's Connect still has work
    // to do: it offers a new nick after a refusal, or sends another JOIN when we are out of the
    // channel.
    if (ircProtocol && !ircProtocol->IsConnectedState()) ircProtocol->Connect(nickValue);
}

void VelChat::OnConnected(const std::string& nickValue) {
    nick = nickValue;
    mentionNick = nickValue;
    isConnected = true;
}

void VelChat::OnDisconnected() {
    isConnected = false;
    nick = "";
}

void VelChat::OnReciveMessage(MessageTypeAuthor typeAuthor, const std::string& message,
                              const std::string& authorMessageNick) {
    // Lines without a time of their own get one here; both kinds then take the same path.
    OnReciveMessageAt(typeAuthor, message, authorMessageNick, wallClock ? wallClock() : std::chrono::system_clock::now());
}

void VelChat::OnReciveMessageAt(MessageTypeAuthor typeAuthor, const std::string& message,
                                const std::string& authorMessageNick, MessageTime time) {
    context.Add(typeAuthor, message, authorMessageNick);
    // The nick the server renamed us to counts too (the client follows a forced change).
    const std::string& ours = ircProtocol && !ircProtocol->RegisteredNick().empty() ? ircProtocol->RegisteredNick() : mentionNick;
    const bool mention = typeAuthor == MessageTypeAuthor::Other && MentionsNick(message, ours);
    // Newest() is the line just added, so nothing may be added between the two calls.
    context.Newest().Stamp(time, mention ? VelChatMessage::Mention::Yes : VelChatMessage::Mention::No);
    if (mention && !roomShown) ++unreadMentions;
    if (historyStore && typeAuthor != MessageTypeAuthor::System)
        historyStore->Add({typeAuthor, authorMessageNick, message, time, mention});
}

void VelChat::KeepHistory(std::unique_ptr<ChatHistoryStore> store) {
    historyStore = std::move(store);
    if (!historyStore) return;
    // Earlier lines go into the context directly, not through OnReciveMessageAt: that would store
    // them a second time and could count old mentions as unread.
    std::vector<StoredChatLine> earlier = historyStore->Load();
    if (earlier.empty()) return;
    for (StoredChatLine& line : earlier) {
        context.Add(line.typeAuthor, std::move(line.message), std::move(line.authorNick));
        context.Newest().Stamp(line.time, line.mention ? VelChatMessage::Mention::Yes : VelChatMessage::Mention::No);
    }
    // The divider goes in after the loaded lines, so it separates them from whatever this run
    // adds. An empty store has returned above and gets no divider.
    context.Add(MessageTypeAuthor::System, EARLIER_TEXT, "");
    context.Newest().Stamp({}, VelChatMessage::Mention::No, VelChatMessage::Divider::Yes);
}

std::string VelChat::ChangeNick(const std::string& newNick) {
    std::string problem = NicknameProblem(newNick, NickLength());
    // The client is asked only when the nick is well formed and we are connected. An empty result
    // means the request went out, not that the server agreed: `nick` changes in OnNickChanged, and
    // a refusal comes later as a note in the room.
    if (problem.empty() && !(isConnected && ircProtocol && ircProtocol->ChangeNick(newNick))) problem = NOT_CONNECTED_TEXT;
    // Said where the user typed it: in the room.
    if (!problem.empty()) OnReciveMessage(MessageTypeAuthor::System, problem, "");
    return problem;
}

void VelChat::OnNickChanged(const std::string& nickValue) {
    nick = nickValue;
    mentionNick = nickValue;
}

void VelChat::ClearHistory() {
    context.Clear();
    // The store is emptied too, or the cleared lines would come back at the next start.
    if (historyStore) historyStore->Clear();
}

void VelChat::RoomShown(bool shown) {
    roomShown = shown;
    if (shown) unreadMentions = 0;
}

void VelChat::OnRecivePersonalMessage(MessageTypeAuthor, const std::string&, const std::string&, const std::string&) {
    // Private messages are neither stored nor shown.
}

void VelChat::SendMessageToChannel(const std::string& message) {
    // Nothing is added to the history here. The client queues the text and delivers it back as our
    // own line after writing it.
    if (ircProtocol) ircProtocol->SendMessageToChannel(message);
}

void VelChat::SendMessageToUser(const std::string&, const std::string&) {}

}  // namespace Vellor::ExternalServices::Chat
