/*
 * Scrolls a content rectangle inside a viewport by writing the content's anchored position, and
 * draws and operates the bars that show it. Drags, wheel, line and page steps, reveals and inertia
 * end in MoveContentTo, which clamps the target and reports a change; Home, End and thumb drags
 * set a normalized position instead. Rectangles are compared in world pixels, and the shifts are
 * divided by the scale of the content's parent before they are applied. OnLateUpdate measures the
 * speed of a drag, plays it out after release and brings stray content back. The bars keep no
 * scroll position of their own but compute it from the view.
 */
#include "ui/ScrollView.h"

#include "engine/FrameDemand.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr float STOP_SPEED = 1;           // canvas units per second below which inertia stops
constexpr float VELOCITY_SMOOTHING = 10;  // per second, while dragging

// Screen pixels per local unit of the content's parent.
engine::Vector2 ParentScale(const RectTransform& content) {
    // The parent's scale counts, not the content's own, because anchored positions are in the
    // parent's units: at scale 2, a shift of 30 pixels is 15 units. A zero scale becomes 1, so
    // callers can divide by the result.
    engine::Vector3 s = content.Parent() ? content.Parent()->LossyScale() : engine::Vector3::One();
    return {s.x == 0 ? 1 : s.x, s.y == 0 ? 1 : s.y};
}

}  // namespace

// Takes over settings and references but not the drag state or the velocity. The references still
// name the source's objects until RemapReferences has run.
ScrollView::ScrollView(const ScrollView& other)
    : Cloneable(other),
      PointerHandler(other),
      content(other.content),
      viewport(other.viewport),
      horizontal(other.horizontal),
      vertical(other.vertical),
      inertia(other.inertia),
      decelerationRate(other.decelerationRate),
      scrollSensitivity(other.scrollSensitivity),
      bodyFontSize(other.bodyFontSize),
      bodyLineSpacing(other.bodyLineSpacing),
      scrollbars(other.scrollbars),
      verticalBar(other.verticalBar),
      horizontalBar(other.horizontalBar) {}

void ScrollView::RemapReferences(const engine::CloneContext& context) {
    content = context.Map(content);
    viewport = context.Map(viewport);
    verticalBar = context.Map(verticalBar);
    horizontalBar = context.Map(horizontalBar);
}

// Without a viewport of its own the view scrolls within its own rectangle. The result is still
// nullptr on an object that has no rect transform.
RectTransform* ScrollView::Viewport() const {
    if (RectTransform* v = viewport.Get()) return v;
    return RectOf(this);
}

// x runs from 0 (left) to 1 (right), y from 0 (bottom) to 1 (top). With a viewport from 0 to 400
// and content 1000 tall starting at y = -600, y is 600 / 600 = 1. Content that fits reports the
// start, {0, 1}.
engine::Vector2 ScrollView::NormalizedPosition() const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return {0, 1};
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    float x = cw.width > vw.width ? (vw.x - cw.x) / (cw.width - vw.width) : 0;
    float y = cw.height > vw.height ? (vw.y - cw.y) / (cw.height - vw.height) : 1;
    return {x, y};
}

// Solves the getter's formula for the content's edge: in the getter's example, 0.5 asks for an
// edge at -300 and so a shift of 300 up. An axis on which the content fits is not moved. The value
// is not clamped here, and neither the direction switches nor the velocity are consulted.
void ScrollView::NormalizedPosition(engine::Vector2 value) {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return;
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    engine::Vector2 shift;
    if (cw.width > vw.width) shift.x = (vw.x - value.x * (cw.width - vw.width)) - cw.x;
    if (cw.height > vw.height) shift.y = (vw.y - value.y * (cw.height - vw.height)) - cw.y;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 before = c->AnchoredPosition();
    c->AnchoredPosition(before + engine::Vector2{shift.x / scale.x, shift.y / scale.y});
    if (!(c->AnchoredPosition() == before)) onValueChanged.Invoke(NormalizedPosition());
}

