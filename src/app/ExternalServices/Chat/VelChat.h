// The chat service: the one object through which the application uses the chat.
//
//     VelChat chat("irc.example.net", 6667, "lobby", servicesObject);
//     chat.InitAsObservable().Subscribe([](IChat* c) { ... ready, two frames later ... });
//     chat.Connect("bob");                 // the chat popup does this
//     chat.GetMessageById(0)->Message();   // "Connecting"
//
// It owns the IRC client and the history (the newest ChatLimits::historyLimit messages).
// Once per frame (update phase) it moves the client's queued messages into the history for
// at most the frame budget. Creating it does not connect. When the application quits or the services
// object is destroyed, it closes the connection for good (no reconnection).
//
// Users() is the client's list: nullptr before the client's first connection start.
//
// Each message is stamped with the wall-clock time it came (or the time the client passes
// with OnReciveMessageAt); another user's message naming our nick (MentionsNick, the last
// registered nick) is a mention, and counts as unread while the room is not shown.
//
// With KeepHistory, the room's lines (the user's and the others', not the chat's own notes)
// are stored as they come, once a frame, and the next run starts with them, followed by a
// divider record (IsDivider, text "Earlier").
//
// Threading: main thread only. Lifetime: its subscriptions end with the services object,
// and at the latest with the service itself.
#pragma once

#include "app/ExternalServices/Chat/ChatHistoryStore.h"
#include "app/ExternalServices/Chat/ChatMessages.h"
#include "app/ExternalServices/Chat/IChat.h"
#include "app/ExternalServices/Chat/VelIrcProtocol.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "rx/Disposables.h"
#include "rx/Subjects.h"

#include <functional>
#include <memory>
#include <string>

namespace Vellor::ExternalServices::Chat {

class VelChat final : public IChat {
public:
    VelChat(std::string chatHostName, int chatHostPort, std::string chatChannelName,
            engine::SceneObject* servicesObject, VelIrcProtocolParts parts = {});
    VelChat(std::string chatHostName, int chatHostPort, std::string chatSocks5HostName, int chatSocks5HostPort,
            std::string chatChannelName, engine::SceneObject* servicesObject, VelIrcProtocolParts parts = {});
    ~VelChat() override;
    VelChat(const VelChat&) = delete;
    VelChat& operator=(const VelChat&) = delete;

    bool IsConnected() const override { return isConnected; }
    const std::string& Nick() const override { return nick; }
    UserList Users() const override;
    std::vector<RosterEntry> Roster() const override;
    rx::Observable<IChat*> InitAsObservable() override;
    engine::Event<>& NicknameIsAlreadyInUse() override { return nicknameIsAlreadyInUse; }
    std::string NicknameRefusal() const override;
    std::string JoinRefusal() const override;
    bool IsRegistered() const override { return ircProtocol && ircProtocol->IsRegistered(); }
    std::size_t NickLength() const override;
    int TotalMessageCount() const override { return context.TotalItemCount(); }
    int FirstMessageId() const override { return context.FirstItemId(); }
    const IMessage* GetMessageById(int id) const override { return context.Item(id); }
    int PendingMessageCount() const override;
    const std::string* PendingMessage(int index) const override;
    void Connect(const std::string& nickValue) override;
    void OnConnected(const std::string& nickValue) override;
    void OnDisconnected() override;
    void OnReciveMessage(MessageTypeAuthor typeAuthor, const std::string& message,
                         const std::string& authorMessageNick) override;
    void OnRecivePersonalMessage(MessageTypeAuthor typeAuthor, const std::string& message,
                                 const std::string& authorMessageNick, const std::string& targetMessageNick) override;
    void SendMessageToChannel(const std::string& message) override;
    void SendMessageToUser(const std::string& user, const std::string& message) override;
    void OnReciveMessageAt(MessageTypeAuthor typeAuthor, const std::string& message,
                           const std::string& authorMessageNick, MessageTime time) override;
    int UnreadMentionCount() const override { return unreadMentions; }
    void RoomShown(bool shown) override;

    // Stores the room's lines in `store` from now on, and puts those it holds from earlier
    // runs first in the history, then the divider. Call it before Connect.
    void KeepHistory(std::unique_ptr<ChatHistoryStore> store);
    void ClearHistory() override;
    std::string ChangeNick(const std::string& newNick) override;
    void OnNickChanged(const std::string& nickValue) override;
    static constexpr const char* NOT_CONNECTED_TEXT = "Not Connected";
    static constexpr const char* EARLIER_TEXT = "Earlier";

    // The wall clock that stamps messages (tests set their own; null: the system's).
    void UseWallClock(std::function<MessageTime()> clock) { wallClock = std::move(clock); }

    // The client, for tools and tests (nullptr only for the bare base set-up).
    VelIrcProtocol* IrcProtocol() const { return ircProtocol.get(); }

private:
    VelChat(engine::SceneObject* servicesObject, std::size_t historyLimit);  // the base set-up

    engine::Ref<engine::SceneObject> servicesObject;
    rx::Subject<IChat*> subject;
    std::unique_ptr<VelIrcProtocol> ircProtocol;
    bool isConnected = false;
    std::string nick;
    std::string mentionNick;  // the last registered nick: queued lines still name it after a loss
    bool roomShown = false;
    int unreadMentions = 0;
    std::function<MessageTime()> wallClock;
    std::unique_ptr<ChatHistoryStore> historyStore;
    engine::Event<> nicknameIsAlreadyInUse;
    VelChatMessageContext<VelChatMessage> context;
    rx::Observable<IChat*> initStream;
    // Last, so that it goes first: the subscriptions capture this service.
    rx::CompositeDisposable subscriptions;
};

}  // namespace Vellor::ExternalServices::Chat
