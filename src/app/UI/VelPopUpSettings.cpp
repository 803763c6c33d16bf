/*
 * Connects the rows of the settings popup to the settings they change. OnCreate gives each button
 * a handler; the ones that switch a setting write it through its owner and then call Refresh,
 * which reads the stored state back, so the popup keeps no copy that could go stale. The two rows
 * that erase something pass through Confirmed and Disarm first, each with its own AskFirst record.
 * The text size label stands apart: a watcher writes it, not Refresh. The end of the code
 * registers the types and defines the accessor through which the gear button and its shortcut
 * reach the popup.
 */
#include "app/UI/VelPopUpSettings.h"

#include "app/UI/CachedPopup.h"
#include "app/AppSettings.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "app/Contents/ReadingStore.h"
#include "app/ExternalServices/Chat/ChatHistoryStore.h"
#include "app/ExternalServices/Chat/IChat.h"
#include "app/ReadingTheme.h"
#include "app/TextSize.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpChat.h"
#include "app/UI/VelPopUpChatNick.h"
#include "engine/Paths.h"
#include "ui/InputField.h"
#include "assets/Registry.h"
#include "engine/Input.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Streams.h"
#include "ui/Text.h"

#include <chrono>
#include <stdexcept>

namespace Vellor::UI {

using Vellor::ExternalServices::Services;

// Points the copied references at the clone's own objects. A new authored field needs a line here
// as well as one in RegisterSettingsTypes. The AskFirst records need none: they name their label
// by member pointer, which is resolved on the instance that uses it.
void VelPopUpSettings::RemapReferences(const engine::CloneContext& context) {
    rowPersonalisedAds = context.Map(rowPersonalisedAds);
    btnPersonalisedAds = context.Map(btnPersonalisedAds);
    txtPersonalisedAds = context.Map(txtPersonalisedAds);
    rowUsageStatistics = context.Map(rowUsageStatistics);
    btnUsageStatistics = context.Map(btnUsageStatistics);
    txtUsageStatistics = context.Map(txtUsageStatistics);
    btnTheme = context.Map(btnTheme);
    txtTheme = context.Map(txtTheme);
    rowResume = context.Map(rowResume);
    btnResume = context.Map(btnResume);
    txtResume = context.Map(txtResume);
    btnReset = context.Map(btnReset);
    txtReset = context.Map(txtReset);
    btnTextSmaller = context.Map(btnTextSmaller);
    btnTextLarger = context.Map(btnTextLarger);
    txtTextSize = context.Map(txtTextSize);
    btnNickname = context.Map(btnNickname);
    txtNickname = context.Map(txtNickname);
    btnClearChat = context.Map(btnClearChat);
    txtClearChat = context.Map(txtClearChat);
    btnClose = context.Map(btnClose);
}

void VelPopUpSettings::OnCreate() {
    // The handlers outlive this call, so they hold a Ref and ask it for the popup on each press
    // instead of keeping a raw pointer.
    engine::Ref<VelPopUpSettings> self(this);
    // The size in percent, also when Ctrl+Plus or Ctrl+Minus changed it.
    engine::Ref<ui::Label> textSize = txtTextSize;
    // The smaller and larger buttons only change TextSize; this watcher is what rewrites the
    // label, so a size of 110 reads "110 %" whichever way it was set.
    rx::ObserveEveryValueChanged([] { return Vellor::TextSize::Percent(); }, this)
        .Subscribe([textSize](int percent) {
            if (ui::Label* text = textSize.Get()) text->Text(std::to_string(percent) + " %");
        })
        .AddTo(this);
    // Wraps a change in a handler that does nothing once the popup is gone. The change is a plain
    // function pointer, so the lambdas passed in cannot capture anything and work on the popup
    // they are given.
    auto act = [self](void (*change)(VelPopUpSettings&)) {
        return [self, change] {
            if (VelPopUpSettings* settings = self.Get()) change(*settings);
        };
    };
    AddButtonsListenersAction({
        {btnPersonalisedAds, act([](VelPopUpSettings& s) {
             Services::PersonalisedAds(!AppSettings::GDPRStatus());
             s.Refresh();
         })},
        {btnUsageStatistics, act([](VelPopUpSettings& s) {
             Services::UsageStatistics(!AppSettings::UsageStatistics());
             s.Refresh();
         })},
        {btnTheme, act([](VelPopUpSettings& s) {
             // Starting from System, three presses give Light, Dark and System again.
             const ReadingTheme now = CurrentReadingTheme();
             ChooseReadingTheme(now == ReadingTheme::System  ? ReadingTheme::Light
                                : now == ReadingTheme::Light ? ReadingTheme::Dark
                                                             : ReadingTheme::System);
             s.Refresh();
         })},
        {btnResume, act([](VelPopUpSettings& s) {
             Contents::ReadingStore::ResumeEnabled(!Contents::ReadingStore::ResumeEnabled());
             s.Refresh();
         })},
        {btnReset, act([](VelPopUpSettings& s) {
             // The first press ends here, with only the label changed to the question.
             if (!s.Confirmed(&VelPopUpSettings::reset)) return;
             Contents::ReadingStore::Clear();
             // Refresh does not touch this label, and Confirmed has already stopped the timer, so
             // the text stays until the next press or until OnStartShow puts the idle text back.
             if (ui::Label* text = s.txtReset.Get()) text->Text(TEXT_RESET_DONE);
         })},
        {btnClearChat, act([](VelPopUpSettings& s) {
             if (!s.Confirmed(&VelPopUpSettings::clearChat)) return;
             if (Vellor::ExternalServices::Chat::IChat* chat = VelPopUpChat::Chat()) {
                 chat->ClearHistory();
             } else {
                 // Before the chat service is up, the stored lines are forgotten all the same.
                 try {
                     Vellor::ExternalServices::Chat::ChatHistoryStore(
                         engine::Paths::DataDirectory() / Vellor::ExternalServices::Chat::ChatHistoryStore::FILE_NAME, "")
                         .Clear();
                 } catch (const std::exception&) {
                     // No data directory: nothing is stored to forget.
                 }
             }
             if (ui::Label* text = s.txtClearChat.Get()) text->Text(TEXT_CLEAR_CHAT_DONE);
         })},
        {btnTextSmaller, act([](VelPopUpSettings&) { Vellor::TextSize::Smaller(); })},
        {btnTextLarger, act([](VelPopUpSettings&) { Vellor::TextSize::Larger(); })},
        {btnNickname, act([](VelPopUpSettings& s) { s.AskNickname(); })},
        {btnClose, act([](VelPopUpSettings& s) {
             if (flow::Popup* p = s.Popup()) p->Hide();
         })},
    });
}

// Looked up on first use and then kept. The result can be null, so callers test it.
flow::Popup* VelPopUpSettings::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

void VelPopUpSettings::Show() {
    Refresh();
    if (flow::Popup* p = Popup()) p->Show();
}

// Drops a question left open, and a "Forgotten" or "Cleared" left from the last time. Without
// this, a press made just before closing could count as the first of two after a quick reopening,
// and a single press would erase.
void VelPopUpSettings::OnStartShow() {
    Disarm(reset);
    Disarm(clearChat);
    Refresh();
}

// Brings the row back to its unasked state: flag, timer and label together. The timer set in
// Confirmed ends here too when no second press comes.
void VelPopUpSettings::Disarm(AskFirst& which) {
    which.asked = false;
    which.armed.Dispose();
    if (ui::Label* text = (this->*which.label).Get()) text->Text(which.idle);
}

// Tells a first press from a second by the `asked` flag. Presses at 0 s and 3 s confirm; with
// presses at 0 s and 6 s the timer has disarmed the row at 5 s, so the later one asks again.
bool VelPopUpSettings::Confirmed(AskFirst VelPopUpSettings::*which) {
    AskFirst& press = this->*which;
    if (press.asked) {
        press.asked = false;
        // Stopping the timer matters for the next round: after presses at 0 s and 3 s and a new
        // first press at 4 s, the old timer would withdraw that question at 5 s, one second after
        // it was put.
        press.armed.Dispose();
        return true;
    }
    press.asked = true;
    if (ui::Label* text = (this->*press.label).Get()) text->Text(press.ask);
    engine::Ref<VelPopUpSettings> self(this);
    // Unscaled time keeps the wait at five real seconds whatever the engine's time scale is. The
    // callback captures the member pointer, not a reference to the record, and finds the record
    // again through the Ref, since the popup may be gone by then.
    press.armed = rx::Timer(std::chrono::milliseconds(RESET_CONFIRM_MS), rx::TimeKind::Unscaled)
                      .Subscribe([self, which](std::int64_t) {
                          VelPopUpSettings* settings = self.Get();
                          if (settings && (settings->*which).asked) settings->Disarm(settings->*which);
                      })
                      .AddTo(this);
    return false;
}

// Lends the nickname popup to the settings for one answer: the field starts with the stored nick,
// the answer is checked, and the settings are shown again whatever it was.
void VelPopUpSettings::AskNickname() {
    using Vellor::ExternalServices::Chat::IChat;
    VelPopUpChatNick* nickPopup = AppSettings::PopUpChatNick();
    if (!nickPopup) return;
    IChat* chat = VelPopUpChat::Chat();
    // The limit comes from the chat service when there is one, else from the default. The same
    // number goes to the popup and to the check of its answer, so both judge a nick alike.
    const std::size_t maxLength = chat ? chat->NickLength() : Vellor::ExternalServices::Chat::DEFAULT_NICK_LENGTH;
    // Read before the popup opens, because the stored nick may have been overwritten by the time
    // the answer arrives.
    const std::string before = AppSettings::ChatNickName();
    ui::InputField* field = nickPopup->txtInputNick.Get();
    if (field) field->Text(before);
    engine::Ref<VelPopUpSettings> self(this);
    auto answers = nickPopup->GetNick(false, {}, maxLength);
    // The reader asked to change it: the field has the keys at once, as in a desktop dialog.
    if (field) field->ActivateInputField();
    // One answer is taken per request, so a later use of the shared nickname popup does not run
    // this handler with an old `before`. If that was "Ann", an empty answer restores "Ann", "Ann"
    // changes nothing, and "Bob" goes to the server when connected.
    answers
        .Take(1)
        .Subscribe([self, before, maxLength](const std::string& entered) {
            // The nickname popup stores what its field holds as it hides: a nick no server
            // takes (or none: closed with Back) gives the one there was back.
            if (!Vellor::ExternalServices::Chat::NicknameProblem(entered, maxLength).empty()) {
                AppSettings::ChatNickName(before);
            } else if (entered != before) {
                // Fetched anew, as the chat may have started or ended while the reader was typing.
                IChat* live = VelPopUpChat::Chat();
                if (live && live->IsConnected()) live->ChangeNick(entered);
            }
            if (VelPopUpSettings* settings = self.Get()) settings->Show();
        })
        .AddTo(this);
}

// Copies the stored state into the labels and rows and changes no setting, so it can be called at
// any time. Each part is tested because a template may leave it out. The labels of the two erasing
// rows and of the text size are not its business.
void VelPopUpSettings::Refresh() {
    if (ui::Label* text = txtNickname.Get()) {
        const std::string nick = AppSettings::ChatNickName();
        // Set before the text, so that a nick such as "<b>Al</b>" is shown as typed and not in
        // bold.
        text->RichText(false);  // a nick is the user's own text
        text->Text(nick.empty() ? TEXT_NO_NICKNAME : nick);
    }
    // Without an ad key no ads are shown, so there is no answer to give.
    if (engine::SceneObject* row = rowPersonalisedAds.Get()) row->SetActive(!AppSettings::ADSKey().empty());
    if (ui::Label* text = txtPersonalisedAds.Get()) text->Text(AppSettings::GDPRStatus() ? TEXT_ON : TEXT_OFF);
    if (ui::Label* text = txtUsageStatistics.Get()) text->Text(AppSettings::UsageStatistics() ? TEXT_ON : TEXT_OFF);
    // Two different sources: the guide's settings decide whether the row is there, the reader's
    // own choice decides what its label says.
    if (engine::SceneObject* row = rowResume.Get()) row->SetActive(AppSettings::Instance()->resumeReading);
    if (ui::Label* text = txtResume.Get()) text->Text(Contents::ReadingStore::ResumeEnabled() ? TEXT_ON : TEXT_OFF);
    if (ui::Label* text = txtTheme.Get()) {
        const ReadingTheme theme = CurrentReadingTheme();
        text->Text(theme == ReadingTheme::Light ? TEXT_THEME_LIGHT
                   : theme == ReadingTheme::Dark ? TEXT_THEME_DARK
                                                 : TEXT_THEME_SYSTEM);
    }
}

// Gives the popup two ways in, the shortcut and the click. The watcher reports the key going down
// and also the return to false, so the filter is needed to open on the press alone.
void VelButtonSettings::OnCreate() {
    // Ctrl+, (the desktop's usual key for settings), wherever the reader is.
    rx::ObserveEveryValueChanged([] { return engine::Input::GetKeyDown(engine::KeyCode::Comma, engine::KeyMods::Ctrl); }, this)
        .Where([](bool down) { return down; })
        .Subscribe([](bool) {
            if (VelPopUpSettings* settings = AppSettings::PopUpSettings()) settings->Show();
        })
        .AddTo(this);
    // The first click passes and those that follow within the throttle time are dropped, so a
    // double click calls Show once.
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS))
        .Subscribe([](rx::Unit) {
            if (VelPopUpSettings* settings = AppSettings::PopUpSettings()) settings->Show();
        })
        .AddTo(this);
}

