/*
 * Pointer handlers turn screen points into byte offsets with OffsetAtScreen, and Select stores
 * them as anchor and caret and claims the one slot in detail::Run().textSelection. A range counts
 * as a selection only while its object holds that slot. The press sets the mode, byWords or
 * fingerHeld, that the following drag and the frame update read. The update times the finger's
 * hold, drops a selection that has ended and copies on the key.
 */
#include "ui/SelectableText.h"

#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/InputField.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/UiSystem.h"

#include <algorithm>

namespace ui {

Label* SelectableText::TextLabel() const { return Owner() ? Owner()->GetComponent<Label>() : nullptr; }

SelectableText* SelectableText::Current() { return detail::Run().textSelection.Get(); }

// The end is cut to the text as it is now, because the label may have got a shorter text since
// Select stored the offsets; a range that lies wholly past the end gives an empty string.
std::string SelectableText::SelectedText() const {
    const Label* label = TextLabel();
    if (!label || !HasSelection()) return {};
    std::string shown = label->ShownText();
    text::ByteRange r = Selection();
    r.end = std::min(r.end, shown.size());
    return r.start < r.end ? shown.substr(r.start, r.end - r.start) : std::string{};
}

// Taking the slot is what ends a selection elsewhere: the former holder keeps its anchor and
// caret, but its HasSelection turns false because Current() is no longer that object. Offsets past
// the end are cut to the text's size before they move to a cluster start.
void SelectableText::Select(std::size_t anchorByte, std::size_t caretByte) {
    const Label* label = TextLabel();
    if (!label) return;
    std::string shown = label->ShownText();
    anchor = text::ClusterStart(shown, std::min(anchorByte, shown.size()));
    caret = text::ClusterStart(shown, std::min(caretByte, shown.size()));
    selectedIn = label->Text();
    detail::Run().textSelection = this;
}

void SelectableText::ClearSelection() {
    anchor = caret = 0;
    byWords = false;
    // The slot is emptied only by its holder, so disabling or pressing one label leaves a
    // selection that another one has since made.
    auto& current = detail::Run().textSelection;
    if (current.Get() == this) current.Reset();
}

std::size_t SelectableText::OffsetAtScreen(engine::Vector2 screen) const {
    const Label* label = TextLabel();
    const RectTransform* rt = label ? RectOf(label) : nullptr;
    return rt ? label->OffsetAt(rt->ScreenToLocal(screen)) : 0;
}

namespace {

// A finger is on the screen (the window feeds the first one as the pointer too).
bool ByFinger() { return engine::Input::TouchCount() > 0; }

// A null object is accepted and does nothing, so OnEndDrag can call this whether or not the drag
// was handed on.
template <class F>
void EachDragHandler(engine::SceneObject* object, F&& call) {
    if (!object) return;
    for (const auto& c : object->Components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get());
            h && c->IsActiveAndEnabled() && (h->PointerKinds() & PointerHandler::DRAG))
            call(*h);
}

}  // namespace

void SelectableText::SelectWordAt(engine::Vector2 screen) {
    const Label* label = TextLabel();
    if (!label) return;
    std::string shown = label->ShownText();
    text::ByteRange word = text::WordAt(shown, std::min(OffsetAtScreen(screen), shown.size()));
    Select(word.start, word.end);
}

void SelectableText::LongPress() {
    // Cleared before the checks, so one press fires at most one long press.
    fingerHeld = false;
    if (!engine::Input::PointerHeld() || !ByFinger()) return;
    longPressed = byWords = true;
    SelectWordAt(fingerAt);
}

void SelectableText::OnPointerDown(const PointerEventData& e) {
    pressFrame = engine::Time::FrameCount();
    const Label* label = TextLabel();
    if (!label) return;
    longPressed = false;
    fingerHeld = ByFinger();
    fingerDownAt = engine::Time::UnscaledNow();
    fingerAt = e.position;
    // The click count picks the unit: one clears and waits for a drag, two takes the word, three
    // or more the paragraph.
    byWords = e.clickCount >= 2;
    if (!byWords) {
        ClearSelection();
        return;
    }
    std::string shown = label->ShownText();
    std::size_t at = std::min(OffsetAtScreen(e.position), shown.size());
    if (e.clickCount == 2) {
        SelectWordAt(e.position);
        return;
    }
    // A triple click: the paragraph.
    std::size_t start = shown.rfind('\n', at == 0 ? 0 : at - 1);
    // In "one\ntwo" with the press at 5, the search back from 4 finds the break at 3, so the start
    // is 4; no break follows, so the end is the size, 7. A press at 3, on the break itself,
    // searches back from 2 and selects 0 to 3, "one".
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    std::size_t end = std::min(shown.find('\n', at), shown.size());
    Select(start, end);
}

