#include "ui/ScrollView.h"

#include "engine/FrameDemand.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/RectTransform.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr float STOP_SPEED = 1;           // canvas units per second below which inertia stops
constexpr float VELOCITY_SMOOTHING = 10;  // per second, while dragging

// Screen pixels per local unit of the content's parent.
engine::Vector2 ParentScale(const RectTransform& content) {
    engine::Vector3 s = content.Parent() ? content.Parent()->LossyScale() : engine::Vector3::One();
    return {s.x == 0 ? 1 : s.x, s.y == 0 ? 1 : s.y};
}

}  // namespace

ScrollView::ScrollView(const ScrollView& other)
    : Cloneable(other),
      PointerHandler(other),
      content(other.content),
      viewport(other.viewport),
      horizontal(other.horizontal),
      vertical(other.vertical),
      inertia(other.inertia),
      decelerationRate(other.decelerationRate),
      scrollSensitivity(other.scrollSensitivity) {}

void ScrollView::RemapReferences(const engine::CloneContext& context) {
    content = context.Map(content);
    viewport = context.Map(viewport);
}

RectTransform* ScrollView::Viewport() const {
    if (RectTransform* v = viewport.Get()) return v;
    return RectOf(this);
}

engine::Vector2 ScrollView::NormalizedPosition() const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return {0, 1};
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    float x = cw.width > vw.width ? (vw.x - cw.x) / (cw.width - vw.width) : 0;
    float y = cw.height > vw.height ? (vw.y - cw.y) / (cw.height - vw.height) : 1;
    return {x, y};
}

void ScrollView::NormalizedPosition(engine::Vector2 value) {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return;
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    engine::Vector2 shift;
    if (cw.width > vw.width) shift.x = (vw.x - value.x * (cw.width - vw.width)) - cw.x;
    if (cw.height > vw.height) shift.y = (vw.y - value.y * (cw.height - vw.height)) - cw.y;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 before = c->AnchoredPosition();
    c->AnchoredPosition(before + engine::Vector2{shift.x / scale.x, shift.y / scale.y});
    if (!(c->AnchoredPosition() == before)) onValueChanged.Invoke(NormalizedPosition());
}

void ScrollView::HorizontalNormalizedPosition(float value) { NormalizedPosition({value, NormalizedPosition().y}); }

void ScrollView::VerticalNormalizedPosition(float value) { NormalizedPosition({NormalizedPosition().x, value}); }

engine::Vector2 ScrollView::ClampedPosition(engine::Vector2 anchored) const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return anchored;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 move = anchored - c->AnchoredPosition();
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    cw.x += move.x * scale.x;
    cw.y += move.y * scale.y;
    engine::Vector2 fix;
    if (horizontal) {
        // Wider content stays over the whole viewport; narrower content keeps to the left.
        float x = cw.width > vw.width ? std::clamp(cw.x, vw.XMax() - cw.width, vw.x) : vw.x;
        fix.x = x - cw.x;
    }
    if (vertical) {
        // Taller content stays over the whole viewport; shorter content keeps to the top.
        float y = cw.height > vw.height ? std::clamp(cw.y, vw.YMax() - cw.height, vw.y) : vw.YMax() - cw.height;
        fix.y = y - cw.y;
    }
    return anchored + engine::Vector2{fix.x / scale.x, fix.y / scale.y};
}

bool ScrollView::MoveContentTo(engine::Vector2 anchored) {
    RectTransform* c = Content();
    if (!c) return false;
    engine::Vector2 target = ClampedPosition(anchored);
    if (target == c->AnchoredPosition()) return false;
    c->AnchoredPosition(target);
    onValueChanged.Invoke(NormalizedPosition());
    return true;
}

void ScrollView::OnBeginDrag(const PointerEventData& e) {
    RectTransform* c = Content();
    if (!c) return;
    dragging = true;
    velocity = {};
    dragStartContent = c->AnchoredPosition();
    // From the press, so that the content stays under the finger across the drag threshold.
    dragStartPointer = e.pressPosition;
}

void ScrollView::OnDrag(const PointerEventData& e) {
    RectTransform* c = Content();
    if (!c || !dragging) return;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 moved = e.position - dragStartPointer;
    engine::Vector2 target = dragStartContent;
    if (horizontal) target.x += moved.x / scale.x;
    if (vertical) target.y += moved.y / scale.y;
    MoveContentTo(target);
}

void ScrollView::OnEndDrag(const PointerEventData&) { dragging = false; }

void ScrollView::OnScroll(const PointerEventData& e) {
    RectTransform* c = Content();
    if (!c) return;
    engine::Vector2 target = c->AnchoredPosition();
    // The wheel up shows what is above: the content moves down.
    if (vertical) target.y -= e.scrollDelta * scrollSensitivity;
    else if (horizontal) target.x += e.scrollDelta * scrollSensitivity;
    velocity = {};
    MoveContentTo(target);
}

void ScrollView::OnDisable() {
    dragging = false;
    velocity = {};
    haveLast = false;
}

void ScrollView::OnLateUpdate() {
    RectTransform* c = Content();
    if (!c) return;
    float dt = static_cast<float>(engine::Time::UnscaledDeltaTime().count()) / 1e6f;
    engine::Vector2 pos = c->AnchoredPosition();
    if (dragging) {
        if (haveLast && dt > 0) {
            engine::Vector2 measured = (pos - lastContentPosition) * (1 / dt);
            float k = std::min(1.0f, dt * VELOCITY_SMOOTHING);
            velocity = velocity + (measured - velocity) * k;
        }
    } else {
        if (inertia && dt > 0 && (velocity.x != 0 || velocity.y != 0)) {
            float keep = std::pow(decelerationRate, dt);
            velocity = velocity * keep;
            if (std::hypot(velocity.x, velocity.y) < STOP_SPEED) velocity = {};
            engine::Vector2 target = pos + velocity * dt;
            engine::Vector2 clamped = ClampedPosition(target);
            if (clamped.x != target.x) velocity.x = 0;
            if (clamped.y != target.y) velocity.y = 0;
            MoveContentTo(clamped);
        } else {
            if (!inertia) velocity = {};
            // Content that shrank or was moved out of range comes back inside.
            MoveContentTo(pos);
        }
    }
    lastContentPosition = c->AnchoredPosition();
    haveLast = true;
    if (dragging || velocity.x != 0 || velocity.y != 0) engine::FrameDemand::NextFrame();
}

}  // namespace ui
