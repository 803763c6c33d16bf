/*
 * Runs the services screen and the main menu's start-up in a test engine and pins what they set
 * off to a frame or a millisecond. A listener counts the start broadcasts, the SDK object's call
 * record shows the banner requests, and the event keys show what was reported. The menu tests
 * attach the start-up first and start the services afterwards, because the menu's delay counts
 * from the moment its watch sees them up.
 */
#include "app/Holders/ServicesView.h"

#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services/ServicesFixture.h"
#include "app/Holders/MainMenuView.h"
#include "flow/GameEvents.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::ExternalServices::Services;

class ServicesViewTest : public ServicesFixture {
protected:
    ServicesViewTest() {
        flow::GameEvents::AddListener([this](const flow::GameEventMessage& m) {
            if (m.EventName() == AppSettings::SERVICES_INITILIAZED) ++initialised;
        });
        StoreConsent(1);
    }
    int BannerRequests() const { return sdk->Count("CanShow(BannerBottom)"); }

    int initialised = 0;
};

TEST_F(ServicesViewTest, BroadcastsTheStartOneFrameAfterTheHubIsSeenUp) {
    auto* view = ui::CreateUiObject("Services", canvas->GetTransform())->AddComponent<Vellor::Holders::ServicesView>();
    view->OnFinishShow();
    EXPECT_NE(Services::Advertisement(), nullptr);  // the hub was started by the watch
    bool sawUp = false;
    // The state is read after each single frame, so the loop stops in the very frame that brought
    // the hub up; the zero check below depends on that. The limit of 200 frames turns a hub that
    // never starts into a failure instead of a hang.
    for (int frame = 0; frame < 200 && !sawUp; ++frame) {
        RunFrames(1, std::chrono::milliseconds(10));
        sawUp = Services::IsInitialized();
    }
    ASSERT_TRUE(sawUp);
    EXPECT_EQ(initialised, 0);  // never in the frame that made it true
    RunFrames(2);
    EXPECT_EQ(initialised, 1);
    RunFor(std::chrono::seconds(1));
    EXPECT_EQ(initialised, 1);

    view->OnFinishShow();  // shown again: the event follows one frame later
    EXPECT_EQ(initialised, 1);
    RunFrames(1);
    EXPECT_EQ(initialised, 2);

    EXPECT_TRUE(EventKeys("AppEvents").empty());
    view->OnStartHide();
    EXPECT_EQ(EventKeys("AppEvents"), (std::vector<std::string>{"Start"}));
}

class MainMenuStartUpTest : public ServicesViewTest {
protected:
    Vellor::Holders::MainMenuView* Menu() {
        auto* menu = ui::CreateUiObject("MainMenu", canvas->GetTransform())->AddComponent<Vellor::Holders::MainMenuView>();
        Vellor::Holders::MainMenuStartUp(*menu);
        return menu;
    }
};

TEST_F(MainMenuStartUpTest, WithoutAPromotionTheBannerIsAskedForOneSecondAfterStartUp) {
    Menu();
    ASSERT_TRUE(StartServices());
    RunFrames(1);  // the menu's watch sees the hub up
    // 990 ms and then 20 ms more bracket the one second: nothing at 990, one request at 1010.
    Advance(std::chrono::milliseconds(990));
    EXPECT_EQ(BannerRequests(), 0);
    Advance(std::chrono::milliseconds(20));
    EXPECT_EQ(BannerRequests(), 1);
    EXPECT_TRUE(EventKeys("OpenBrowser").empty());
    RunFor(std::chrono::seconds(3));
    EXPECT_EQ(BannerRequests(), 1);
}

TEST_F(MainMenuStartUpTest, APromotionOpensFirstAndTheBannerFollowsItsClose) {
    Menu();
    ASSERT_TRUE(StartServices());
    // Applied before the menu's second has run out, so the promotion is already known when the
    // menu chooses.
    ASSERT_TRUE(Services::PromoSDK()->ApplyDocument(R"({"needShowPage": true, "urlAndroid": "https://p.example/a"})"));
    RunFor(std::chrono::milliseconds(1100));
    ASSERT_EQ(browser->Requests().size(), 1u);
    EXPECT_EQ(EventKeys("OpenBrowser"), (std::vector<std::string>{"Auto"}));
    EXPECT_EQ(BannerRequests(), 0);
    // No frame runs between the close and the check, so the banner has to be requested from within
    // the close callback.
    Vellor::ExternalServices::PromoSDK::VelInAppBrowserBridge::Instance()->onBrowserClosed.Execute();
    EXPECT_EQ(BannerRequests(), 1);
}

TEST_F(MainMenuStartUpTest, LeavingIsReportedAtMostOncePer500Milliseconds) {
    Menu();
    ASSERT_TRUE(StartServices());
    RunFor(std::chrono::milliseconds(1100));
    Run().Engine().SetFocus(false);
    Clock().Advance(std::chrono::milliseconds(3));
    Run().Engine().SetPause(true);  // going to the background: one leave
    EXPECT_EQ(EventKeys("AppEvents"), (std::vector<std::string>{"Leave"}));
    Run().Engine().SetPause(false);
    Run().Engine().SetFocus(true);
    // 600 ms is past the 500 ms window, so this loss of focus counts as a second leave.
    Advance(std::chrono::milliseconds(600));
    Run().Engine().SetFocus(false);
    EXPECT_EQ(EventKeys("AppEvents"), (std::vector<std::string>{"Leave", "Leave"}));
}

}  // namespace
}  // namespace vtest
