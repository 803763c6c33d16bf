/*
 * Builds scene objects, keeps their active flags in step with the hierarchy, and provides
 * messages, walks, lookup by name and cloning. The engine holds the owning pointer of each object,
 * while a parent's transform lists its children by raw pointer. Active state is worked out in two
 * phases, flags first and component hooks second, and activation, creation and cloning all end in
 * Component::RefreshActive. Hooks may change objects while these loops run, which is why they go
 * by index and hold Refs. Walks share one counter, which refuses hierarchy edits while it is above
 * zero.
 */
#include "engine/SceneObject.h"

#include "engine/EngineInternal.h"
#include "engine/Log.h"

#include <stdexcept>

namespace engine {

// The raw transform pointer is taken before ownership moves into components, and stays valid
// because the vector holds the same object. The transform must go in first: Instantiate treats
// components[0] as the transform and starts its own copying at index 1.
SceneObject::SceneObject(std::string initialName, std::unique_ptr<Transform> ownTransform)
    : transform(ownTransform.get()) {
    Name(std::move(initialName));
    transform->owner = this;
    components.push_back(std::move(ownTransform));
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::CreateWith(std::string name, std::unique_ptr<Transform> ownTransform, Transform* parent) {
    Engine& engine = Engine::Current();
    auto object = std::make_unique<SceneObject>(std::move(name), std::move(ownTransform));
    SceneObject* raw = object.get();
    Engine::State& st = engine.GetState();
    // The state is held by reference, so the scene made here is what the next line reads as
    // active. With no scene at all, an object would carry handle 0.
    if (!st.active.IsValid()) SceneManager::CreateScene("Main");
    raw->scene = st.active;
    engine.sceneObjects.push_back(std::move(object));
    engine.RegisterComponent(raw->transform);
    if (parent) raw->transform->SetParent(parent, WorldPositionStays::No);
    // A new object is active; run its transform's hooks like any component's.
    if (raw->activeInHierarchy && !parent) raw->transform->RefreshActive();
    return raw;
}

// The owner is set before registration and RefreshActive, so a hook run by the latter can already
// reach its scene object. A null component throws before anything has changed.
Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component) throw std::invalid_argument("engine: AddComponent of nothing");
    Component* raw = component.get();
    raw->owner = this;
    components.push_back(std::move(component));
    Engine::Current().RegisterComponent(raw);
    raw->RefreshActive();
    return raw;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    Transform::NoteHierarchyChange();
    RefreshActiveInHierarchy();
}

void SceneObject::RefreshActiveInHierarchy() {
    Transform* p = transform->Parent();
    bool parentActive = p ? p->Owner()->activeInHierarchy : true;
    bool now = parentActive && activeSelf;
    // Children follow their parent, so an unchanged object has an unchanged subtree; but the
    // transform hooks of a new object run once regardless (see CreateWith).
    if (now == activeInHierarchy) {
        // An object created under an active parent lands here: its flag starts true and stays
        // true, yet its components have not been created. Components already created are left
        // alone, and under an inactive parent nothing runs.
        for (auto& c : components)
            if (!c->created && now) c->RefreshActive();
        return;
    }
    // Set every flag first, then run the hooks: a hook sees a consistent hierarchy.
    std::vector<Ref<SceneObject>> changed;
    std::vector<SceneObject*> stack{this};
    activeInHierarchy = now;
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Held as a Ref because an earlier hook may destroy an object still waiting in the list;
        // the second loop skips those.
        changed.emplace_back(o);
        // Children are pushed last to first so that they pop first to last, which makes hooks run
        // parent before child, in child order.
        for (auto it = o->transform->children.rbegin(); it != o->transform->children.rend(); ++it) {
            SceneObject* child = (*it)->Owner();
            bool childNow = o->activeInHierarchy && child->activeSelf;
            // A child switched off by itself stays false when its parent turns on, so it is not
            // pushed and its subtree is left untouched.
            if (childNow != child->activeInHierarchy) {
                child->activeInHierarchy = childNow;
                stack.push_back(child);
            }
        }
    }
    for (auto& ref : changed) {
        SceneObject* o = ref.Get();
        if (!o) continue;
        // The size is read again on each pass, since a hook may add a component and make the
        // vector reallocate.
        for (std::size_t i = 0; i < o->components.size(); ++i) o->components[i]->RefreshActive();
    }
}

