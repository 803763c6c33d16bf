/*
 * Keeps a tree of transforms and derives world placement from local values on demand. Nothing is
 * cached: a world read recurses through the parents up to the root, and a world write is converted
 * into the parent's space and stored as a local value. A transform with a parent stands exactly
 * once in that parent's children, which the sibling and detach code relies on. Edits raise the
 * shared change count and call the hooks that subclasses override.
 */
#include "engine/Transform.h"

#include "engine/SceneObject.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

// Parent and children are left out, so a copy starts as a root with no children.
Transform::Transform(const Transform& other)
    : Cloneable(other),
      localPosition(other.localPosition),
      localRotation(other.localRotation),
      localScale(other.localScale) {}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent) return 0;
    auto& sibs = parent->children;
    return static_cast<int>(std::find(sibs.begin(), sibs.end(), this) - sibs.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent) return;
    auto& sibs = parent->children;
    auto it = std::find(sibs.begin(), sibs.end(), this);
    sibs.erase(it);
    // Clamped after the erase, when the list is one shorter. With A, B, C, moving A to index 3
    // leaves B, C, clamps to 2 and gives B, C, A; SetAsLastSibling relies on this.
    index = std::clamp(index, 0, static_cast<int>(sibs.size()));
    sibs.insert(sibs.begin() + index, this);
    ++hierarchyChanges;
    parent->OnChildrenChanged();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(parent ? parent->ChildCount() : 0); }

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent)
        if (t == ancestor) return true;
    return false;
}

// An empty path gives this transform. Among children of the same name the first is taken, without
// going back: if the first "a" has no "b", "a/b" fails even when a second "a" has one.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (Transform* c : at->children)
            if (c->Owner() && c->Owner()->Name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent) t = t->parent;
    return t;
}

void Transform::DetachFromParent() {
    if (!parent) return;
    auto& sibs = parent->children;
    sibs.erase(std::find(sibs.begin(), sibs.end(), this));
    Transform* old = parent;
    // Cleared before the hook runs, so the old parent's handler sees both sides of the link
    // already gone.
    parent = nullptr;
    ++hierarchyChanges;
    old->OnChildrenChanged();
}

void Transform::SetParent(Transform* newParent, WorldPositionStays stays) {
    if (SceneObject::walksRunning > 0)
        throw std::logic_error("engine: the hierarchy was edited while it was being walked");
    // IsChildOf is true for the transform itself, so this one test covers both cases. It comes
    // before any change, so a refused move leaves the tree as it was.
    if (newParent && newParent->IsChildOf(this))
        throw std::logic_error("engine: a transform cannot become a child of itself or of its descendants");
    // World values depend on the old parent chain, so they are read before the detach.
    Vector3 worldPosition = Position();
    Quaternion worldRotation = Rotation();
    Vector3 worldScale = LossyScale();
    DetachFromParent();
    parent = newParent;
    if (newParent) newParent->children.push_back(this);
    ++hierarchyChanges;
    if (stays == WorldPositionStays::Yes) {
        Position(worldPosition);
        Rotation(worldRotation);
        Vector3 ps = newParent ? newParent->LossyScale() : Vector3::One();
        // A world scale of 2 under a parent scale of 4 becomes 0.5. Where the parent's scale is 0
        // the world value is kept, avoiding a division by zero.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    if (SceneObject* o = Owner()) {
        if (newParent && newParent->Owner()) o->AdoptScene(newParent->Owner()->GetScene());
        o->RefreshActiveInHierarchy();
    }
    OnParentChanged();
    if (newParent) newParent->OnChildrenChanged();
    OnPlacementChanged();
}

void Transform::LocalPosition(Vector3 value) {
    // Writing an equal value leaves the count alone, so caches stay good, but the hook is still
    // called.
    if (!(localPosition == value)) ++hierarchyChanges;
    localPosition = value;
    OnPlacementChanged();
}
void Transform::LocalRotation(Quaternion value) {
    if (!(localRotation == value)) ++hierarchyChanges;
    localRotation = value;
    OnPlacementChanged();
}
void Transform::LocalScale(Vector3 value) {
    if (!(localScale == value)) ++hierarchyChanges;
    localScale = value;
    OnPlacementChanged();
}

Vector3 Transform::Position() const { return parent ? parent->TransformPoint(localPosition) : localPosition; }

void Transform::Position(Vector3 world) { LocalPosition(parent ? parent->InverseTransformPoint(world) : world); }

Quaternion Transform::Rotation() const { return parent ? parent->Rotation() * localRotation : localRotation; }

void Transform::Rotation(Quaternion world) {
    // The inverse goes on the left because Rotation() puts the parent's rotation on the left; the
    // two then cancel out.
    LocalRotation(parent ? parent->Rotation().Inverse() * world : world);
}

Vector3 Transform::LossyScale() const {
    return parent ? Vector3::Scale(parent->LossyScale(), localScale) : localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale first, then rotation, then offset: with position 10, scale 2 and no rotation, local x
    // 3 becomes 16.
    return Position() + Rotation() * Vector3::Scale(LossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes TransformPoint in reverse order: 16 less 10 is 6, divided by scale 2 gives 3. An axis
    // of scale 0 is left undivided.
    Vector3 v = Rotation().Inverse() * (world - Position());
    Vector3 s = LossyScale();
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

}  // namespace engine
