#include "ui/InputField.h"

#include "engine/FrameDemand.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Text.h"
#include "ui/text/Paragraph.h"

#include <algorithm>

namespace ui {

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

void InputField::SetText(std::string value, bool notify) {
    if (!multiLine) std::erase_if(value, [](char c) { return c == '\n' || c == '\r'; });
    if (characterLimit > 0 && Utf8Length(value) > static_cast<std::size_t>(characterLimit)) {
        std::size_t at = 0;
        for (int i = 0; i < characterLimit; ++i) at = Utf8Next(value, at);
        value.resize(at);
    }
    bool changed = value != text;
    text = std::move(value);
    caret = std::min(caret, static_cast<int>(Utf8Length(text)));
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
    if (Label* label = textComponent.Get()) label->Text(text);
    if (Graphic* p = placeholder.Get()) p->Enabled(text.empty());
}

std::size_t InputField::CaretByteOffset() const {
    std::size_t at = 0;
    for (int i = 0; i < caret && at < text.size(); ++i) at = Utf8Next(text, at);
    return at;
}

void InputField::CaretPosition(int value) { caret = std::clamp(value, 0, static_cast<int>(Utf8Length(text))); }

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    focused = true;
    caret = static_cast<int>(Utf8Length(text));
    EventSystem::SetSelected(Owner());
}

void InputField::DeactivateInputField() {
    if (!focused) return;
    focused = false;
    if (EventSystem::Selected() == Owner()) EventSystem::SetSelected(nullptr);
    onEndEdit.Invoke(text);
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
    for (char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || (c == '\n' && multiLine && typed == "\n")) piece += c;
    if (piece.empty()) return;
    if (characterLimit > 0) {
        std::size_t room = Utf8Length(text) >= static_cast<std::size_t>(characterLimit)
                               ? 0
                               : static_cast<std::size_t>(characterLimit) - Utf8Length(text);
        std::size_t at = 0;
        for (std::size_t i = 0; i < room && at < piece.size(); ++i) at = Utf8Next(piece, at);
        piece.resize(at);
        if (piece.empty()) return;
    }
    std::string next = text;
    next.insert(CaretByteOffset(), piece);
    int newCaret = caret + static_cast<int>(Utf8Length(piece));
    SetText(std::move(next), true);
    CaretPosition(newCaret);
}

void InputField::MoveCaretByCluster(int step) {
    std::size_t at = CaretByteOffset();
    std::size_t to = step < 0 ? text::PreviousCluster(this->text, at) : text::NextCluster(this->text, at);
    CaretPosition(static_cast<int>(Utf8Length(std::string_view(this->text).substr(0, to))));
}

void InputField::OnUpdate() {
    if (!focused) return;
    // The caret blinks on the half second (see the canvas walk).
    constexpr std::int64_t BLINK = 500'000;
    engine::FrameDemand::At(engine::Micros{(engine::Time::UnscaledNow().count() / BLINK + 1) * BLINK},
                            engine::TimeBase::Unscaled);
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    using engine::Input;
    using engine::KeyCode;
    if (!Input::TypedText().empty()) Insert(Input::TypedText());
    int length = static_cast<int>(Utf8Length(text));
    // Deleting and moving go by grapheme clusters: "🦊", or "é" typed as e and an accent,
    // goes as a whole.
    if (Input::GetKeyDown(KeyCode::Backspace) && caret > 0) {
        std::size_t end = CaretByteOffset();
        std::size_t start = text::PreviousCluster(this->text, end);
        std::string next = this->text;
        next.erase(start, end - start);
        int newCaret = caret - static_cast<int>(Utf8Length(std::string_view(this->text).substr(start, end - start)));
        SetText(std::move(next), true);
        CaretPosition(newCaret);
    }
    if (Input::GetKeyDown(KeyCode::Delete) && caret < length) {
        std::size_t start = CaretByteOffset();
        std::string next = this->text;
        next.erase(start, text::NextCluster(this->text, start) - start);
        SetText(std::move(next), true);
    }
    length = static_cast<int>(Utf8Length(this->text));
    // In a right-to-left line the left arrow moves towards the text's end.
    bool rightToLeft = false;
    if (Label* label = textComponent.Get())
        for (const TextLine& line : label->Layout().lines)
            if (line.source <= CaretByteOffset()) rightToLeft = line.rightToLeft;
    bool left = Input::GetKeyDown(KeyCode::LeftArrow), right = Input::GetKeyDown(KeyCode::RightArrow);
    if (left != right) MoveCaretByCluster((left != rightToLeft) ? -1 : 1);
    if (Input::GetKeyDown(KeyCode::Home)) CaretPosition(0);
    if (Input::GetKeyDown(KeyCode::End)) CaretPosition(length);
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
