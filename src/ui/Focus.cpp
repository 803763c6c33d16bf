#include "ui/Focus.h"

#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "ui/Canvas.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/Theme.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using detail::Run;

engine::Component* AsComponent(Focusable* f) { return dynamic_cast<engine::Component*>(f); }
const engine::Component* AsComponent(const Focusable* f) { return dynamic_cast<const engine::Component*>(f); }

bool IsUnder(const engine::SceneObject* object, const engine::SceneObject* root) {
    return object && root && object->GetTransform()->IsChildOf(root->GetTransform());
}

// Under a root canvas that draws.
bool OnActiveCanvas(const engine::SceneObject& object) {
    for (Canvas* canvas : Canvas::RootCanvases())
        if (IsUnder(&object, canvas->Owner())) return true;
    return false;
}

bool HasArea(const engine::Rect& r) { return r.width > 0 && r.height > 0; }

engine::Vector2 Middle(const engine::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Whether `control` can hold the focus where it stands, inside `scope` (nullptr: anywhere).
bool Placed(const Focusable* control, int part, const engine::SceneObject* scope) {
    const engine::Component* c = AsComponent(control);
    if (!c || c->IsDestroyRequested() || !c->IsActiveAndEnabled()) return false;
    const engine::SceneObject* o = c->Owner();
    if (!o || o->IsDestroyRequested()) return false;
    if (part < 0 || part >= control->FocusPartCount() || !control->CanFocus()) return false;
    if (scope ? !IsUnder(o, scope) : !OnActiveCanvas(*o)) return false;
    if (CanvasGroup::EffectiveAlpha(*o) <= 0 || !CanvasGroup::AllowsRaycasts(*o)) return false;
    return HasArea(control->FocusPartRect(part));
}

Focusable* Stored() {
    engine::Component* c = Run().focus.Get();
    return c ? dynamic_cast<Focusable*>(c) : nullptr;
}

// The text field that has the keys now, if any.
bool TextFieldHasKeys() {
    engine::SceneObject* selected = EventSystem::Selected();
    auto* field = selected ? selected->GetComponent<InputField>() : nullptr;
    return field && field->IsFocused() && field->IsInteractable();
}

void Store(Focusable* control, int part) {
    auto& st = Run();
    st.focus = AsComponent(control);
    st.focusPart = part;
}

// The keyboard moved the focus: the old control hears it leave, the new one that it came.
void MoveByKeyboard(const FocusTarget& to) {
    auto& st = Run();
    Focusable* old = Stored();
    const bool same = old == to.control && st.focusPart == to.part;
    Store(to.control, to.part);
    st.ringVisible = true;
    st.focusUnseen = false;
    st.revealFocus = true;
    if (same) return;
    if (old) old->OnKeyboardBlur();
    to.control->OnKeyboardFocus(to.part);
}

// Code moved the focus (a popup came or went): nothing is told; a hidden ring shows at the
// next Tab where the focus now is.
void MoveByCode(Focusable* control, int part) {
    auto& st = Run();
    Store(control, part);
    st.focusUnseen = control && !st.ringVisible;
    st.revealFocus = control && st.ringVisible;
}

// A place found under the scope, with the scroll view it scrolls in (nullptr: none).
struct Found {
    FocusTarget target;
    const ScrollView* scroller = nullptr;
};

void Collect(const engine::Transform& node, const engine::SceneObject* scope, const ScrollView* scroller,
             std::vector<Found>& out, std::vector<const ScrollView*>& scrollers, std::vector<const ScrollView*>& parents) {
    const engine::SceneObject* o = node.Owner();
    if (!o || !o->ActiveInHierarchy() || o->IsDestroyRequested()) return;
    for (const auto& c : o->Components()) {
        auto* f = dynamic_cast<Focusable*>(c.get());
        if (!f) continue;
        for (int part = 0, n = f->FocusPartCount(); part < n; ++part)
            if (Placed(f, part, scope)) out.push_back({{f, part, f->FocusPartRect(part)}, scroller});
    }
    if (const ScrollView* view = o->GetComponent<ScrollView>(); view && view->IsActiveAndEnabled() && view->Viewport()) {
        scrollers.push_back(view);
        parents.push_back(scroller);
        scroller = view;
    }
    for (const engine::Transform* child : node.Children()) Collect(*child, scope, scroller, out, scrollers, parents);
}

// Reading order, with the places inside a scroll view kept together where the view stands:
// its content is read in its own order, not mixed with what lies beside the viewport (rows
// scrolled out of sight below a popup's Close button come before that button).
void AppendInOrder(const ScrollView* group, const std::vector<Found>& found, const std::vector<const ScrollView*>& scrollers,
                   const std::vector<const ScrollView*>& parents, std::vector<FocusTarget>& out) {
    std::vector<FocusTarget> items;
    for (const Found& f : found)
        if (f.scroller == group) items.push_back(f.target);
    // A scroll view inside stands for its places, at its viewport (control empty, part its index).
    for (std::size_t i = 0; i < scrollers.size(); ++i)
        if (parents[i] == group) items.push_back({nullptr, static_cast<int>(i), scrollers[i]->Viewport()->WorldRect()});
    Focus::SortInReadingOrder(items);
    for (const FocusTarget& item : items) {
        if (item.control) out.push_back(item);
        else AppendInOrder(scrollers[static_cast<std::size_t>(item.part)], found, scrollers, parents, out);
    }
}

std::vector<FocusTarget> TargetsIn(const engine::SceneObject* scope) {
    std::vector<Found> found;
    std::vector<const ScrollView*> scrollers, parents;
    if (scope) {
        Collect(*scope->GetTransform(), scope, nullptr, found, scrollers, parents);
    } else {
        for (Canvas* canvas : Canvas::RootCanvases()) Collect(*canvas->GetTransform(), nullptr, nullptr, found, scrollers, parents);
    }
    std::vector<FocusTarget> out;
    out.reserve(found.size());
    AppendInOrder(nullptr, found, scrollers, parents, out);
    return out;
}

int IndexOf(const std::vector<FocusTarget>& targets, const Focusable* control, int part) {
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].control == control && targets[i].part == part) return static_cast<int>(i);
    return -1;
}

