// The popups of resources/Templates/Services.yaml, built as the application builds them.
#include "app/ExternalServices/Services.h"
#include "app/ExternalServices/Services/ServicesFixture.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vtest {
namespace {

using Vellor::ExternalServices::Services;

// Works on the popup templates of the resource file instead of the fixture's code-built ones, so
// the tests cover the shipped wiring of panels and buttons and must allow for animation time.
class ShippedServicesPopupsTest : public ServicesFixture {
protected:
    ShippedServicesPopupsTest() {
        // The component types are registered before the document whose popups are built from them.
        assets::RegisterStandardComponents();
        Vellor::ExternalServices::RegisterServicesTypes();
        // Five steps up from this source file: Services, ExternalServices, app, tests, then the
        // root that holds resources. Moving the test to another depth breaks the path.
        const auto file = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path() /
                          "resources" / "Templates" / "Services.yaml";
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        assets::Document::Parse(text, "Templates/Services.yaml").Register();
    }
};

TEST_F(ShippedServicesPopupsTest, TheConsentPopupAsksOnceAndClosesThroughItsConfirmation) {
    // No consent is stored, so start-up has to open the popup.
    Services::Initialize();
    RunFrames(3);
    auto visible = flow::Popup::VisiblePopups();
    ASSERT_EQ(visible.size(), 1u);
    RunFor(std::chrono::milliseconds(300));  // the show animation
    auto* consent = visible[0]->GetComponent<Vellor::UI::VelPopUpGDPR>();
    ASSERT_NE(consent, nullptr);
    EXPECT_TRUE(consent->btnsPrivacyPolicy[0]->Owner()->ActiveSelf());
    consent->btnsYes[0]->Press();
    // Half a second lets the change of panels finish; a confirmation panel still fading in would
    // not have reached an alpha of 1.
    RunFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(consent->yesPanel->Owner()->ActiveInHierarchy());
    EXPECT_FLOAT_EQ(consent->yesPanel->Alpha(), 1);
    // The first content button belongs to the yes confirmation, and start-up goes on only once the
    // popup has closed through it.
    visible[0]->Data().buttons[0]->Press();
    ASSERT_TRUE(RunUntil([] { return Services::IsInitialized(); }, 100, std::chrono::milliseconds(10)));
    EXPECT_EQ(sdk->Count("Initialize(app-key, Interstitial|BannerBottom, consent=1)"), 1);
}

TEST_F(ShippedServicesPopupsTest, TheSystemMessagePopupShowsTheAuthoredTexts) {
    settings->systemMessageInfos[AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting] = {
        nullptr, {0.2f, 0.2f, 0.2f, 1}, "Chat", "Still connecting, one moment"};
    auto* message = AppSettings::PopUpSystemMessage();
    message->Show(AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting);
    RunFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(message->GetComponent<flow::Popup>()->IsVisible());
    EXPECT_EQ(message->txtMessage->Text(), "Still connecting, one moment");
    // The message was given nullptr as its icon, so the icon's object is switched off instead of
    // being shown empty.
    EXPECT_FALSE(message->imgIcon->Owner()->ActiveSelf());
    message->btnClose->Press();
    RunFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(message->GetComponent<flow::Popup>()->IsVisible());
}

}  // namespace
}  // namespace vtest
