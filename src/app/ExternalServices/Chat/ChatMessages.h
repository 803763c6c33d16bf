// The chat's message records and the history that keeps them.
//
//     VelChatMessageContext<VelChatMessage> history;
//     history.Add(MessageTypeAuthor::Other, "hi", "bob");
//     history.Item(0)->ToString();   // "TypeAuthor:Other | AuthorNick:bob | Message:hi"
//
// A message's id is its position in the history: 0 for the first one, counting up in order
// of arrival. The history never removes or reorders anything, so ids stay stable for the
// whole run (the chat list view uses them as row indexes).
//
// Threading: main thread only. Lifetime: a pointer returned by Item() stays valid as long
// as the history (records are never moved), but keep it no longer than a call anyway.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

enum class MessageTypeAuthor : std::int32_t {
    System = 0,  // made by the chat itself; its author nick is ""
    My = 1,      // sent by the local user
    Other = 2,   // received from another user
};

// "System", "My", "Other"; the number for a value outside the enumeration.
std::string MessageTypeAuthorName(MessageTypeAuthor type);

class IMessage {
public:
    virtual ~IMessage() = default;
    virtual const std::string& AuthorNick() const = 0;
    virtual MessageTypeAuthor TypeAuthor() const = 0;
    virtual const std::string& Message() const = 0;
    virtual void Set(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) = 0;
};

class VelChatMessage final : public IMessage {
public:
    VelChatMessage() = default;

    const std::string& AuthorNick() const override { return authorNick; }
    MessageTypeAuthor TypeAuthor() const override { return typeAuthor; }
    const std::string& Message() const override { return message; }
    // Fills the record once: a record that already holds a non-empty message keeps it.
    void Set(MessageTypeAuthor typeAuthorValue, std::string messageValue, std::string authorNickValue) override;

    std::string ToString() const;

private:
    std::string authorNick;
    MessageTypeAuthor typeAuthor = MessageTypeAuthor::System;
    std::string message;
};

// The text form of a record: "TypeAuthor:Other | AuthorNick:bob | Message:hi".
std::string MessageText(const IMessage& message);

template <class T>
class IMessageContext {
public:
    virtual ~IMessageContext() = default;
    virtual void Add(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) = 0;
    // Nothing (nullptr) when `id` is outside 0 .. TotalItemCount() - 1.
    virtual const IMessage* Item(int id) const = 0;
    virtual int TotalItemCount() const = 0;
};

template <class T>
class VelChatMessageContext final : public IMessageContext<T> {
public:
    VelChatMessageContext() = default;

    void Add(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) override {
        T& record = list.emplace_back();
        record.Set(typeAuthor, std::move(message), std::move(authorNick));
    }
    const IMessage* Item(int id) const override {
        if (id < 0 || static_cast<std::size_t>(id) >= list.size()) return nullptr;
        return &list[static_cast<std::size_t>(id)];
    }
    int TotalItemCount() const override { return static_cast<int>(list.size()); }

private:
    // A deque keeps records in place as it grows, so handed-out pointers stay valid.
    std::deque<T> list;
};

}  // namespace Vellor::ExternalServices::Chat
