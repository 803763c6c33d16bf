#include "engine/Component.h"

#include "engine/EngineInternal.h"
#include "engine/SceneObject.h"

#include <stdexcept>
#include <typeinfo>

namespace engine {

Component::Component(const Component& other)
    : Object(other), enabled(other.enabled), wantsUpdates(other.wantsUpdates) {}

Component::~Component() = default;

Transform* Component::GetTransform() const { return owner ? owner->GetTransform() : nullptr; }

void Component::Enabled(bool value) {
    if (enabled == value) return;
    enabled = value;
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
        enabledCalled = true;
        Guarded("OnEnable", who, [&] { OnEnable(); });
    } else if (!shouldEnable && enabledCalled) {
        enabledCalled = false;
        Guarded("OnDisable", who, [&] { OnDisable(); });
    }
}

}  // namespace engine
