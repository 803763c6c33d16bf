/*
 * Turns the frame's pointer events and wheel movement into calls on handler components. Each event
 * is hit tested against the snapshot of graphics, and the nearest ancestor with a fitting handler
 * becomes the target. A down stores its press, click and drag targets in the shared run state, and
 * the following moves and the up work from those, so a gesture stays with the objects it began on.
 * Selection and hover live in the same state; hover is brought up to date after the events, before
 * the wheel is handled.
 */
#include "ui/Pointer.h"

#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Focus.h"
#include "ui/Graphic.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

engine::SceneObject* OwnerOf(Graphic* g) { return g ? g->Owner() : nullptr; }

// The active handlers of `kind` on one object, as refs: a handler may change the object.
std::vector<engine::Ref<engine::Component>> HandlersOn(engine::SceneObject* object, PointerHandler::Kind kind) {
    std::vector<engine::Ref<engine::Component>> out;
    if (!object) return out;
    for (const auto& c : object->Components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        // Disabled handlers do not count, so FindHandlerObject climbs past an object that has no
        // others.
        if (h && (h->PointerKinds() & kind) && c->IsActiveAndEnabled()) out.emplace_back(c.get());
    }
    return out;
}

// Calls each fitting handler on one object; a null object gets no call. The handlers are collected
// up front, so one added during a call has to wait for the next event.
template <class F>
void Dispatch(engine::SceneObject* object, PointerHandler::Kind kind, F&& call) {
    for (auto& ref : HandlersOn(object, kind)) {
        engine::Component* c = ref.Get();
        // An earlier handler in this loop may have destroyed or disabled this one.
        if (!c || !c->IsActiveAndEnabled()) continue;
        call(*dynamic_cast<PointerHandler*>(c));
    }
}

float Distance(engine::Vector2 a, engine::Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

engine::Event<const PointerEventData&>& PointerClicks(engine::SceneObject* object) {
    if (!object) throw std::invalid_argument("ui: PointerClicks of no object");
    auto* trigger = object->GetComponent<PointerClickTrigger>();
    // Callers asking for the same object share one trigger. The returned reference points into
    // that component and must not outlive it.
    if (!trigger) trigger = object->AddComponent<PointerClickTrigger>();
    return trigger->Clicks();
}

// ---------------------------------------------------------------------------------------
// Hit testing

Graphic* EventSystem::HitTest(engine::Vector2 screen) {
    const auto& hits = detail::Hits();
    // Later entries lie on top, so the walk goes from back to front.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (!it->world.Contains(screen)) continue;
        if (it->clipped && !it->clip.Contains(screen)) continue;
        // Something asked to be destroyed this frame no longer takes the pointer.
        auto* g = dynamic_cast<Graphic*>(engine::ObjectDB::Find(it->graphic));
        // The snapshot holds ids, not pointers, so a graphic may be gone by now. Then the search
        // goes on with what lies beneath.
        if (g && !g->IsDestroyRequested() && g->Owner() && !g->Owner()->IsDestroyRequested()) return g;
    }
    return nullptr;
}

