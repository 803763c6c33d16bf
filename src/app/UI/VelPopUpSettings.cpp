#include "app/UI/VelPopUpSettings.h"

#include "app/UI/CachedPopup.h"
#include "app/AppSettings.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "app/Contents/ReadingStore.h"
#include "app/ReadingTheme.h"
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
    btnClose = context.Map(btnClose);
}

void VelPopUpSettings::OnCreate() {
    engine::Ref<VelPopUpSettings> self(this);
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
             ui::Label* text = s.txtReset.Get();
             if (!s.resetAsked) {
                 s.resetAsked = true;
                 if (text) text->Text(TEXT_RESET_ASK);
                 engine::Ref<VelPopUpSettings> again(&s);
                 s.resetArmed = rx::Timer(std::chrono::milliseconds(RESET_CONFIRM_MS), rx::TimeKind::Unscaled)
                                    .Subscribe([again](std::int64_t) {
                                        VelPopUpSettings* settings = again.Get();
                                        if (!settings || !settings->resetAsked) return;
                                        settings->resetAsked = false;
                                        if (ui::Label* t = settings->txtReset.Get()) t->Text(TEXT_RESET);
                                    })
                                    .AddTo(&s);
                 return;
             }
             s.resetAsked = false;
             s.resetArmed.Dispose();
             Contents::ReadingStore::Clear();
             if (text) text->Text(TEXT_RESET_DONE);
         })},
        {btnClose, act([](VelPopUpSettings& s) {
             if (flow::Popup* p = s.Popup()) p->Hide();
         })},
    });
}

flow::Popup* VelPopUpSettings::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

void VelPopUpSettings::Show() {
    Refresh();
    if (flow::Popup* p = Popup()) p->Show();
}

void VelPopUpSettings::OnStartShow() {
    resetAsked = false;
    resetArmed.Dispose();
    if (ui::Label* text = txtReset.Get()) text->Text(TEXT_RESET);
    Refresh();
}

void VelPopUpSettings::Refresh() {
    // Without an ad key no ads are shown, so there is no answer to give.
    if (engine::SceneObject* row = rowPersonalisedAds.Get()) row->SetActive(!AppSettings::ADSKey().empty());
    if (ui::Label* text = txtPersonalisedAds.Get()) text->Text(AppSettings::GDPRStatus() ? TEXT_ON : TEXT_OFF);
    if (ui::Label* text = txtUsageStatistics.Get()) text->Text(AppSettings::UsageStatistics() ? TEXT_ON : TEXT_OFF);
    if (engine::SceneObject* row = rowResume.Get()) row->SetActive(AppSettings::Instance()->resumeReading);
    if (ui::Label* text = txtResume.Get()) text->Text(Contents::ReadingStore::ResumeEnabled() ? TEXT_ON : TEXT_OFF);
    if (ui::Label* text = txtTheme.Get()) {
        const ReadingTheme theme = CurrentReadingTheme();
        text->Text(theme == ReadingTheme::Light ? TEXT_THEME_LIGHT
                   : theme == ReadingTheme::Dark ? TEXT_THEME_DARK
                                                 : TEXT_THEME_SYSTEM);
    }
}

void VelButtonSettings::OnCreate() {
    // Ctrl+, (the desktop's usual key for settings), wherever the reader is.
    rx::ObserveEveryValueChanged([] { return engine::Input::GetKeyDown(engine::KeyCode::Comma, engine::KeyMods::Ctrl); }, this)
        .Where([](bool down) { return down; })
        .Subscribe([](bool) {
            if (VelPopUpSettings* settings = AppSettings::PopUpSettings()) settings->Show();
        })
        .AddTo(this);
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS))
        .Subscribe([](rx::Unit) {
            if (VelPopUpSettings* settings = AppSettings::PopUpSettings()) settings->Show();
        })
        .AddTo(this);
}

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
            .Field("btnClose", &VelPopUpSettings::btnClose);
    });
    assets::RegisterComponent<VelButtonSettings>("VelButtonSettings");
}

}  // namespace Vellor::UI

// Declared with the settings asset; the popup is made from the popup database on first use.
Vellor::UI::VelPopUpSettings* AppSettings::PopUpSettings() {
    return Vellor::UI::CachedPopup<Vellor::UI::VelPopUpSettings>(Instance()->popUpSettings, NamePopup::SETTINGS);
}
