/*
 * Keeps a control's pressed state, shows it as a tint on its graphic, and lets a button's press
 * through to its click callback only while it is interactable. The setter and both pointer events
 * push the tint straight away.
 */
#include "ui/Button.h"

#include "engine/SceneObject.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"

namespace ui {

// Leaves out the pressed state, so copying a held control doesn't carry over its press.
Selectable::Selectable(const Selectable& other)
    : Component(other), PointerHandler(other), interactable(other.interactable), targetGraphic(other.targetGraphic) {}

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(*Owner());
}

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

engine::Color Selectable::CurrentTint() const {
    // Disabled comes first, hiding a press still held.
    if (!IsInteractable()) return DISABLED_TINT;
    if (pressed) return PRESSED_TINT;
    return {1, 1, 1, 1};
}

void Selectable::Interactable(bool value) {
    interactable = value;
    if (Graphic* g = TargetGraphic()) g->StateTint(CurrentTint());
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed = IsInteractable();
    if (Graphic* g = TargetGraphic()) g->StateTint(CurrentTint());
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed = false;
    if (Graphic* g = TargetGraphic()) g->StateTint(CurrentTint());
}

// Points a clone at its own graphic where the context maps it.
void Selectable::RemapReferences(const engine::CloneContext& context) { targetGraphic = context.Map(targetGraphic); }

void Button::Press() {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace ui
