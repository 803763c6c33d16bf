// The touch-gesture recognizer: tracks touches and feeds them to registered gestures.
//
//     auto* recognizer = object->AddComponent<ui::GestureRecognizer>();
//     auto pinch = std::make_shared<ui::ScaleGesture>();
//     pinch->StateUpdated().Add([](ui::Gesture& g) {
//         if (g.State() == ui::GestureState::Executing) zoom *= static_cast<ui::ScaleGesture&>(g).ScaleMultiplier();
//     });
//     recognizer->AddGesture(pinch);
//
// Each frame (in its update) the recognizer reads the touches of the frame. A touch that
// began over a UI element that takes the pointer is captured by the UI and not tracked,
// unless the capture test says otherwise: the test gets the touch and the scene object under
// it (nullptr over no element) and answers true (capture), false (do not capture) or nothing
// (the default rule). Tracked touches stay tracked until they end. The first recognizer made
// in a run is the global instance; its capture test is the one used.
//
// The pinch-scale gesture: with exactly two tracked touches it goes from possible to began
// (scale multiplier 1), then executing at each following update while both stay down, with
// the scale multiplier = distance between the touches now ÷ distance at the previous update.
// When fewer than two remain it ends (ended), and is possible again at the next update. A
// third touch while it runs makes it fail (failed), possible again once fewer than three
// touches are down. State updates are reported after each update that is in began,
// executing, ended or failed. EndPending is a state of gestures that wait for others; the
// pinch does not use it.
//
// Desktop pinch (engine::Input::PinchDelta, while no real touches are down): two touches
// PINCH_EMULATION_SPREAD pixels apart about the pointer stand in for the fingers; each
// frame's delta d scales their distance by (1 + d). The first delta begins the pinch and
// applies at once (two updates in that frame: began, then executing); the touches lift
// PINCH_EMULATION_HOLD after the last delta. They pass the capture test like real ones.
//
// Threading: main thread only.
#pragma once

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

enum class GestureState { Possible, Began, Executing, Ended, EndPending, Failed };

class Gesture {
public:
    virtual ~Gesture() = default;
    GestureState State() const { return state; }
    // Reported after each update in a reporting state (see above).
    engine::Event<Gesture&>& StateUpdated() { return stateUpdated; }
    // The centre of the touches at the last update.
    engine::Vector2 Focus() const { return focus; }

    // One recognizer update with its tracked touches.
    void Update(const std::vector<engine::Touch>& touches);
    // Back to possible (when removed from a recognizer).
    virtual void Reset();

protected:
    virtual void Recognize(const std::vector<engine::Touch>& touches) = 0;
    void SetState(GestureState value) { state = value; }
    engine::Vector2 focus;

private:
    GestureState state = GestureState::Possible;
    engine::Event<Gesture&> stateUpdated;
};

class ScaleGesture : public Gesture {
public:
    float ScaleMultiplier() const { return scaleMultiplier; }
    float Distance() const { return distance; }
    void Reset() override;

protected:
    void Recognize(const std::vector<engine::Touch>& touches) override;

private:
    float scaleMultiplier = 1;
    float distance = 0;
};

class GestureRecognizer : public engine::Component {
public:
    using CaptureTest = std::function<std::optional<bool>(const engine::Touch&, engine::SceneObject* under)>;
    static constexpr float PINCH_EMULATION_SPREAD = 200;  // pixels
    static constexpr engine::Micros PINCH_EMULATION_HOLD{250000};

    GestureRecognizer() = default;

    // The first recognizer of the run that is still alive, or nullptr.
    static GestureRecognizer* Instance();

    void AddGesture(std::shared_ptr<Gesture> gesture);
    void RemoveGesture(const std::shared_ptr<Gesture>& gesture);
    int GestureCount() const { return static_cast<int>(gestures.size()); }

    void SetCaptureTest(CaptureTest test) { captureTest = std::move(test); }
    const std::vector<engine::Touch>& CurrentTrackedTouches() const { return tracked; }
    int TrackedTouchCount() const { return static_cast<int>(tracked.size()); }

protected:
    void OnCreate() override;
    void OnUpdate() override;
    void OnDisable() override;

private:
    bool Captured(const engine::Touch& touch) const;
    void UpdateGestures();
    // Desktop pinch; returns true when it stood in for touches this frame.
    bool EmulatePinch();
    std::vector<engine::Touch> EmulatedTouches() const;

    std::vector<std::shared_ptr<Gesture>> gestures;
    std::vector<engine::Touch> tracked;
    std::vector<int> trackedIds;
    std::vector<int> refusedIds;  // captured by the UI until they end
    CaptureTest captureTest;
    bool emulating = false;
    float emulatedSpread = PINCH_EMULATION_SPREAD;
    engine::Vector2 emulatedCentre;
    engine::Micros lastPinch{0};
};

}  // namespace ui