// The strings are the names under which a template's data reaches the fields. Renaming one here
// without changing the templates leaves that field unfilled.
void RegisterSettingsTypes() {
    assets::RegisterComponent<VelPopUpSettings>("VelPopUpSettings", [](assets::Fields<VelPopUpSettings>& f) {
        f.Field("rowPersonalisedAds", &VelPopUpSettings::rowPersonalisedAds)
            .Field("btnPersonalisedAds", &VelPopUpSettings::btnPersonalisedAds)
            .Field("txtPersonalisedAds", &VelPopUpSettings::txtPersonalisedAds)
            .Field("rowUsageStatistics", &VelPopUpSettings::rowUsageStatistics)
            .Field("btnUsageStatistics", &VelPopUpSettings::btnUsageStatistics)
            .Field("txtUsageStatistics", &VelPopUpSettings::txtUsageStatistics)
            .Field("btnTheme", &VelPopUpSettings::btnTheme)
            .Field("txtTheme", &VelPopUpSettings::txtTheme)
            .Field("rowResume", &VelPopUpSettings::rowResume)
            .Field("btnResume", &VelPopUpSettings::btnResume)
            .Field("txtResume", &VelPopUpSettings::txtResume)
            .Field("btnReset", &VelPopUpSettings::btnReset)
            .Field("txtReset", &VelPopUpSettings::txtReset)
            .Field("btnTextSmaller", &VelPopUpSettings::btnTextSmaller)
            .Field("btnTextLarger", &VelPopUpSettings::btnTextLarger)
            .Field("txtTextSize", &VelPopUpSettings::txtTextSize)
            .Field("btnNickname", &VelPopUpSettings::btnNickname)
            .Field("txtNickname", &VelPopUpSettings::txtNickname)
            .Field("btnClearChat", &VelPopUpSettings::btnClearChat)
            .Field("txtClearChat", &VelPopUpSettings::txtClearChat)
            .Field("btnClose", &VelPopUpSettings::btnClose);
    });
    assets::RegisterComponent<VelButtonSettings>("VelButtonSettings");
}

}  // namespace Vellor::UI

// Declared with the settings asset; the popup is made from the popup database on first use.
Vellor::UI::VelPopUpSettings* AppSettings::PopUpSettings() {
    // Callers must be ready for null, as the gear button is.
    return Vellor::UI::CachedPopup<Vellor::UI::VelPopUpSettings>(Instance()->popUpSettings, NamePopup::SETTINGS);
}
