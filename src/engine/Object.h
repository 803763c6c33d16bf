// Engine objects and the references that outlive them.
//
// Every engine object (scene object, component, asset) has an ObjectId: a slot in the
// process-wide object table and a serial number that is never reused. `Ref<T>` stores only
// the id, so it reads empty as soon as the object is gone, however it went (the idea behind
// generation-checked handles). Code never keeps a raw pointer to an engine object across
// frames; it keeps a Ref.
//
//     engine::Ref<Label> title = label;     // from a raw pointer, inside one call
//     ...
//     if (auto* t = title.Get()) t->Text("hi");   // next frame: may be gone
//
// Destruction is deferred: `Destroy(obj)` marks the object and the frame loop ends it after
// the render phase (destruction hook first, then the subscriptions bound to its lifetime,
// then its memory). A Ref reads empty from then on.
//
// Threading: main thread only. Worker tasks never touch objects or Refs.
#pragma once

#include "engine/Disposable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct ObjectId {
    std::uint32_t slot = 0;
    std::uint32_t serial = 0;  // 0 never names an object
    friend constexpr bool operator==(ObjectId, ObjectId) = default;
    constexpr explicit operator bool() const { return serial != 0; }
};

class Object {
public:
    Object();
    virtual ~Object();
    Object& operator=(const Object&) = delete;

    ObjectId Id() const { return id; }
    const std::string& Name() const { return objectName; }
    void Name(std::string value) { objectName = std::move(value); }

    // True from the call of Destroy until the object is gone.
    bool IsDestroyRequested() const { return destroyRequested; }

    // Ends `disposable` together with this object: before the memory goes, after the
    // destruction hook. Binding to an object whose lifetime has already ended disposes the
    // newcomer at once.
    void BindToLifetime(DisposablePtr disposable);

    // Runs the lifetime end: disposes every bound disposable, in the order they were
    // bound. Called by the engine; idempotent.
    void EndLifetime();
    bool LifetimeEnded() const { return lifetimeEnded; }

protected:
    // Clones get a fresh identity and no bound disposables; the name is copied.
    Object(const Object& other);

private:
    friend class ObjectDB;
    friend void Destroy(Object*);
    friend class Engine;

    ObjectId id;
    std::string objectName;
    bool destroyRequested = false;
    bool lifetimeEnded = false;
    std::vector<DisposablePtr> lifetime;
    std::size_t compactAt = 16;  // long-lived objects bind many short subscriptions
};

// The process-wide table that turns ids into live objects.
class ObjectDB {
public:
    static Object* Find(ObjectId id) {
        if (id.slot >= slots.size()) return nullptr;
        const Slot& s = slots[id.slot];
        return s.serial == id.serial ? s.object : nullptr;
    }
    static std::size_t LiveCount() { return live; }

private:
    friend class Object;
    struct Slot {
        Object* object = nullptr;
        std::uint32_t serial = 0;
    };
    static ObjectId Register(Object* object);
    static void Unregister(ObjectId id);

    static inline std::vector<Slot> slots;
    static inline std::vector<std::uint32_t> freeSlots;
    static inline std::uint32_t nextSerial = 1;
    static inline std::size_t live = 0;
};

// Asks the engine to destroy `object` at the end of the current frame. A scene object goes
// with its components and children; a component alone is removed from its scene object.
// Calling it twice, or on nullptr, is harmless.
void Destroy(Object* object);

// A reference that reads empty once its object is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id(object ? static_cast<const Object*>(object)->Id() : ObjectId{}) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return static_cast<T*>(ObjectDB::Find(id)); }
    // Present and not yet asked to be destroyed.
    bool IsAlive() const {
        const T* object = Get();
        return object && !object->IsDestroyRequested();
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    ObjectId Id() const { return id; }
    void Reset() { id = {}; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* Checked() const;
    ObjectId id;
};

[[noreturn]] void FailEmptyRef();

template <class T>
T* Ref<T>::Checked() const {
    T* object = Get();
    if (!object) FailEmptyRef();
    return object;
}

// A Ref to a derived type, empty when the object is not one.
template <class U, class T>
Ref<U> RefCast(const Ref<T>& ref) {
    return Ref<U>(dynamic_cast<U*>(ref.Get()));
}

}  // namespace engine
