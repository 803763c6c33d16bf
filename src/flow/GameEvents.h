// Broadcast game events: named messages that any part of the UI sends and any listener hears.
//
//     auto handle = flow::GameEvents::AddListener([](const flow::GameEventMessage& m) {
//         if (m.EventName() == "GoBack") ...
//     });
//     flow::GameEvents::Send("GoBack");          // listeners run now, inside this call
//     flow::GameEvents::RemoveListener(handle);
//
// Listeners are called synchronously, in the order they were added; listeners of the
// ListenerOrder::AfterListeners rank (the view flow) come after every ordinary listener, so
// a screen has seen an event before the flow shows its view. A listener may send further
// events: the inner broadcast reaches every listener before the outer one continues.
//
// Edits during a broadcast: a listener removed while a broadcast runs is not called by it
// any more; a listener added while a broadcast runs is first called by the next broadcast.
// A listener that throws is reported to the log as an exception; the others still run.
//
// Lifetime: the listener list belongs to the running engine; a new engine run starts with an
// empty list. Threading: main thread only.
#pragma once

#include "engine/Disposable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace flow {

class GameEventMessage {
public:
    explicit GameEventMessage(std::string name) : eventName(std::move(name)) {}
    const std::string& EventName() const { return eventName; }

private:
    std::string eventName;
};

enum class ListenerOrder { Normal, AfterListeners };

class GameEvents {
public:
    using Listener = std::function<void(const GameEventMessage&)>;
    using Handle = std::uint64_t;

    static Handle AddListener(Listener listener, ListenerOrder order = ListenerOrder::Normal);
    // Unknown or already removed handles, and those of an earlier engine run, are ignored.
    static void RemoveListener(Handle handle);
    // The same listener as a disposable, to bind to an object's lifetime.
    static engine::DisposablePtr Listen(Listener listener, ListenerOrder order = ListenerOrder::Normal);

    static void Send(const std::string& eventName);
    static void Send(const GameEventMessage& message);

    static std::size_t ListenerCount();
};

}  // namespace flow