void SceneObject::AdoptScene(const Scene& newScene) {
    WalkSubtree(IncludeInactive::Yes, [&](const SceneObject& o) {
        const_cast<SceneObject&>(o).scene = newScene;
        return true;
    });
}

// Called on a descendant, this still marks the root; the descendant gets the persistent scene but
// its own persistent flag does not change.
void SceneObject::MarkPersistent() {
    Transform* root = transform->Root();
    root->Owner()->persistent = true;
    root->Owner()->AdoptScene(CurrentState().persistentScene);
}

bool SceneObject::SendMessage(std::string_view message, std::optional<std::string> argument) {
    if (!activeInHierarchy) return false;
    bool known = false;
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (!c->IsActiveAndEnabled()) continue;
        // The call stands left of the || so that later components still receive the message after
        // one has known it.
        Guarded("ReceiveMessage", Name(), [&] { known = c->ReceiveMessage(message, argument) || known; });
    }
    if (!known) LogWarning("engine: message '" + std::string(message) + "' to '" + Name() + "' has no receiver");
    return known;
}

bool SceneObject::SendMessageTo(std::string_view objectName, std::string_view message,
                                std::optional<std::string> argument) {
    // Find skips inactive objects, so an inactive target is reported as not existing.
    SceneObject* target = Find(objectName);
    if (!target) {
        LogWarning("engine: message '" + std::string(message) + "' for '" + std::string(objectName) +
                   "' has no such object");
        return false;
    }
    return target->SendMessage(message, std::move(argument));
}

std::string SceneObject::Path() const {
    std::string path = Name();
    for (Transform* t = transform->Parent(); t; t = t->Parent()) path = t->Owner()->Name() + "/" + path;
    return path;
}

// A count rather than a flag, because a visitor may start another walk and the inner one ending
// must not lift the refusal.
int SceneObject::walksRunning = 0;

void SceneObject::WalkSubtree(IncludeInactive include, const std::function<bool(const SceneObject&)>& visit) const {
    ++walksRunning;
    try {
        WalkSubtreeImpl(include, visit);
    } catch (...) {
        // Without this, a throwing visitor would leave the count raised and later hierarchy edits
        // would be refused for good.
        --walksRunning;
        throw;
    }
    --walksRunning;
}

// False means the visitor stopped the whole walk, so it is passed up through each level. A skipped
// inactive object returns true, letting its siblings still be visited.
bool SceneObject::WalkSubtreeImpl(IncludeInactive include, const std::function<bool(const SceneObject&)>& visit) const {
    if (include == IncludeInactive::No && !activeInHierarchy) return true;
    if (!visit(*this)) return false;
    // Index walk: a visit may append children; they are visited too.
    for (std::size_t i = 0; i < transform->children.size(); ++i)
        if (!transform->children[i]->Owner()->WalkSubtreeImpl(include, visit)) return false;
    return true;
}

SceneObject* SceneObject::Find(std::string_view name) {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return nullptr;
    auto slash = name.find('/');
    for (auto& o : engine->SceneObjects()) {
        if (o->dying || !o->activeInHierarchy) continue;
        if (slash == std::string_view::npos) {
            if (o->Name() == name) return o.get();
        } else if (!o->transform->Parent() && o->Name() == name.substr(0, slash)) {
            // For "Canvas/Menu/Title" the root must be named "Canvas" and its transform looks up
            // "Menu/Title". If that fails or is inactive, the search goes on to the next root of
            // the same name.
            Transform* t = o->transform->Find(name.substr(slash + 1));
            if (t && t->Owner()->activeInHierarchy) return t->Owner();
        }
    }
    return nullptr;
}

