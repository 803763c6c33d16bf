/*
 * Fills a small message popup from the entry authored for a condition, and holds back navigation
 * while it is up. Show finds the entry, switches off the parts it leaves empty and opens the
 * popup; the finish callbacks then clear and set the wizard's isCanGoBack. That flag is a plain
 * bool and not a count, so whichever popup finishes hiding turns going back on again.
 */
#include "app/UI/VelPopUpSystemMessage.h"

#include "app/ContentWizard.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/Text.h"

namespace Vellor::UI {

void VelPopUpSystemMessage::RemapReferences(const engine::CloneContext& context) {
    imgIcon = context.Map(imgIcon);
    txtTitle = context.Map(txtTitle);
    txtMessage = context.Map(txtMessage);
    btnClose = context.Map(btnClose);
}

void VelPopUpSystemMessage::OnCreate() {
    if (btnClose) {
        engine::Ref<VelPopUpSystemMessage> self(this);
        AddButtonsListenersAction({{btnClose, [self] {
                                        if (VelPopUpSystemMessage* message = self.Get())
                                            if (flow::Popup* p = message->Popup()) p->Hide();
                                    }}});
    }
    horizontalLayoutGroup = Owner()->GetComponentInChildren<ui::HorizontalLayoutGroup>(engine::IncludeInactive::Yes);
}

flow::Popup* VelPopUpSystemMessage::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

void VelPopUpSystemMessage::Show(AppSettings::SystemMessageInfo::SystemMessageType messageType) {
    const AppSettings::SystemMessageInfo* info = AppSettings::GetSystemMessageInfo(messageType);
    if (!info) return;
    if (ui::Image* icon = imgIcon.Get()) {
        // Without a sprite the whole icon object is switched off, so no blank image is drawn.
        icon->Owner()->SetActive(info->Icon() != nullptr);
        icon->Sprite(info->Icon());
        icon->Color(info->Color());
        icon->Adapt(ui::ColorAdapt::Text);
    }
    // An entry with a message but no title shows the message alone, since the label with empty
    // text is switched off.
    auto fill = [&info](ui::Label* label, const std::string& text) {
        if (!label) return;
        label->Owner()->SetActive(!text.empty());
        label->Text(text);
        label->Color(info->Color());
        label->Adapt(ui::ColorAdapt::Text);
    };
    fill(txtTitle.Get(), info->Title());
    fill(txtMessage.Get(), info->Message());
    if (flow::Popup* p = Popup()) p->Show();
}

void VelPopUpSystemMessage::OnFinishShow() {
    // Show may have switched the icon or labels on or off, which changes what this group has to
    // place.
    if (ui::HorizontalLayoutGroup* group = horizontalLayoutGroup.Get()) group->SetLayoutHorizontal();
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = false;
}

void VelPopUpSystemMessage::OnFinishHide() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = true;
}

}  // namespace Vellor::UI
