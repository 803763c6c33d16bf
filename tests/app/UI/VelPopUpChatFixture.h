// A running engine with the shipped chat popups (resources/Templates/Chat.yaml), a settings
// asset built in code, a system message popup, and a real chat service whose connections
// the test opens and feeds by hand (FakeTransport), for the tests of the chat popup, the
// nickname popup and the chat rows they show.
//
//     chat->Connect("bob");  RunFrames(1);
//     auto link = transport->Complete();  RunFrames(1);
//     Welcome(*link, "bob");                    // the server accepts the registration
#pragma once

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Chat/FakeChat.h"
#include "app/ExternalServices/Chat/VelChat.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpChat.h"
#include "app/UI/VelPopUpChatNick.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/SceneObject.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputField.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace vtest {

class FakeAdvertisement final : public Vellor::ExternalServices::Advertisement::IAdvertisement {
public:
    bool IsInitialized() const override { return true; }
    bool IsBannerShowed() const override { return bannerShowed; }
    void Init() override {}
    void ShowInterstitial() override {}
    void ShowBanner() override { bannerShowed = true; }
    void HideBanner() override { bannerShowed = false; }
    void UpdateConsent(bool) override {}
    rx::ReactiveCommand<>& OnInterstitialClosed() override { return closed; }
    rx::ReactiveCommand<>& OnInterstitialShowFailed() override { return failed; }

    bool bannerShowed = false;

private:
    rx::ReactiveCommand<> closed, failed;
};

class ChatPopupFixture : public FrameFixture {
protected:
    static constexpr const char* PROMPT_DEFAULT = "Choose a nickname";
    static constexpr const char* PROMPT_IN_USE = "That one is taken";
    static constexpr const char* CONNECTING = "Connecting to the chat";
    static constexpr engine::Color SYSTEM_COLOR{0.5f, 0.5f, 0.5f, 1};

    ChatPopupFixture() {
        ui::Screen::SetSize(1080, 1920);
        assets::RegisterStandardComponents();
        Vellor::UI::RegisterChatTypes();
        assets::Document::Parse(ReadShipped("Templates/Chat.yaml"), "Templates/Chat.yaml").Register();

        canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();

        settings = engine::Engine::Current().New<AppSettings>();
        settings->chatWindowNickMessageDefault = PROMPT_DEFAULT;
        settings->chatWindowNickMessageAlreadyInUse = PROMPT_IN_USE;
        settings->chatPrefixUserCount = "Online:";
        settings->messagesColors = std::vector<AppSettings::MessageColor>{{0, SYSTEM_COLOR}};
        AppSettings::SystemMessageInfo connecting;
        connecting.message = CONNECTING;
        settings->systemMessageInfos[AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting] = connecting;
        AppSettings::UseInstance(settings);
        RegisterSystemMessagePopup();

        services = engine::SceneObject::Create("Services");
        chat = std::make_unique<Vellor::ExternalServices::Chat::VelChat>(
            "irc.test.local", 6667, "lobby", services, Vellor::ExternalServices::Chat::VelIrcProtocolParts{transport, {}});
        Vellor::UI::VelPopUpChat::UseServices(chat.get(), &ads);
        ContentWizard::Instance();
        RunFrames(1);
    }
    ~ChatPopupFixture() override { Vellor::UI::VelPopUpChat::UseServices(nullptr, nullptr); }

    static std::string ReadShipped(const std::string& name) {
        std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        std::ifstream in(root / "resources" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // "VelPopUpSystemMessage": a message label and a close button, without animations.
    void RegisterSystemMessagePopup() {
        flow::PopupDatabase::Register(AppSettings::NamePopup::SYSTEM_MESSAGE, [](engine::Transform* parent) {
            engine::SceneObject* root = ui::CreateUiObject("SystemMessageRoot", parent);
            root->SetActive(false);
            auto* popup = root->AddComponent<flow::Popup>();
            popup->showAnimation.duration = 0;
            popup->hideAnimation.duration = 0;
            auto* message = root->AddComponent<Vellor::UI::VelPopUpSystemMessage>();
            message->txtMessage = ui::CreateUiObject("Message", root->GetTransform())->AddComponent<ui::Label>();
            root->SetActive(true);
            return root;
        });
    }

    // The animations of the shipped popups take at most 0.2 s.
    void WaitForAnimations() { RunFor(std::chrono::milliseconds(300)); }

    Vellor::UI::VelPopUpChat* ChatPopup() { return AppSettings::PopUpChat(); }
    Vellor::UI::VelPopUpChatNick* NickPopup() { return AppSettings::PopUpChatNick(); }
    static bool Visible(flow::Popup* popup) { return popup && popup->State() == flow::Visibility::Shown; }
    bool SystemMessageShown() { return Visible(AppSettings::PopUpSystemMessage()->GetComponent<flow::Popup>()); }

    // Types `nick` into the nickname popup and confirms it; the popup has hidden afterwards.
    void EnterNick(const std::string& nick) {
        NickPopup()->txtInputNick->Text(nick);
        RunFrames(1);
        NickPopup()->btnClose->Press();
        WaitForAnimations();
    }

    // The connection the chat opened, once set up.
    std::shared_ptr<chattest::FakeLink> CompleteConnection() {
        RunFrames(1);
        auto link = transport->Complete();
        RunFrames(2);
        return link;
    }
    // The server accepts the registration of `nick` and its JOIN; the popup has had time to show.
    void Welcome(chattest::FakeLink& link, const std::string& nick) {
        link.Receive(":srv 001 " + nick + " :Welcome\r\n:srv 005 " + nick + " :are supported\r\n:" + nick +
                     "!u@h JOIN #lobby\r\n");
        RunFrames(2);
        WaitForAnimations();
    }
    // Opens the chat with the stored nickname `nick` and lets the server accept it.
    std::shared_ptr<chattest::FakeLink> OpenChat(const std::string& nick = "bob") {
        AppSettings::ChatNickName(nick);
        ChatPopup()->Show();
        auto link = CompleteConnection();
        Welcome(*link, nick);
        return link;
    }

    engine::SceneObject* canvas = nullptr;
    engine::SceneObject* services = nullptr;
    AppSettings* settings = nullptr;
    FakeAdvertisement ads;
    std::shared_ptr<chattest::FakeTransport> transport = std::make_shared<chattest::FakeTransport>();
    std::unique_ptr<Vellor::ExternalServices::Chat::VelChat> chat;
};

}  // namespace vtest
