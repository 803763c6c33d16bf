/*
 * Makes popups from named factories, tracks those created in the current engine run and reports
 * the start of their animations. GetPopup runs a factory under the master canvas and returns the
 * popup hidden; a later Show or Hide leads to OnAnimationStarted, which sets drawing order and
 * focus before it invokes the action listeners. Popups, factories and listeners share one per-run
 * state, so a new run needs its factories registered again.
 */
#include "flow/Popup.h"

#include "engine/SceneObject.h"
#include "flow/Guard.h"
#include "flow/MasterCanvas.h"
#include "flow/RunState.h"
#include "ui/Button.h"
#include "ui/Focus.h"
#include "ui/Graphic.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace flow {

namespace {

struct PopupState {
    std::vector<engine::Ref<Popup>> popups;  // every popup created in this run
    // std::less<> lets lookups take a string_view without building a string.
    std::map<std::string, PopupDatabase::Factory, std::less<>> factories;
    engine::Event<Popup&, AnimationKind> actions;
    std::map<std::uint64_t, std::uint64_t> actionHandles;  // ours (unique across runs) -> the event's
};

PopupState& Shared() { return detail::PerRun<PopupState>(); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Content references
// ---------------------------------------------------------------------------------------

ContentReferences::ContentReferences(const ContentReferences& other) : buttons(other.buttons), images(other.images) {}

ContentReferences::~ContentReferences() { Unbind(); }

void ContentReferences::Unbind() {
    // A button may have been destroyed since it was bound; its reference then gives null and there
    // is no handler left to remove.
    for (auto& b : bindings)
        if (ui::Button* button = b.button.Get()) button->OnClick().Remove(b.handle);
    bindings.clear();
}

void ContentReferences::SetButtonCallbacks(std::vector<std::function<void()>> callbacks) {
    // Runs even for an empty list, so passing no callbacks clears the earlier ones.
    Unbind();
    // Pairs by position: 3 callbacks for 2 buttons bind the first two, and the third is dropped.
    const std::size_t n = std::min(callbacks.size(), buttons.size());
    for (std::size_t i = 0; i < n; ++i) {
        ui::Button* button = buttons[i].Get();
        // An empty function skips its button without shifting the rest: {f, empty, g} binds
        // buttons 0 and 2.
        if (!button || !callbacks[i]) continue;
        auto handle = button->OnClick().Add(
            [callback = std::move(callbacks[i])] { detail::Guarded("popup button callback", callback); });
        bindings.push_back({button, handle});
    }
}

void ContentReferences::SetImageSprites(const std::vector<engine::Sprite*>& sprites) {
    // Nothing is reset first, unlike with the buttons: given 1 sprite for 2 images, the second
    // image keeps the sprite it had.
    const std::size_t n = std::min(sprites.size(), images.size());
    for (std::size_t i = 0; i < n; ++i)
        if (ui::Image* image = images[i].Get()) image->Sprite(sprites[i]);
}

// ---------------------------------------------------------------------------------------
// Popups
// ---------------------------------------------------------------------------------------

void Popup::OnCreate() {
    Showable::OnCreate();
    auto& list = Shared().popups;
    // Dropping dead references here keeps the list from growing with each popup made during the
    // run.
    std::erase_if(list, [](const engine::Ref<Popup>& r) { return !r.IsAlive(); });
    list.emplace_back(this);
}

// A copied popup starts with references to the original's content. Without this mapping,
// SetButtonCallbacks on the copy would bind the original's buttons.
void Popup::RemapReferences(const engine::CloneContext& context) {
    for (auto& b : content.buttons) b = context.Map(b);
    for (auto& i : content.images) i = context.Map(i);
}

// Showable calls this from StartShow and StartHide, so a phase other than Showing means a hide is
// starting.
void Popup::OnAnimationStarted(Visibility phase) {
    if (phase == Visibility::Showing) GetTransform()->SetAsLastSibling();
    // The keyboard stays inside a popup while it is up and goes back where it was after.
    if (phase == Visibility::Showing) ui::Focus::Trap(Owner());
    else ui::Focus::Release(Owner());
    Shared().actions.Invoke(*this, phase == Visibility::Showing ? AnimationKind::Show : AnimationKind::Hide);
}

std::vector<Popup*> Popup::VisiblePopups() {
    std::vector<Popup*> out;
    for (auto& r : Shared().popups)
        if (r.IsAlive() && r->WantsVisible()) out.push_back(r.Get());
    // The list is in creation order, but callers need the order of the Show requests: if A was
    // created before B and shown after it, the result is B, A. A repeated Show on a popup that
    // already wants to be visible does not move it.
    std::stable_sort(out.begin(), out.end(), [](Popup* a, Popup* b) { return a->ShowOrder() < b->ShowOrder(); });
    return out;
}

Popup* Popup::LastVisible() {
    auto visible = VisiblePopups();
    return visible.empty() ? nullptr : visible.back();
}

bool Popup::HideLastVisible() {
    Popup* last = LastVisible();
    if (!last) return false;
    // Hide withdraws the visible request at once, even while an animation runs, so a second call
    // moves on to the next popup instead of finding this one again.
    last->Hide();
    return true;
}

std::uint64_t Popup::AddActionListener(ActionListener listener) {
    // Lives outside the per-run state and keeps counting when actionHandles starts afresh: if one
    // run ended at 5, the next handle is 6, and a stale 5 finds no entry.
    static std::uint64_t lastHandle = 0;
    auto inner = Shared().actions.Add([listener = std::move(listener)](Popup& p, AnimationKind kind) {
        detail::Guarded("popup action listener", [&] { listener(p, kind); });
    });
    Shared().actionHandles[++lastHandle] = inner;
    return lastHandle;
}

void Popup::RemoveActionListener(std::uint64_t handle) {
    auto& state = Shared();
    auto it = state.actionHandles.find(handle);
    if (it == state.actionHandles.end()) return;  // unknown, or from an earlier run
    state.actions.Remove(it->second);
    state.actionHandles.erase(it);
}

// ---------------------------------------------------------------------------------------
// The database
// ---------------------------------------------------------------------------------------

void PopupDatabase::Register(std::string name, Factory factory) {
    Shared().factories[std::move(name)] = std::move(factory);
}

bool PopupDatabase::Contains(std::string_view name) { return Shared().factories.contains(name); }

std::vector<std::string> PopupDatabase::Names() {
    std::vector<std::string> out;
    // The map is ordered, so names come out sorted, not in order of registration.
    for (auto& [name, f] : Shared().factories) out.push_back(name);
    return out;
}

Popup* PopupDatabase::GetPopup(std::string_view name) {
    auto& factories = Shared().factories;
    auto it = factories.find(name);
    if (it == factories.end()) throw std::runtime_error("popup database: no popup named '" + std::string(name) + "'");
    // Checked before the factory runs, so a missing canvas fails with nothing built.
    engine::SceneObject* canvas = MasterCanvas::Object();
    if (!canvas)
        throw std::runtime_error("popup database: popup '" + std::string(name) + "' needs a master canvas to stand on");
    Factory factory = it->second;  // the factory may register more popups while it runs
    engine::SceneObject* root = factory(canvas->GetTransform());
    Popup* popup = root ? root->GetComponent<Popup>() : nullptr;
    if (!popup) {
        // The caller gets an exception instead of a pointer, so the object just built has to be
        // destroyed here or it would stay behind.
        if (root) engine::Destroy(root);
        throw std::runtime_error("popup database: popup '" + std::string(name) +
                                 "' has no Popup component on its root");
    }
    popup->popupName = std::string(name);
    // Clears a Show the factory may have requested, without starting an animation or calling hooks
    // and listeners. If the popup is already undrawn, SetDrawn returns early, so the saved rest
    // scale is not overwritten with zero.
    popup->HideSilently();
    return popup;
}

}  // namespace flow