// The list the focused control is in: the nearest layout group above it whose shown
// children mostly hold places to focus (a menu's grid, a list of items; a page's column of
// text blocks with a button or two is not one).
const LayoutGroup* ListOf(const engine::SceneObject* object, const std::vector<FocusTarget>& targets) {
    for (const engine::Transform* t = object->GetTransform()->Parent(); t; t = t->Parent()) {
        const LayoutGroup* group = t->Owner()->GetComponent<LayoutGroup>();
        if (!group || !group->IsActiveAndEnabled()) continue;
        int shown = 0, holding = 0;
        for (const engine::Transform* child : t->Children()) {
            const engine::SceneObject* c = child->Owner();
            const RectTransform* rt = RectTransform::AsRect(child);
            if (!c->ActiveInHierarchy() || !rt || !HasArea(rt->WorldRect())) continue;
            ++shown;
            for (const FocusTarget& target : targets)
                if (IsUnder(AsComponent(target.control)->Owner(), c)) {
                    ++holding;
                    break;
                }
        }
        if (holding >= 2 && holding * 2 > shown) return group;
        return nullptr;  // only the nearest group counts
    }
    return nullptr;
}

bool AllowedIn(const LayoutGroup& group, FocusDirection d) {
    const bool vertical = d == FocusDirection::Up || d == FocusDirection::Down;
    if (dynamic_cast<const GridLayoutGroup*>(&group)) return true;
    if (dynamic_cast<const HorizontalLayoutGroup*>(&group)) return !vertical;
    return vertical;
}

