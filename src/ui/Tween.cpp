/*
 * Runs tweens from one shared list: To() samples the start value and appends a State, and
 * UpdateAll() computes each value from the time passed since the start, hands it to the setter and
 * drops finished entries. Handles and the list share the State, so Kill() or SetEase() on a handle
 * acts on the next update.
 */
#include "ui/Tween.h"

#include "engine/FrameDemand.h"
#include "engine/Time.h"
#include "ui/Canvas.h"
#include "ui/UiSystem.h"

#include <algorithm>

namespace ui {

struct Tween::State {
    engine::ObjectId owner;
    bool hasOwner = false;
    std::function<float()> get;
    std::function<void(float)> set;
    // `from` is read once in To(); later changes to the target by other code do not shift the
    // path.
    float from = 0, to = 0;
    engine::Micros start{0};
    engine::Micros duration{0};
    TimeMode mode = TimeMode::Unscaled;
    Ease ease = DEFAULT_EASE;
    std::function<void()> onComplete;
    bool finished = false;  // completed or killed
};

namespace {
engine::Micros Clock(TimeMode mode) {
    return mode == TimeMode::Unscaled ? engine::Time::UnscaledNow() : engine::Time::Now();
}
}  // namespace

// At t = 0.5 OutQuad is already at 0.75, while both halves of InOutQuad meet at 0.5.
float Evaluate(Ease ease, float t) {
    t = detail::Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

Tween Tween::To(engine::Object* owner, std::function<float()> get, std::function<void(float)> set, float to,
                float seconds, TimeMode mode) {
    auto s = std::make_shared<State>();
    if (owner) s->owner = owner->Id(), s->hasOwner = true;
    s->get = std::move(get);
    s->set = std::move(set);
    s->from = s->get ? s->get() : 0;
    s->to = to;
    s->mode = mode;
    s->start = Clock(mode);
    s->duration = engine::Micros{static_cast<std::int64_t>(std::max(0.0f, seconds) * 1e6f)};
    detail::Run().tweens.push_back(s);
    return Tween(s);
}

Tween Tween::Fade(CanvasGroup* group, float to, float seconds, TimeMode mode) {
    engine::Ref<CanvasGroup> target(group);
    // The setter holds a Ref and tests it on each call, so it does not rely on the owner check
    // alone.
    return To(
        group, [target] { return target ? target->Alpha() : 0.0f; },
        [target](float a) {
            if (target) target->Alpha(a);
        },
        to, seconds, mode);
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (state) state->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (state) state->ease = ease;
    return *this;
}

// Only marks the tween; the next UpdateAll() removes it from the list. The value stays where it is
// and no completion callback runs.
void Tween::Kill() {
    if (state) state->finished = true;
}

bool Tween::IsActive() const { return state && !state->finished; }

void Tween::UpdateAll() {
    auto& list = detail::Run().tweens;
    // Tweens made by a completion callback start with the next update.
    std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, not a reference: the setter or callback may add tweens and reallocate the list.
        std::shared_ptr<State> s = list[i];
        if (s->finished) continue;
        if (s->hasOwner && !engine::ObjectDB::Find(s->owner)) {
            s->finished = true;  // the target is gone: stop without calling back
            continue;
        }
        engine::Micros passed = Clock(s->mode) - s->start;
        // A zero duration counts as complete, which also avoids dividing by zero.
        float t = s->duration.count() <= 0 ? 1.0f
                                           : static_cast<float>(static_cast<double>(passed.count()) /
                                                                static_cast<double>(s->duration.count()));
        t = detail::Clamp01(t);
        // The last step passes `to` itself, so no rounding from the interpolation remains.
        if (s->set) s->set(t >= 1 ? s->to : detail::Lerp(s->from, s->to, Evaluate(s->ease, t)));
        // The setter may have killed this tween, hence the second test. Marking it finished before
        // the callback makes IsActive() false inside it.
        if (t >= 1 && !s->finished) {
            s->finished = true;
            if (s->onComplete) s->onComplete();
        }
    }
    auto& again = detail::Run().tweens;
    std::erase_if(again, [](const std::shared_ptr<State>& s) { return s->finished; });
    // Asks for another frame while tweens remain, including those a callback has just added.
    if (!again.empty()) engine::FrameDemand::NextFrame();
}

int Tween::ActiveCount() {
    auto& list = detail::Run().tweens;
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](auto& s) { return !s->finished; }));
}

}  // namespace ui
