/*
 * Turns each frame's touches into updates of the registered gestures. The desktop pinch gets the
 * first chance at the frame; when it declines, real touches are sorted by finger id into tracked
 * and refused. Both paths fill the same tracked list and pass it to the gestures, each of which
 * runs its own state machine and reports through its event. The ids must be settled before the
 * list is built, because gestures see only what it holds.
 */
#include "ui/Gestures.h"

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---------------------------------------------------------------------------------------
// Gesture

void Gesture::Update(const std::vector<engine::Touch>& touches) {
    GestureState before = state;
    // With no touches the last centre stays, so a listener told of the end can still read it.
    if (!touches.empty()) {
        engine::Vector2 sum;
        for (const auto& t : touches) sum = sum + t.position;
        focus = sum * (1.0f / static_cast<float>(touches.size()));
    }
    Recognize(touches);
    // Failed is reported only on entering it; the other three states are reported after each
    // update that leaves the gesture in them.
    bool report = state == GestureState::Began || state == GestureState::Executing || state == GestureState::Ended ||
                  (state == GestureState::Failed && before != GestureState::Failed);
    if (report) stateUpdated.Invoke(*this);
}

void Gesture::Reset() { state = GestureState::Possible; }

// ---------------------------------------------------------------------------------------
// ScaleGesture

namespace {
float Spread(const std::vector<engine::Touch>& t) {
    return std::hypot(t[0].position.x - t[1].position.x, t[0].position.y - t[1].position.y);
}
}  // namespace

void ScaleGesture::Reset() {
    Gesture::Reset();
    scaleMultiplier = 1;
    distance = 0;
}