// The nearest place from `from` in direction `d`, among `candidates`; -1 when none lies
// that way. Up and Down go to the next row (the one straight below or above first); Left and
// Right stay in the row.
int Nearest(const engine::Rect& from, FocusDirection d, const std::vector<const FocusTarget*>& candidates) {
    const engine::Vector2 m = Middle(from);
    int best = -1;
    float bestScore = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const engine::Rect& r = candidates[i]->rect;
        const engine::Vector2 c = Middle(r);
        float primary = 0, secondary = 0;
        switch (d) {
            case FocusDirection::Down:
                if (r.YMax() > m.y) continue;
                primary = m.y - c.y, secondary = std::fabs(c.x - m.x);
                break;
            case FocusDirection::Up:
                if (r.y < m.y) continue;
                primary = c.y - m.y, secondary = std::fabs(c.x - m.x);
                break;
            case FocusDirection::Left:
            case FocusDirection::Right: {
                if (c.y < from.y || c.y > from.YMax()) continue;  // another row
                const bool left = d == FocusDirection::Left;
                if (left ? r.XMax() > m.x : r.x < m.x) continue;
                primary = left ? m.x - c.x : c.x - m.x, secondary = std::fabs(c.y - m.y);
                break;
            }
        }
        const float score = primary + 2 * secondary;
        if (best < 0 || score < bestScore) best = static_cast<int>(i), bestScore = score;
    }
    return best;
}

// A trap that ends gives the focus back to its opener. A text field gets it back only with
// the keys: code does not give it them.
void GiveBack(const detail::FocusTrap& gone) {
    auto* opener = gone.opener.Get() ? dynamic_cast<Focusable*>(gone.opener.Get()) : nullptr;
    if (opener && opener->TakesTextKeys() && !TextFieldHasKeys()) opener = nullptr;
    MoveByCode(opener, gone.openerPart);
}

void RevealFocus() {
    Focusable* f = Focus::Current();
    if (!f) return;
    const engine::SceneObject* o = AsComponent(f)->Owner();
    // The ring's extent, so that the ring shows in full too.
    const FocusRingStyle style = FocusRing::StyleFor(o);
    const float around = style.width + style.gap;
    for (const engine::Transform* t = o->GetTransform()->Parent(); t; t = t->Parent()) {
        auto* view = t->Owner()->GetComponent<ScrollView>();
        if (!view || !view->IsActiveAndEnabled()) continue;
        const float s = std::fabs(t->LossyScale().y);
        engine::Rect r = f->FocusPartRect(Focus::CurrentPart());
        r = {r.x - around * s, r.y - around * s, r.width + 2 * around * s, r.height + 2 * around * s};
        view->Reveal(r);
    }
}

}  // namespace

engine::Rect Focusable::FocusPartRect(int) const {
    const RectTransform* rt = RectOf(AsComponent(this));
    return rt ? rt->WorldRect() : engine::Rect{};
}

// ---------------------------------------------------------------------------------------
// The focus

Focusable* Focus::Current() {
    Focusable* f = Stored();
    return f && Placed(f, Run().focusPart, TopScope()) ? f : nullptr;
}

int Focus::CurrentPart() { return Run().focusPart; }

engine::SceneObject* Focus::CurrentObject() {
    Focusable* f = Current();
    return f ? AsComponent(f)->Owner() : nullptr;
}

void Focus::Set(Focusable* control, int part) { MoveByCode(control, part); }

void Focus::Clear() { MoveByCode(nullptr, 0); }

bool Focus::RingVisible() { return Run().ringVisible; }

std::vector<FocusTarget> Focus::Targets() { return TargetsIn(TopScope()); }

