/*
 * Keeps an editable UTF-8 string, a caret and an anchor in step with the label that shows them.
 * Typed text, pastes and deletions reach Insert or Erase, which work out the new string, place the
 * caret in it and hand over to SetText; that stores the string, refreshes the label and reports
 * the change. Arrow keys and pointer presses ask the label's layout for positions and go through
 * MoveCaret, so the label has to hold the same text as the field. While the field is focused,
 * OnUpdate runs the frame in a fixed order: typed text, keys, sideways scroll, then Return.
 */
#include "ui/InputField.h"

#include "engine/Clipboard.h"
#include "engine/FrameDemand.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/text/Paragraph.h"

#include <algorithm>

namespace ui {

// Members left out of this list take their defaults, so a new setting has to be added here for a
// clone to keep it. The label and placeholder are still the source's own until RemapReferences
// maps them.
InputField::InputField(const InputField& other)
    : Cloneable(other),
      text(other.text),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      characterLimit(other.characterLimit),
      multiLine(other.multiLine) {}

void InputField::RemapReferences(const engine::CloneContext& context) {
    Selectable::RemapReferences(context);
    textComponent = context.Map(textComponent);
    placeholder = context.Map(placeholder);
}

void InputField::Text(std::string value) { SetText(std::move(value), true); }

void InputField::SetTextWithoutNotify(std::string value) { SetText(std::move(value), false); }

// The caret and anchor are only pulled into the new text here, so Insert and Erase set them before
// they call this. The event comes last: a listener finds the text, caret and label already up to
// date.
void InputField::SetText(std::string value, bool notify) {
    if (!multiLine) std::erase_if(value, [](char c) { return c == '\n' || c == '\r'; });
    // The limit counts code points, not bytes. With a limit of 3, "añbc" is walked over bytes 1, 3
    // and 4 and cut to the four bytes of "añb".
    if (characterLimit > 0 && Utf8Length(value) > static_cast<std::size_t>(characterLimit)) {
        std::size_t at = 0;
        for (int i = 0; i < characterLimit; ++i) at = Utf8Next(value, at);
        value.resize(at);
    }
    // Compared before the move below overwrites the old text.
    bool changed = value != text;
    text = std::move(value);
    // An offset past the new end comes back to it, and one inside a cluster goes to the cluster's
    // start: a caret at 10 ends at 4 when the text shrinks to 4 bytes.
    caret = text::ClusterStart(text, std::min(caret, text.size()));
    anchor = text::ClusterStart(text, std::min(anchor, text.size()));
    Refresh();
    if (changed && notify) onValueChanged.Invoke(text);
}

void InputField::TextComponent(Label* value) {
    textComponent = value;
    Refresh();
}

void InputField::Placeholder(Graphic* value) {
    placeholder = value;
    Refresh();
}

void InputField::Refresh() {
    if (Label* label = textComponent.Get()) {
        // What was typed shows as typed, so label offsets are offsets of the text.
        label->RichText(false);
        // An ellipsis would stand in for the end of a long line, which the caret has to reach.
        label->Ellipsis(false);
        label->Text(text);
    }
    if (Graphic* p = placeholder.Get()) p->Enabled(text.empty());
    KeepCaretInView();
}

// Scrolls by the least amount that brings the caret inside. The caret's rectangle already has the
// present scroll in it, so the overhang is added to that scroll: in a rectangle from 0 to 100, a
// caret from 120 to 122 adds 22.
void InputField::KeepCaretInView() {
    Label* label = textComponent.Get();
    const RectTransform* rt = label ? RectOf(label) : nullptr;
    if (!rt || multiLine || label->Wrap() || rt->Rect().width <= 0) return;
    // One line scrolls sideways inside its rectangle, so the caret always shows.
    label->ClipToRect(true);
    const engine::Rect r = rt->Rect();
    float scroll = label->ScrollX();
    // A line that fits goes back to its start; otherwise it would stay shifted after text was
    // deleted.
    if (label->Layout().width <= r.width) {
        scroll = 0;
    } else {
        engine::Rect at = label->CaretRect(caret, affinity);
        if (at.x < r.x) scroll -= r.x - at.x;
        else if (at.XMax() > r.XMax()) scroll += at.XMax() - r.XMax();
    }
    label->ScrollX(scroll);
}

int InputField::CaretPosition() const { return static_cast<int>(Utf8Length(std::string_view(text).substr(0, caret))); }

// Zero or a negative value gives the start, and a value past the end stops at the end. Select then
// goes back to a cluster's start, so reading the position may give less than was set.
void InputField::CaretPosition(int value) {
    std::size_t at = 0;
    for (int i = 0; i < value && at < text.size(); ++i) at = Utf8Next(text, at);
    Select(at, at);
}

// The anchor is set first and the caret moved with `extend`, as MoveCaret would otherwise put the
// anchor at the caret.
void InputField::Select(std::size_t anchorByte, std::size_t caretByte) {
    anchor = text::ClusterStart(text, std::min(anchorByte, text.size()));
    MoveCaret({caretByte, CaretAffinity::Downstream}, true);
}

void InputField::MoveCaret(CaretPlace to, bool extend) {
    caret = text::ClusterStart(text, std::min(to.offset, text.size()));
    affinity = to.affinity;
    if (!extend) anchor = caret;
}

std::string InputField::SelectedText() const {
    text::ByteRange r = Selection();
    return text.substr(r.start, r.end - r.start);
}

void InputField::Copy() const {
    if (HasSelection()) engine::Clipboard::SetText(SelectedText());
}

void InputField::Cut() {
    if (!HasSelection()) return;
    // The copy reads the selection, so it has to come before the erasing.
    Copy();
    Erase(Selection().start, Selection().end, CaretAffinity::Upstream);
}

void InputField::Paste() {
    std::string pasted = engine::Clipboard::Text();
    if (pasted.empty()) return;
    // Insert drops line breaks inside longer text, so without this "one\ntwo" would be joined as
    // "onetwo".
    if (!multiLine) {
        // One line: its breaks (\r\n, \n or \r) become spaces.
        std::string line;
        for (std::size_t i = 0; i < pasted.size(); ++i) {
            // The \r of a \r\n pair is skipped and its \n becomes the space, so "a\r\nb" gives "a
            // b" with one space.
            if (pasted[i] == '\r' && i + 1 < pasted.size() && pasted[i + 1] == '\n') continue;
            line += pasted[i] == '\n' || pasted[i] == '\r' ? ' ' : pasted[i];
        }
        pasted = std::move(line);
    }
    Insert(pasted);
}

// Puts the caret at the end of the text with nothing selected; OnPointerDown then moves it to the
// place pressed.
void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    focused = true;
    MoveCaret({text.size(), CaretAffinity::Upstream}, false);
    EventSystem::SetSelected(Owner());
}

