/*
 * Turns anchors, pivot, anchored position and size delta into a local position and a size, and
 * keeps both in step with the parent's rectangle. A setter that can change the size reads the old
 * size first, then changes its field and calls Apply, which drops the cached size, writes the
 * local position and, when the size differs, goes down through SizeChanged into the children's own
 * Apply. A local position written from outside takes the opposite way through OnPlacementChanged,
 * and the applying flag keeps the two directions apart.
 */
#include "ui/RectTransform.h"

#include "engine/SceneObject.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/Text.h"
#include "ui/UiSystem.h"

#include <algorithm>

namespace ui {

namespace {
float Axis2(Vector2 v, Axis axis) { return axis == Axis::Horizontal ? v.x : v.y; }
void SetAxis2(Vector2& v, Axis axis, float value) { (axis == Axis::Horizontal ? v.x : v.y) = value; }
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Identity and caches

namespace {
// Slot → serial of the live rect transforms: "is this transform a rect transform" without
// a dynamic cast, which the layout and the canvas walk ask very often.
std::vector<std::uint32_t>& RectSerials() {
    // Built on first use, so a rect transform created during static initialization already finds
    // the table.
    static std::vector<std::uint32_t> serials;
    return serials;
}
void RegisterRect(engine::ObjectId id) {
    auto& s = RectSerials();
    // Serial 0 marks a slot that holds no live rect transform.
    if (id.slot >= s.size()) s.resize(id.slot + 1, 0);
    s[id.slot] = id.serial;
}
}  // namespace

RectTransform::RectTransform() { RegisterRect(Id()); }

// Copies the placement fields alone. The parts cache must start empty, because its pointers would
// lead to the source's components, and the copy registers under its own id.
RectTransform::RectTransform(const RectTransform& other)
    : Cloneable(other),
      anchorMin(other.anchorMin),
      anchorMax(other.anchorMax),
      pivot(other.pivot),
      anchoredPosition(other.anchoredPosition),
      sizeDelta(other.sizeDelta) {
    RegisterRect(Id());
}

RectTransform::~RectTransform() {
    auto& s = RectSerials();
    // The serial is compared first, so an entry that another object has since written into the
    // same slot survives.
    if (Id().slot < s.size() && s[Id().slot] == Id().serial) s[Id().slot] = 0;
}

RectTransform* RectTransform::AsRect(const engine::Transform* t) {
    if (!t) return nullptr;
    engine::ObjectId id = t->Id();
    const auto& s = RectSerials();
    // An equal slot with a different serial is a leftover of another object. The cast holds
    // because the constructors of this class are what fill the table.
    if (id.slot < s.size() && s[id.slot] == id.serial) return static_cast<RectTransform*>(const_cast<engine::Transform*>(t));
    return nullptr;
}

const RectTransform::Parts& RectTransform::GetParts() const {
    const engine::SceneObject* o = Owner();
    if (!o) return parts;
    const auto& components = o->Components();
    std::uint32_t back = components.empty() ? 0 : components.back()->Id().serial;
    // Count and last serial together stand for the component list: replacing one of three
    // components keeps the count at 3, but a new last component brings a new serial.
    if (partsCount == components.size() && partsBackSerial == back) return parts;
    parts = Parts{};
    for (const auto& c : components) {
        engine::Component* raw = c.get();
        // Of several groups, fitters, elements or masks the first in component order wins, while
        // the lists below collect every match. The tests are independent, so one component can
        // fill several entries.
        if (auto* g = dynamic_cast<LayoutGroup*>(raw); g && !parts.group) parts.group = g;
        if (auto* f = dynamic_cast<ContentSizeFitter*>(raw); f && !parts.fitter) parts.fitter = f;
        if (auto* e = dynamic_cast<LayoutElement*>(raw); e && !parts.element) parts.element = e;
        if (auto* m = dynamic_cast<Mask*>(raw); m && !parts.mask) parts.mask = m;
        if (dynamic_cast<Label*>(raw)) parts.hasLabel = true;
        // Both lists grow together: index i in one is the same component as index i in the other.
        if (auto* src = dynamic_cast<const LayoutSource*>(raw)) {
            parts.sources.push_back(src);
            parts.sourceComponents.push_back(raw);
        }
        if (auto* gr = dynamic_cast<Graphic*>(raw)) parts.graphics.push_back(gr);
        if (auto* cg = dynamic_cast<CanvasGroup*>(raw)) parts.groups.push_back(cg);
        if (auto* wf = dynamic_cast<WidthFollower*>(raw)) parts.widthFollowers.push_back(wf);
    }
    partsCount = components.size();
    partsBackSerial = back;
    return parts;
}

// ---------------------------------------------------------------------------------------
// Placement

engine::Rect RectTransform::ParentRect() const {
    if (auto* p = AsRect(Parent())) return p->Rect();
    return {};
}

// With a parent 800 wide, anchors 0 and 1 and a size delta of -20, the width is 780; with equal
// anchors it is the size delta itself. The cache notices a different parent by its pointer, but a
// resized parent only through Apply.
Vector2 RectTransform::Size() const {
    if (!sizeCacheValid || sizeCacheParent != Parent()) {
        engine::Rect p = ParentRect();
        sizeCache = {p.width * (anchorMax.x - anchorMin.x) + sizeDelta.x,
                     p.height * (anchorMax.y - anchorMin.y) + sizeDelta.y};
        sizeCacheParent = Parent();
        sizeCacheValid = true;
    }
    return sizeCache;
}

engine::Rect RectTransform::Rect() const {
    Vector2 s = Size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// A parent 400 wide with a centred pivot starts at x = -200. Anchors 0.25 and 0.75 with pivot 0
// give the fraction 0.25, so the reference is -200 + 100 = -100.
Vector2 RectTransform::AnchorReference() const {
    engine::Rect p = ParentRect();
    Vector2 a{detail::Lerp(anchorMin.x, anchorMax.x, pivot.x), detail::Lerp(anchorMin.y, anchorMax.y, pivot.y)};
    return {p.x + p.width * a.x, p.y + p.height * a.y};
}

// `oldSize` has to be read before the field changes, since the cache is dropped here and the new
// size is compared with it.
void RectTransform::Apply(Vector2 oldSize, bool force) {
    sizeCacheValid = false;  // the anchors, the size delta or the parent's rectangle changed
    Vector2 ref = AnchorReference();
    engine::Vector3 lp = LocalPosition();
    engine::Vector3 want{ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, lp.z};
    if (!(want == lp)) {
        // While this is set, OnPlacementChanged returns at once and does not recompute the
        // anchored position from our own write.
        applying = true;
        LocalPosition(want);
        applying = false;
    }
    detail::Touch();
    if (force || !(Size() == oldSize)) SizeChanged(oldSize, force);
}

void RectTransform::SizeChanged(Vector2 oldSize, bool force) {
    // Children are placed relative to this rectangle: bring them along. A child's old size
    // follows from this one's old size (unknown when forced: then the whole subtree redoes).
    for (engine::Transform* child : Children())
        if (auto* rt = AsRect(child)) {
            // Same formula as Size(), fed with the old parent size. For a child with equal anchors
            // the span is 0, so its old and new sizes match: it is repositioned, and the recursion
            // ends there.
            Vector2 span = rt->anchorMax - rt->anchorMin;
            rt->Apply(Vector2{oldSize.x * span.x, oldSize.y * span.y} + rt->sizeDelta, force);
        }
    // A size change matters to the layout when this object lays out children, has content
    // whose preferred size depends on its width, or stands in a group that stacks it.
    const Parts& p = GetParts();
    RectTransform* above = AsRect(Parent());
    if (p.group || p.hasLabel || (above && above->GetParts().group)) MarkLayoutDirty();
    if (!p.widthFollowers.empty() && (force || oldSize.x != Size().x)) {
        // Copied: a follower may change the components.
        std::vector<WidthFollower*> followers = p.widthFollowers;
        for (WidthFollower* f : followers) f->WidthChanged();
    }
}

void RectTransform::AnchorMin(Vector2 value) {
    if (value == anchorMin) return;
    Vector2 old = Size();
    anchorMin = value;
    Apply(old);
}

void RectTransform::AnchorMax(Vector2 value) {
    if (value == anchorMax) return;
    Vector2 old = Size();
    anchorMax = value;
    Apply(old);
}

// The size stays the same, so Apply does not reach the children through SizeChanged; the loop at
// the end does that instead.
void RectTransform::Pivot(Vector2 value) {
    if (value == pivot) return;
    Vector2 old = Size();
    pivot = value;
    Apply(old);
    // The rectangle moved about its local origin: children sit relative to its corners.
    for (engine::Transform* child : Children())
        if (auto* rt = AsRect(child)) rt->ApplyKeepingSize();
}

// Children keep their local positions, because this rectangle does not change in its own
// coordinates.
void RectTransform::AnchoredPosition(Vector2 value) {
    if (value == anchoredPosition) return;
    anchoredPosition = value;
    ApplyKeepingSize();
}

void RectTransform::SizeDelta(Vector2 value) {
    if (value == sizeDelta) return;
    Vector2 old = Size();
    sizeDelta = value;
    Apply(old);
}

// With a size delta of 100, pivot 0.5 and anchored position 10, the offsets are -40 (min) and 60
// (max).
Vector2 RectTransform::OffsetMin() const { return anchoredPosition - Mul(sizeDelta, pivot); }

Vector2 RectTransform::OffsetMax() const { return anchoredPosition + Mul(sizeDelta, Vector2{1 - pivot.x, 1 - pivot.y}); }

// Moves the lower-left corner and leaves the upper-right one in place. From offsets -40 and 60
// with pivot 0.5, setting -20 gives a change of 20, a size delta of 80 and an anchored position of
// 20, so the upper offset is still 20 + 40 = 60.
void RectTransform::OffsetMin(Vector2 value) {
    Vector2 change = value - OffsetMin();
    if (change == Vector2{}) return;
    Vector2 old = Size();
    sizeDelta = sizeDelta - change;
    anchoredPosition = anchoredPosition + Mul(change, Vector2{1 - pivot.x, 1 - pivot.y});
    Apply(old);
}

void RectTransform::OffsetMax(Vector2 value) {
    Vector2 change = value - OffsetMax();
    if (change == Vector2{}) return;
    Vector2 old = Size();
    sizeDelta = sizeDelta + change;
    anchoredPosition = anchoredPosition + Mul(change, pivot);
    Apply(old);
}

// Solves the size formula for the size delta: for size 300 in a parent of 800 with an anchor span
// of 0.5, it becomes 300 - 400 = -100.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    engine::Rect p = ParentRect();
    float parentSize = axis == Axis::Horizontal ? p.width : p.height;
    float anchorSpan = Axis2(anchorMax, axis) - Axis2(anchorMin, axis);
    Vector2 delta = sizeDelta;
    SetAxis2(delta, axis, size - parentSize * anchorSpan);
    SizeDelta(delta);
}

void RectTransform::SetLayoutPlacement(Axis axis, float fromStart, const float* size) {
    // Anchored at the parent's left (x) or top (y) edge, `fromStart` from that edge.
    Vector2 old = Size();
    // Read before the anchors collapse to one edge, which would otherwise lose the stretched part
    // of the size.
    float current = Axis2(old, axis);
    float edge = axis == Axis::Horizontal ? 0.0f : 1.0f;
    SetAxis2(anchorMin, axis, edge);
    SetAxis2(anchorMax, axis, edge);
    float s = size ? *size : current;
    SetAxis2(sizeDelta, axis, s);
    // Converts the distance of the near edge into a pivot position. With `fromStart` 10, size 40
    // and pivot 0.5, x becomes 30 and y becomes -30, as y counts down from the top.
    if (axis == Axis::Horizontal) anchoredPosition.x = fromStart + s * pivot.x;
    else anchoredPosition.y = -fromStart - s * (1 - pivot.y);
    Apply(old);
}

// ---------------------------------------------------------------------------------------
// World space

void RectTransform::GetWorldCorners(engine::Vector3 out[4]) const {
    engine::Rect r = Rect();
    out[0] = TransformPoint({r.x, r.y, 0});
    out[1] = TransformPoint({r.x, r.YMax(), 0});
    out[2] = TransformPoint({r.XMax(), r.YMax(), 0});
    out[3] = TransformPoint({r.XMax(), r.y, 0});
}

engine::Rect RectTransform::WorldRect() const {
    engine::Vector3 c[4];
    GetWorldCorners(c);
    // Rotation or a negative scale can make any corner the smallest or largest, so all four are
    // compared.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
    engine::Vector3 p = InverseTransformPoint({screen.x, screen.y, Position().z});
    return {p.x, p.y};
}

// ---------------------------------------------------------------------------------------
// Hooks from the transform

void RectTransform::MarkLayoutDirty() { LayoutRebuilder::MarkLayoutForRebuild(this); }

// Inverse of the position step in Apply: with the reference at -100, a local x of -70 means an
// anchored x of 30.
void RectTransform::OnPlacementChanged() {
    if (applying) return;
    // Someone wrote the local position (a reset, a reparenting): it now says where the
    // pivot is, so the anchored position follows it.
    Vector2 ref = AnchorReference();
    engine::Vector3 lp = LocalPosition();
    anchoredPosition = {lp.x - ref.x, lp.y - ref.y};
    detail::Touch();
}

// Parent() is already the new parent here, which is why the old one is kept in lastParent to have
// its layout marked. Size() also reads the new parent, so Apply would see no difference without
// `force`.
void RectTransform::OnParentChanged() {
    if (auto* old = AsRect(lastParent.Get())) old->MarkLayoutDirty();
    lastParent = Parent();
    // A new parent rectangle: a stretched size changes, and the children follow.
    Apply(Size(), /*force=*/true);
    MarkLayoutDirty();
    detail::Touch();
}

void RectTransform::OnChildrenChanged() {
    detail::Touch();
    if (GetParts().group) MarkLayoutDirty();
}

void RectTransform::OnEnable() {
    detail::Touch();
    lastParent = Parent();
    MarkLayoutDirty();
}

// The parent's layout is marked and not this one's, since it is the parent that has one element
// fewer to place.
void RectTransform::OnDisable() {
    detail::Touch();
    if (auto* p = AsRect(Parent())) p->MarkLayoutDirty();
}

// ---------------------------------------------------------------------------------------

engine::SceneObject* CreateUiObject(std::string name, engine::Transform* parent) {
    return engine::SceneObject::Create<RectTransform>(std::move(name), parent);
}

RectTransform* RectOf(const engine::SceneObject* object) {
    return object ? RectTransform::AsRect(object->GetTransform()) : nullptr;
}

RectTransform* RectOf(const engine::Component* component) {
    return component ? RectTransform::AsRect(component->GetTransform()) : nullptr;
}

}  // namespace ui