void ScrollView::HorizontalNormalizedPosition(float value) { NormalizedPosition({value, NormalizedPosition().y}); }

void ScrollView::VerticalNormalizedPosition(float value) { NormalizedPosition({NormalizedPosition().x, value}); }

// Works out where the content would lie at `anchored` without moving it, then corrects that
// position. An axis that does not scroll is returned unchanged.
engine::Vector2 ScrollView::ClampedPosition(engine::Vector2 anchored) const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return anchored;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 move = anchored - c->AnchoredPosition();
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    cw.x += move.x * scale.x;
    cw.y += move.y * scale.y;
    engine::Vector2 fix;
    // The size test also keeps the bounds of std::clamp in order. With a viewport from 0 to 400
    // and content 1000 wide, the left edge may lie between -600 and 0; a target edge of 50 gets a
    // correction of -50 pixels.
    if (horizontal) {
        // Wider content stays over the whole viewport; narrower content keeps to the left.
        float x = cw.width > vw.width ? std::clamp(cw.x, vw.XMax() - cw.width, vw.x) : vw.x;
        fix.x = x - cw.x;
    }
    if (vertical) {
        // Taller content stays over the whole viewport; shorter content keeps to the top.
        float y = cw.height > vw.height ? std::clamp(cw.y, vw.YMax() - cw.height, vw.y) : vw.YMax() - cw.height;
        fix.y = y - cw.y;
    }
    return anchored + engine::Vector2{fix.x / scale.x, fix.y / scale.y};
}

bool ScrollView::MoveContentTo(engine::Vector2 anchored) {
    RectTransform* c = Content();
    if (!c) return false;
    engine::Vector2 target = ClampedPosition(anchored);
    // Compared after clamping, so pushing against an end raises no event. The return value tells
    // whether the content moved.
    if (target == c->AnchoredPosition()) return false;
    c->AnchoredPosition(target);
    onValueChanged.Invoke(NormalizedPosition());
    return true;
}

void ScrollView::OnBeginDrag(const PointerEventData& e) {
    RectTransform* c = Content();
    if (!c) return;
    dragging = true;
    // Taking hold of content that is still gliding stops it.
    velocity = {};
    dragStartContent = c->AnchoredPosition();
    // From the press, so that the content stays under the finger across the drag threshold.
    dragStartPointer = e.pressPosition;
}

// The target is the start position plus the whole way of the pointer, not a sum of small steps.
// After a pull of 80 pixels past the end, the content therefore stays put until the pointer has
// come back those 80.
void ScrollView::OnDrag(const PointerEventData& e) {
    RectTransform* c = Content();
    if (!c || !dragging) return;
    engine::Vector2 scale = ParentScale(*c);
    engine::Vector2 moved = e.position - dragStartPointer;
    engine::Vector2 target = dragStartContent;
    if (horizontal) target.x += moved.x / scale.x;
    if (vertical) target.y += moved.y / scale.y;
    MoveContentTo(target);
}

// The velocity is kept: OnLateUpdate glides on with it when inertia is set.
void ScrollView::OnEndDrag(const PointerEventData&) { dragging = false; }

void ScrollView::OnScroll(const PointerEventData& e) {
    // The wheel up shows what is above (or to the left, in a view that only scrolls across).
    const float step = e.scrollDelta * WheelStep();
    // In a view that scrolls both ways the wheel moves the vertical axis alone. A positive step
    // lowers the content's y and so shows what is above.
    if (vertical) ScrollBy({0, -step});
    else if (horizontal) ScrollBy({-step, 0});
}

float ScrollView::LineHeight() const {
    return Fonts::Metrics(FontStyle::Normal, bodyFontSize * Label::TextScale()).lineHeight * bodyLineSpacing;
}

// A sensitivity of zero or less selects the default of WHEEL_LINES text lines per unit of wheel
// movement.
float ScrollView::WheelStep() const { return scrollSensitivity > 0 ? scrollSensitivity : WHEEL_LINES * LineHeight(); }