void Focus::SortInReadingOrder(std::vector<FocusTarget>& targets) {
    // By top edge, then rows: what has its middle within the first one's height joins its
    // row (whatever stands between them in the sort), read from the left.
    std::stable_sort(targets.begin(), targets.end(), [](const FocusTarget& a, const FocusTarget& b) {
        return a.rect.YMax() > b.rect.YMax();
    });
    std::vector<FocusTarget> rest = std::move(targets), row, later;
    targets.clear();
    while (!rest.empty()) {
        const engine::Rect first = rest.front().rect;
        row.clear(), later.clear();
        for (const FocusTarget& t : rest) {
            const float middle = Middle(t.rect).y;
            (middle >= first.y && middle <= first.YMax() ? row : later).push_back(t);
        }
        std::stable_sort(row.begin(), row.end(), [](const FocusTarget& a, const FocusTarget& b) {
            return a.rect.x < b.rect.x;
        });
        targets.insert(targets.end(), row.begin(), row.end());
        rest.swap(later);
    }
}

bool Focus::Move(FocusStep step) {
    auto& st = Run();
    std::vector<FocusTarget> targets = Targets();
    if (targets.empty()) return false;
    int at = IndexOf(targets, Stored(), st.focusPart);
    // The first Tab after the focus was put somewhere unseen shows it there.
    if (at >= 0 && !st.ringVisible && st.focusUnseen) {
        MoveByKeyboard(targets[static_cast<std::size_t>(at)]);
        return true;
    }
    const int n = static_cast<int>(targets.size());
    int next = at < 0 ? (step == FocusStep::Next ? 0 : n - 1) : (at + (step == FocusStep::Next ? 1 : n - 1)) % n;
    MoveByKeyboard(targets[static_cast<std::size_t>(next)]);
    return true;
}

bool Focus::MoveInList(FocusDirection direction) {
    Focusable* current = Current();
    if (!current || current->TakesTextKeys()) return false;
    std::vector<FocusTarget> targets = Targets();
    int at = IndexOf(targets, current, CurrentPart());
    if (at < 0) return false;
    const engine::SceneObject* object = AsComponent(current)->Owner();
    const LayoutGroup* list = ListOf(object, targets);
    if (!list || !AllowedIn(*list, direction)) return false;
    std::vector<const FocusTarget*> candidates;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (static_cast<int>(i) != at && IsUnder(AsComponent(targets[i].control)->Owner(), list->Owner()))
            candidates.push_back(&targets[i]);
    int best = Nearest(targets[static_cast<std::size_t>(at)].rect, direction, candidates);
    if (best < 0) return false;
    MoveByKeyboard(*candidates[static_cast<std::size_t>(best)]);
    return true;
}

bool Focus::PressCurrent() {
    if (!Run().ringVisible || TextFieldHasKeys()) return false;
    Focusable* current = Current();
    if (!current || current->TakesTextKeys()) return false;
    current->FocusPress(CurrentPart());
    return true;
}

// ---------------------------------------------------------------------------------------
// Popups

void Focus::Trap(engine::SceneObject* root) {
    if (!root) return;
    auto& traps = Run().traps;
    for (const auto& t : traps)
        if (t.root.Get() == root) return;
    detail::FocusTrap trap;
    trap.root = root;
    trap.opener = Run().focus;
    trap.openerPart = Run().focusPart;
    traps.push_back(std::move(trap));
}

void Focus::Release(engine::SceneObject* root) {
    auto& traps = Run().traps;
    auto it = std::find_if(traps.begin(), traps.end(), [&](const detail::FocusTrap& t) { return t.root.Get() == root; });
    if (it == traps.end()) return;
    const bool top = it + 1 == traps.end();
    detail::FocusTrap gone = std::move(*it);
    traps.erase(it);
    if (!top) {
        // A trap above that was opened from inside this one goes back where this one would.
        for (auto& t : traps)
            if (engine::Component* c = t.opener.Get(); c && IsUnder(c->Owner(), root))
                t.opener = gone.opener, t.openerPart = gone.openerPart;
        return;
    }
    GiveBack(gone);
}

