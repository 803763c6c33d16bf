// Scene objects: named nodes of the scene, each with a transform and components.
//
//     auto* go = engine::SceneObject::Create("Panel");
//     auto* label = go->AddComponent<Label>();
//     go->SetActive(false);
//
// The engine owns every scene object; a scene object owns its components and, through its
// transform, its children (destroying a scene object destroys its subtree). Others keep
// Refs. A scene object is active in the hierarchy when it and all its ancestors are active.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class SceneObject final : public Object {
public:
    // A new scene object in the active scene, under `parent` if given (local placement at
    // the parent's origin), with a transform of type TTransform.
    template <class TTransform = Transform>
    static SceneObject* Create(std::string name, Transform* parent = nullptr) {
        return CreateWith(std::move(name), std::make_unique<TTransform>(), parent);
    }
    static SceneObject* CreateWith(std::string name, std::unique_ptr<Transform> transform, Transform* parent);

    // A copy of `original` with its components and subtree; references among the copied
    // objects are turned into references among the copies (Component::RemapReferences).
    static SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                    WorldPositionStays stays = WorldPositionStays::No);

    // The first scene object named `name` that is active in the hierarchy, in the loaded
    // scenes; a name with '/' is a path from a root object.
    static SceneObject* Find(std::string_view name);

    Transform* GetTransform() const { return transform; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth first in child order. With
    // IncludeInactive::No objects not active in the hierarchy (and their subtrees) are skipped.
    template <class T>
    T* GetComponentInChildren(IncludeInactive include = IncludeInactive::No) const {
        T* found = nullptr;
        WalkSubtree(include, [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(IncludeInactive include = IncludeInactive::No) const {
        std::vector<T*> out;
        WalkSubtree(include, [&](const SceneObject& o) {
            for (auto& c : o.components)
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed) out.push_back(t);
            return true;
        });
        return out;
    }
    // This object first, then its ancestors, nearest first.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = transform; t; t = t->Parent())
            if (T* found = t->Owner()->GetComponent<T>()) return found;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    bool ActiveSelf() const { return activeSelf; }
    void SetActive(bool value);
    bool ActiveInHierarchy() const { return activeInHierarchy; }

    // Survives the loading of another scene (the object must be a root; its subtree goes along).
    bool Persistent() const { return persistent; }
    void MarkPersistent();

    // An authoring aid: the object is left out of hierarchy listings and UI dumps.
    bool HiddenInHierarchy() const { return hiddenInHierarchy; }
    void HiddenInHierarchy(bool value) { hiddenInHierarchy = value; }

    Scene GetScene() const { return scene; }

    // Calls ReceiveMessage(name, argument) on every component of this object that is active
    // and enabled; returns true when one of them knew the message.
    bool SendMessage(std::string_view name, std::optional<std::string> argument = std::nullopt);
    // Finds the active scene object `objectName` (as Find) and sends it the message; false
    // when there is no such object or nothing knew the message.
    static bool SendMessageTo(std::string_view objectName, std::string_view message,
                              std::optional<std::string> argument = std::nullopt);

    // The path of names from the scene root ("Canvas/Menu/Title").
    std::string Path() const;

    // Walks this object and its descendants depth first; `visit` returns false to stop.
    // The hierarchy must not be edited during the walk (SetParent fails while one runs).
    void WalkSubtree(IncludeInactive include, const std::function<bool(const SceneObject&)>& visit) const;

    SceneObject(std::string name, std::unique_ptr<Transform> transform);
    ~SceneObject() override;

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend class SceneManager;

    static int walksRunning;  // hierarchy walks in progress; edits are refused meanwhile
    bool WalkSubtreeImpl(IncludeInactive include, const std::function<bool(const SceneObject&)>& visit) const;
    void RefreshActiveInHierarchy();  // after SetActive or a parent change
    void AdoptScene(const Scene& newScene);  // this object and its subtree move to `newScene`

    Transform* transform;
    std::vector<std::unique_ptr<Component>> components;  // components[0] is the transform
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool persistent = false;
    bool hiddenInHierarchy = false;
    bool dying = false;  // in the destruction step
    Scene scene;
};

// Clone bookkeeping handed to Component::RemapReferences.
class CloneContext {
public:
    // The copy of `original` when it was copied in this clone, else `original` itself.
    Object* Map(Object* original) const {
        auto it = copies.find(original);
        return it == copies.end() ? original : it->second;
    }
    template <class T>
    Ref<T> Map(const Ref<T>& original) const {
        T* o = original.Get();
        return Ref<T>(o ? static_cast<T*>(Map(static_cast<Object*>(o))) : nullptr);
    }

private:
    friend class SceneObject;
    std::unordered_map<Object*, Object*> copies;
};

// The first component of type T that is active and enabled on the scene objects of the
// loaded scenes (the persistent scene included), in creation order; nullptr when none.
template <class T>
T* FindFirstActive() {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return nullptr;
    for (auto& object : engine->SceneObjects()) {
        if (!object->ActiveInHierarchy()) continue;
        for (auto& c : object->Components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsActiveAndEnabled()) return t;
    }
    return nullptr;
}

}  // namespace engine
