// The chat's message records and the history that keeps them.
//
//     VelChatMessageContext<VelChatMessage> history;
//     history.Add(MessageTypeAuthor::Other, "hi", "bob");
//     history.Item(0)->ToString();   // "TypeAuthor:Other | AuthorNick:bob | Message:hi"
//
// A message's id is its number in order of arrival: 0 for the first one, counting up. The
// history keeps the newest `capacity` messages (the oldest go first) and never reorders
// anything, so an id names the same message for the whole run; the ids held are
// FirstItemId() .. TotalItemCount() - 1.
//
// Threading: main thread only. Lifetime: a pointer returned by Item() stays valid until that
// record is pushed out by newer ones; keep it no longer than a call.
#pragma once

#include <chrono>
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

// When a message was written, on the wall clock (shown as the reader's local time). The
// epoch (a default value) means "not known".
using MessageTime = std::chrono::system_clock::time_point;

class IMessage {
public:
    virtual ~IMessage() = default;
    virtual const std::string& AuthorNick() const = 0;
    virtual MessageTypeAuthor TypeAuthor() const = 0;
    virtual const std::string& Message() const = 0;
    virtual void Set(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) = 0;
    // When it was written: the server's time where it said, else when it came or was sent.
    virtual MessageTime Time() const { return {}; }
    // Another user's message that names the reader's nickname.
    virtual bool IsMention() const { return false; }
    // The line between the lines kept from earlier runs and this run's ("Earlier").
    virtual bool IsDivider() const { return false; }
};

class VelChatMessage final : public IMessage {
public:
    VelChatMessage() = default;

    const std::string& AuthorNick() const override { return authorNick; }
    MessageTypeAuthor TypeAuthor() const override { return typeAuthor; }
    const std::string& Message() const override { return message; }
    // Fills the record once: a record that already holds a non-empty message keeps it.
    void Set(MessageTypeAuthor typeAuthorValue, std::string messageValue, std::string authorNickValue) override;

    MessageTime Time() const override { return time; }
    bool IsMention() const override { return mention; }
    bool IsDivider() const override { return divider; }
    enum class Mention { No, Yes };
    enum class Divider { No, Yes };
    void Stamp(MessageTime timeValue, Mention mentionValue = Mention::No, Divider dividerValue = Divider::No) {
        time = timeValue;
        mention = mentionValue == Mention::Yes;
        divider = dividerValue == Divider::Yes;
    }

    std::string ToString() const;

private:
    std::string authorNick;
    MessageTypeAuthor typeAuthor = MessageTypeAuthor::System;
    std::string message;
    MessageTime time{};
    bool mention = false;
    bool divider = false;
};

// The text form of a record: "TypeAuthor:Other | AuthorNick:bob | Message:hi".
std::string MessageText(const IMessage& message);

template <class T>
class IMessageContext {
public:
    virtual ~IMessageContext() = default;
    virtual void Add(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) = 0;
    // Nothing (nullptr) when `id` is outside FirstItemId() .. TotalItemCount() - 1.
    virtual const IMessage* Item(int id) const = 0;
    // The ids handed out so far: the id the next message gets.
    virtual int TotalItemCount() const = 0;
    // The oldest id still held (TotalItemCount() when empty).
    virtual int FirstItemId() const = 0;
};

template <class T>
class VelChatMessageContext final : public IMessageContext<T> {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 2000;

    explicit VelChatMessageContext(std::size_t capacityValue = DEFAULT_CAPACITY)
        : capacity(capacityValue ? capacityValue : 1) {}

    void Add(MessageTypeAuthor typeAuthor, std::string message, std::string authorNick) override {
        if (list.size() >= capacity) {
            list.pop_front();
            ++firstId;
        }
        T& record = list.emplace_back();
        record.Set(typeAuthor, std::move(message), std::move(authorNick));
    }
    // The record Add made last; only right after an Add.
    T& Newest() { return list.back(); }
    // Forgets every record; the ids go on counting (an id never names another message).
    void Clear() {
        firstId += static_cast<std::int64_t>(list.size());
        list.clear();
    }
    const IMessage* Item(int id) const override {
        if (id < firstId || id - firstId >= static_cast<std::int64_t>(list.size())) return nullptr;
        return &list[static_cast<std::size_t>(id - firstId)];
    }
    int TotalItemCount() const override { return static_cast<int>(firstId + static_cast<std::int64_t>(list.size())); }
    int FirstItemId() const override { return static_cast<int>(firstId); }
    std::size_t Capacity() const { return capacity; }

private:
    // A deque keeps the other records in place as it grows and as its oldest go.
    std::deque<T> list;
    std::size_t capacity;
    std::int64_t firstId = 0;
};

}  // namespace Vellor::ExternalServices::Chat
