// Rect transforms: the placement of a canvas element as a rectangle inside its parent's.
//
// A rectangle is anchored to its parent: `AnchorMin` and `AnchorMax` are fractions of the
// parent's rectangle (equal anchors: a point; different anchors: a stretching area). The
// element's size is the anchor area's size plus `SizeDelta`; its `Pivot` (a fraction of its
// own rectangle) sits at `AnchoredPosition` from the anchor reference point (the point of
// the anchor area at the pivot's fractions). Edge offsets (`OffsetMin`, `OffsetMax`) are the
// same placement seen from the lower-left and upper-right corners.
//
//     auto* panel = ui::CreateUiObject("Panel", canvas->GetTransform());
//     auto* rt = ui::RectOf(panel);
//     rt->AnchorMin({0, 1}); rt->AnchorMax({1, 1});   // stretch along the top edge
//     rt->Height(200);                                // grows about the pivot
//
// Local coordinates: `Rect()` is relative to the pivot (the transform's local position), y up.
// The local position of a rect transform follows its anchored position and its parent's
// rectangle; writing the local position (ResetLocal, reparenting) updates the anchored
// position instead. Size changes mark the layout that the element takes part in (see
// Layout.h), which the layout pass of the frame rebuilds.
//
// Threading: main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Transform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class SceneObject;
}

namespace ui {

using engine::Vector2;

enum class Axis { Horizontal = 0, Vertical = 1 };

class CanvasGroup;
class ContentSizeFitter;
class Graphic;
class LayoutElement;
class LayoutGroup;
class LayoutSource;
class Mask;

// A component that sizes its element from the element's width itself (a text block that
// fits its height to its wrapped text): told when that width changed, at once — within the
// layout pass that changed it, so the heights it sets are placed in the same pass.
class WidthFollower {
public:
    virtual ~WidthFollower() = default;
    virtual void WidthChanged() = 0;
};

class RectTransform : public engine::Cloneable<RectTransform, engine::Transform> {
public:
    RectTransform();
    RectTransform(const RectTransform& other);
    ~RectTransform() override;

    // `t` as a rect transform, or nullptr: a quick test without a dynamic cast.
    static RectTransform* AsRect(const engine::Transform* t);

    // The canvas components of this object, found once and kept until its component list
    // changes. Entries may be disabled; callers check.
    struct Parts {
        LayoutGroup* group = nullptr;
        ContentSizeFitter* fitter = nullptr;
        LayoutElement* element = nullptr;
        Mask* mask = nullptr;
        bool hasLabel = false;
        std::vector<const LayoutSource*> sources;  // in component order
        std::vector<engine::Component*> sourceComponents;
        std::vector<Graphic*> graphics;
        std::vector<CanvasGroup*> groups;
        std::vector<WidthFollower*> widthFollowers;
    };
    const Parts& GetParts() const;

    Vector2 AnchorMin() const { return anchorMin; }
    void AnchorMin(Vector2 value);
    Vector2 AnchorMax() const { return anchorMax; }
    void AnchorMax(Vector2 value);
    Vector2 Pivot() const { return pivot; }
    // The anchored position stays, so the rectangle moves around the new pivot.
    void Pivot(Vector2 value);
    Vector2 AnchoredPosition() const { return anchoredPosition; }
    void AnchoredPosition(Vector2 value);
    Vector2 SizeDelta() const { return sizeDelta; }
    void SizeDelta(Vector2 value);
    Vector2 OffsetMin() const;
    void OffsetMin(Vector2 value);
    Vector2 OffsetMax() const;
    void OffsetMax(Vector2 value);

    // The rectangle in local coordinates (origin at the pivot).
    engine::Rect Rect() const;
    Vector2 Size() const;
    float Width() const { return Size().x; }
    float Height() const { return Size().y; }
    // Sets the size along one axis with the anchors as they are: the pivot stays in place,
    // the lower edge moves by (change × pivot) and the upper edge by the rest.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void Width(float value) { SetSizeWithCurrentAnchors(Axis::Horizontal, value); }
    void Height(float value) { SetSizeWithCurrentAnchors(Axis::Vertical, value); }

    // The parent's rectangle (zero at the origin when the parent is no rect transform).
    engine::Rect ParentRect() const;

    // World corners, lower-left, upper-left, upper-right, lower-right. Under a canvas, world
    // units are screen pixels with the origin at the lower left.
    void GetWorldCorners(engine::Vector3 out[4]) const;
    // The axis-aligned box around the world corners.
    engine::Rect WorldRect() const;
    // A world (screen) point in local coordinates of this rectangle (origin at the pivot).
    Vector2 ScreenToLocal(Vector2 screen) const;

    // Marks the layout this element takes part in for the next layout pass.
    void MarkLayoutDirty();

protected:
    void OnParentChanged() override;
    void OnChildrenChanged() override;
    void OnPlacementChanged() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LayoutGroup;
    friend class GridLayoutGroup;
    friend class FlowLayoutGroup;
    // Recomputes the local position from the anchored position and the parent rectangle,
    // and passes a size change (from `oldSize`, or any with `force`) on to the children.
    void Apply(Vector2 oldSize, bool force = false);
    void ApplyKeepingSize() { Apply(Size()); }
    Vector2 AnchorReference() const;  // in the parent's local coordinates
    void SizeChanged(Vector2 oldSize, bool force);  // children follow; layouts are marked
    // A layout group's placement along one axis: anchored at the parent's left (x) or top
    // (y) edge, `fromStart` from it, with `size` (nullptr: the current size).
    void SetLayoutPlacement(Axis axis, float fromStart, const float* size);

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};
    bool applying = false;  // our own write of the local position, not the user's
    engine::Ref<engine::Transform> lastParent;

    // Caches: the size (valid for one parent), the parts (valid for one component list).
    mutable Vector2 sizeCache;
    mutable const engine::Transform* sizeCacheParent = nullptr;
    mutable bool sizeCacheValid = false;
    mutable Parts parts;
    mutable std::size_t partsCount = 0;
    mutable std::uint32_t partsBackSerial = 0;
};

// A new scene object with a rect transform, under `parent` (local placement at its origin).
engine::SceneObject* CreateUiObject(std::string name, engine::Transform* parent = nullptr);
// The rect transform of a scene object or component, or nullptr when it has none.
RectTransform* RectOf(const engine::SceneObject* object);
RectTransform* RectOf(const engine::Component* component);

}  // namespace ui