// Measures the change since the previous update, not since the start: distances 100, 120, 150 give
// multipliers 1, 1.2 and 1.25, whose product 1.5 is the whole zoom. Ended and failed are cleared
// before the switch, so two touches can begin a new pinch in that same update.
void ScaleGesture::Recognize(const std::vector<engine::Touch>& touches) {
    std::size_t n = touches.size();
    // A finished or failed pinch is possible again once its touches allow it.
    if (State() == GestureState::Ended) SetState(GestureState::Possible);
    if (State() == GestureState::Failed) {
        if (n >= 3) return;
        SetState(GestureState::Possible);
    }
    switch (State()) {
        case GestureState::Possible:
            if (n == 2) {
                distance = Spread(touches);
                scaleMultiplier = 1;
                SetState(GestureState::Began);
            }
            break;
        case GestureState::Began:
        case GestureState::Executing:
            if (n == 2) {
                float d = Spread(touches);
                // Two touches on one spot give a distance of 0; the next multiplier is then 1
                // instead of a division by zero.
                scaleMultiplier = distance > 0 ? d / distance : 1;
                distance = d;
                SetState(GestureState::Executing);
            } else {
                scaleMultiplier = 1;
                SetState(n > 2 ? GestureState::Failed : GestureState::Ended);
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------
// GestureRecognizer

GestureRecognizer* GestureRecognizer::Instance() {
    auto& st = detail::Run();
    return st.recognizer.Get();
}

void GestureRecognizer::OnCreate() {
    auto& st = detail::Run();
    if (!st.recognizer) st.recognizer = this;
}

void GestureRecognizer::AddGesture(std::shared_ptr<Gesture> gesture) {
    if (!gesture || std::find(gestures.begin(), gestures.end(), gesture) != gestures.end()) return;
    gestures.push_back(std::move(gesture));
}

void GestureRecognizer::RemoveGesture(const std::shared_ptr<Gesture>& gesture) {
    auto it = std::find(gestures.begin(), gestures.end(), gesture);
    if (it == gestures.end()) return;
    gestures.erase(it);
    gesture->Reset();
}

// The global recognizer's test replaces this one's even when it is empty; the own test counts only
// while there is no global recognizer.
bool GestureRecognizer::Captured(const engine::Touch& touch) const {
    Graphic* hit = EventSystem::HitTest(touch.position);
    engine::SceneObject* under = hit ? hit->Owner() : nullptr;
    GestureRecognizer* global = Instance();
    const CaptureTest& test = global ? global->captureTest : captureTest;
    if (test)
        if (std::optional<bool> answer = test(touch, under)) return *answer;
    return under != nullptr;
}

void GestureRecognizer::UpdateGestures() {
    auto current = gestures;  // a callback may add or remove gestures
    // The copy also keeps a gesture alive through its own callback. One removed meanwhile is
    // skipped, and one added waits for the next update.
    for (auto& g : current)
        if (std::find(gestures.begin(), gestures.end(), g) != gestures.end()) g->Update(tracked);
}

std::vector<engine::Touch> GestureRecognizer::EmulatedTouches() const {
    float half = emulatedSpread / 2;
    return {{-1, {emulatedCentre.x - half, emulatedCentre.y}, {}, engine::TouchPhase::Moved},
            {-2, {emulatedCentre.x + half, emulatedCentre.y}, {}, engine::TouchPhase::Moved}};
}

bool GestureRecognizer::EmulatePinch() {
    float delta = engine::Input::PinchDelta();
    engine::Micros now = engine::Time::UnscaledNow();
    if (!engine::Input::Touches().empty() || (delta == 0 && !emulating)) return false;
    // Until the hold runs out, frames without a delta go on below with the spread unchanged, so
    // the pinch stays in executing with multiplier 1.
    if (delta == 0 && now - lastPinch >= PINCH_EMULATION_HOLD) {
        emulating = false;  // the emulated fingers lift
        tracked.clear();
        UpdateGestures();
        return true;
    }
    if (delta != 0 && !emulating) {
        emulatedCentre = engine::Input::PointerPosition();
        emulatedSpread = PINCH_EMULATION_SPREAD;
        auto fingers = EmulatedTouches();
        if (Captured(fingers[0])) return false;
        emulating = true;
        tracked = fingers;
        UpdateGestures();  // began
    }
    if (delta != 0) {
        // A delta of 0.1 takes 200 pixels to 220, which the pinch reads as 1.1. The floor of 1
        // keeps the distance positive for a delta of -1 or less.
        emulatedSpread = std::max(1.0f, emulatedSpread * (1 + delta));
        lastPinch = now;
    }
    tracked = EmulatedTouches();
    UpdateGestures();
    return true;
}

void GestureRecognizer::OnUpdate() {
    if (EmulatePinch()) return;
    const auto& touches = engine::Input::Touches();
    // Forget touches that ended or are no longer reported.
    std::erase_if(trackedIds, [&](int finger) {
        auto it = std::find_if(touches.begin(), touches.end(), [&](const engine::Touch& t) { return t.fingerId == finger; });
        return it == touches.end() || it->phase == engine::TouchPhase::Ended || it->phase == engine::TouchPhase::Canceled;
    });
    for (const auto& t : touches) {
        if (t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) continue;
        bool known = std::find(trackedIds.begin(), trackedIds.end(), t.fingerId) != trackedIds.end();
        // A touch is judged once, when first seen; captured touches are remembered as refused.
        if (known || std::find(refusedIds.begin(), refusedIds.end(), t.fingerId) != refusedIds.end()) continue;
        if (Captured(t)) refusedIds.push_back(t.fingerId);
        else trackedIds.push_back(t.fingerId);
    }
    std::erase_if(refusedIds, [&](int finger) {
        auto it = std::find_if(touches.begin(), touches.end(), [&](const engine::Touch& t) { return t.fingerId == finger; });
        return it == touches.end() || it->phase == engine::TouchPhase::Ended || it->phase == engine::TouchPhase::Canceled;
    });
    tracked.clear();
    // Ended and canceled touches have left trackedIds by now, so a gesture sees the count drop in
    // the frame a finger lifts. The list follows the order in which the fingers were first seen.
    for (int finger : trackedIds)
        for (const auto& t : touches)
            if (t.fingerId == finger) tracked.push_back(t);
    UpdateGestures();
}

// Gestures return to possible without reporting an end. The refused ids are forgotten too, so a
// touch still down when the component is enabled again is judged afresh where it then stands.
void GestureRecognizer::OnDisable() {
    emulating = false;
    tracked.clear();
    trackedIds.clear();
    refusedIds.clear();
    for (auto& g : gestures) g->Reset();
}

}  // namespace ui
