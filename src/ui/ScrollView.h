// The scroll view: a viewport that shows a part of a larger content rectangle, moved by
// dragging (with inertia) and the wheel.
//
//     auto* scroll = viewportObject->AddComponent<ui::ScrollView>();
//     scroll->Content(ui::RectOf(contentObject));
//     scroll->Horizontal(false);
//     scroll->NormalizedPosition({0, 1});   // the top-left end
//     scroll->Enabled(false);               // frozen: drags and inertia do nothing
//
// The normalized position runs from 0 to 1 per axis over the range the content can move: x 0
// shows the content's left edge, y 1 its top edge. When the content is not larger than the
// viewport along an axis, it stays at the start end (left, top): the position reads x 0,
// y 1 and writes do nothing. Along the axes it scrolls, the content is kept over the
// viewport (no elastic overshoot), also when it shrinks. After a drag the content keeps its
// velocity, which falls to DecelerationRate of itself per second, on unscaled time. The
// content's anchored position may be written directly; the scroll view reads it back each
// frame.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"

namespace ui {

class RectTransform;

class ScrollView : public engine::Cloneable<ScrollView>, public PointerHandler {
public:
    ScrollView() = default;
    ScrollView(const ScrollView& other);

    RectTransform* Content() const { return content.Get(); }
    void Content(RectTransform* value) { content = value; }
    // The visible area; this object's rectangle when none is set.
    RectTransform* Viewport() const;
    void Viewport(RectTransform* value) { viewport = value; }
    bool Horizontal() const { return horizontal; }
    void Horizontal(bool value) { horizontal = value; }
    bool Vertical() const { return vertical; }
    void Vertical(bool value) { vertical = value; }
    bool Inertia() const { return inertia; }
    void Inertia(bool value) { inertia = value; }
    // Share of the velocity kept after one second.
    float DecelerationRate() const { return decelerationRate; }
    void DecelerationRate(float value) { decelerationRate = value; }
    // Canvas units per wheel step.
    float ScrollSensitivity() const { return scrollSensitivity; }
    void ScrollSensitivity(float value) { scrollSensitivity = value; }

    engine::Vector2 NormalizedPosition() const;
    void NormalizedPosition(engine::Vector2 value);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    void HorizontalNormalizedPosition(float value);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void VerticalNormalizedPosition(float value);

    engine::Vector2 Velocity() const { return velocity; }
    void Velocity(engine::Vector2 value) { velocity = value; }
    void StopMovement() { velocity = {}; }
    bool IsDragging() const { return dragging; }

    // The content's position changed (by a drag, inertia, the wheel or a write).
    engine::Event<engine::Vector2>& OnValueChanged() { return onValueChanged; }

    unsigned PointerKinds() const override { return DRAG | SCROLL; }
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void OnScroll(const PointerEventData& e) override;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnDisable() override;
    void OnLateUpdate() override;

private:
    // Sets the content position, clamped to the range; returns whether it moved.
    bool MoveContentTo(engine::Vector2 anchored);
    engine::Vector2 ClampedPosition(engine::Vector2 anchored) const;

    engine::Ref<RectTransform> content;
    engine::Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 40;

    engine::Vector2 velocity;
    bool dragging = false;
    engine::Vector2 dragStartContent;
    engine::Vector2 dragStartPointer;  // screen pixels
    engine::Vector2 lastContentPosition;
    bool haveLast = false;
    engine::Event<engine::Vector2> onValueChanged;
};

}  // namespace ui
