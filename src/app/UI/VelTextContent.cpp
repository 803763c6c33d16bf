#include "app/UI/VelTextContent.h"

#include "app/UI/MissingReferenceError.h"
#include "engine/SceneObject.h"
#include "rx/Timers.h"

namespace Vellor::UI {

ui::Image* VelTextContent::BackgroundTextContent() {
    if (!backgroundTextContent.IsAlive()) backgroundTextContent = GetComponentInChildren<ui::Image>(engine::IncludeInactive::No);
    return backgroundTextContent.Get();
}

ui::RectTransform* VelTextContent::RectTextContent() {
    if (!rectTextContent.IsAlive()) rectTextContent = ui::RectOf(this);
    return rectTextContent.Get();
}

ui::RectTransform* VelTextContent::RectBackgroundTextContent() {
    if (!rectBackgroundTextContent.IsAlive()) {
        ui::Image* background = BackgroundTextContent();
        if (!background) return nullptr;
        rectBackgroundTextContent = ui::RectOf(background);
    }
    return rectBackgroundTextContent.Get();
}

ui::Label* VelTextContent::TxtTextContent() {
    if (!txtTextContent.IsAlive()) {
        ui::Label* own = GetComponent<ui::Label>();
        txtTextContent = own ? own : GetComponentInChildren<ui::Label>(engine::IncludeInactive::Yes);
    }
    return txtTextContent.Get();
}

void VelTextContent::TextContent(const std::string& value, ui::TextDirection direction) {
    engine::Ref<VelTextContent> self(this);
    rx::NextFrame()
        .Subscribe([self](rx::Unit) {
            if (auto* block = self.Get()) block->FitHeight();
        })
        .AddTo(Owner());
    ui::Label* label = TxtTextContent();
    if (!label) throw MissingReferenceError("a text block (" + Owner()->Name() + ") has no label");
    label->Direction(direction);
    label->Text(value);
}

void VelTextContent::FitHeight() {
    ui::RectTransform* rect = RectTextContent();
    if (!rect) return;
    if (ui::RectTransform* background = RectBackgroundTextContent()) {
        rect->Height(background->Height());
    } else if (ui::Label* label = TxtTextContent()) {
        rect->Height(label->TextBounds().size.y);
    }
}

void VelTextContent::Dispose() {
    TextContent("");
    if (ui::RectTransform* rect = RectTextContent()) rect->Height(0);
}

void VelTextContent::RemapReferences(const engine::CloneContext& context) {
    backgroundTextContent = context.Map(backgroundTextContent);
    rectTextContent = context.Map(rectTextContent);
    rectBackgroundTextContent = context.Map(rectBackgroundTextContent);
    txtTextContent = context.Map(txtTextContent);
}

}  // namespace Vellor::UI
