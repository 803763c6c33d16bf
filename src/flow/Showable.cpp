#include "flow/Showable.h"

#include "engine/FrameDemand.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "flow/Guard.h"
#include "flow/RunState.h"
#include "flow/ViewChild.h"
#include "ui/Canvas.h"
#include "ui/Tween.h"
#include "ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace flow {

// The animations of one engine run, advanced by one late-update hook.
struct ShowableTicker {
    std::vector<engine::Ref<Showable>> animating;
    std::uint64_t lastShowOrder = 0;
    bool installed = false;

    static ShowableTicker& Get() { return detail::PerRun<ShowableTicker>(); }

    void Add(Showable* s) {
        if (!installed) {
            // The hook goes with the engine that runs it; a new run installs its own.
            engine::Engine::Current().AddPhaseHook(engine::FramePhase::LateUpdate, [] { Get().TickAll(); });
            installed = true;
        }
        animating.emplace_back(s);
    }

    void TickAll() {
        // A finishing animation may start another (a queued show or hide) and append to the
        // list; walk a copy and drop what no longer animates afterwards.
        auto now = animating;
        for (auto& ref : now)
            if (Showable* s = ref.Get()) s->Tick();
        std::erase_if(animating, [](const engine::Ref<Showable>& r) {
            Showable* s = r.Get();
            return !s || s->State() == Visibility::Hidden || s->State() == Visibility::Shown;
        });
        // The same showable may have been added twice (finished and restarted in one tick).
        std::vector<engine::Ref<Showable>> unique;
        for (auto& r : animating)
            if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
        animating = std::move(unique);
        if (!animating.empty()) engine::FrameDemand::NextFrame();
    }
};

namespace {

ui::CanvasGroup* GroupOf(engine::Component* c) {
    auto* group = c->GetComponent<ui::CanvasGroup>();
    return group ? group : c->Owner()->AddComponent<ui::CanvasGroup>();
}

}  // namespace

Showable::Showable() : Component(engine::FrameUpdates::No) {}

// A copy is hidden like its original may be: it keeps the original's resting scale (the
// copied transform may hold the zero scale of a hidden original).
Showable::Showable(const Showable& other)
    : Component(other),
      showAnimation(other.showAnimation),
      hideAnimation(other.hideAnimation),
      drawn(other.drawn),
      restScale(other.restScale) {}

Showable::~Showable() = default;

void Showable::OnCreate() { HideSilently(); }

void Showable::OnDestroy() {
    state = Visibility::Hidden;
    wantVisible = false;
}

void Showable::HideSilently() {
    state = Visibility::Hidden;
    wantVisible = false;
    SetDrawn(false);
}

void Showable::Show() {
    if (!wantVisible) showOrder = ++ShowableTicker::Get().lastShowOrder;
    wantVisible = true;
    if (state == Visibility::Hidden) StartShow();
}

void Showable::Hide() {
    wantVisible = false;
    if (state == Visibility::Shown) StartHide();
}

void Showable::StartShow() {
    state = Visibility::Showing;
    startFrame = engine::Time::FrameCount();
    startMicros = engine::Time::UnscaledNow().count();
    SetDrawn(true);
    if (auto* rt = ui::RectOf(this)) restPosition = rt->AnchoredPosition();
    Apply(0);
    ShowableTicker::Get().Add(this);
    CallHooks([](IViewChild& c) { c.OnStartShow(); });
    OnAnimationStarted(Visibility::Showing);
}

void Showable::StartHide() {
    state = Visibility::Hiding;
    startFrame = engine::Time::FrameCount();
    startMicros = engine::Time::UnscaledNow().count();
    if (auto* rt = ui::RectOf(this)) restPosition = rt->AnchoredPosition();
    restScale = GetTransform()->LocalScale();
    ShowableTicker::Get().Add(this);
    CallHooks([](IViewChild& c) { c.OnStartHide(); });
    OnAnimationStarted(Visibility::Hiding);
}

