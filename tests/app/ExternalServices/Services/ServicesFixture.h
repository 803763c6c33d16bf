// A running engine with a master canvas (and its "Content" holder), a settings asset built
// in code, the consent popup in the popup database, and the services platform on a scripted
// ad SDK and a recording analytics reporter: for the tests of the hub, advertising, the
// pacing, analytics and the screens that wait for the hub.
#pragma once

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/VelPopUpGDPR.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/SceneObject.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "platform/ads/ScriptedAdMediation.h"
#include "platform/analytics/RecordingAnalyticsReporter.h"
#include "platform/browser/HeadlessInAppBrowser.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

#include <memory>
#include <string>
#include <vector>

namespace vtest {

class ServicesFixture : public FrameFixture {
protected:
    static constexpr float CONTENT_HEIGHT = 1600;

    ServicesFixture() {
        canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();
        content = ui::RectOf(ui::CreateUiObject("Content", canvas->GetTransform()));
        content->AnchorMin({0, 0});
        content->AnchorMax({0, 0});
        content->Pivot({0.5f, 1});
        content->SizeDelta({1080, CONTENT_HEIGHT});
        settings = engine::Engine::Current().New<AppSettings>();
        settings->adsAppodealAndroidKey = "app-key";
        settings->chatHostName = "127.0.0.1";
        settings->chatChannelName = "#lobby";
        AppSettings::UseInstance(settings);
        AppSettings::PromoEndpointBaseAddress("");
        Vellor::ExternalServices::Platform::Use({sdk, reporter, browser});
        RegisterConsentPopup();
    }
    ~ServicesFixture() override {
        AppSettings::PromoEndpointBaseAddress("");
        AppSettings::PromoFetchTimeLimitSec(AppSettings::PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC);
        Vellor::ExternalServices::Platform::Use({});
    }

    // "VelPopUpGDPR": a main panel with yes and no, and one close button on each
    // confirmation panel (the popup's two content buttons).
    void RegisterConsentPopup() {
        flow::PopupDatabase::Register(AppSettings::NamePopup::GDPR, [](engine::Transform* parent) {
            engine::SceneObject* root = ui::CreateUiObject("ConsentRoot", parent);
            root->SetActive(false);  // fields first, as a built template
            auto* popup = root->AddComponent<flow::Popup>();
            popup->showAnimation.duration = 0;
            popup->hideAnimation.duration = 0;
            auto* consent = root->AddComponent<Vellor::UI::VelPopUpGDPR>();
            auto panel = [root](const char* name) {
                engine::SceneObject* o = ui::CreateUiObject(name, root->GetTransform());
                return o->AddComponent<ui::CanvasGroup>();
            };
            auto button = [](const char* name, ui::CanvasGroup* in) {
                return ui::CreateUiObject(name, in->GetTransform())->AddComponent<ui::Button>();
            };
            consent->mainPanel = panel("Main");
            consent->yesPanel = panel("Yes");
            consent->noPanel = panel("No");
            consent->btnsYes = {button("BtnYes", consent->mainPanel.Get())};
            consent->btnsNo = {button("BtnNo", consent->mainPanel.Get())};
            consent->btnsPrivacyPolicy = {button("BtnPolicy", consent->mainPanel.Get())};
            popup->Data().buttons = {button("CloseYes", consent->yesPanel.Get()), button("CloseNo", consent->noPanel.Get())};
            root->SetActive(true);
            return root;
        });
    }

    void StoreConsent(int value) { engine::Preferences::SetInt(AppSettings::PPKEY::GDPR_STATUS(), value); }

    // Starts the hub and runs frames until it is up (or `limit` frames of 10 ms ran).
    bool StartServices(int limit = 100) {
        Vellor::ExternalServices::Services::Initialize();
        return RunUntil([] { return Vellor::ExternalServices::Services::IsInitialized(); }, limit, std::chrono::milliseconds(10));
    }

    std::vector<std::string> EventKeys(const std::string& name) const {
        std::vector<std::string> keys;
        for (const auto& call : reporter->Events())
            if (call.name == name)
                for (const auto& [key, value] : call.parameters) keys.push_back(key);
        return keys;
    }

    engine::SceneObject* canvas = nullptr;
    ui::RectTransform* content = nullptr;
    AppSettings* settings = nullptr;
    std::shared_ptr<platform::ScriptedAdMediation> sdk = std::make_shared<platform::ScriptedAdMediation>();
    std::shared_ptr<platform::RecordingAnalyticsReporter> reporter = std::make_shared<platform::RecordingAnalyticsReporter>();
    std::shared_ptr<platform::HeadlessInAppBrowser> browser = std::make_shared<platform::HeadlessInAppBrowser>();
};

}  // namespace vtest
