// The scroll view: a viewport that shows a part of a larger content rectangle, moved by
// dragging (with inertia), the wheel, the scroll keys and its scrollbars.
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
// Steps are lines of body text at the reader's text size (LineHeight): a wheel notch scrolls
// WHEEL_LINES of them (or ScrollSensitivity canvas units when authored), Up/Down one, and a
// page is the viewport less a line. The scroll keys act on one scroll view a frame
// (KeyTarget): the one that holds the focus (EventSystem::Selected), else the one under the
// pointer, else the one under the screen's centre.
//   Up / Down                   a line          PageUp / PageDown, Shift+Space / Space   a page
//   Home / End (also with Ctrl) the start / end Left / Right (horizontal views)          a line
// While a text field has the keys only PageUp/PageDown scroll. A key taken in the update
// phase (engine::Input::TakeKey, e.g. arrows moving the focus in a list) does nothing here.
// Reveal scrolls the least distance that brings a rectangle into view (the focus).
//
// Scrollbars: thin bars along the right and bottom edges of the viewport (theme tokens
// `scrollbar` and `scrollbarTrack`) that show while the content overflows; the thumb can be
// dragged and a press in the track pages towards it. They are child objects of the viewport,
// made at start (Scrollbars(false) before start for none).
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "ui/Graphic.h"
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
    static constexpr float WHEEL_LINES = 3;
    // Canvas units per wheel step; 0 (the default): WHEEL_LINES lines of body text.
    float ScrollSensitivity() const { return scrollSensitivity; }
    void ScrollSensitivity(float value) { scrollSensitivity = value; }
    float WheelStep() const;
    // The body text whose lines are the steps: its font size and line spacing before the
    // reader's text scale (ui::Label::TextScale), in canvas units.
    float BodyFontSize() const { return bodyFontSize; }
    void BodyFontSize(float value) { bodyFontSize = value > 0 ? value : bodyFontSize; }
    float BodyLineSpacing() const { return bodyLineSpacing; }
    void BodyLineSpacing(float value) { bodyLineSpacing = value > 0 ? value : bodyLineSpacing; }
    // One line of that body text at the current text scale, in canvas units.
    float LineHeight() const;
    // The viewport's height (or width, for a horizontal view) less a line, in canvas units.
    float PageStep(Axis axis) const;
    bool Scrollbars() const { return scrollbars; }
    void Scrollbars(bool value) { scrollbars = value; }

    // Moves the view by `units` canvas units: +y shows what is below, +x what is to the right
    // (clamped to the range; inertia stops).
    void ScrollBy(engine::Vector2 units);
    // Scrolls the least distance that shows `screenRect` (screen pixels, origin at the lower
    // left, as RectTransform::WorldRect) in the viewport; a rectangle larger than the
    // viewport shows its top (left) edge.
    void Reveal(engine::Rect screenRect);
    // Reveals `target` in every scroll view above it, the nearest first.
    static void RevealInScrollViews(RectTransform* target);
    // Whether the content is larger than the viewport along `axis`, and the view scrolls it.
    bool Overflows(Axis axis) const;

    // The scroll view the scroll keys act on this frame, or nullptr.
    static ScrollView* KeyTarget();
    // Applies this frame's scroll keys to KeyTarget(); the canvas's late-update hook calls it.
    static void ProcessKeys();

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
    void OnStart() override;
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
    float scrollSensitivity = 0;
    float bodyFontSize = 42;
    float bodyLineSpacing = 1.15f;
    bool scrollbars = true;
    engine::Ref<engine::SceneObject> verticalBar, horizontalBar;

    engine::Vector2 velocity;
    bool dragging = false;
    engine::Vector2 dragStartContent;
    engine::Vector2 dragStartPointer;  // screen pixels
    engine::Vector2 lastContentPosition;
    bool haveLast = false;
    engine::Event<engine::Vector2> onValueChanged;
};

// One scrollbar of a scroll view (made by it): draws a thin track and thumb at the far edge of
// its rectangle while the view overflows along its axis; the thumb follows drags, a press in
// the track pages towards the press.
class Scrollbar : public engine::Cloneable<Scrollbar, Graphic>, public PointerHandler {
public:
    static constexpr float HIT_THICKNESS = 28;    // canvas units across the bar that take the pointer
    static constexpr float THICKNESS = 10;        // canvas units drawn
    static constexpr float MIN_THUMB_LENGTH = 48;  // canvas units

    Scrollbar() = default;
    Scrollbar(const Scrollbar& other);

    ScrollView* Scroll() const { return scroll.Get(); }
    void Scroll(ScrollView* value) { scroll = value; }
    ui::Axis Axis() const { return axis; }
    void Axis(ui::Axis value) { axis = value; }

    // The thumb and the track on screen (pixels, origin at the lower left); empty while the
    // view does not overflow.
    engine::Rect ThumbRect() const;
    engine::Rect TrackRect() const;

    void Draw(DrawList& list, const DrawContext& context) const override;
    unsigned PointerKinds() const override { return DOWN | DRAG; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void RemapReferences(const engine::CloneContext& context) override;

private:
    float Along(engine::Vector2 p) const { return axis == ui::Axis::Vertical ? p.y : p.x; }

    engine::Ref<ScrollView> scroll;
    ui::Axis axis = ui::Axis::Vertical;
    bool grabbed = false;
    float grabOffset = 0;  // pixels from the thumb's start to the press
};

}  // namespace ui