void InputField::DeactivateInputField() {
    if (!focused) return;
    // Cleared before the calls below: should they lead back here, by way of OnDeselect for
    // instance, the second call returns at once and OnEndEdit is reported once.
    focused = false;
    anchor = caret;
    // When another object has been selected meanwhile, that selection is left alone.
    if (EventSystem::Selected() == Owner()) EventSystem::SetSelected(nullptr);
    onEndEdit.Invoke(text);
}

CaretPlace InputField::CaretAtScreen(engine::Vector2 screen) const {
    const Label* label = textComponent.Get();
    const RectTransform* rt = label ? RectOf(label) : nullptr;
    if (!rt) return Caret();
    return label->CaretAt(rt->ScreenToLocal(screen));
}

void InputField::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    if (!focused) ActivateInputField();
    if (!focused) return;
    const CaretPlace at = CaretAtScreen(e.position);
    if (e.clickCount == 2) {
        text::ByteRange word = text::WordAt(text, at.offset);
        Select(word.start, word.end);
    } else if (e.clickCount >= 3) {
        SelectAll();
    } else {
        // With Shift the anchor stays. In a field that this same press has focused, it is at the
        // end of the text, where the activation put it.
        MoveCaret(at, engine::Has(engine::Input::Modifiers(), engine::KeyMods::Shift));
    }
}

void InputField::OnDrag(const PointerEventData& e) {
    // The drag of a double or triple click is ignored, so the word or text it selected stays
    // selected.
    if (focused && e.clickCount == 1) MoveCaret(CaretAtScreen(e.position), true);
}

void InputField::OnPointerClick(const PointerEventData&) {
    if (!focused) ActivateInputField();
}