// A page leaves one line of overlap: a viewport of 400 pixels at scale 2 is 200 units, which with
// a line of 20 gives a step of 180. The absolute value keeps the step positive under a mirrored
// scale.
float ScrollView::PageStep(Axis axis) const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return 0;
    engine::Vector2 scale = ParentScale(*c);
    engine::Rect vw = v->WorldRect();
    float page = axis == Axis::Vertical ? vw.height / std::fabs(scale.y) : vw.width / std::fabs(scale.x);
    // Never less than a line, so that a tiny viewport still moves.
    return std::max(page - LineHeight(), LineHeight());
}

// Positive units lead towards the end of the content, down or right. y is added and x subtracted
// because y grows upwards. Running inertia is dropped, so it does not add to the step.
void ScrollView::ScrollBy(engine::Vector2 units) {
    RectTransform* c = Content();
    if (!c) return;
    engine::Vector2 target = c->AnchoredPosition();
    // Content moving up shows what is below; moving left shows what is to the right.
    if (vertical) target.y += units.y;
    if (horizontal) target.x -= units.x;
    velocity = {};
    MoveContentTo(target);
}

// False for an axis that does not scroll, however large the content is. The bars depend on this
// both for drawing and for taking the pointer.
bool ScrollView::Overflows(Axis axis) const {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v || !(axis == Axis::Vertical ? vertical : horizontal)) return false;
    engine::Rect cw = c->WorldRect(), vw = v->WorldRect();
    // Half a pixel of slack: layout rounding is not an overflow.
    return axis == Axis::Vertical ? cw.height > vw.height + 0.5f : cw.width > vw.width + 0.5f;
}

// `r` is in world pixels. With a viewport from 0 to 400, a rectangle from -50 to 30 moves the
// content up by 50. One larger than the viewport is aligned at its top or left, so its beginning
// is what shows.
void ScrollView::Reveal(engine::Rect r) {
    RectTransform* c = Content();
    RectTransform* v = Viewport();
    if (!c || !v) return;
    engine::Rect vw = v->WorldRect();
    engine::Vector2 shift;  // screen pixels the content moves
    if (vertical) {
        if (r.height > vw.height || r.YMax() > vw.YMax()) shift.y = vw.YMax() - r.YMax();
        else if (r.y < vw.y) shift.y = vw.y - r.y;
    }
    if (horizontal) {
        if (r.width > vw.width || r.x < vw.x) shift.x = vw.x - r.x;
        else if (r.XMax() > vw.XMax()) shift.x = vw.XMax() - r.XMax();
    }
    // A rectangle that is already in view returns before the velocity is cleared, so a glide goes
    // on.
    if (shift.x == 0 && shift.y == 0) return;
    engine::Vector2 scale = ParentScale(*c);
    velocity = {};
    MoveContentTo(c->AnchoredPosition() + engine::Vector2{shift.x / scale.x, shift.y / scale.y});
}

void ScrollView::RevealInScrollViews(RectTransform* target) {
    if (!target) return;
    // Goes from the innermost view outwards, starting at the parent: a target that is itself a
    // scroll view is not asked to scroll for its own sake.
    for (engine::Transform* t = target->Parent(); t; t = t->Parent()) {
        auto* scroll = t->Owner() ? t->Owner()->GetComponent<ScrollView>() : nullptr;
        // Each reveal moves the target, so its rectangle is read again for the next one.
        if (scroll && scroll->IsActiveAndEnabled()) scroll->Reveal(target->WorldRect());
    }
}

// ---------------------------------------------------------------------------------------
// Scroll keys

