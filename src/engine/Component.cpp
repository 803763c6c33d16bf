/*
 * Decides when a component's creation, enable and disable hooks run, and answers component
 * queries. RefreshActive compares the owner's activity and the enabled flag with the hooks already
 * called and calls only those still due, so it can be run again after a change. The queries share
 * one pattern: a type predicate is tried on the owner, its subtree or its ancestors; destroyed
 * components are skipped, and a component without an owner finds nothing.
 */
#include "engine/Component.h"

#include "engine/EngineInternal.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

#include <stdexcept>
#include <typeinfo>

namespace engine {

// A copy takes over only these two settings. Owner, created, started and the other state fall back
// to their defaults, so the copy goes through its own hooks from the beginning.
Component::Component(const Component& other)
    : Object(other), enabled(other.enabled), wantsUpdates(other.wantsUpdates) {}

Component::~Component() = default;

Transform* Component::GetTransform() const { return owner ? owner->GetTransform() : nullptr; }

void Component::Enabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    Transform::NoteHierarchyChange();
    RefreshActive();
}

bool Component::IsActiveAndEnabled() const {
    return owner && owner->ActiveInHierarchy() && enabled && created && !destroyed;
}

bool Component::ReceiveMessage(std::string_view, const std::optional<std::string>&) { return false; }

std::unique_ptr<Component> Component::Clone() const {
    throw std::logic_error(std::string("engine: a component of type ") + typeid(*this).name() +
                           " cannot be cloned (it does not derive from engine::Cloneable)");
}

Component* Component::FindOnOwner(Match match) const {
    if (!owner) return nullptr;
    for (auto& c : owner->Components())
        if (!c->destroyed && match(c.get())) return c.get();
    return nullptr;
}

Component* Component::FindInChildren(Match match, IncludeInactive include) const {
    if (!owner) return nullptr;
    Component* found = nullptr;
    owner->WalkSubtree(include, [&](const SceneObject& o) {
        for (auto& c : o.Components())
            if (!c->destroyed && match(c.get())) {
                found = c.get();
                return false;
            }
        return true;
    });
    return found;
}

Component* Component::FindInParent(Match match) const {
    for (const Transform* t = GetTransform(); t; t = t->Parent())
        for (auto& c : t->Owner()->Components())
            if (!c->destroyed && match(c.get())) return c.get();
    return nullptr;
}

void Component::RefreshActive() {
    if (!owner || destroyed) return;
    const std::string& who = owner->Name();
    if (owner->ActiveInHierarchy() && !created) {
        created = true;
        Guarded("OnCreate", who, [&] { OnCreate(); });
    }
    if (destroyed) return;
    bool shouldEnable = created && enabled && owner->ActiveInHierarchy();
    if (shouldEnable && !enabledCalled) {
        // Set before the hook runs: an OnEnable that changes the enabled flag comes back into this
        // method, and must not be called a second time.
        enabledCalled = true;
        Guarded("OnEnable", who, [&] { OnEnable(); });
    } else if (!shouldEnable && enabledCalled) {
        enabledCalled = false;
        Guarded("OnDisable", who, [&] { OnDisable(); });
    }
}

}  // namespace engine
