/*
 * Asks for a nickname and passes the answer on once the popup has finished hiding. GetNick sets
 * the prompt and the length limit and shows the popup; OnFinishShow then gives the field the keys
 * and attaches the checks; OnFinishHide stores the text and emits it. The button and Return only
 * hide the popup, so an answer leaves by that one path however the popup was closed. The limit
 * reaches the checks through nickLength, which therefore has to be set before the show ends.
 */
#include "app/UI/VelPopUpChatNick.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/UI/AppSettingsChat.h"
#include "app/ExternalServices/Chat/IrcLineRules.h"
#include "app/UI/MissingReferenceError.h"
#include "flow/Popup.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/Streams.h"
#include "ui/Text.h"

namespace Vellor::UI {

// The cached popup and the length limit are left out as well: the copy looks up its own Popup on
// first use and starts from the default limit.
VelPopUpChatNick::VelPopUpChatNick(const VelPopUpChatNick& other)
    : Cloneable(other), txtMessageInfo(other.txtMessageInfo), txtInputNick(other.txtInputNick), btnClose(other.btnClose),
      txtNickProblem(other.txtNickProblem) {}

void VelPopUpChatNick::RemapReferences(const engine::CloneContext& context) {
    txtMessageInfo = context.Map(txtMessageInfo);
    txtInputNick = context.Map(txtInputNick);
    btnClose = context.Map(btnClose);
    txtNickProblem = context.Map(txtNickProblem);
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

rx::Observable<std::string> VelPopUpChatNick::GetNick(bool isAlreadyInUse, const std::string& refusal,
                                                      std::size_t maxLength) {
    // Set before Show, because OnFinishShow copies the limit into its handlers; a call made while
    // the popup is already open does not change the checks then running.
    nickLength = maxLength;
    if (ui::Label* info = txtMessageInfo.Get())
        info->Text(!refusal.empty()   ? refusal
                   : isAlreadyInUse ? AppSettings::ChatWindowNickMessageAlreadyInUse()
                                    : AppSettings::ChatWindowNickMessageDefault());
    if (flow::Popup* p = Popup()) p->Show();
    // Nothing here completes the subject, so a subscriber that stays also receives the answers of
    // later openings; Take(1) limits it to one.
    return subject.AsObservable().Share();
}

void VelPopUpChatNick::OnFinishShow() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = false;
    engine::Ref<ui::InputField> field = txtInputNick;
    // The question is answered by typing: the keys go to the field.
    if (ui::InputField* f = field.Get()) f->ActivateInputField();
    engine::Ref<ui::Button> button = btnClose;
    engine::Ref<ui::Label> problemLine = txtNickProblem;
    const std::size_t maxLength = nickLength;
    rx::ObserveEveryValueChanged(
        [field] {
            ui::InputField* f = field.Get();
            return f ? f->Text() : std::string();
        },
        this)
        .Subscribe([button, problemLine, maxLength](const std::string& text) {
            std::string problem = Vellor::ExternalServices::Chat::NicknameProblem(text, maxLength);
            if (ui::Button* b = button.Get()) b->Interactable(problem.empty());
            // An empty field needs no words: the disabled button says enough.
            if (ui::Label* line = problemLine.Get()) line->Text(text.empty() ? std::string() : problem);
        })
        .AddTo(disposableHide);
    // Return confirms an acceptable nickname, as the button does.
    engine::Ref<VelPopUpChatNick> self(this);
    ui::OnSubmitAsObservable(field.Get())
        .Subscribe([self, maxLength](const std::string& text) {
            // Return does not go through the button, so the disabled button does not hold it back;
            // the same check is repeated here.
            VelPopUpChatNick* nick = self.Get();
            if (!nick || !Vellor::ExternalServices::Chat::NicknameProblem(text, maxLength).empty()) return;
            if (flow::Popup* p = nick->Popup()) p->Hide();
        })
        .AddTo(disposableHide);
}

void VelPopUpChatNick::OnStartHide() {
    // Cleared before the field is deactivated, so whatever ending the edit may raise no longer
    // reaches the Return handler.
    disposableHide.Clear();
    if (ui::InputField* field = txtInputNick.Get()) field->DeactivateInputField();
}

void VelPopUpChatNick::OnFinishHide() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->isCanGoBack = true;
    ui::InputField* field = txtInputNick.Get();
    // The text is not checked here, so subscribers must expect an empty or unacceptable nickname
    // when something else hid the popup.
    std::string nick = field ? field->Text() : std::string();
    // Stored before it is emitted, so a subscriber that reads the setting already finds the new
    // nickname.
    AppSettings::ChatNickName(nick);
    subject.OnNext(nick);
}

}  // namespace Vellor::UI
