/*
 * Implements the subscription handles and their groups on top of shared disposables. A
 * Subscription forwards to its target, which may run an action once or point weakly at a stream
 * owned elsewhere. The groups update their own state before they dispose anything, because a
 * disposal can run callbacks that come back to the same group.
 */
#include "rx/Disposables.h"

#include "engine/Object.h"
#include "rx/Errors.h"

#include <algorithm>
#include <utility>

namespace rx {

namespace {

class ActionDisposable final : public engine::IDisposable {
public:
    explicit ActionDisposable(std::function<void()> action) : onDispose(std::move(action)) {}
    bool IsDisposed() const override { return disposed; }
    void Dispose() override {
        if (disposed) return;
        disposed = true;
        // The flag is already set, so a nested Dispose returns at once. Moving the action out
        // frees its captures when this call ends, even if handles remain.
        auto action = std::move(onDispose);
        if (action) action();
    }

private:
    std::function<void()> onDispose;
    bool disposed = false;
};

class WeakDisposable final : public engine::IDisposable {
public:
    explicit WeakDisposable(const engine::DisposablePtr& t) : target(t) {}
    bool IsDisposed() const override {
        auto t = target.lock();
        // A target that no longer exists counts as disposed.
        return !t || t->IsDisposed();
    }
    void Dispose() override {
        // The local pointer keeps the target alive until its Dispose returns.
        auto t = target.lock();
        target.reset();
        if (t) t->Dispose();
    }

private:
    std::weak_ptr<engine::IDisposable> target;
};

}  // namespace

void Subscription::Dispose() {
    if (target) target->Dispose();
}

bool Subscription::IsDisposed() const { return !target || target->IsDisposed(); }

Subscription Subscription::AddTo(engine::Object* owner) const {
    if (!owner) throw ArgumentError("rx: AddTo needs an object to bind the subscription to");
    // An empty handle has nothing to bind and is returned as it is.
    if (target) owner->BindToLifetime(target);
    return *this;
}

Subscription Subscription::AddTo(CompositeDisposable& group) const {
    group.Add(*this);
    return *this;
}

Subscription CreateDisposable(std::function<void()> onDispose) {
    return Subscription(std::make_shared<ActionDisposable>(std::move(onDispose)));
}

CompositeDisposable::~CompositeDisposable() { Dispose(); }

void CompositeDisposable::Add(Subscription item) {
    if (!item) return;
    if (disposed) {
        item.Dispose();
        return;
    }
    items.push_back(std::move(item));
}

bool CompositeDisposable::Remove(const Subscription& item) {
    // Handles are equal when they share a target. Of an item added twice, only the first entry is
    // removed.
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return false;
    Subscription removed = std::move(*it);
    items.erase(it);
    removed.Dispose();
    return true;
}

void CompositeDisposable::Clear() {
    // A disposal may add to or remove from this group; work on the moved-out list.
    std::vector<Subscription> ending = std::move(items);
    items.clear();
    for (auto& s : ending) s.Dispose();
}

void CompositeDisposable::Dispose() {
    if (disposed) return;
    // Set before clearing, so that anything a callback adds meanwhile is disposed at once instead
    // of being kept.
    disposed = true;
    Clear();
}

SerialDisposable::~SerialDisposable() { Dispose(); }

void SerialDisposable::Set(Subscription item) {
    if (disposed) {
        item.Dispose();
        return;
    }
    // The new item is in place before the old one ends, so a callback that calls Get sees the new
    // one.
    Subscription previous = std::exchange(current, std::move(item));
    previous.Dispose();
}

void SerialDisposable::Dispose() {
    if (disposed) return;
    disposed = true;
    Subscription previous = std::exchange(current, Subscription());
    previous.Dispose();
}

namespace detail {
// Each call makes a new wrapper, so two handles to one target do not compare equal.
Subscription WeakHandle(const engine::DisposablePtr& target) {
    if (!target) return {};
    return Subscription(std::make_shared<WeakDisposable>(target));
}
}  // namespace detail

}  // namespace rx
