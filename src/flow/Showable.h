// What views and popups share: a show and a hide animation, and the hooks around them.
//
//     view->Show();    // OnStartShow now; OnFinishShow once the show animation has run
//     view->Hide();    // OnStartHide now; OnFinishHide once the hide animation has run
//
// States: Hidden -> Showing -> Shown -> Hiding -> Hidden. A hide asked for while showing
// starts when the show ends; a show asked for while hiding starts when the hide ends; the
// last request wins. Asking for the state it is already in or heading to does nothing.
//
// Timing: animations run on the engine's unscaled time (frame-sampled) and advance at the
// start of the late-update phase. An animation that starts in frame N ends in the first
// later frame whose unscaled time is at least its start plus its duration, so even a zero
// duration ends one frame later ("the next frame").
//
// Look: while hidden, the scene object stays active (its components keep working, as the
// screens that listen to game events need) but is not drawn and takes no pointer input: its
// canvas group (added when missing) is at alpha 0 and its scale at 0, which leaves layout
// alone (layout works in local units) and gives it no area on screen. The animation fades
// that canvas group and may scale the object and move it by an offset; the durations and
// effects are authored. Pointer blocking of the group is left to others (the navigation
// lock sets it on every group). A hidden object's screen rectangles are empty; the hooks
// run while it is in place (OnFinishHide before drawing stops, OnStartShow after it began).
// FIXME: a switch of the canvas that stops drawing and hit testing of a subtree that stays
// active would say this directly; the zero scale stands in for it.
//
// Lifetime: a view or popup destroyed during an animation simply stops; no hooks follow.
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

#include <cstdint>

namespace flow {

enum class Visibility { Hidden, Showing, Shown, Hiding };

// One animation. For a show, the object starts from these values and ends at rest; for a
// hide, it starts at rest and ends at them.
struct Animation {
    float duration = 0.25f;  // seconds; negative values are taken as 0
    bool fade = true;        // alpha from (to) 0
    float scale = 1.0f;      // scale from (to) this factor
    engine::Vector2 move;    // offset from (to) the resting place, canvas units
};

class Showable : public engine::Component {
public:
    Showable();
    Showable(const Showable& other);
    ~Showable() override;

    void Show();
    void Hide();
    // Hidden at once, without hooks or animation (the initial state of every view and popup).
    void HideSilently();

    Visibility State() const { return state; }
    bool IsVisible() const { return state == Visibility::Showing || state == Visibility::Shown; }
    // True when the last request was Show (the state it is heading to is visible).
    bool WantsVisible() const { return wantVisible; }
    // Grows each time Show turns a hidden wish into a visible one, across all views and popups.
    std::uint64_t ShowOrder() const { return showOrder; }

    Animation showAnimation;
    Animation hideAnimation;

protected:
    void OnCreate() override;
    void OnDestroy() override;

    // Told when an animation starts, after the hooks of the children (popups report it).
    virtual void OnAnimationStarted(Visibility /*started*/) {}

private:
    friend struct ShowableTicker;

    void StartShow();
    void StartHide();
    void Tick();
    void Finish();
    void Apply(float progress);  // 0: the animation's start, 1: its end
    void ToRest();               // the resting placement and full alpha
    void SetDrawn(bool drawn);
    void CallHooks(void (*hook)(class IViewChild&));

    Visibility state = Visibility::Hidden;
    bool wantVisible = false;
    std::int64_t startFrame = 0;
    std::int64_t startMicros = 0;
    bool drawn = true;
    std::uint64_t showOrder = 0;  // when Show last turned the wish to visible (popups sort by it)
    // The resting placement: the scale kept while hidden, the position taken at each start.
    engine::Vector2 restPosition;
    engine::Vector3 restScale = engine::Vector3::One();
};

}  // namespace flow