engine::SceneObject* Focus::TopScope() {
    auto& traps = Run().traps;
    for (auto it = traps.rbegin(); it != traps.rend(); ++it) {
        engine::SceneObject* root = it->root.Get();
        if (root && root->ActiveInHierarchy() && !root->IsDestroyRequested()) return root;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Hooks

void Focus::ProcessKeys() {
    using engine::Input;
    using engine::KeyCode;
    using engine::KeyMods;
    if (Input::GetKeyDown(KeyCode::Tab, KeyMods::None)) Move(FocusStep::Next);
    else if (Input::GetKeyDown(KeyCode::Tab, KeyMods::Shift)) Move(FocusStep::Previous);
    for (KeyCode key : {KeyCode::Return, KeyCode::Space})
        if (Input::GetKeyDown(key, KeyMods::None) && PressCurrent()) Input::TakeKey(key);
    if (!Run().ringVisible || TextFieldHasKeys()) return;
    constexpr std::pair<KeyCode, FocusDirection> ARROWS[] = {{KeyCode::UpArrow, FocusDirection::Up},
                                                            {KeyCode::DownArrow, FocusDirection::Down},
                                                            {KeyCode::LeftArrow, FocusDirection::Left},
                                                            {KeyCode::RightArrow, FocusDirection::Right}};
    for (auto [key, direction] : ARROWS)
        if (Input::GetKeyDown(key, KeyMods::None) && MoveInList(direction)) Input::TakeKey(key);
}

void Focus::PointerPressed(engine::SceneObject* pressed) {
    auto& st = Run();
    st.ringVisible = false;
    st.focusUnseen = false;
    if (!pressed) return;
    for (const auto& c : pressed->Components()) {
        auto* f = dynamic_cast<Focusable*>(c.get());
        if (f && Placed(f, 0, TopScope())) {
            Store(f, 0);
            return;
        }
    }
}

void Focus::AfterLayout() {
    auto& st = Run();
    // Traps whose root is gone or switched off give the focus back as a release would.
    for (std::size_t i = st.traps.size(); i-- > 0;) {
        engine::SceneObject* root = st.traps[i].root.Get();
        if (!root) {
            // Gone before it was released: the opener still gets the focus back.
            detail::FocusTrap gone = std::move(st.traps[i]);
            st.traps.erase(st.traps.begin() + static_cast<std::ptrdiff_t>(i));
            if (i == st.traps.size()) GiveBack(gone);
        }
    }
    if (engine::SceneObject* scope = TopScope()) {
        Focusable* stored = Stored();
        if (!stored || !Placed(stored, st.focusPart, scope)) {
            // The text field the popup gave the keys, else its first control that is not one.
            Focusable* pick = nullptr;
            engine::SceneObject* selected = EventSystem::Selected();
            if (selected && IsUnder(selected, scope) && TextFieldHasKeys())
                if (auto* field = selected->GetComponent<InputField>(); field && Placed(field, 0, scope)) pick = field;
            if (!pick)
                for (const FocusTarget& t : TargetsIn(scope))
                    if (!t.control->TakesTextKeys()) {
                        pick = t.control;
                        break;
                    }
            if (pick) MoveByCode(pick, 0);
        }
    }
    // A text field that got the keys has the focus.
    if (engine::SceneObject* selected = EventSystem::Selected(); selected && TextFieldHasKeys()) {
        auto* field = selected->GetComponent<InputField>();
        if (field && Stored() != field) Store(field, 0);
    }
    if (st.revealFocus) {
        st.revealFocus = false;
        RevealFocus();
    }
}

// ---------------------------------------------------------------------------------------
// The ring's style

FocusRingStyle FocusRing::StyleFor(const engine::SceneObject* object) {
    for (const engine::Transform* t = object ? object->GetTransform() : nullptr; t; t = t->Parent()) {
        const auto* ring = t->Owner()->GetComponent<FocusRing>();
        if (!ring || !ring->IsActiveAndEnabled()) continue;
        return {ring->width, ring->gap, ring->colorToken >= 0 ? Theme::Resolve(ring->colorToken) : ring->color,
                ring->haloToken >= 0 ? Theme::Resolve(ring->haloToken) : ring->haloColor};
    }
    return {6, 4, Theme::Resolve(Theme::FOCUS), Theme::Resolve(Theme::SURFACE)};
}

}  // namespace ui
