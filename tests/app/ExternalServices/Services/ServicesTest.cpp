/*
 * Runs the start-up of the services hub on a scripted ad SDK and a recording reporter. Initialize
 * first settles the consent question, from a stored answer or through the popup, then brings
 * advertising up with that answer; analytics, chat and the promotion are there once IsInitialized
 * is true. A missing ad key or an unreachable promotion endpoint must not hold this up. Once up,
 * the hub hides other popups when one is shown and passes navigation clicks to analytics.
 */
#include "app/ExternalServices/Services.h"

#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "support/LoopbackHttpServer.h"
#include "app/ExternalServices/Services/ServicesFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::ExternalServices::Services;
using ::testing::Contains;

class ServicesTest : public ServicesFixture {
protected:
    // A plain popup of the database, shown and hidden without animation.
    flow::Popup* MakePopup(const std::string& name) {
        flow::PopupDatabase::Register(name, [name](engine::Transform* parent) {
            engine::SceneObject* root = ui::CreateUiObject(name, parent);
            auto* popup = root->AddComponent<flow::Popup>();
            // Without animation time, a show or hide settles within the one or two frames the
            // tests run.
            popup->showAnimation.duration = 0;
            popup->hideAnimation.duration = 0;
            return root;
        });
        return flow::PopupDatabase::GetPopup(name);
    }
};

TEST_F(ServicesTest, AStoredAnswerInitialisesAdvertisingWithoutAPopup) {
    StoreConsent(1);
    Services::Initialize();
    ASSERT_NE(Services::Advertisement(), nullptr);  // from the frame of the call
    // Analytics comes later in start-up and is still null here, so a caller cannot count on every
    // service right after Initialize.
    EXPECT_EQ(Services::Analytics(), nullptr);
    RunFrames(3);
    EXPECT_TRUE(flow::Popup::VisiblePopups().empty());
    EXPECT_EQ(sdk->Count("Initialize(app-key, Interstitial|BannerBottom, consent=1)"), 1);
    ASSERT_TRUE(RunUntil([] { return Services::IsInitialized(); }, 30, std::chrono::milliseconds(10)));
    EXPECT_NE(Services::Analytics(), nullptr);
    EXPECT_NE(Services::Chat(), nullptr);
    ASSERT_NE(Services::PromoSDK(), nullptr);
    EXPECT_FALSE(Services::PromoSDK()->IsActive());  // no endpoint: nothing fetched
}

TEST_F(ServicesTest, AFirstStartWaitsForTheUsersAnswer) {
    Services::Initialize();
    RunFrames(3);
    auto visible = flow::Popup::VisiblePopups();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->Owner()->Name(), "PopUpGDPR");

    RunFor(std::chrono::seconds(5));
    // Five seconds without an answer bring no SDK call: advertising does not start on an assumed
    // consent.
    EXPECT_EQ(sdk->Count("Initialize"), 0);
    EXPECT_EQ(Services::Analytics(), nullptr);
    EXPECT_FALSE(Services::IsInitialized());

    auto* consent = visible[0]->GetComponent<Vellor::UI::VelPopUpGDPR>();
    consent->btnsNo[0]->Press();
    RunFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(Services::IsInitialized());  // answered, but the popup is still open
    // Button 1 is the one on the fixture's "No" panel. Closing the popup, not the answer itself,
    // is what lets start-up go on.
    visible[0]->Data().buttons[1]->Press();
    ASSERT_TRUE(RunUntil([] { return Services::IsInitialized(); }, 30, std::chrono::milliseconds(10)));
    EXPECT_EQ(sdk->Count("Initialize(app-key, Interstitial|BannerBottom, consent=0)"), 1);
    EXPECT_FALSE(visible[0]->IsVisible());
}