namespace {

bool TextFieldHasKeys() {
    engine::SceneObject* selected = EventSystem::Selected();
    auto* field = selected ? selected->GetComponent<InputField>() : nullptr;
    return field && field->IsFocused() && field->IsInteractable();
}

// Starts from the graphic that is hit and looks for the object that handles scrolling there. If
// that handler is no ScrollView, the result is nullptr.
ScrollView* ScrollViewAt(engine::Vector2 screen) {
    Graphic* hit = EventSystem::HitTest(screen);
    engine::SceneObject* object = EventSystem::FindHandlerObject(hit ? hit->Owner() : nullptr, PointerHandler::SCROLL);
    return object ? object->GetComponent<ScrollView>() : nullptr;
}

// Back leads to the start and On to the end. Line, page, Start and End steps follow the view's
// main axis, while the Across steps are horizontal in any view.
enum class KeyStep { LineBack, LineOn, PageBack, PageOn, Start, End, AcrossBack, AcrossOn };

struct ScrollKey {
    engine::KeyCode key;
    engine::KeyMods mods;
    KeyStep step;
};

constexpr ScrollKey SCROLL_KEYS[] = {
    {engine::KeyCode::UpArrow, engine::KeyMods::None, KeyStep::LineBack},
    {engine::KeyCode::DownArrow, engine::KeyMods::None, KeyStep::LineOn},
    {engine::KeyCode::PageUp, engine::KeyMods::None, KeyStep::PageBack},
    {engine::KeyCode::PageDown, engine::KeyMods::None, KeyStep::PageOn},
    {engine::KeyCode::Space, engine::KeyMods::Shift, KeyStep::PageBack},
    {engine::KeyCode::Space, engine::KeyMods::None, KeyStep::PageOn},
    {engine::KeyCode::Home, engine::KeyMods::None, KeyStep::Start},
    {engine::KeyCode::Home, engine::KeyMods::Ctrl, KeyStep::Start},
    {engine::KeyCode::End, engine::KeyMods::None, KeyStep::End},
    {engine::KeyCode::End, engine::KeyMods::Ctrl, KeyStep::End},
    {engine::KeyCode::LeftArrow, engine::KeyMods::None, KeyStep::AcrossBack},
    {engine::KeyCode::RightArrow, engine::KeyMods::None, KeyStep::AcrossOn},
};

}  // namespace

// Tries the view around the selected object, then the one under the pointer, then the one at the
// middle of the screen. A view that is disabled or has no content passes the turn on. While a text
// field has the keys, the selection is skipped, so paging goes by the pointer first.
ScrollView* ScrollView::KeyTarget() {
    auto usable = [](ScrollView* s) { return s && s->IsActiveAndEnabled() && s->Content() ? s : nullptr; };
    if (engine::SceneObject* selected = EventSystem::Selected(); selected && !TextFieldHasKeys())
        if (ScrollView* s = usable(selected->GetComponentInParent<ScrollView>())) return s;
    if (ScrollView* s = usable(ScrollViewAt(engine::Input::PointerPosition()))) return s;
    return usable(ScrollViewAt({Screen::Width() / 2.0f, Screen::Height() / 2.0f}));
}