void InputField::OnDeselect() { DeactivateInputField(); }

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Insert(const std::string& typed) {
    // Control characters of typed text are dropped: line breaks come from the Return key.
    std::string piece;
    // The cast matters where char is signed: the bytes of a non-ASCII character would be negative
    // there and be dropped as control characters. A line break passes only as the whole input, the
    // form in which OnUpdate sends Return.
    for (char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || (c == '\n' && multiLine && typed == "\n")) piece += c;
    if (piece.empty()) return;
    const text::ByteRange replaced = Selection();
    if (characterLimit > 0) {
        // Code points that stay once the selection is replaced. With a limit of 10 and 10 present,
        // 3 of them selected, 7 are kept and there is room for 3. Comparing before subtracting
        // keeps the unsigned result from wrapping when the text is already over the limit.
        const std::size_t kept = Utf8Length(text) - Utf8Length(std::string_view(text).substr(replaced.start, replaced.end - replaced.start));
        std::size_t room = kept >= static_cast<std::size_t>(characterLimit) ? 0 : static_cast<std::size_t>(characterLimit) - kept;
        std::size_t at = 0;
        for (std::size_t i = 0; i < room && at < piece.size(); ++i) at = Utf8Next(piece, at);
        piece.resize(at);
        // With no room left the selection stays as it was.
        if (piece.empty()) return;
    }
    // Edited in a copy, so that SetText can still compare with the old text and report the change.
    std::string next = text;
    next.replace(replaced.start, replaced.end - replaced.start, piece);
    // By what was typed: after a word typed right to left inside left-to-right text the
    // caret stands at its left end, where the next letter goes.
    caret = anchor = replaced.start + piece.size();
    affinity = CaretAffinity::Upstream;
    SetText(std::move(next), true);
}

void InputField::Erase(std::size_t from, std::size_t to, CaretAffinity after) {
    // An empty or reversed range changes nothing and reports nothing.
    if (to <= from) return;
    std::string next = text;
    next.erase(from, to - from);
    caret = anchor = from;
    affinity = after;
    SetText(std::move(next), true);
}

// The last line that starts at or before the offset decides: with lines starting at 0, 12 and 30,
// offset 20 takes the one at 12. Without a label the answer is left to right.
bool InputField::RightToLeftAt(std::size_t offset) const {
    bool rightToLeft = false;
    if (Label* label = textComponent.Get())
        for (const TextLine& line : label->Layout().lines)
            if (line.source <= offset) rightToLeft = line.rightToLeft;
    return rightToLeft;
}

CaretPlace InputField::ArrowStep(int direction, bool byWord) const {
    constexpr CaretAffinity UPSTREAM = CaretAffinity::Upstream, DOWNSTREAM = CaretAffinity::Downstream;
    // Words go in the paragraph's direction: the left arrow goes back in a left-to-right
    // one and on in a right-to-left one.
    const bool forward = (direction > 0) != RightToLeftAt(caret);
    // The affinity keeps the caret beside the word it has just passed.
    if (byWord) return forward ? CaretPlace{text::NextWordEnd(text, caret), UPSTREAM} : CaretPlace{text::PreviousWordStart(text, caret), DOWNSTREAM};
    const Label* label = textComponent.Get();
    if (!label || text.empty()) return Caret();
    if (auto stop = label->VisualNeighbour(Caret(), direction)) return *stop;
    // At the end of a line on screen: on to the start of the next line, or back to the end
    // of the one before.
    if (!multiLine) return Caret();
    text::ByteRange line = label->LineAt(caret, affinity);
    if (forward) {
        // The first line that starts after the present one is the next line.
        for (const TextLine& l : label->Layout().lines)
            if (l.source > line.start) return {l.source, DOWNSTREAM};
        return Caret();
    }
    if (line.start == 0) return Caret();
    // The cluster before this line's start belongs to the line before, so that line's end is the
    // target.
    return {label->LineAt(text::PreviousCluster(text, line.start)).end, UPSTREAM};
}

