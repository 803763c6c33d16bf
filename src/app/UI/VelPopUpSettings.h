// VelPopUpSettings: the reader's settings, a full-window popup over whatever screen is open
// (Back or its close button returns there; the navigation history is left as it was).
//
//     AppSettings::PopUpSettings()->Show();
//
// Rows, each optional in the template:
//   personalised ads   shows the stored consent answer; its button gives the other answer,
//                      which is stored and applied at once (Services::PersonalisedAds). The
//                      row is hidden when the guide has no ad key.
//   usage statistics   on or off (Services::UsageStatistics); on by default.
//   theme              as the desktop says, light or dark (ChooseReadingTheme); each press
//                      takes the next.
//   resume             on or off: whether a start reopens the page open at the last end
//                      (ReadingStore::ResumeEnabled); hidden when the guide's settings turn
//                      resuming off (resumeReading).
//   text size          smaller and larger by the steps of Ctrl+Minus and Ctrl+Plus (TextSize,
//                      stored); the label shows the size in percent, also after those keys.
//   chat nickname      the button shows the stored nickname ("Choose" when there is none)
//                      and asks for another with the nickname popup (its checks; the popup
//                      stands alone, so the settings come back when it is answered; its
//                      field has the keys at once). A new
//                      nick is asked of the server at once when the chat is connected
//                      (IChat::ChangeNick), else used at the next connection; a nickname
//                      the popup would refuse, or none, keeps the one there was.
//   chat history       forgets the chat lines kept on this device and the room's history
//                      (IChat::ClearHistory); asks first like reset ("Press again to clear").
//   reset              forgets the bookmarks, the pages read and where the reader left off
//                      (ReadingStore::Clear): the first press asks ("Press again to
//                      forget"), a second one within 5 s does it.
// The state texts are "On" and "Off", and "As the desktop", "Light", "Dark"; they are read
// again each time the popup shows.
//
// Authored fields: rowPersonalisedAds, btnPersonalisedAds, txtPersonalisedAds,
// rowUsageStatistics, btnUsageStatistics, txtUsageStatistics, btnTheme, txtTheme, rowResume,
// btnResume, txtResume, btnReset, txtReset, btnTextSmaller, btnTextLarger, txtTextSize,
// btnNickname, txtNickname, btnClearChat, txtClearChat, btnClose.
//
// VelButtonSettings: a button (the gear in the main menu's header) that opens the popup.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "engine/Component.h"

namespace flow {
class Popup;
}
namespace ui {
class Button;
class Label;
}  // namespace ui

namespace Vellor::UI {

class VelPopUpSettings : public engine::Cloneable<VelPopUpSettings, Vellor::Holders::UIViewChildAbstract> {
public:
    static constexpr const char* TEXT_ON = "On";
    static constexpr const char* TEXT_OFF = "Off";
    static constexpr const char* TEXT_THEME_SYSTEM = "As the desktop";
    static constexpr const char* TEXT_THEME_LIGHT = "Light";
    static constexpr const char* TEXT_THEME_DARK = "Dark";
    static constexpr const char* TEXT_RESET = "Forget";
    static constexpr const char* TEXT_RESET_ASK = "Press again to forget";
    static constexpr const char* TEXT_RESET_DONE = "Forgotten";
    static constexpr int RESET_CONFIRM_MS = 5000;
    static constexpr const char* TEXT_NO_NICKNAME = "Choose";
    static constexpr const char* TEXT_CLEAR_CHAT = "Clear";
    static constexpr const char* TEXT_CLEAR_CHAT_ASK = "Press again to clear";
    static constexpr const char* TEXT_CLEAR_CHAT_DONE = "Cleared";

    void Show();
    void OnStartShow() override;
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<engine::SceneObject> rowPersonalisedAds;
    engine::Ref<ui::Button> btnPersonalisedAds;
    engine::Ref<ui::Label> txtPersonalisedAds;
    engine::Ref<engine::SceneObject> rowUsageStatistics;
    engine::Ref<ui::Button> btnUsageStatistics;
    engine::Ref<ui::Label> txtUsageStatistics;
    engine::Ref<ui::Button> btnTheme;
    engine::Ref<ui::Label> txtTheme;
    engine::Ref<engine::SceneObject> rowResume;
    engine::Ref<ui::Button> btnResume;
    engine::Ref<ui::Label> txtResume;
    engine::Ref<ui::Button> btnReset;
    engine::Ref<ui::Label> txtReset;
    engine::Ref<ui::Button> btnTextSmaller;
    engine::Ref<ui::Button> btnTextLarger;
    engine::Ref<ui::Label> txtTextSize;
    engine::Ref<ui::Button> btnNickname;
    engine::Ref<ui::Label> txtNickname;
    engine::Ref<ui::Button> btnClearChat;
    engine::Ref<ui::Label> txtClearChat;
    engine::Ref<ui::Button> btnClose;

protected:
    void OnCreate() override;

private:
    // A press that asks first: the first shows the question on the button's label, a second
    // within RESET_CONFIRM_MS is the answer; after that time the label reads `idle` again.
    struct AskFirst {
        engine::Ref<ui::Label> VelPopUpSettings::*label;
        const char* idle;
        const char* ask;
        bool asked = false;
        rx::Subscription armed;
    };
    // True when this press confirms.
    bool Confirmed(AskFirst VelPopUpSettings::*which);
    void Disarm(AskFirst& which);
    void AskNickname();
    void Refresh();
    flow::Popup* Popup();

    engine::Ref<flow::Popup> popup;
    AskFirst reset{&VelPopUpSettings::txtReset, TEXT_RESET, TEXT_RESET_ASK};
    AskFirst clearChat{&VelPopUpSettings::txtClearChat, TEXT_CLEAR_CHAT, TEXT_CLEAR_CHAT_ASK};
};

class VelButtonSettings : public engine::Cloneable<VelButtonSettings> {
public:
    VelButtonSettings() : Cloneable(engine::FrameUpdates::No) {}

protected:
    void OnCreate() override;
};

void RegisterSettingsTypes();

}  // namespace Vellor::UI
