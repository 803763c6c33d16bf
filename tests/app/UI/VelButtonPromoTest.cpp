/*
 * Drives the promo button against a service hub started inside each test that needs one: a button
 * is built, the hub is brought up with or without a promotion document, and the button must stay
 * hidden until start-up is complete. The order matters, because the document is applied after the
 * promotion service exists but before the hub reports itself initialised. Clicks are then checked
 * at both ends, in the page requests the fake browser received and in the analytics event that
 * names the button's type. The last tests cover the authored templates and the ads test button,
 * which removes itself.
 */
#include "app/UI/VelButtonPromo.h"

#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services/ServicesFixture.h"
#include "app/UI/VelButtonAppodealTestScreen.h"

#include "app/UI/AppSettingsChat.h"
#include "assets/Document.h"
#include "assets/Standard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Vellor::ExternalServices::Services;
using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;
using Vellor::UI::VelButtonPromo;

// The url is the one the click test expects to find in the browser's request.
constexpr const char* PROMOTION = R"({"needShowPage": true, "urlAndroid": "https://promo.example/page"})";

class VelButtonPromoTest : public vtest::ServicesFixture {
protected:
    // Consent is stored before any test body runs, so it is already in place when the hub starts.
    VelButtonPromoTest() { StoreConsent(1); }

    // A promo button as authored on the main menu: built inactive, its field set, then activated.
    VelButtonPromo* MakeButton(AnalyticsNameEvents::PromoSDKOpenType type = AnalyticsNameEvents::PromoSDKOpenType::MainMenu) {
        engine::SceneObject* object = ui::CreateUiObject("BtnPromo", canvas->GetTransform());
        // Adding components to an inactive object lets the type be set first; the button then
        // meets its final type when it is activated.
        object->SetActive(false);
        object->AddComponent<ui::Image>();
        button = object->AddComponent<ui::Button>();
        auto* promo = object->AddComponent<VelButtonPromo>();
        promo->type = type;
        object->SetActive(true);
        return promo;
    }

    // Starts the hub; once the promotion configuration exists, applies `document` to it
    // (before the hub reports initialised). Returns how many frames after the hub was first
    // seen initialised the button became visible (-1: not within 20 frames).
    int StartWith(const char* document, VelButtonPromo* promo) {
        Services::Initialize();
        EXPECT_TRUE(RunUntil([] { return Services::PromoSDK() != nullptr; }, 100, std::chrono::milliseconds(10)));
        EXPECT_FALSE(Services::IsInitialized());
        if (document) Services::PromoSDK()->ApplyDocument(document);
        // Gives up after 500 steps of 10 ms, about 5 s, and in every step before that the button
        // has to be hidden. Since -1 also stands for a button that never appeared, a caller
        // expecting -1 has to check separately that the hub came up.
        for (int frame = 0; !Services::IsInitialized(); ++frame) {
            EXPECT_FALSE(promo->Owner()->ActiveSelf()) << "hidden before start-up completes";
            if (frame == 500) return -1;
            Advance(std::chrono::milliseconds(10));
        }
        // Looks before running a frame, so 0 means the button was already visible when the hub was
        // first seen up, and 1 means it took one more frame.
        for (int frame = 0; frame <= 20; ++frame) {
            if (promo->Owner()->ActiveSelf()) return frame;
            RunFrames(1);
        }
        return -1;
    }

    // The button of the latest MakeButton call; each call replaces it.
    ui::Button* button = nullptr;
};

// MakeButton ends by activating the object, yet no frame has run when the first check finds it
// inactive: the button hides itself as part of its activation.
TEST_F(VelButtonPromoTest, IsHiddenFromItsCreationUntilStartUpCompletes) {
    VelButtonPromo* promo = MakeButton();
    EXPECT_FALSE(promo->Owner()->ActiveSelf()) << "hidden before the first frame";
    EXPECT_LE(StartWith(PROMOTION, promo), 1) << "visible in the first frame that sees the hub up";
}

TEST_F(VelButtonPromoTest, StaysHiddenWithoutAnActivePromotion) {
    VelButtonPromo* promo = MakeButton();
    EXPECT_EQ(StartWith(nullptr, promo), -1);
    // Tells a button that stayed hidden from a hub that never started, as StartWith returns -1 for
    // both.
    EXPECT_TRUE(Services::IsInitialized());
    RunFor(std::chrono::seconds(2), std::chrono::milliseconds(100));
    EXPECT_FALSE(promo->Owner()->ActiveSelf());
}

