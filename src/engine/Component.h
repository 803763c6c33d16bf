// Components: behaviour attached to a scene object.
//
// The engine calls the hooks of a component in this order over its life:
//   OnCreate      once, when the component first exists on an object active in the hierarchy
//                 (at once for an active object; at the first activation otherwise)
//   OnEnable      each time it becomes active and enabled (right after OnCreate, too)
//   OnStart       once, in the start phase of the first frame in which it is active and enabled
//   OnUpdate / OnLateUpdate   every frame while active and enabled, after OnStart
//   OnDisable     each time it stops being active and enabled (also before destruction)
//   OnDestroy     once, when it is destroyed, if OnCreate ran
// and, while active and enabled, OnApplicationFocus, OnApplicationPause, OnApplicationQuit.
//
// Subscriptions bound to a component's lifetime (BindToLifetime) end right after OnDestroy.
//
// A component that never needs per-frame calls passes FrameUpdates::No to the constructor;
// it then costs nothing in the update phases.
//
// Threading: main thread only.
#pragma once

#include "engine/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SceneObject;
class Transform;
class CloneContext;

enum class FrameUpdates { No, Yes };
enum class IncludeInactive { No, Yes };

class Component : public Object {
public:
    explicit Component(FrameUpdates updates = FrameUpdates::Yes) : wantsUpdates(updates == FrameUpdates::Yes) {}
    ~Component() override;

    SceneObject* Owner() const { return owner; }
    Transform* GetTransform() const;

    // The enabled flag of the component itself.
    bool Enabled() const { return enabled; }
    void Enabled(bool value);
    bool IsActiveAndEnabled() const;
    bool Started() const { return started; }

    // Shortcuts to the owner's component queries (see SceneObject for the walk orders).
    // Defined here on non-template walks, so no caller depends on another file's
    // instantiation of them.
    template <class T>
    T* GetComponent() const {
        return dynamic_cast<T*>(FindOnOwner(&Matches<T>));
    }
    template <class T>
    T* GetComponentInChildren(IncludeInactive include = IncludeInactive::No) const {
        return dynamic_cast<T*>(FindInChildren(&Matches<T>, include));
    }
    template <class T>
    T* GetComponentInParent() const {
        return dynamic_cast<T*>(FindInParent(&Matches<T>));
    }

    // Named messages (see SceneObject::SendMessage). Returns true when the message is known.
    virtual bool ReceiveMessage(std::string_view name, const std::optional<std::string>& argument);

    // Makes a copy for a cloned scene object. Components that can be cloned override it
    // (see Cloneable); the default refuses with a clear message.
    virtual std::unique_ptr<Component> Clone() const;
    // After a clone: turns references into the original hierarchy into references into
    // the copy. Components holding Refs to objects of their own hierarchy override it.
    virtual void RemapReferences(const CloneContext&) {}

protected:
    Component(const Component& other);

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class SceneObject;
    friend class Engine;

    using Match = bool (*)(const Component*);
    template <class T>
    static bool Matches(const Component* c) {
        return dynamic_cast<const T*>(c) != nullptr;
    }
    Component* FindOnOwner(Match match) const;
    Component* FindInChildren(Match match, IncludeInactive include) const;
    Component* FindInParent(Match match) const;

    void RefreshActive();  // calls OnCreate/OnEnable/OnDisable as the state demands

    SceneObject* owner = nullptr;
    bool enabled = true;
    bool created = false;
    bool started = false;
    bool enabledCalled = false;  // OnEnable ran and OnDisable has not
    bool destroyed = false;
    bool wantsUpdates;
    bool inStartQueue = false;
};

// Gives a component type a Clone() that copies it with its copy constructor.
//     class Label : public engine::Cloneable<Label, Graphic> { ... };
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace engine
