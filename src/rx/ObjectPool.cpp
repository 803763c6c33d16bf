/*
 * Parks components in a queue of Refs and hands them out again, oldest first, calling the derived
 * pool's hooks on the way. Renting creates an instance when no living one waits. Preloading is
 * frame work that fills the queue over several ticks through the same create and return path. It
 * reaches the pool through a weakly held token, so it notices a pool that was destroyed or
 * disposed.
 */
#include "rx/ObjectPool.h"

#include "engine/SceneObject.h"
#include "rx/Errors.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace rx::detail {

namespace {
[[noreturn]] void FailDisposed() { throw ObjectDisposedError("rx: the ObjectPool was already disposed"); }
}  // namespace

// One preload request: a step in each frame's tick until enough instances wait.
class ComponentPool::Preload final : public FrameWork, public engine::IDisposable {
public:
    Preload(ObserverPtr<Unit> to, std::weak_ptr<Token> t, int target, int step)
        : observer(std::move(to)), token(std::move(t)), targetCount(target), perFrame(step) {}

    bool IsDisposed() const override { return cancelled; }
    void Dispose() override { cancelled = true; }

    bool Tick() override {
        ObserverPtr<Unit> to = observer;  // the subscriber may dispose itself while called
        try {
            auto t = token.lock();
            // Thrown inside the try, so the subscriber gets it as OnError and the frame queue sees
            // a normal end.
            if (!t || t->pool->disposed) FailDisposed();
            ComponentPool& pool = *t->pool;
            const int waiting = pool.Count();
            if (waiting >= targetCount) {
                to->OnNext(Unit{});
                if (!cancelled) to->OnCompleted();
                return false;
            }
            // With target 10, 7 waiting and perFrame 2, this tick makes 2, the next makes 1, and
            // the one after finds 10 and emits.
            const int make = std::min(targetCount - waiting, perFrame);
            // A null from CreateComponent makes ReturnComponent throw ArgumentError, which ends
            // the preload through OnError.
            for (int i = 0; i < make; ++i) pool.ReturnComponent(pool.CreateComponent());
        } catch (...) {
            to->OnError(std::current_exception());
            return false;
        }
        return !cancelled;
    }

private:
    ObserverPtr<Unit> observer;
    std::weak_ptr<Token> token;
    int targetCount;
    int perFrame;
};

namespace {

class PreloadSource final : public Observable<Unit>::Source {
public:
    using Make = std::function<std::shared_ptr<FrameWork>(const ObserverPtr<Unit>&)>;
    explicit PreloadSource(Make m) : make(std::move(m)) {}
    Subscription Subscribe(const ObserverPtr<Unit>& observer) override {
        std::shared_ptr<FrameWork> work = make(observer);
        Schedule(work);
        // FrameWork and IDisposable are unrelated bases of Preload, so crossing from one to the
        // other takes a dynamic cast.
        return WeakHandle(std::dynamic_pointer_cast<engine::IDisposable>(work));
    }

private:
    Make make;
};

}  // namespace

ComponentPool::ComponentPool() : token(std::make_shared<Token>(Token{this})) {}

ComponentPool::~ComponentPool() = default;

engine::Component* ComponentPool::RentComponent() {
    if (disposed) FailDisposed();
    engine::Component* instance = nullptr;
    while (queue && !queue->empty() && !instance) {
        engine::Ref<engine::Component> next = queue->front();
        queue->pop_front();
        if (next.IsAlive()) instance = next.Get();  // skips instances destroyed while they waited
    }
    if (!instance) {
        instance = CreateComponent();
        if (!instance) throw InvalidOperationError("rx: the ObjectPool's CreateInstance made no instance");
    }
    BeforeRent(instance);
    return instance;
}

void ComponentPool::ReturnComponent(engine::Component* instance) {
    if (disposed) FailDisposed();
    if (!instance) throw ArgumentError("rx: ObjectPool::Return needs an instance");
    // The hook runs before queueing, so an instance whose hook throws is not parked.
    BeforeReturn(instance);
    if (!queue) queue.emplace();
    queue->emplace_back(instance);
}

Observable<Unit> ComponentPool::PreloadComponents(int targetCount, int perFrame) {
    if (perFrame < 1) throw ArgumentError("rx: PreloadAsync needs at least one instance per frame");
    // Capturing the token instead of `this` lets the observable outlive the pool. Each
    // subscription gets its own Preload; a target of zero or less emits at its first tick.
    std::weak_ptr<Token> weak = token;
    return Observable<Unit>(std::make_shared<PreloadSource>([weak, targetCount, perFrame](const ObserverPtr<Unit>& to) {
        return std::make_shared<Preload>(to, weak, targetCount, perFrame);
    }));
}

void ComponentPool::Clear() {
    if (!queue) return;
    // The hooks may return instances meanwhile; they land in the fresh queue.
    std::deque<engine::Ref<engine::Component>> waiting = std::exchange(*queue, {});
    for (auto& ref : waiting) ClearInstance(ref.Get());
}

void ComponentPool::Dispose() {
    if (disposed) return;
    Clear();
    // A preload still scheduled finds this flag at its next tick and ends with
    // ObjectDisposedError.
    disposed = true;
}

int ComponentPool::Count() const {
    if (!queue) return 0;
    return static_cast<int>(std::count_if(queue->begin(), queue->end(), [](const auto& ref) { return ref.IsAlive(); }));
}

void ComponentPool::ActivateOwner(engine::Component* instance) {
    if (instance && instance->Owner()) instance->Owner()->SetActive(true);
}

void ComponentPool::DeactivateOwner(engine::Component* instance) {
    if (instance && instance->Owner()) instance->Owner()->SetActive(false);
}

void ComponentPool::DestroyOwner(engine::Component* instance) {
    // Destroys the whole scene object, not just the component; the null check covers instances
    // that died while parked.
    if (instance && instance->Owner()) engine::Destroy(instance->Owner());
}

}  // namespace rx::detail