void SelectableText::OnBeginDrag(const PointerEventData& e) {
    fingerHeld = false;
    handedDrag.Reset();
    if (ByFinger() && !longPressed) {
        // A finger's drag scrolls; the press that started it may have been on a link.
        const engine::Transform* parent = GetTransform()->Parent();
        // The search starts at the parent, so it cannot find this object's own drag handler. The
        // result is kept in handedDrag, which sends the later OnDrag and OnEndDrag calls to the
        // same object.
        engine::SceneObject* above = parent ? EventSystem::FindHandlerObject(parent->Owner(), PointerHandler::DRAG) : nullptr;
        handedDrag = above;
        EachDragHandler(above, [&](PointerHandler& h) { h.OnBeginDrag(e); });
        return;
    }
    // From where the press was: the drag threshold has been passed since.
    if (!byWords) Select(OffsetAtScreen(e.pressPosition), OffsetAtScreen(e.position));
    else OnDrag(e);
}

void SelectableText::OnEndDrag(const PointerEventData& e) {
    engine::Ref<engine::SceneObject> handed = std::move(handedDrag);
    handedDrag.Reset();
    longPressed = false;
    EachDragHandler(handed.Get(), [&](PointerHandler& h) { h.OnEndDrag(e); });
}

void SelectableText::OnDrag(const PointerEventData& e) {
    if (engine::SceneObject* above = handedDrag.Get()) {
        EachDragHandler(above, [&](PointerHandler& h) { h.OnDrag(e); });
        return;
    }
    std::size_t at = OffsetAtScreen(e.position);
    if (!byWords || Current() != this) {
        // While this object holds the slot, its anchor stays and only the caret follows the
        // pointer; otherwise a new, empty selection starts at the pointer.
        Select(Current() == this ? anchor : at, at);
        return;
    }
    // Dragging on after a double click grows the selection by words, keeping the first.
    const Label* label = TextLabel();
    std::string shown = label ? label->ShownText() : std::string{};
    text::ByteRange first = Selection(), word = text::WordAt(shown, std::min(at, shown.size()));
    // The anchor goes to the end away from the pointer. With 4 to 7 selected, a word at 10 to 13
    // gives Select(4, 13), and a word at 0 to 3 gives Select(7, 0).
    if (word.start < first.start) Select(first.end, word.start);
    else Select(first.start, std::max(first.end, word.end));
}

void SelectableText::OnUpdate() {
    // The hold is timed before the Current() test, since a single press has just cleared the
    // selection and this object usually holds no slot yet.
    if (!engine::Input::PointerHeld()) fingerHeld = longPressed = false;
    if (fingerHeld && engine::Time::UnscaledNow() - fingerDownAt >= LONG_PRESS) LongPress();
    if (Current() != this) return;
    const Label* label = TextLabel();
    // A new text (a pooled block filled again) has nothing of the old selection.
    if (!label || label->Text() != selectedIn) {
        ClearSelection();
        return;
    }
    // A press anywhere else ends the selection.
    for (const engine::PointerEvent& e : engine::Input::PointerEvents())
        if (e.action == engine::PointerAction::Down && pressFrame != engine::Time::FrameCount()) {
            ClearSelection();
            return;
        }
    // A focused text field has the keys.
    engine::SceneObject* selected = EventSystem::Selected();
    auto* field = selected ? selected->GetComponent<InputField>() : nullptr;
    if (field && field->IsFocused()) return;
    using engine::Input;
    using engine::KeyCode;
    using engine::KeyMods;
    if (Input::GetKeyDown(engine::Letter('c'), KeyMods::Ctrl) || Input::GetKeyDown(KeyCode::Insert, KeyMods::Ctrl))
        if (HasSelection()) engine::Clipboard::SetText(SelectedText());
}

}  // namespace ui
