// Buttons and what they share with other controls (interactable, a target graphic).
//
//     auto* button = obj->AddComponent<ui::Button>();
//     auto handle = button->OnClick().Add([] { ... });
//     button->Interactable(false);      // clicks do nothing; the graphic shows the disabled tint
//
// A control is interactable when its own flag is set, it is active and enabled, and every
// canvas group above it is interactable. A click reaches the button through the pointer
// events of the canvas (Pointer.h): the button's scene object, or the nearest one above the
// hit graphic, must carry it. The tint of the target graphic follows the state (normal,
// pressed, disabled); the graphic's own colour is multiplied by it when drawn. Under the mouse
// the canvas lays the theme's hover colour over the target graphic (Pointer.h: hovered).
// Selectables take the keyboard focus (Focus.h); Enter or Space on a button presses it.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "ui/Focus.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"

namespace ui {

class Graphic;

class Selectable : public engine::Component, public PointerHandler, public Focusable {
public:
    bool Interactable() const { return interactable; }
    void Interactable(bool value);
    // Own flag, activity and every canvas group above.
    bool IsInteractable() const;

    // The graphic tinted by the state; by default the first graphic on this object.
    Graphic* TargetGraphic() const;
    void TargetGraphic(Graphic* value) { targetGraphic = value; }
    // The tint for the current state (white when normal).
    engine::Color CurrentTint() const;
    bool IsPressed() const { return pressed; }

    unsigned PointerKinds() const override { return DOWN | UP; }
    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;

    bool CanFocus() const override { return IsInteractable(); }

    static constexpr engine::Color PRESSED_TINT{0.78f, 0.78f, 0.78f, 1};
    static constexpr engine::Color DISABLED_TINT{0.78f, 0.78f, 0.78f, 0.5f};

protected:
    Selectable() : Component(engine::FrameUpdates::No) {}
    explicit Selectable(engine::FrameUpdates updates) : Component(updates) {}
    Selectable(const Selectable& other);
    void OnDisable() override { pressed = false; }
    void RemapReferences(const engine::CloneContext& context) override;

private:
    bool interactable = true;
    bool pressed = false;
    engine::Ref<Graphic> targetGraphic;
};

class Button : public engine::Cloneable<Button, Selectable> {
public:
    Button() = default;
    // A clone starts without listeners.
    Button(const Button& other) : Cloneable(other) {}

    engine::Event<>& OnClick() { return onClick; }
    // Clicks the button from code: does what a click does when it is interactable.
    void Press();

    unsigned PointerKinds() const override { return DOWN | UP | CLICK; }
    void OnPointerClick(const PointerEventData&) override { Press(); }
    void FocusPress(int) override { Press(); }

private:
    engine::Event<> onClick;
};

}  // namespace ui