SceneObject* SceneObject::Instantiate(const SceneObject& original, Transform* parent, WorldPositionStays stays) {
    Engine& engine = Engine::Current();
    CloneContext context;
    std::vector<SceneObject*> made;

    // 1. Copy objects and components, keeping the child order. Nothing runs yet.
    std::function<SceneObject*(const SceneObject&, SceneObject*)> copy = [&](const SceneObject& from,
                                                                              SceneObject* into) -> SceneObject* {
        auto t = from.transform->Clone();
        auto* tr = dynamic_cast<Transform*>(t.get());
        t.release();
        auto object = std::make_unique<SceneObject>(from.Name(), std::unique_ptr<Transform>(tr));
        SceneObject* raw = object.get();
        raw->activeSelf = from.activeSelf;
        raw->activeInHierarchy = false;  // set for real when attached below
        raw->hiddenInHierarchy = from.hiddenInHierarchy;
        raw->scene = CurrentState().active;
        // Both the object and its transform are entered, since a component may refer to either;
        // Map leaves pointers that are not entered as they are.
        context.copies[const_cast<SceneObject*>(&from)] = raw;
        context.copies[from.transform] = raw->transform;
        for (std::size_t i = 1; i < from.components.size(); ++i) {
            const Component& c = *from.components[i];
            if (c.destroyed) continue;
            auto clone = c.Clone();
            clone->owner = raw;
            context.copies[const_cast<Component*>(&c)] = clone.get();
            raw->components.push_back(std::move(clone));
        }
        engine.sceneObjects.push_back(std::move(object));
        made.push_back(raw);
        if (into) {
            // Linked by hand because SetParent could refresh active state and run hooks on a
            // half-built copy.
            raw->transform->parent = into->transform;
            into->transform->children.push_back(raw->transform);
        }
        for (Transform* child : from.transform->children) copy(*child->Owner(), raw);
        return raw;
    };
    SceneObject* root = copy(original, nullptr);

    // 2. References into the original hierarchy now name the copies.
    for (SceneObject* o : made)
        for (auto& c : o->components) c->RemapReferences(context);
    // A separate pass, so no component is registered before references in the whole copy have been
    // remapped.
    for (SceneObject* o : made)
        for (auto& c : o->components) engine.RegisterComponent(c.get());

    // 3. Place the copy, then let it come alive (creation and enable hooks).
    if (stays == WorldPositionStays::Yes) {
        // World placement is read from the original, then written after attaching, because the
        // parent affects the result. An original at world x = 5 gives a copy at x = 5 under
        // whichever parent.
        Vector3 p = original.transform->Position();
        Quaternion r = original.transform->Rotation();
        root->transform->SetParent(parent, WorldPositionStays::No);
        root->transform->Position(p);
        root->transform->Rotation(r);
    } else if (parent) {
        root->transform->SetParent(parent, WorldPositionStays::No);
    }
    // Parent changes only refresh on a change of state; make sure every copy is evaluated.
    std::vector<SceneObject*> stack{root};
    bool parentActive = root->transform->Parent() ? root->transform->Parent()->Owner()->activeInHierarchy : true;
    // Flags are settled from the root down, each parent before its children, and for the whole
    // copy before the loop below runs hooks.
    root->activeInHierarchy = parentActive && root->activeSelf;
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (Transform* c : o->transform->children) {
            c->Owner()->activeInHierarchy = o->activeInHierarchy && c->Owner()->activeSelf;
            stack.push_back(c->Owner());
        }
    }
    for (SceneObject* o : made) {
        // A hook may destroy the copy it runs on; the Ref then turns false and ends the loop
        // before the object is touched again.
        Ref<SceneObject> alive(o);
        for (std::size_t i = 0; alive && i < o->components.size(); ++i) o->components[i]->RefreshActive();
    }
    return root;
}

}  // namespace engine