// Starts with the object itself and climbs through its parents. A press on a label inside a button
// finds no click handler on the label and ends at the button.
engine::SceneObject* EventSystem::FindHandlerObject(engine::SceneObject* from, PointerHandler::Kind kind) {
    for (engine::Transform* t = from ? from->GetTransform() : nullptr; t; t = t->Parent())
        if (!HandlersOn(t->Owner(), kind).empty()) return t->Owner();
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Selection

engine::SceneObject* EventSystem::Selected() { return detail::Run().selected.Get(); }

void EventSystem::SetSelected(engine::SceneObject* object) {
    auto& st = detail::Run();
    engine::SceneObject* old = st.selected.Get();
    if (old == object) return;
    // Stored before the old object is told, so OnDeselect already sees the new selection and may
    // change it again. The newly selected object gets no call.
    st.selected = object;
    if (old) Dispatch(old, PointerHandler::SELECT, [](PointerHandler& h) { h.OnDeselect(); });
}

// ---------------------------------------------------------------------------------------
// Hover

void EventSystem::UpdateHover() {
    auto& st = detail::Run();
    if (!st.pointerPresent) {
        st.hovered.Reset();
        return;
    }
    // The snapshot is rebuilt only when the screen changed; so is what lies under the mouse.
    detail::Hits();
    // Skips the hit test while neither the snapshot nor the pointer changed. The Hits call above
    // is made for its effect on snapshotBuilds, and a hoverSnapshot of 0, set by a move, forces a
    // new look.
    if (st.hoverSnapshot == st.snapshotBuilds && st.hoverSnapshot != 0) return;
    st.hovered = FindHandlerObject(OwnerOf(HitTest(engine::Input::PointerPosition())), PointerHandler::CLICK);
    st.hoverSnapshot = st.snapshotBuilds;
}

engine::SceneObject* EventSystem::Hovered() { return detail::Run().hovered.Get(); }

bool EventSystem::PointerOverPressable() {
    engine::SceneObject* hovered = Hovered();
    // The hovered object is kept between lookups, so it may have been asked to go since.
    if (!hovered || hovered->IsDestroyRequested()) return false;
    auto* control = hovered->GetComponent<Selectable>();
    return !control || control->IsInteractable();
}

// ---------------------------------------------------------------------------------------
// Dispatch

void EventSystem::ProcessInput() {
    auto& st = detail::Run();
    for (const engine::PointerEvent& e : engine::Input::PointerEvents()) {
        PointerEventData data;
        data.position = e.position;
        // Press position and click count come from the last press; a down replaces both below. The
        // count is raised to 1 for events before any press.
        data.pressPosition = st.pressPosition;
        data.delta = e.position - st.lastPosition;
        data.clickCount = std::max(1, st.clickCount);
        switch (e.action) {
            case engine::PointerAction::Down: {
                st.held = true;
                st.dragging = false;
                // Saved before it is overwritten, because the double click test needs the distance
                // between the two presses.
                const engine::Vector2 lastPress = st.pressPosition;
                st.pressPosition = data.pressPosition = e.position;
                data.delta = {};
                engine::SceneObject* hit = OwnerOf(HitTest(e.position));
                engine::SceneObject* press = FindHandlerObject(hit, PointerHandler::DOWN);
                st.clickObject = FindHandlerObject(hit, PointerHandler::CLICK);
                // Without a down handler the click target takes the press. Otherwise they can
                // differ: with a down handler on a knob inside a clickable row, the knob gets down
                // and up and the row gets the click.
                if (!press) press = st.clickObject.Get();
                const engine::Micros now = engine::Time::UnscaledNow();
                // Each press is compared with the one just before it: presses at 0, 400 and 800 ms
                // in one place count 1, 2, 3, and one at 1400 ms starts again at 1. Presses that
                // hit no handler do not add up.
                const bool again = st.clickCount > 0 && now - st.lastPressTime <= DOUBLE_CLICK_TIME &&
                                   Distance(e.position, lastPress) <= DOUBLE_CLICK_DISTANCE &&
                                   press && press == st.lastPressed.Get();
                st.clickCount = again ? st.clickCount + 1 : 1;
                st.lastPressTime = now;
                st.lastPressed = press;
                data.clickCount = st.clickCount;
                st.pressObject = press;
                st.dragObject = FindHandlerObject(hit, PointerHandler::DRAG);
                // A press elsewhere ends the selection (an input field loses its focus).
                engine::SceneObject* selected = st.selected.Get();
                // Done before the down is dispatched, so a handler that selects its object in
                // OnPointerDown keeps that selection.
                if (selected && selected != press && selected != st.clickObject.Get()) SetSelected(nullptr);
                Focus::PointerPressed(press);
                Dispatch(press, PointerHandler::DOWN, [&](PointerHandler& h) { h.OnPointerDown(data); });
                break;
            }
            case engine::PointerAction::Move:
                // With no button held, a move just notes whether the pointer is inside the window.
                // The lookup waits for UpdateHover, so many moves in a frame cost one hit test.
                if (!st.held) {
                    const bool inside = e.position.x >= 0 && e.position.y >= 0 && e.position.x < Screen::Width() &&
                                        e.position.y < Screen::Height();
                    st.pointerPresent = inside;
                    st.hoverSnapshot = 0;  // look again
                    break;
                }
                // Measured from the press, not from the last event, so slow movement adds up: a
                // press at (0, 0) and a move to (6, 8) is a distance of 10 and starts the drag.
                // With no drag target none starts, and the release can still be a click.
                if (!st.dragging && st.dragObject && Distance(e.position, st.pressPosition) >= DRAG_THRESHOLD) {
                    st.dragging = true;
                    data.dragging = true;
                    Dispatch(st.dragObject.Get(), PointerHandler::DRAG, [&](PointerHandler& h) { h.OnBeginDrag(data); });
                }
                // Not an else: the move that begins a drag also delivers its first OnDrag.
                if (st.dragging) {
                    data.dragging = true;
                    Dispatch(st.dragObject.Get(), PointerHandler::DRAG, [&](PointerHandler& h) { h.OnDrag(data); });
                }
                break;
            case engine::PointerAction::Up: {
                // An up without a down reaches no handler, though lastPosition is still updated
                // below.
                if (!st.held) break;
                st.held = false;
                data.dragging = st.dragging;
                // Sent for a drag as well, before OnEndDrag; data.dragging tells the handler which
                // case it is.
                Dispatch(st.pressObject.Get(), PointerHandler::UP, [&](PointerHandler& h) { h.OnPointerUp(data); });
                if (st.dragging) {
                    Dispatch(st.dragObject.Get(), PointerHandler::DRAG, [&](PointerHandler& h) { h.OnEndDrag(data); });
                } else {
                    engine::SceneObject* under = FindHandlerObject(OwnerOf(HitTest(e.position)), PointerHandler::CLICK);
                    // The release is hit tested anew, so sliding off the target cancels the click.
                    // The null check matters because both sides are null when press and release
                    // hit nothing clickable.
                    if (under && under == st.clickObject.Get())
                        Dispatch(under, PointerHandler::CLICK, [&](PointerHandler& h) { h.OnPointerClick(data); });
                }
                st.dragging = false;
                // Cleared after the handlers ran, as they are the targets of those calls.
                // lastPressed stays, since the next down compares against it.
                st.pressObject.Reset();
                st.clickObject.Reset();
                st.dragObject.Reset();
                break;
            }
        }
        st.lastPosition = e.position;
    }

    // Runs after the events so that it uses the frame's last pointer state and sees what the
    // handlers changed.
    UpdateHover();

    float wheel = engine::Input::ScrollDelta();
    if (wheel != 0) {
        PointerEventData data;
        data.position = engine::Input::PointerPosition();
        data.scrollDelta = wheel;
        // The wheel goes to what lies under the pointer now, whatever object holds the press.
        engine::SceneObject* target = FindHandlerObject(OwnerOf(HitTest(data.position)), PointerHandler::SCROLL);
        Dispatch(target, PointerHandler::SCROLL, [&](PointerHandler& h) { h.OnScroll(data); });
    }
}

}  // namespace ui
