// Pointer input on the canvas: hit testing and the events of the elements under the pointer.
//
//     auto handle = ui::PointerClicks(picture->Owner()).Add([](const ui::PointerEventData& e) { ... });
//     ui::Graphic* top = ui::EventSystem::HitTest({540, 960});
//
// Hit testing: the graphics of the active root canvases, topmost first (later canvas, then
// later in tree order). A graphic is hit when it is a raycast target, active and enabled, the
// point lies in its rectangle and inside every mask above it, and every canvas group above it
// blocks raycasts. The first hit wins; what lies below it gets nothing. Graphics that are not
// raycast targets, and groups that do not block raycasts, let the pointer through.
//
// Events, per frame, from the frame's pointer events (engine::Input::PointerEvents) in order:
//   down    to the nearest object, from the hit graphic's up, with a handler for down or click
//   drag    once the pointer has moved DRAG_THRESHOLD pixels from the press while held, to the
//           nearest object with a drag handler (begin drag, drag…, end drag at the up)
//   up      to the object that got the down
//   click   at the up, when the nearest click handler under the pointer is the object that
//           got the down, and no drag began
//   A press soon after another at the same place on the same object counts on (clickCount).
//   scroll  the wheel (engine::Input::ScrollDelta), to the nearest scroll handler under the
//           pointer
// Handlers are components that derive from PointerHandler; only active and enabled ones are
// called. A down on anything else than the selected object deselects it (input fields lose
// focus). Touches do not drive these events: the shell turns the first touch into pointer
// events; gestures read touches (see Gestures.h).
//
// Rotation is not part of the canvas: world rectangles use position and scale only.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Time.h"


namespace ui {

class Graphic;

struct PointerEventData {
    engine::Vector2 position;       // screen pixels, origin at the lower left
    engine::Vector2 pressPosition;  // where the down was
    engine::Vector2 delta;          // since the previous pointer event
    float scrollDelta = 0;          // wheel steps, up positive
    bool dragging = false;
    // Presses in a row on one object, each within DOUBLE_CLICK_TIME and DOUBLE_CLICK_DISTANCE
    // of the one before: 1, 2 for a double click, 3 for a triple click (down, up and click).
    int clickCount = 1;
};

class PointerHandler {
public:
    enum Kind : unsigned { DOWN = 1, UP = 2, CLICK = 4, DRAG = 8, SCROLL = 16, SELECT = 32 };
    virtual ~PointerHandler() = default;
    // The kinds this handler takes (a bit set of Kind).
    virtual unsigned PointerKinds() const = 0;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
    virtual void OnScroll(const PointerEventData&) {}
    virtual void OnDeselect() {}
};

// The click stream of an element: the clicks that reach its scene object.
class PointerClickTrigger : public engine::Cloneable<PointerClickTrigger>, public PointerHandler {
public:
    PointerClickTrigger() : Cloneable(engine::FrameUpdates::No) {}
    // A clone starts without listeners.
    PointerClickTrigger(const PointerClickTrigger& other) : Cloneable(other) {}
    engine::Event<const PointerEventData&>& Clicks() { return clicks; }

    unsigned PointerKinds() const override { return CLICK; }
    void OnPointerClick(const PointerEventData& e) override { clicks.Invoke(e); }

private:
    engine::Event<const PointerEventData&> clicks;
};

// The click stream of `object`, adding its PointerClickTrigger on first use.
engine::Event<const PointerEventData&>& PointerClicks(engine::SceneObject* object);

class EventSystem {
public:
    static constexpr float DRAG_THRESHOLD = 10;  // screen pixels
    static constexpr engine::Micros DOUBLE_CLICK_TIME{500'000};  // unscaled engine time
    static constexpr float DOUBLE_CLICK_DISTANCE = 6;            // screen pixels

    // The topmost graphic that takes the pointer at `screen`, or nullptr.
    static Graphic* HitTest(engine::Vector2 screen);
    static bool IsPointerOverUi(engine::Vector2 screen) { return HitTest(screen) != nullptr; }

    // The selected object (a focused input field), or nullptr.
    static engine::SceneObject* Selected();
    static void SetSelected(engine::SceneObject* object);

    // The nearest click handler under the mouse, or nullptr (see Hover above).
    static engine::SceneObject* Hovered();
    // Whether a press there would do something: a hovered click handler that is not a
    // disabled control. The window shows the hand cursor then.
    static bool PointerOverPressable();

    // Handles this frame's pointer input; the canvas's update hook calls it once per frame.
    static void ProcessInput();
    // The nearest object from `from` up that has an active handler for `kind`.
    static engine::SceneObject* FindHandlerObject(engine::SceneObject* from, PointerHandler::Kind kind);

private:
    static void UpdateHover();
};

}  // namespace ui