void InputField::HandleKeys() {
    using engine::Input;
    using engine::KeyCode;
    using engine::KeyMods;
    constexpr KeyMods NONE = KeyMods::None, SHIFT = KeyMods::Shift, CTRL = KeyMods::Ctrl, CTRL_SHIFT = CTRL | SHIFT;
    constexpr CaretAffinity UPSTREAM = CaretAffinity::Upstream, DOWNSTREAM = CaretAffinity::Downstream;
    auto down = [](KeyCode key, KeyMods mods) { return Input::GetKeyDown(key, mods); };

    if (down(engine::Letter('a'), CTRL)) SelectAll();
    if (down(engine::Letter('c'), CTRL)) Copy();
    if (down(engine::Letter('x'), CTRL)) Cut();
    if (down(engine::Letter('v'), CTRL)) Paste();

    // Backspace leaves the caret by the character before it; Delete leaves it where it stood.
    if (down(KeyCode::Backspace, NONE) || down(KeyCode::Backspace, SHIFT) || down(KeyCode::Backspace, CTRL)) {
        if (HasSelection()) Erase(Selection().start, Selection().end, UPSTREAM);
        else if (down(KeyCode::Backspace, CTRL)) Erase(text::PreviousWordStart(text, caret), caret, UPSTREAM);
        else Erase(text::PreviousCluster(text, caret), caret, UPSTREAM);
    }
    // Shift+Delete is left out here because it cuts, below.
    if (down(KeyCode::Delete, NONE) || down(KeyCode::Delete, CTRL)) {
        if (HasSelection()) Erase(Selection().start, Selection().end, UPSTREAM);
        else if (down(KeyCode::Delete, CTRL)) Erase(caret, text::NextWordEnd(text, caret), affinity);
        else Erase(caret, text::NextCluster(text, caret), affinity);
    }
    if (down(KeyCode::Delete, SHIFT)) Cut();  // the older desktop chords for cut and paste
    if (down(KeyCode::Insert, SHIFT)) Paste();
    if (down(KeyCode::Insert, CTRL)) Copy();

    for (const auto [key, direction] : {std::pair{KeyCode::LeftArrow, -1}, std::pair{KeyCode::RightArrow, 1}}) {
        if (down(key, NONE)) {
            if (!HasSelection()) {
                MoveCaret(ArrowStep(direction, false), false);
            } else {
                // To the selection's end on that side.
                const bool forward = (direction > 0) != RightToLeftAt(caret);
                // The selection collapses without a further step: with bytes 2 to 6 selected in
                // left-to-right text, Left goes to 2 and Right to 6.
                MoveCaret(forward ? CaretPlace{Selection().end, UPSTREAM} : CaretPlace{Selection().start, DOWNSTREAM}, false);
            }
        }
        if (down(key, SHIFT)) MoveCaret(ArrowStep(direction, false), true);
        if (down(key, CTRL)) MoveCaret(ArrowStep(direction, true), false);
        if (down(key, CTRL_SHIFT)) MoveCaret(ArrowStep(direction, true), true);
    }
    // Worked out after the edits and arrows above, as they may have moved the caret to another
    // line. A single-line field takes the whole text as its line.
    text::ByteRange line{0, text.size()};
    if (const Label* label = textComponent.Get(); label && multiLine) {
        line = label->LineAt(caret, affinity);
        line.end = std::min(line.end, text.size());
    }
    // Where a line wraps, one offset is both its end and the next line's start. Downstream after
    // Home and upstream after End tell the two apart.
    for (const auto& [mods, extend] : {std::pair{NONE, false}, std::pair{SHIFT, true}}) {
        if (down(KeyCode::Home, mods)) MoveCaret({line.start, DOWNSTREAM}, extend);
        if (down(KeyCode::End, mods)) MoveCaret({line.end, UPSTREAM}, extend);
        if (down(KeyCode::Home, mods | CTRL)) MoveCaret({0, DOWNSTREAM}, extend);
        if (down(KeyCode::End, mods | CTRL)) MoveCaret({text.size(), UPSTREAM}, extend);
    }
}

void InputField::OnUpdate() {
    if (!focused) return;
    // The caret blinks on the half second (see the canvas walk).
    constexpr std::int64_t BLINK = 500'000;
    // Asks for a frame at the next half second, strictly after now: at 1,250,000 µs that is
    // 1,500,000, and at exactly 1,000,000 it is 1,500,000 too.
    engine::FrameDemand::At(engine::Micros{(engine::Time::UnscaledNow().count() / BLINK + 1) * BLINK},
                            engine::TimeBase::Unscaled);
    // A field that stopped being interactable while focused ends its editing before it takes this
    // frame's input.
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    using engine::Input;
    using engine::KeyCode;
    if (!Input::TypedText().empty()) Insert(Input::TypedText());
    HandleKeys();
    // MoveCaret does not scroll, so the view follows here, once the frame's text and keys are
    // done.
    KeepCaretInView();
    // Handled last, so that a submit includes text typed in the same frame.
    if (Input::GetKeyDown(KeyCode::Return)) {
        if (multiLine) {
            Insert("\n");
        } else {
            onSubmit.Invoke(text);
            DeactivateInputField();
        }
    }
}

}  // namespace ui
