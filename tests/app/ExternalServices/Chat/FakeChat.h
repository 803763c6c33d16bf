// Fakes for the chat client's tests: a transport whose connections the test opens, feeds
// and breaks by hand on the main thread, and a controller that records what it is told.
#pragma once

#include "app/ExternalServices/Chat/ChatTransport.h"
#include "app/ExternalServices/Chat/IChat.h"
#include "engine/Clock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chattest {

using namespace Vellor::ExternalServices::Chat;

class FakeLink final : public IChatLink {
public:
    void StartReading(std::function<void(std::string_view)> data, std::function<void()> end) override {
        onData = std::move(data);
        onEnd = std::move(end);
    }
    bool WriteLine(std::string_view line) override {
        if (closed || failWrites) return false;
        written.emplace_back(line);
        return true;
    }
    void Close() override {
        closed = true;
        onData = nullptr;
        onEnd = nullptr;
    }

    // What the server sends (bytes as they come).
    void Receive(std::string_view bytes) {
        if (!closed && onData) onData(bytes);
    }
    void End() {
        if (closed || !onEnd) return;
        auto end = std::move(onEnd);
        end();
    }

    std::vector<std::string> written;
    bool closed = false;
    bool failWrites = false;

private:
    std::function<void(std::string_view)> onData;
    std::function<void()> onEnd;
};

class FakeTransport final : public IChatTransport {
public:
    struct Opening {
        ChatEndpoint endpoint;
        std::chrono::milliseconds after;
        engine::CancellationToken token;
        std::function<void(std::shared_ptr<IChatLink>, std::string)> done;
    };
    void Open(const ChatEndpoint& endpoint, std::chrono::milliseconds after, engine::CancellationToken token,
              std::function<void(std::shared_ptr<IChatLink>, std::string)> done) override {
        openings.push_back({endpoint, after, token, std::move(done)});
    }
    // Lets the latest opening succeed (as the real transport does, not after a cancel).
    std::shared_ptr<FakeLink> Complete() {
        auto link = std::make_shared<FakeLink>();
        Opening& o = openings.back();
        if (!o.token.IsCancellationRequested()) o.done(link, {});
        return link;
    }
    // Lets the latest opening fail (refused, unreachable, a broken proxy); `problem`: what the
    // user is to be told (a certificate that does not verify).
    void Fail(const std::string& problem = {}) {
        Opening& o = openings.back();
        if (!o.token.IsCancellationRequested()) o.done(nullptr, problem);
    }
    std::vector<Opening> openings;
};

class FakeController final : public IChat {
public:
    bool IsConnected() const override { return connectedNick.has_value(); }
    const std::string& Nick() const override { return nickValue; }
    UserList Users() const override { return {}; }
    rx::Observable<IChat*> InitAsObservable() override { return {}; }
    engine::Event<>& NicknameIsAlreadyInUse() override { return nicknameIsAlreadyInUse; }
    int TotalMessageCount() const override { return static_cast<int>(messages.size()); }
    int FirstMessageId() const override { return 0; }
    const IMessage* GetMessageById(int) const override { return nullptr; }
    int PendingMessageCount() const override { return 0; }
    const std::string* PendingMessage(int) const override { return nullptr; }
    void Connect(const std::string&) override {}
    void OnConnected(const std::string& nick) override {
        connectedNick = nick;
        calls.push_back("OnConnected " + nick);
    }
    void OnDisconnected() override {
        connectedNick.reset();
        calls.push_back("OnDisconnected");
    }
    void OnReciveMessage(MessageTypeAuthor type, const std::string& message, const std::string& author) override {
        times.emplace_back();
        messages.push_back(MessageTypeAuthorName(type) + "|" + author + "|" + message);
        if (clock) clock->Advance(costPerMessage);  // display work, as the engine's live clock sees it
    }
    void OnReciveMessageAt(MessageTypeAuthor type, const std::string& message, const std::string& author,
                           MessageTime time) override {
        OnReciveMessage(type, message, author);
        times.back() = time;
    }
    void OnRecivePersonalMessage(MessageTypeAuthor type, const std::string& message, const std::string& author,
                                 const std::string& target) override {
        personal.push_back(MessageTypeAuthorName(type) + "|" + author + "|" + target + "|" + message);
    }
    void SendMessageToChannel(const std::string&) override {}
    void SendMessageToUser(const std::string&, const std::string&) override {}

    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::optional<MessageTime>> times;  // of `messages`: the time the client said
    std::vector<std::string> personal;
    std::optional<std::string> connectedNick;
    std::string nickValue;
    engine::Event<> nicknameIsAlreadyInUse;
    engine::ManualClock* clock = nullptr;
    engine::Micros costPerMessage{0};
};

}  // namespace chattest