TEST_F(ServicesTest, AnEmptyAdKeyCompletesStartUpAtLeast100MillisecondsAfterTheAnswer) {
    settings->adsAppodealAndroidKey.clear();
    StoreConsent(1);
    Services::Initialize();
    RunFrames(1);  // the consent stream completes: advertising starts its 100 ms
    // 99 ms is one short of the delay, and the later step of 1 ms makes it 100, so a shortened
    // wait would fail the check in between.
    Advance(std::chrono::milliseconds(99));
    RunFrames(2);
    EXPECT_FALSE(Services::IsInitialized());
    Advance(std::chrono::milliseconds(1));
    RunFrames(2);
    EXPECT_TRUE(Services::IsInitialized());
    // The whole list is compared, so an Initialize call made without a key would show up here.
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{"DisableLocationPermissionCheck()"}));
}

TEST_F(ServicesTest, WithoutAnAdKeyTheConsentQuestionIsNotAskedAndNothingIsStored) {
    settings->adsAppodealAndroidKey.clear();
    // No answer was stored beforehand, so coming up at all shows that start-up did not wait for
    // one.
    ASSERT_TRUE(StartServices());
    EXPECT_TRUE(flow::Popup::VisiblePopups().empty());
    EXPECT_FALSE(engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS()));  // a later key still asks
}

TEST_F(ServicesTest, AnUnreachablePromotionEndpointDoesNotStopStartUp) {
    AppSettings::PromoEndpointBaseAddress("http://127.0.0.1:" + std::to_string(vtest::UnusedLoopbackPort()));
    StoreConsent(1);
    Services::Initialize();
    // The connection attempt uses a real socket, so the wait runs on real time.
    ASSERT_TRUE(RunUntilReal([] { return Services::IsInitialized(); }, std::chrono::seconds(10)));
    ASSERT_NE(Services::PromoSDK(), nullptr);
    EXPECT_FALSE(Services::PromoSDK()->IsActive());
    EXPECT_TRUE(Services::PromoSDK()->PageURL().empty());
}

TEST_F(ServicesTest, InitializeAfterStartUpDoesNothing) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto* advertisement = Services::Advertisement();
    auto* analytics = Services::Analytics();
    // Emptied here so that any entry found later comes from the second Initialize.
    sdk->ClearCalls();
    Services::Initialize();
    RunFor(std::chrono::seconds(1));
    EXPECT_EQ(Services::Advertisement(), advertisement);
    EXPECT_EQ(Services::Analytics(), analytics);
    EXPECT_TRUE(sdk->Calls().empty());
}

TEST_F(ServicesTest, AfterStartUpAShownPopupHidesTheOthers) {
    flow::Popup* a = MakePopup("A");
    flow::Popup* b = MakePopup("B");
    flow::Popup* c = MakePopup("C");
    a->Show();
    b->Show();  // before start-up the hub hides nothing
    RunFrames(1);
    EXPECT_TRUE(a->IsVisible() && b->IsVisible());

    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    // The hub also hides popups that were opened before it came up: A and B were both shown before
    // start-up, and both go when C appears.
    c->Show();
    RunFrames(2);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    EXPECT_TRUE(c->IsVisible());

    a->Show();
    RunFrames(2);
    c->Hide();  // a hide hides nothing else
    RunFrames(2);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(c->IsVisible());
}

TEST_F(ServicesTest, TransitionsOfTheNavigationReachAnalytics) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    ContentWizard* wizard = ContentWizard::Instance();
    wizard->OnFinishShow.Execute();
    auto* page = engine::Engine::Current().New<Vellor::Contents::ContentItem>();
    page->Id = "pictures-zoom";
    wizard->OnBtnClick.Execute(engine::Ref<Vellor::Contents::Item>(page));
    auto events = reporter->Events();
    ASSERT_FALSE(events.empty());
    // Only the last event is compared, so earlier ones from start-up do not matter. The page's Id
    // is passed on as the value of "Content".
    EXPECT_EQ(events.back().name, "Transition");
    EXPECT_EQ(events.back().parameters, (platform::AnalyticsParameters{{"Content", "pictures-zoom"}}));
}

}  // namespace
}  // namespace vtest
