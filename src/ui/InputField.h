// The text input field: one line (or several) of editable text shown in a label.
//
//     auto* field = obj->AddComponent<ui::InputField>();
//     field->TextComponent(label);
//     auto h = field->OnValueChanged().Add([](const std::string& text) { ... });
//     field->Text("");                  // sets the text (and reports the change)
//
// A press on the field focuses it (it becomes the selected object) and puts the caret
// where it pressed; a drag selects, a double click selects a word, a triple click all.
// While focused and interactable it takes the frame's typed text (engine::Input::TypedText;
// its control characters are dropped), in place of the selection, and the keys of desktop
// text fields, every step over whole grapheme clusters:
//   Left/Right          one cluster in that direction on screen (in a line that mixes
//                       directions too); with a selection, to its end on that side
//   Ctrl+Left/Right     a word (ICU word boundaries) back/on in the line's direction
//   Home/End            the start/end of the line (the end of a wrapped line stays on
//                       it); Ctrl+Home/End of the text
//   + Shift             any of these extends the selection instead
//   Backspace/Delete    the selection, or the cluster before/after the caret;
//                       with Ctrl the word before/after it
//   Ctrl+A              selects everything
//   Ctrl+C/X/V          copy, cut, paste through engine::Clipboard; pasted text is typed
//                       text (the limit and the control-character rule hold; a single-line
//                       field takes line breaks as spaces)
// Return submits a single-line field (OnSubmit, then OnEndEdit as editing ends) and breaks
// the line of a multi-line one. A single-line field's text scrolls sideways in its label's
// rectangle (clipped to it) so that the caret always shows. A press elsewhere ends editing too (OnEndEdit). The text is
// UTF-8 and shown as it is (the label's markup is turned off); positions are bytes of it,
// always on cluster boundaries, apart from CaretPosition, which counts code points.
// CharacterLimit 0 means no limit; a single-line field drops line breaks from set texts. The
// placeholder graphic is enabled while the text is empty.
//
// Threading: main thread only.
#pragma once

#include "engine/Event.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/text/Paragraph.h"

#include <string>

namespace ui {

class Label;

class InputField : public engine::Cloneable<InputField, Selectable> {
public:
    InputField() : Cloneable(engine::FrameUpdates::Yes) {}
    // A clone starts without listeners and unfocused.
    InputField(const InputField& other);

    const std::string& Text() const { return text; }
    // Sets the text (cut to the limit); reports OnValueChanged when it changed.
    void Text(std::string value);
    void SetTextWithoutNotify(std::string value);

    Label* TextComponent() const { return textComponent.Get(); }
    void TextComponent(Label* value);
    Graphic* Placeholder() const { return placeholder.Get(); }
    void Placeholder(Graphic* value);
    int CharacterLimit() const { return characterLimit; }
    void CharacterLimit(int value) { characterLimit = value < 0 ? 0 : value; }
    bool MultiLine() const { return multiLine; }
    void MultiLine(bool value) { multiLine = value; }

    bool IsFocused() const { return focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // In code points, 0..length; setting it drops the selection.
    int CaretPosition() const;
    void CaretPosition(int value);
    // The caret as a byte offset into Text().
    std::size_t CaretByteOffset() const { return caret; }
    // The caret with the side it keeps to: by the text just typed or passed over, so that
    // at a change of direction it shows where the next typed character goes.
    CaretPlace Caret() const { return {caret, affinity}; }

    // The selection runs from the anchor to the caret (empty when they meet).
    std::size_t SelectionAnchor() const { return anchor; }
    text::ByteRange Selection() const { return {std::min(anchor, caret), std::max(anchor, caret)}; }
    bool HasSelection() const { return anchor != caret; }
    std::string SelectedText() const;
    // Bytes of Text(), moved back to cluster boundaries and into the text.
    void Select(std::size_t anchorByte, std::size_t caretByte);
    void SelectAll() { Select(0, text.size()); }
    void Copy() const;
    void Cut();
    // Types the clipboard's text at the caret.
    void Paste();

    engine::Event<const std::string&>& OnValueChanged() { return onValueChanged; }
    engine::Event<const std::string&>& OnEndEdit() { return onEndEdit; }
    engine::Event<const std::string&>& OnSubmit() { return onSubmit; }

    unsigned PointerKinds() const override { return DOWN | UP | CLICK | DRAG | SELECT; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData&) override;
    void OnBeginDrag(const PointerEventData& e) override { OnDrag(e); }
    void OnDrag(const PointerEventData& e) override;
    void OnDeselect() override;
    // Tab into the field gives it the keys; Tab out of it ends editing.
    void OnKeyboardFocus(int) override { ActivateInputField(); }
    void OnKeyboardBlur() override { DeactivateInputField(); }
    bool TakesTextKeys() const override { return true; }
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnUpdate() override;
    void OnDisable() override;

private:
    void SetText(std::string value, bool notify);
    // Puts `typed` (filtered, cut to the limit) in place of the selection.
    void Insert(const std::string& typed);
    // Takes out [from, to); the caret stands at `from`, on the side of `affinity`.
    void Erase(std::size_t from, std::size_t to, CaretAffinity affinity);
    // Puts the caret at `to`; `extend` keeps the anchor (the selection grows or shrinks).
    void MoveCaret(CaretPlace to, bool extend);
    void HandleKeys();
    // The caret moved one step for an arrow (-1 left, 1 right on screen).
    CaretPlace ArrowStep(int direction, bool byWord) const;
    bool RightToLeftAt(std::size_t offset) const;  // the paragraph at the offset
    CaretPlace CaretAtScreen(engine::Vector2 screen) const;
    void Refresh();  // label text and placeholder
    void KeepCaretInView();

    std::string text;
    engine::Ref<Label> textComponent;
    engine::Ref<Graphic> placeholder;
    int characterLimit = 0;
    bool multiLine = false;
    bool focused = false;
    std::size_t caret = 0, anchor = 0;  // bytes of the text
    CaretAffinity affinity = CaretAffinity::Downstream;
    engine::Event<const std::string&> onValueChanged, onEndEdit, onSubmit;
};

}  // namespace ui
