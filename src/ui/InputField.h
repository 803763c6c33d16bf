// The text input field: one line (or several) of editable text shown in a label.
//
//     auto* field = obj->AddComponent<ui::InputField>();
//     field->TextComponent(label);
//     auto h = field->OnValueChanged().Add([](const std::string& text) { ... });
//     field->Text("");                  // sets the text (and reports the change)
//
// A click on the field focuses it (it becomes the selected object); while focused and
// interactable it takes the frame's typed text (engine::Input::TypedText; its control
// characters are dropped), Backspace, Delete, the arrows, Home and End at the caret, each
// over a whole grapheme cluster (the arrows in visual order: in a right-to-left line the
// left arrow moves towards the end of the text). Return
// submits a single-line field (OnSubmit, then OnEndEdit as editing ends) and breaks the line
// of a multi-line one. A click elsewhere ends editing too (OnEndEdit). The text is UTF-8; the
// caret counts code points. CharacterLimit 0 means no limit; a single-line field drops line
// breaks from set texts. The placeholder graphic is enabled while the text is empty.
//
// Threading: main thread only.
#pragma once

#include "engine/Event.h"
#include "ui/Button.h"
#include "ui/Text.h"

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
    // In code points, 0..length.
    int CaretPosition() const { return caret; }
    void CaretPosition(int value);
    // The caret as a byte offset into Text().
    std::size_t CaretByteOffset() const;

    engine::Event<const std::string&>& OnValueChanged() { return onValueChanged; }
    engine::Event<const std::string&>& OnEndEdit() { return onEndEdit; }
    engine::Event<const std::string&>& OnSubmit() { return onSubmit; }

    unsigned PointerKinds() const override { return DOWN | UP | CLICK | SELECT; }
    void OnPointerClick(const PointerEventData&) override;
    void OnDeselect() override;
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnUpdate() override;
    void OnDisable() override;

private:
    void SetText(std::string value, bool notify);
    void Insert(const std::string& typed);
    void MoveCaretByCluster(int step);  // -1: to the cluster before, 1: after
    void Refresh();  // label text and placeholder

    std::string text;
    engine::Ref<Label> textComponent;
    engine::Ref<Graphic> placeholder;
    int characterLimit = 0;
    bool multiLine = false;
    bool focused = false;
    int caret = 0;
    engine::Event<const std::string&> onValueChanged, onEndEdit, onSubmit;
};

}  // namespace ui