TEST_F(VelButtonPromoTest, OpensThePromotionOncePerWindowAndReportsItsType) {
    struct Case {
        AnalyticsNameEvents::PromoSDKOpenType type;
        const char* parameter;
    };
    for (Case c : {Case{AnalyticsNameEvents::PromoSDKOpenType::MainMenu, "MainMenu"},
                   Case{AnalyticsNameEvents::PromoSDKOpenType::Auto, "Auto"}}) {
        SCOPED_TRACE(c.parameter);
        VelButtonPromo* promo = MakeButton(c.type);
        // The hub starts in the first pass only. The second pass finds it running with the
        // promotion still applied, so one frame is enough for the new button to appear.
        if (!Services::IsInitialized()) ASSERT_GE(StartWith(PROMOTION, promo), 0);
        else RunFrames(1);
        ASSERT_TRUE(promo->Owner()->ActiveSelf());
        // Counts carry over between passes, so the checks compare with the number of requests made
        // before this pass's clicks.
        const std::size_t opened = browser->Requests().size();
        button->Press();
        Advance(std::chrono::milliseconds(150));
        button->Press();
        RunFrames(1);
        ASSERT_EQ(browser->Requests().size(), opened + 1) << "two clicks within 0.2 s open once";
        EXPECT_EQ(browser->Requests().back().url, "https://promo.example/page");
        EXPECT_EQ(EventKeys(AnalyticsNameEvents::OPEN_PROMO).back(), c.parameter);
        // Requests and events must grow in step: one event after the first pass, two after the
        // second.
        EXPECT_EQ(EventKeys(AnalyticsNameEvents::OPEN_PROMO).size(), opened + 1);
        Advance(std::chrono::seconds(7));  // the page counts as done
        // Removes this pass's button, so that the next pass works with a fresh one of the other
        // type.
        engine::Destroy(promo->Owner());
        RunFrames(1);
    }
}

TEST_F(VelButtonPromoTest, TheShippedTemplateIsAHiddenMainMenuPromoButton) {
    assets::RegisterStandardComponents();
    Vellor::UI::RegisterChatTypes();
    // Four parent steps lead from this source file through UI, app and tests to the directory that
    // holds resources.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "resources" /
                     "Templates" / "Chat.yaml");
    std::stringstream text;
    text << in.rdbuf();
    assets::Document::Parse(text.str(), "Templates/Chat.yaml").Register();
    engine::SceneObject* object = assets::TemplateLibrary::Get("VelButtonPromo").Instantiate(canvas->GetTransform());
    auto* promo = object->GetComponent<VelButtonPromo>();
    ASSERT_NE(promo, nullptr);
    EXPECT_EQ(promo->type, AnalyticsNameEvents::PromoSDKOpenType::MainMenu);
    EXPECT_NE(object->GetComponent<ui::Button>(), nullptr);
    EXPECT_FALSE(object->ActiveSelf());

    // Uses a type other than the shipped template's, which shows that openType is really read from
    // the document.
    assets::Document::Parse("templates: [{name: Auto, components: [{type: VelButtonPromo, openType: Auto}]}]", "Auto.yaml")
        .Register();
    auto* authored = assets::TemplateLibrary::Get("Auto").Instantiate(canvas->GetTransform())->GetComponent<VelButtonPromo>();
    EXPECT_EQ(authored->type, AnalyticsNameEvents::PromoSDKOpenType::Auto);
}

TEST_F(VelButtonPromoTest, TheAdsTestButtonRemovesItselfAtOnce) {
    engine::SceneObject* object = ui::CreateUiObject("BtnAdsTest", canvas->GetTransform());
    object->AddComponent<ui::Button>();
    object->AddComponent<Vellor::UI::VelButtonAppodealTestScreen>();
    // The Ref turns false once its object is destroyed, which is how the removal is seen after the
    // frame.
    engine::Ref<engine::SceneObject> ref(object);
    RunFrames(1);
    EXPECT_FALSE(ref) << "gone after its first frame";
    EXPECT_TRUE(sdk->Calls().empty()) << "nothing reaches the ad SDK";
}

}  // namespace
