// The keyboard focus: which control Tab, Shift+Tab, the arrows, Enter and Space act on.
//
//     ui::Focus::Move(ui::FocusStep::Next);   // what Tab does: the next control in reading order
//     ui::Focus::Trap(popup->Owner());        // a popup that comes up keeps the focus inside
//     ui::Focus::Release(popup->Owner());     // ... and gives it back when it goes
//     if (ui::Focus::Current() == button) ...
//
// What takes the focus: components that are Focusable (buttons and text fields; a text with
// links may offer one place per link), active and enabled, whose CanFocus() holds, with a
// rectangle of some area, alpha above zero and raycasts allowed by every canvas group above
// (what a person could click), inside the scope on top. The scope on top is the most
// recently trapped root that is still active, else every root canvas.
//
// Reading order: top to bottom, then left to right; controls whose vertical middles lie
// within the first one's height form a row (a grid is read by rows); the places inside a
// scroll view are read together, in their own order, where the view stands. Tab and Shift+Tab go
// round the scope and wrap. The arrows move inside a list: Up/Down between the controls
// under the nearest layout group that holds the focus and other controls (a column, or the
// rows of a grid), Left/Right in a grid's row or a horizontal group; at a list's end the
// key is left to others (scroll views). Enter and Space press the focused control while the
// ring shows and no text field has the keys; a key used here is taken for the frame
// (engine::Input::TakeKey), so a scroll view under it does not also act on it.
//
// The ring shows only after keyboard use (Tab, Shift+Tab, an arrow that moved): a press of
// the pointer hides it, as desktop toolkits do, and moves the focus to the pressed control
// when it takes the focus. The canvas draws it around the focused control, in the style of
// the nearest FocusRing component above the control (defaults otherwise). A control that
// the keyboard focuses is revealed by the scroll views above it.
//
// Popups: Trap(root) remembers the focus as it was (the opener) and puts the focus on the
// first control inside (the text field the popup activated, if any) as soon as one can take
// it; while trapped, a focus that falls out of the root (its panel faded away) comes back to
// the first control. Release(root) gives the focus back to the opener.
//
// Threading: main thread only. State is per engine run.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "ui/Theme.h"

#include <vector>

namespace ui {

// A component the keyboard focus can rest on, at one place or several (its parts).
class Focusable {
public:
    virtual ~Focusable() = default;
    // Whether it takes the focus now (interactable); where it stands is checked by Focus.
    virtual bool CanFocus() const = 0;
    virtual int FocusPartCount() const { return 1; }
    // A part's rectangle on screen (pixels, y up); by default the component's whole rect.
    virtual engine::Rect FocusPartRect(int part) const;
    // Enter or Space on it.
    virtual void FocusPress(int /*part*/) {}
    // Told when the keyboard brings the focus to it or takes it away (not when the pointer
    // or a popup moves it).
    virtual void OnKeyboardFocus(int /*part*/) {}
    virtual void OnKeyboardBlur() {}
    // A text field: Enter, Space and the arrows are its own.
    virtual bool TakesTextKeys() const { return false; }
};

enum class FocusStep { Next, Previous };
enum class FocusDirection { Up, Down, Left, Right };

// One place the focus can rest on.
struct FocusTarget {
    Focusable* control = nullptr;
    int part = 0;
    engine::Rect rect;  // on screen
};

class Focus {
public:
    // The focused control, when it can take the focus where it stands now; else nullptr.
    static Focusable* Current();
    static int CurrentPart();
    // The scene object of Current() (nullptr when none).
    static engine::SceneObject* CurrentObject();
    // Puts the focus on a control without showing the ring (code, not keys, moved it).
    static void Set(Focusable* control, int part = 0);
    static void Clear();

    // Whether the ring shows (after keyboard use).
    static bool RingVisible();

    // Tab / Shift+Tab; returns false when the scope has nothing to focus.
    static bool Move(FocusStep step);
    // An arrow inside the list of the focused control; false when nothing lies that way.
    static bool MoveInList(FocusDirection direction);
    // Enter / Space: presses the focused control; false when nothing was pressed.
    static bool PressCurrent();

    // The places to focus in the scope on top, in reading order.
    static std::vector<FocusTarget> Targets();
    // Reading order over any set of places (sorted in place).
    static void SortInReadingOrder(std::vector<FocusTarget>& targets);

    static void Trap(engine::SceneObject* root);
    static void Release(engine::SceneObject* root);
    // The trapped root on top, or nullptr.
    static engine::SceneObject* TopScope();

    // Called by the canvas layer: the frame's keys (input phase), a pointer press on
    // `pressed` (nullptr: on nothing that takes clicks), the state after the layout pass.
    static void ProcessKeys();
    static void PointerPressed(engine::SceneObject* pressed);
    static void AfterLayout();
};

// How the ring around the focused control looks, for the controls below this object: a band
// of `color` `width` canvas units wide, `gap` units outside the control, the gap filled with
// `haloColor` so that the ring shows on any colour (an accent header as well as a surface).
// Without one above a control: the theme's `focus` on `surface`, 6 units wide, 4 away.
struct FocusRingStyle {
    float width = 6;
    float gap = 4;
    engine::Color color;
    engine::Color haloColor;
};

class FocusRing : public engine::Cloneable<FocusRing> {
public:
    FocusRing() : Cloneable(engine::FrameUpdates::No) {}
    float width = 6;
    float gap = 4;
    int colorToken = Theme::FOCUS;  // -1: `color`
    engine::Color color;
    int haloToken = Theme::SURFACE;  // -1: `haloColor`
    engine::Color haloColor;

    // The style that applies to `object`: the nearest FocusRing's above it, else the default.
    static FocusRingStyle StyleFor(const engine::SceneObject* object);
};

}  // namespace ui