void Showable::Tick() {
    if (state != Visibility::Showing && state != Visibility::Hiding) return;
    const Animation& a = state == Visibility::Showing ? showAnimation : hideAnimation;
    // Whole microseconds, so that an authored 0.3 s ends exactly 300 ms after the start.
    const std::int64_t elapsed = engine::Time::UnscaledNow().count() - startMicros;
    const std::int64_t duration = std::llround(std::max(0.0f, a.duration) * 1e6);
    if (engine::Time::FrameCount() > startFrame && elapsed >= duration) {
        Finish();
        return;
    }
    Apply(duration > 0 ? static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(duration)) : 0.0f);
}

void Showable::Finish() {
    if (state == Visibility::Showing) {
        ToRest();
        state = Visibility::Shown;
        CallHooks([](IViewChild& c) { c.OnFinishShow(); });
        // A hook may have asked for more; only a pending hide can remain to start.
        if (state == Visibility::Shown && !wantVisible) StartHide();
    } else if (state == Visibility::Hiding) {
        ToRest();
        state = Visibility::Hidden;
        // The hooks still see the view in place (a scroll view resets its position in
        // screen terms); drawing stops right after, unless a hook asked for a show.
        CallHooks([](IViewChild& c) { c.OnFinishHide(); });
        if (state != Visibility::Hidden) return;
        if (wantVisible)
            StartShow();
        else
            SetDrawn(false);
    }
}

void Showable::Apply(float progress) {
    const bool showing = state == Visibility::Showing;
    const Animation& a = showing ? showAnimation : hideAnimation;
    // k: 0 at rest, 1 at the animation's far end; a show travels from the far end to rest.
    float eased = ui::Evaluate(ui::DEFAULT_EASE, std::clamp(progress, 0.0f, 1.0f));
    float k = showing ? 1 - eased : eased;
    if (a.fade) GroupOf(this)->Alpha(1 - k);
    if (a.scale != 1.0f) {
        float f = 1 + (a.scale - 1) * k;
        GetTransform()->LocalScale(engine::Vector3::Scale(restScale, {f, f, 1}));
    }
    if (a.move.x != 0 || a.move.y != 0)
        if (auto* rt = ui::RectOf(this)) rt->AnchoredPosition(restPosition + a.move * k);
}

void Showable::ToRest() {
    const Animation& a = state == Visibility::Showing ? showAnimation : hideAnimation;
    if (a.fade) GroupOf(this)->Alpha(1);
    if (a.scale != 1.0f) GetTransform()->LocalScale(restScale);
    if (a.move.x != 0 || a.move.y != 0)
        if (auto* rt = ui::RectOf(this)) rt->AnchoredPosition(restPosition);
}

void Showable::SetDrawn(bool value) {
    if (value == drawn) return;
    drawn = value;
    if (!value) {
        restScale = GetTransform()->LocalScale();
        GroupOf(this)->Alpha(0);
        GetTransform()->LocalScale(engine::Vector3::Zero());
    } else {
        GroupOf(this)->Alpha(1);
        GetTransform()->LocalScale(restScale);
    }
}

void Showable::CallHooks(void (*hook)(IViewChild&)) {
    // Gather first: a hook may add, remove or move children while the others run.
    std::vector<engine::Ref<engine::Component>> children;
    std::vector<const engine::Transform*> pending{GetTransform()};
    while (!pending.empty()) {
        const engine::Transform* t = pending.back();
        pending.pop_back();
        engine::SceneObject* o = t->Owner();
        if (t != GetTransform() && o->GetComponent<Showable>()) continue;  // a nested view or popup
        for (auto& c : o->Components())
            if (dynamic_cast<IViewChild*>(c.get()) && !c->IsDestroyRequested()) children.emplace_back(c.get());
        const auto& kids = t->Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
    }
    for (auto& ref : children) {
        engine::Component* c = ref.Get();
        if (!c || c->IsDestroyRequested()) continue;
        detail::Guarded("view hook", [&] { hook(*dynamic_cast<IViewChild*>(c)); });
    }
}

}  // namespace flow
