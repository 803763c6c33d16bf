// The placement of a scene object and its place in the hierarchy.
//
// Local position, rotation and scale are relative to the parent; the world values combine
// them with every ancestor's. Moving a child to a parent (SetParent) appends it as the
// parent's last child. SetParent keeps the world placement unless told to keep the local one.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

enum class WorldPositionStays { No, Yes };

class Transform : public Cloneable<Transform> {
public:
    Transform() : Cloneable(FrameUpdates::No) {}
    Transform(const Transform& other);

    Transform* Parent() const { return parent; }
    // Moves this transform under `newParent` (nullptr: to the scene root) as its last child.
    // Fails with a logic error when `newParent` is this transform or one of its descendants.
    void SetParent(Transform* newParent, WorldPositionStays stays = WorldPositionStays::Yes);

    int ChildCount() const { return static_cast<int>(children.size()); }
    Transform* GetChild(int index) const;  // nullptr when out of range
    const std::vector<Transform*>& Children() const { return children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;  // true for itself, too
    // The descendant at `path` ("a/b/c", names of children), or nullptr.
    Transform* Find(std::string_view path) const;
    Transform* Root();

    Vector3 LocalPosition() const { return localPosition; }
    void LocalPosition(Vector3 value);
    Quaternion LocalRotation() const { return localRotation; }
    void LocalRotation(Quaternion value);
    Vector3 LocalScale() const { return localScale; }
    void LocalScale(Vector3 value);

    Vector3 Position() const;
    void Position(Vector3 world);
    Quaternion Rotation() const;
    void Rotation(Quaternion world);
    Vector3 LossyScale() const;

    // World point of a local point, and the reverse.
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    // A count of the changes to what stands where, in the whole process: local placements
    // written, parents and child orders changed, objects activated or deactivated,
    // components enabled or disabled. A cache of the hierarchy (the canvas's hit-test
    // snapshot) is still good while the count stands.
    static std::uint64_t HierarchyChanges() { return hierarchyChanges; }
    static void NoteHierarchyChange() { ++hierarchyChanges; }

protected:
    // Told when the parent or the list of children changes, and when the local placement
    // is written; rect transforms use them to mark layouts dirty.
    virtual void OnParentChanged() {}
    virtual void OnChildrenChanged() {}
    virtual void OnPlacementChanged() {}

private:
    friend class SceneObject;
    friend class Engine;
    void DetachFromParent();

    static inline std::uint64_t hierarchyChanges = 0;

    Transform* parent = nullptr;
    std::vector<Transform*> children;
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::One();
};

}  // namespace engine
