// Tweens: values moved over time by the frame loop, such as a canvas group's fade.
//
//     ui::Tween fade = ui::Tween::Fade(group, 0, 0.2f);          // unscaled time, OutQuad
//     fade.OnComplete([] { ... });
//     fade.Kill();                                               // stops it where it is
//
// A tween starts from the target's value at the moment it is made and reaches the end value
// when `duration` has passed on its clock: unscaled time by default, so a time scale of 0
// does not hold it; TimeMode::Scaled follows the time scale. Tweens advance in the update
// phase of each frame, before components' updates; the completion callback runs in the frame
// in which the end is reached, after the end value is set. A tween whose target is destroyed
// stops without calling back. A duration of 0 or less ends at the first update.
//
// Threading: main thread only. A Tween handle is a cheap shared reference; dropping it does
// not stop the tween.
#pragma once

#include "engine/Object.h"

#include <functional>
#include <memory>

namespace ui {

class CanvasGroup;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };
enum class TimeMode { Unscaled, Scaled };

// The default easing of every tween.
constexpr Ease DEFAULT_EASE = Ease::OutQuad;
float Evaluate(Ease ease, float t);  // t in 0..1

class Tween {
public:
    Tween() = default;

    // Moves a canvas group's alpha to `to` over `seconds`.
    static Tween Fade(CanvasGroup* group, float to, float seconds, TimeMode mode = TimeMode::Unscaled);
    // Moves any float from get() to `to`; `owner` (may be nullptr) stops it when destroyed.
    static Tween To(engine::Object* owner, std::function<float()> get, std::function<void(float)> set, float to,
                    float seconds, TimeMode mode = TimeMode::Unscaled);

    Tween& OnComplete(std::function<void()> callback);
    Tween& SetEase(Ease ease);
    void Kill();
    // Running: made, not yet complete, not killed.
    bool IsActive() const;

    // Advances every running tween (the canvas's update hook calls it).
    static void UpdateAll();
    static int ActiveCount();

    struct State;

private:
    explicit Tween(std::shared_ptr<State> s) : state(std::move(s)) {}
    std::shared_ptr<State> state;
};

}  // namespace ui
