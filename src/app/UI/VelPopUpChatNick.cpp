#include "app/UI/VelPopUpChatNick.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/MissingReferenceError.h"
#include "flow/Popup.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/Text.h"

namespace Vellor::UI {

VelPopUpChatNick::VelPopUpChatNick(const VelPopUpChatNick& other)
    : Cloneable(other), txtMessageInfo(other.txtMessageInfo), txtInputNick(other.txtInputNick), btnClose(other.btnClose) {}

void VelPopUpChatNick::RemapReferences(const engine::CloneContext& context) {
    txtMessageInfo = context.Map(txtMessageInfo);
    txtInputNick = context.Map(txtInputNick);
    btnClose = context.Map(btnClose);
}

void VelPopUpChatNick::OnCreate() {
    if (!txtMessageInfo || !txtInputNick || !btnClose)
        throw MissingReferenceError("VelPopUpChatNick: not enough authored fields are set (txtMessageInfo, txtInputNick, btnClose)");
    engine::Ref<VelPopUpChatNick> self(this);
    AddButtonsListenersAction({{btnClose, [self] {
                                    if (VelPopUpChatNick* nick = self.Get())
                                        if (flow::Popup* p = nick->Popup()) p->Hide();
                                }}});
}

flow::Popup* VelPopUpChatNick::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

rx::Observable<std::string> VelPopUpChatNick::GetNick(bool isAlreadyInUse) {
    if (ui::Label* info = txtMessageInfo.Get())
        info->Text(isAlreadyInUse ? AppSettings::ChatWindowNickMessageAlreadyInUse() : AppSettings::ChatWindowNickMessageDefault());
    if (flow::Popup* p = Popup()) p->Show();
    return subject.AsObservable().Share();
}

void VelPopUpChatNick::OnFinishShow() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = false;
    engine::Ref<ui::InputField> field = txtInputNick;
    engine::Ref<ui::Button> button = btnClose;
    rx::ObserveEveryValueChanged(
        [field] {
            ui::InputField* f = field.Get();
            return f ? f->Text() : std::string();
        },
        this)
        .Subscribe([button](const std::string& text) {
            if (ui::Button* b = button.Get()) b->Interactable(!text.empty());
        })
        .AddTo(disposableHide);
}

void VelPopUpChatNick::OnStartHide() { disposableHide.Clear(); }

void VelPopUpChatNick::OnFinishHide() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = true;
    ui::InputField* field = txtInputNick.Get();
    std::string nick = field ? field->Text() : std::string();
    AppSettings::ChatNickName(nick);
    subject.OnNext(nick);
}

}  // namespace Vellor::UI
