// Selectable text: a label whose text the reader can select with the mouse and copy, as in a
// desktop reader or browser.
//
//     label->RaycastTarget(true);                         // the label takes the pointer
//     label->Owner()->AddComponent<ui::SelectableText>();
//     // a drag over the text selects, a double click a word, a triple click the paragraph;
//     // Ctrl+C (or Ctrl+Insert) copies through engine::Clipboard
//
// One selection shows at a time: a new one elsewhere, a press anywhere else, or a new text
// in the label ends it. The selection is drawn behind the text in the theme's `selection`
// colour. Offsets are bytes of the label's ShownText() (its markup taken out), so what is
// copied is what shows.
//
// A finger is not a mouse: its drag over text scrolls the page (it is handed to the drag
// handler above, the scroll view), and holding it still on the text for LONG_PRESS selects the
// word under it; moving it then grows the selection by words, as on a phone.
//
// The handler takes presses and drags, never clicks: a press on a link in the text that is
// released without moving still opens the link (ui::TextLinks), and a drag that starts on a
// link selects. A drag over text selects rather than scrolling the page around it (the
// desktop's way: the wheel, the scroll keys and a drag on anything else still scroll).
//
// Threading: main thread only.
#pragma once

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "ui/Pointer.h"
#include "ui/text/Paragraph.h"

#include <cstdint>
#include <string>

namespace ui {

class Label;

class SelectableText final : public engine::Cloneable<SelectableText>, public PointerHandler {
public:
    SelectableText() : Cloneable(engine::FrameUpdates::Yes) {}
    // A clone starts without a selection.
    SelectableText(const SelectableText& other) : Cloneable(other) {}

    Label* TextLabel() const;
    // The selection, from its anchor to its moving end, in bytes of the shown text.
    text::ByteRange Selection() const { return {std::min(anchor, caret), std::max(anchor, caret)}; }
    bool HasSelection() const { return anchor != caret && Current() == this; }
    std::string SelectedText() const;
    // Selects from `anchorByte` to `caretByte` (moved to cluster boundaries) and ends any
    // other selection.
    void Select(std::size_t anchorByte, std::size_t caretByte);
    void ClearSelection();
    // The one whose selection shows, or nullptr.
    static SelectableText* Current();

    static constexpr engine::Micros LONG_PRESS{500'000};  // unscaled engine time

    unsigned PointerKinds() const override { return DOWN | DRAG; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

protected:
    void OnUpdate() override;
    void OnDisable() override { ClearSelection(); }

private:
    std::size_t OffsetAtScreen(engine::Vector2 screen) const;
    void SelectWordAt(engine::Vector2 screen);
    void LongPress();

    std::size_t anchor = 0, caret = 0;
    std::string selectedIn;        // the label's Text() when the selection was made
    std::int64_t pressFrame = -1;  // the frame of the last press on this text
    bool byWords = false;          // the press was a double or triple click: drags keep it
    // A finger's press on the text: when it went down and where, until it moves or lifts.
    bool fingerHeld = false;
    engine::Micros fingerDownAt{0};
    engine::Vector2 fingerAt;
    bool longPressed = false;                    // this finger's hold selected a word
    engine::Ref<engine::SceneObject> handedDrag;  // the handler a finger's drag went to
};

}  // namespace ui