// Carries out one step per call. When several keys of the table went down in the same frame, the
// later entry wins: page down beats the up arrow.
void ScrollView::ProcessKeys() {
    const ScrollKey* pressed = nullptr;
    for (const ScrollKey& k : SCROLL_KEYS)
        if (engine::Input::GetKeyDown(k.key, k.mods)) pressed = &k;
    if (!pressed) return;
    // A text field keeps its own keys; pages still turn.
    if (TextFieldHasKeys() && pressed->key != engine::KeyCode::PageUp && pressed->key != engine::KeyCode::PageDown) return;
    ScrollView* s = KeyTarget();
    if (!s) return;
    // A view that scrolls both ways counts as vertical here, so its horizontal axis is left to the
    // left and right arrows.
    const Axis main = s->vertical ? Axis::Vertical : Axis::Horizontal;
    auto along = [main](float units) {
        return main == Axis::Vertical ? engine::Vector2{0, units} : engine::Vector2{units, 0};
    };
    switch (pressed->step) {
        case KeyStep::LineBack: s->ScrollBy(along(-s->LineHeight())); break;
        case KeyStep::LineOn: s->ScrollBy(along(s->LineHeight())); break;
        case KeyStep::PageBack: s->ScrollBy(along(-s->PageStep(main))); break;
        case KeyStep::PageOn: s->ScrollBy(along(s->PageStep(main))); break;
        case KeyStep::Start:
            // Unlike ScrollBy, the normalized setters leave the velocity alone. Without this stop,
            // inertia would move the content on from the position set here.
            s->StopMovement();
            if (main == Axis::Vertical) s->VerticalNormalizedPosition(1);
            else s->HorizontalNormalizedPosition(0);
            break;
        case KeyStep::End:
            s->StopMovement();
            if (main == Axis::Vertical) s->VerticalNormalizedPosition(0);
            else s->HorizontalNormalizedPosition(1);
            break;
        case KeyStep::AcrossBack:
            if (s->horizontal) s->ScrollBy({-s->LineHeight(), 0});
            break;
        case KeyStep::AcrossOn:
            if (s->horizontal) s->ScrollBy({s->LineHeight(), 0});
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Scrollbars

void ScrollView::OnStart() {
    // Creates a bar for each scrolling axis, under the viewport so that it is not carried along by
    // content that moves inside it.
    RectTransform* v = Viewport();
    if (!scrollbars || !v) return;
    auto make = [&](engine::Ref<engine::SceneObject>& bar, Axis axis, const char* name) {
        // A bar that already exists, such as one assigned or cloned earlier, is kept and not
        // doubled.
        if (bar.IsAlive()) return;
        engine::SceneObject* object = CreateUiObject(name, v->GetTransform());
        RectTransform* rt = RectOf(object);
        if (axis == Axis::Vertical) {
            // Stretched along the right edge with the pivot on that edge, so the thickness extends
            // inwards.
            rt->AnchorMin({1, 0}), rt->AnchorMax({1, 1}), rt->Pivot({1, 0.5f});
            rt->SizeDelta({Scrollbar::HIT_THICKNESS, 0});
        } else {
            rt->AnchorMin({0, 0}), rt->AnchorMax({1, 0}), rt->Pivot({0.5f, 0});
            // Leaves the corner to the vertical bar.
            rt->SizeDelta({vertical ? -Scrollbar::HIT_THICKNESS : 0, Scrollbar::HIT_THICKNESS});
            // Half the shortening, because the pivot is in the middle. With a thickness of 12 in a
            // viewport 400 wide, the bar is 388 wide and its centre moves from 200 to 194, so it
            // covers 0 to 388.
            rt->AnchoredPosition({vertical ? -Scrollbar::HIT_THICKNESS / 2 : 0, 0});
        }
        object->AddComponent<LayoutElement>()->IgnoreLayout(true);
        auto* graphic = object->AddComponent<Scrollbar>();
        graphic->Scroll(this);
        graphic->Axis(axis);
        // A starting value; OnLateUpdate switches it when the content begins or ceases to
        // overflow.
        graphic->RaycastTarget(Overflows(axis));
        bar = object;
    };
    if (vertical) make(verticalBar, Axis::Vertical, "VerticalScrollbar");
    if (horizontal) make(horizontalBar, Axis::Horizontal, "HorizontalScrollbar");
}

// Without clearing haveLast, the first frame of a drag after enabling could count everything that
// moved in between as speed.
void ScrollView::OnDisable() {
    dragging = false;
    velocity = {};
    haveLast = false;
}

void ScrollView::OnLateUpdate() {
    RectTransform* c = Content();
    if (!c) return;
    // Turns the count into seconds: 16000 becomes 0.016.
    float dt = static_cast<float>(engine::Time::UnscaledDeltaTime().count()) / 1e6f;
    engine::Vector2 pos = c->AnchoredPosition();
    if (dragging) {
        // Measures the content, not the pointer, so a drag against an end builds up no speed. The
        // velocity moves a share of the way to each measurement: at 0.016 s the share is 0.16,
        // which takes 0 to 160 for a measured 1000. The cap at 1 keeps long frames from
        // overshooting.
        if (haveLast && dt > 0) {
            engine::Vector2 measured = (pos - lastContentPosition) * (1 / dt);
            float k = std::min(1.0f, dt * VELOCITY_SMOOTHING);
            velocity = velocity + (measured - velocity) * k;
        }
    } else {
        if (inertia && dt > 0 && (velocity.x != 0 || velocity.y != 0)) {
            // The rate is what remains after one second, so the glide does not depend on the frame
            // rate: at a rate of 0.25, two frames of half a second keep 0.5 each, together the
            // same 0.25.
            float keep = std::pow(decelerationRate, dt);
            velocity = velocity * keep;
            if (std::hypot(velocity.x, velocity.y) < STOP_SPEED) velocity = {};
            engine::Vector2 target = pos + velocity * dt;
            engine::Vector2 clamped = ClampedPosition(target);
            // A corrected axis has reached its end and loses its speed, while the other axis
            // glides on.
            if (clamped.x != target.x) velocity.x = 0;
            if (clamped.y != target.y) velocity.y = 0;
            MoveContentTo(clamped);
        } else {
            if (!inertia) velocity = {};
            // Content that shrank or was moved out of range comes back inside.
            MoveContentTo(pos);
        }
    }
    // Recorded after the frame's own move and also outside drags, so the next measurement has a
    // fresh starting point.
    lastContentPosition = c->AnchoredPosition();
    haveLast = true;
    // A bar takes the pointer only while it shows (the setter is not free: it renews the
    // hit-test snapshot).
    for (auto* bar : {verticalBar.Get(), horizontalBar.Get()}) {
        auto* graphic = bar ? bar->GetComponent<Scrollbar>() : nullptr;
        if (graphic && graphic->RaycastTarget() != Overflows(graphic->Axis())) graphic->RaycastTarget(!graphic->RaycastTarget());
    }
    // Motion needs a further frame to continue; at rest the view asks for none.
    if (dragging || velocity.x != 0 || velocity.y != 0) engine::FrameDemand::NextFrame();
}

// ---------------------------------------------------------------------------------------
// Scrollbar

Scrollbar::Scrollbar(const Scrollbar& other) : Cloneable(other), PointerHandler(other), scroll(other.scroll), axis(other.axis) {}

// Lets a cloned bar work on the cloned view instead of the source's.
void Scrollbar::RemapReferences(const engine::CloneContext& context) { scroll = context.Map(scroll); }

engine::Rect Scrollbar::TrackRect() const {
    ScrollView* s = scroll.Get();
    RectTransform* rt = Rect();
    // The empty rectangle is the sign for "no bar": ThumbRect, Draw, presses and drags all stop on
    // it.
    if (!s || !rt || !s->Overflows(axis)) return {};
    engine::Rect r = rt->WorldRect();
    // Pixels per canvas unit across the bar: its rectangle is HIT_THICKNESS units thick.
    const float across = axis == ui::Axis::Vertical ? r.width : r.height;
    // A bar 24 pixels across with a HIT_THICKNESS of 12 would give 2 pixels per unit. The inset is
    // a quarter of the space the thin track leaves free, which puts the track nearer to the outer
    // edge.
    const float px = across / HIT_THICKNESS;
    const float thick = THICKNESS * px, inset = (HIT_THICKNESS - THICKNESS) / 4 * px;
    if (axis == ui::Axis::Vertical) return {r.XMax() - inset - thick, r.y + inset, thick, std::max(0.0f, r.height - 2 * inset)};
    return {r.x + inset, r.y + inset, std::max(0.0f, r.width - 2 * inset), thick};
}

engine::Rect Scrollbar::ThumbRect() const {
    engine::Rect track = TrackRect();
    ScrollView* s = scroll.Get();
    // Past this check the content is known to overflow, so its size is above zero and the share
    // below is less than 1.
    if (track.width <= 0 || track.height <= 0 || !s) return {};
    engine::Rect cw = s->Content()->WorldRect(), vw = s->Viewport()->WorldRect();
    const bool v = axis == ui::Axis::Vertical;
    const float length = v ? track.height : track.width;
    const float px = (v ? track.width : track.height) / THICKNESS;
    const float share = v ? vw.height / cw.height : vw.width / cw.width;
    // A track of 400 with a viewport of 400 over content of 1000 gives a thumb of 160. Very long
    // content still gets the minimum length, but no more than the track has.
    const float thumb = std::min(length, std::max(MIN_THUMB_LENGTH * px, length * share));
    // The thumb moves over what it leaves free of the track: 400 - 160 = 240, so position 1 puts
    // it at 240, touching the top.
    const float at = (length - thumb) * (v ? s->VerticalNormalizedPosition() : s->HorizontalNormalizedPosition());
    if (v) return {track.x, track.y + at, track.width, thumb};
    return {track.x + at, track.y, thumb, track.height};
}

void Scrollbar::Draw(DrawList& list, const DrawContext& context) const {
    engine::Rect track = TrackRect();
    if (track.width <= 0 || track.height <= 0) return;
    // Colours are resolved at each draw, and the alpha is multiplied by the context's: 0.5 under
    // 0.5 gives 0.25.
    auto add = [&](engine::Rect rect, int token) {
        DrawCommand cmd;
        cmd.rect = rect;
        engine::Color c = Theme::Resolve(token);
        cmd.color = {c.r, c.g, c.b, c.a * context.alpha};
        cmd.sourceObject = Id();
        list.Add(cmd);
    };
    add(track, Theme::SCROLLBAR_TRACK);
    add(ThumbRect(), Theme::SCROLLBAR);
}

void Scrollbar::OnPointerDown(const PointerEventData& e) {
    ScrollView* s = scroll.Get();
    engine::Rect thumb = ThumbRect();
    // Cleared before the early return, so a press that misses the thumb cannot leave an older grab
    // in force for OnDrag.
    grabbed = false;
    if (!s || thumb.width <= 0) return;
    const float p = Along(e.position);
    const float start = axis == ui::Axis::Vertical ? thumb.y : thumb.x;
    const float end = axis == ui::Axis::Vertical ? thumb.YMax() : thumb.XMax();
    if (p >= start && p <= end) {
        grabbed = true;
        // Remembers where on the thumb the press landed, so that it does not jump to the pointer
        // when the drag begins.
        grabOffset = p - start;
        s->StopMovement();
        return;
    }
    // Screen y grows upwards: a press above a vertical thumb pages back.
    const bool back = axis == ui::Axis::Vertical ? p > end : p < start;
    const float page = s->PageStep(axis);
    s->ScrollBy(axis == ui::Axis::Vertical ? engine::Vector2{0, back ? -page : page}
                                           : engine::Vector2{back ? -page : page, 0});
}

// Applies the way covered before the drag was recognized. Whether the thumb is held was decided in
// OnPointerDown, so a drag that follows a page step does nothing.
void Scrollbar::OnBeginDrag(const PointerEventData& e) { OnDrag(e); }

void Scrollbar::OnDrag(const PointerEventData& e) {
    ScrollView* s = scroll.Get();
    if (!grabbed || !s) return;
    engine::Rect track = TrackRect(), thumb = ThumbRect();
    if (thumb.width <= 0) return;
    const bool v = axis == ui::Axis::Vertical;
    const float travel = v ? track.height - thumb.height : track.width - thumb.width;
    if (travel <= 0) return;
    // Reverses the thumb position computed in ThumbRect. With a track from 0 to 400, a thumb of
    // 160 and a grab offset of 10, a pointer at 130 gives 120 / 240 = 0.5. A thumb as long as its
    // track has already returned above, which avoids a division by zero.
    const float start = Along(e.position) - grabOffset - (v ? track.y : track.x);
    const float at = std::clamp(start / travel, 0.0f, 1.0f);
    // The position set below does not clear the velocity, so a remaining glide would pull the
    // content away from the thumb.
    s->StopMovement();
    if (v) s->VerticalNormalizedPosition(at);
    else s->HorizontalNormalizedPosition(at);
}

void Scrollbar::OnEndDrag(const PointerEventData&) { grabbed = false; }

}  // namespace ui
