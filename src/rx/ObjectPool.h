// A pool of components: instances are parked instead of destroyed and rented again in
// first-in, first-out order. The widget pools of the screens derive from it.
//
//     class ButtonPool : public rx::ObjectPool<VelButton> {
//     protected:
//         VelButton* CreateInstance() override { ... clone the template ... }
//     };
//     VelButton* b = pool.Rent();      // active again, the one that waited longest
//     pool.Return(b);                  // inactive, queued
//     pool.PreloadAsync(10, 1).Subscribe([] {}).AddTo(owner);   // one per frame, then ()|
//     pool.Dispose();                  // parked instances destroyed; rent/return refuse
//
// Hooks, in the order of their slots: CreateInstance (make a new instance), OnBeforeRent
// (default: activates the instance's scene object), OnBeforeReturn (default: deactivates
// it), OnClear (default: destroys the instance's scene object if the instance still
// exists; the pointer is nullptr for an instance that is already gone).
//
// The queue holds Refs: an instance destroyed while it waits (with its screen, say) is
// skipped by Rent and not counted. The pool does not track rented instances.
//
// Failures: Rent or Return on a disposed pool throw ObjectDisposedError; Return(nullptr)
// throws ArgumentError; a CreateInstance that returns nullptr makes Rent throw
// InvalidOperationError. A preload ends with the failure of the step that failed (the
// instances made before stay).
//
// Threading: main thread only. Lifetime: a preload that outlives its pool ends with
// ObjectDisposedError at its next step; bind preload subscriptions to the pool's owner.
#pragma once

#include "engine/Component.h"
#include "rx/Observable.h"

#include <deque>
#include <memory>
#include <optional>
#include <type_traits>

namespace rx {

namespace detail {

// The part of the pool that does not depend on the component type.
class ComponentPool {
public:
    ComponentPool();
    virtual ~ComponentPool();
    ComponentPool(const ComponentPool&) = delete;
    ComponentPool& operator=(const ComponentPool&) = delete;

    // Takes every waiting instance out of the queue and hands each to OnClear.
    void Clear();
    // Unless already disposed: Clear, then refuse every further rent and return.
    void Dispose();
    bool IsDisposed() const { return disposed; }
    // Waiting instances that still exist.
    int Count() const;

protected:
    engine::Component* RentComponent();
    void ReturnComponent(engine::Component* instance);
    Observable<Unit> PreloadComponents(int targetCount, int perFrame);

    virtual engine::Component* CreateComponent() = 0;
    virtual void BeforeRent(engine::Component* instance) = 0;
    virtual void BeforeReturn(engine::Component* instance) = 0;
    virtual void ClearInstance(engine::Component* instance) = 0;

    static void ActivateOwner(engine::Component* instance);
    static void DeactivateOwner(engine::Component* instance);
    static void DestroyOwner(engine::Component* instance);

private:
    class Preload;
    struct Token {
        ComponentPool* pool;
    };

    std::optional<std::deque<engine::Ref<engine::Component>>> queue;  // made on first use
    bool disposed = false;
    std::shared_ptr<Token> token;  // preloads hold it weakly and so notice a pool that is gone
};

}  // namespace detail

template <class T>
class ObjectPool : private detail::ComponentPool {
    static_assert(std::is_base_of_v<engine::Component, T>, "ObjectPool holds components");

public:
    ObjectPool() = default;

    // The instance that waited longest, or a new one when none waits; OnBeforeRent first.
    T* Rent() { return static_cast<T*>(RentComponent()); }
    // OnBeforeReturn, then queued.
    void Return(T* instance) { ReturnComponent(instance); }
    // Runs over frames from the next one: while fewer than `targetCount` wait, makes
    // min(targetCount - waiting, perFrame) instances and returns each to the pool, then
    // waits a frame; once enough wait, emits one Unit and completes (a pool that already
    // holds enough emits in the next frame without making any). Fails with ArgumentError
    // for perFrame < 1.
    Observable<Unit> PreloadAsync(int targetCount, int perFrame) { return PreloadComponents(targetCount, perFrame); }

    using ComponentPool::Clear;
    using ComponentPool::Count;
    using ComponentPool::Dispose;
    using ComponentPool::IsDisposed;

protected:
    virtual T* CreateInstance() = 0;
    virtual void OnBeforeRent(T* instance) { ActivateOwner(instance); }
    virtual void OnBeforeReturn(T* instance) { DeactivateOwner(instance); }
    virtual void OnClear(T* instance) { DestroyOwner(instance); }

private:
    engine::Component* CreateComponent() final { return CreateInstance(); }
    void BeforeRent(engine::Component* instance) final { OnBeforeRent(static_cast<T*>(instance)); }
    void BeforeReturn(engine::Component* instance) final { OnBeforeReturn(static_cast<T*>(instance)); }
    void ClearInstance(engine::Component* instance) final { OnClear(static_cast<T*>(instance)); }
};

}  // namespace rx
