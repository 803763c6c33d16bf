// The chat service as the rest of the application sees it (VelChat implements it), and as
// the IRC client reports to it.
//
//     Services::Chat()->Connect("bob");
//     auto token = chat->NicknameIsAlreadyInUse().Add([] { ... ask for another nick ... });
//     if (const IMessage* m = chat->GetMessageById(0)) ...
//
// Users() is a new list after each change, never edited in place: a watcher that keeps the
// pointer it last saw detects a change by comparing pointers. It is empty (nullptr) before
// the client's first connection start.
//
// Threading: main thread only. The IRC client calls OnConnected, OnDisconnected and the
// nickname callback while it handles a server line, and the message calls from its queue,
// which the service drains once per frame.
#pragma once

#include "app/ExternalServices/Chat/ChatMessages.h"
#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "app/ExternalServices/Chat/IrcLineRules.h"
#include "engine/Event.h"
#include "rx/Observable.h"

#include <string>

namespace Vellor::ExternalServices::Chat {

class IChat {
public:
    virtual ~IChat() = default;

    // The chat is in its channel: our own JOIN has come back (and no kick has put us out).
    virtual bool IsConnected() const = 0;
    // The registered nickname while connected.
    virtual const std::string& Nick() const = 0;
    virtual UserList Users() const = 0;
    // Users() as the user list shows it: operators first (OrderRoster), each with its status.
    virtual std::vector<RosterEntry> Roster() const { return {}; }
    // Yields the service once, then completes (the services hub's start-up wait).
    virtual rx::Observable<IChat*> InitAsObservable() = 0;
    // Run when the server refuses the nickname. Handlers run in the order added.
    virtual engine::Event<>& NicknameIsAlreadyInUse() = 0;
    // Why the nickname was refused last, as the user is told; empty before any refusal.
    virtual std::string NicknameRefusal() const { return {}; }
    // Why the server refused to let us into the channel, as the history says it; empty while
    // no refusal stands (before any, once joined, and while a JOIN is tried again).
    virtual std::string JoinRefusal() const { return {}; }
    // The server has accepted our registration on the current connection (in the channel or
    // not): a JoinRefusal() then is the channel's, otherwise the connection's (a certificate).
    virtual bool IsRegistered() const { return false; }
    // The longest nickname the server takes.
    virtual std::size_t NickLength() const { return DEFAULT_NICK_LENGTH; }
    // The ids handed out so far (the id the next message gets). The history holds the ids
    // FirstMessageId() .. TotalMessageCount() - 1: the oldest go beyond its limit.
    virtual int TotalMessageCount() const = 0;
    virtual int FirstMessageId() const = 0;
    // The message with that id, or nullptr (never held, or pushed out).
    virtual const IMessage* GetMessageById(int id) const = 0;
    // The user's channel messages not yet in the history (waiting for the connection, for
    // the send rate, or for the history's turn), oldest first; PendingMessage(i) is nullptr
    // outside 0 .. PendingMessageCount() - 1.
    virtual int PendingMessageCount() const = 0;
    virtual const std::string* PendingMessage(int index) const = 0;
    virtual void Connect(const std::string& nick) = 0;

    virtual void OnConnected(const std::string& nick) = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnReciveMessage(MessageTypeAuthor typeAuthor, const std::string& message,
                                 const std::string& authorMessageNick) = 0;
    // The same, with the time the line was written (the server's time where it says); the
    // call above takes the time it came.
    virtual void OnReciveMessageAt(MessageTypeAuthor typeAuthor, const std::string& message,
                                   const std::string& authorMessageNick, MessageTime) {
        OnReciveMessage(typeAuthor, message, authorMessageNick);
    }
    virtual void OnRecivePersonalMessage(MessageTypeAuthor typeAuthor, const std::string& message,
                                         const std::string& authorMessageNick,
                                         const std::string& targetMessageNick) = 0;
    virtual void SendMessageToChannel(const std::string& message) = 0;
    virtual void SendMessageToUser(const std::string& user, const std::string& message) = 0;

    // Messages naming the reader's nick that came while the room was not on screen.
    virtual int UnreadMentionCount() const { return 0; }
    // The chat popup says when the room is on screen; showing it reads those mentions.
    virtual void RoomShown(bool) {}
    // Forgets the room's lines: the history (ids go on counting) and the stored ones.
    virtual void ClearHistory() {}
    // Asks for another nickname while connected (/nick): "" when asked; otherwise why not
    // (the nickname popup's checks, or not connected), also said in the history.
    virtual std::string ChangeNick(const std::string&) { return "Not connected"; }
    // The client was renamed by the server (our /nick, or a forced change).
    virtual void OnNickChanged(const std::string&) {}
};

}  // namespace Vellor::ExternalServices::Chat
