// Subscriptions and groups of them.
//
//     rx::Subscription s = stream.Subscribe([](int v) { ... });
//     s.AddTo(owner);            // ends when `owner` (an engine object) is destroyed
//     s.AddTo(disposableHide);   // or when the group is cleared / disposed
//     s.Dispose();               // or now
//
// A Subscription is a copyable handle to a disposable; copies share it. An empty handle
// reads as disposed. IsDisposed() is also true once the stream has ended (completed or
// failed) and can never deliver again, so lifetime lists can drop it.
//
// CompositeDisposable: Clear() disposes every member and stays usable; Dispose() disposes
// every member and refuses newcomers: anything added afterwards is disposed at once. The
// group disposes its members when it is destroyed, so a group kept as a member field ends
// its subscriptions with its owner.
//
// SerialDisposable holds at most one disposable: setting a new one disposes the previous.
//
// Threading: main thread only. Lifetime: disposing from inside a callback of the same
// subscription is allowed; the callback finishes and is not called again.
#pragma once

#include "engine/Disposable.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Object;
}

namespace rx {

class CompositeDisposable;

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(engine::DisposablePtr disposable) : target(std::move(disposable)) {}

    void Dispose();
    bool IsDisposed() const;

    // Binds to the lifetime of `owner`: disposed after the object's destruction hook, before
    // its memory goes. Binding to an object whose lifetime has ended disposes at once.
    // Fails with ArgumentError when `owner` is nullptr.
    Subscription AddTo(engine::Object* owner) const;
    Subscription AddTo(CompositeDisposable& group) const;

    const engine::DisposablePtr& Disposable() const { return target; }
    explicit operator bool() const { return target != nullptr; }
    friend bool operator==(const Subscription& a, const Subscription& b) { return a.target == b.target; }

private:
    engine::DisposablePtr target;
};

// A subscription that runs `onDispose` once, when it is first disposed.
Subscription CreateDisposable(std::function<void()> onDispose);

class CompositeDisposable {
public:
    CompositeDisposable() = default;
    ~CompositeDisposable();
    CompositeDisposable(const CompositeDisposable&) = delete;
    CompositeDisposable& operator=(const CompositeDisposable&) = delete;

    void Add(Subscription item);
    void Add(engine::DisposablePtr item) { Add(Subscription(std::move(item))); }
    // Takes `item` out of the group and disposes it; false when the group did not hold it.
    bool Remove(const Subscription& item);
    void Clear();
    void Dispose();
    bool IsDisposed() const { return disposed; }
    // The members held (also those whose stream has already ended), until Clear or Remove.
    std::size_t Count() const { return items.size(); }

private:
    std::vector<Subscription> items;
    bool disposed = false;
};

class SerialDisposable {
public:
    SerialDisposable() = default;
    ~SerialDisposable();
    SerialDisposable(const SerialDisposable&) = delete;
    SerialDisposable& operator=(const SerialDisposable&) = delete;

    // Disposes what was held and holds `item`; after Dispose(), disposes `item` at once.
    void Set(Subscription item);
    const Subscription& Get() const { return current; }
    void Dispose();
    bool IsDisposed() const { return disposed; }

private:
    Subscription current;
    bool disposed = false;
};

namespace detail {
// A handle that does not keep its target alive: streams are owned by their sources (a
// subject, the frame queue, an engine event), not by the handles given to subscribers.
Subscription WeakHandle(const engine::DisposablePtr& target);
}  // namespace detail

}  // namespace rx
