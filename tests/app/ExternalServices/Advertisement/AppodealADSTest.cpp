/*
 * Checks the advertising service against a recording fake of the ad SDK. A test sets what the fake
 * will allow or has loaded, calls the service, then fires SDK callbacks and reads back three
 * things: the SDK calls made, the analytics events sent and the size of the content area.
 * Callbacks are handled on the main thread, so a frame must run between a callback and its checks.
 * Delays are stepped with a controlled clock, except in the last two tests, which run a simulated
 * SDK with its own thread in real time.
 */
#include "app/ExternalServices/Advertisement/AppodealADS.h"

#include "app/ExternalServices/Services.h"
#include "app/ExternalServices/Services/ServicesFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/MainThread.h"
#include "platform/ads/SimulatedAdMediation.h"

#include <thread>

namespace vtest {
namespace {

using platform::AdCallback;
using platform::AdType;
using Vellor::ExternalServices::Advertisement::AppodealADS;
using Vellor::ExternalServices::Advertisement::NullReferenceError;

// Adds to the services fixture a scene object for the services under test and helpers that keep
// each step in the needed order: set up, clear the record, act, run a frame, check.
class AppodealADSTest : public ServicesFixture {
protected:
    // A service of its own; analytics reports go to the hub's analytics, which a started
    // hub has (its advertising is another service on the same SDK).
    std::unique_ptr<AppodealADS> MakeAds(const std::string& key = "app-key") {
        auto ads = std::make_unique<AppodealADS>(key, services);
        ads->Init();
        // Construction and Init make SDK calls of their own. Clearing them here lets the counts in
        // a test start at zero and cover just what that test asks for.
        sdk->ClearCalls();
        return ads;
    }
    void Fire(AdCallback callback) {
        // The fake delivers the callback at once, but the service only queues its handler. Without
        // the frame that follows, checks would still see the state from before the callback.
        sdk->Fire(callback);
        RunFrames(1);  // handed to the main thread
    }
    std::vector<std::string> InterstitialEvents() { return EventKeys("Interstitial"); }
    // Starts the hub on `simulated` with consent given, asks for a banner and lets real time
    // run until the SDK's thread has brought it on screen.
    bool StartAndShowABanner(const std::shared_ptr<platform::SimulatedAdMediation>& simulated) {
        // The platform set and the consent must be in place before the hub starts on them. The
        // fixture's reporter is passed along again, so EventKeys still sees the events of a hub
        // running on the simulated SDK.
        Vellor::ExternalServices::Platform::Use({simulated, reporter, browser});
        StoreConsent(1);
        if (!StartServices()) return false;
        Vellor::ExternalServices::Services::Advertisement()->ShowBanner();
        // The wait ends as soon as the banner counts as shown; ten seconds is the upper limit, not
        // the usual duration.
        return RunUntilReal([] { return Vellor::ExternalServices::Services::Advertisement()->IsBannerShowed(); },
                            std::chrono::seconds(10));
    }

    engine::SceneObject* services = engine::SceneObject::Create("ServicesObject");
};

TEST_F(AppodealADSTest, AnEmptyKeyMakesNoSdkCallsAndStillInitialises) {
    AppodealADS ads("", services);
    // Checked before Init, so this one call belongs to the constructor.
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{"DisableLocationPermissionCheck()"}));
    ads.Init();
    // Init does not finish at once: 99 ms is still too early, and one more millisecond makes the
    // 100 ms at which the service counts as initialised.
    Advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(ads.IsInitialized());
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(ads.IsInitialized());
    ads.ShowBanner();
    ads.ShowInterstitial();
    ads.HideBanner();
    RunFor(std::chrono::seconds(2));
    // Still the constructor's single call: Init, both show requests, the hide and two more seconds
    // added none.
    EXPECT_EQ(sdk->Calls().size(), 1u);
}

// Builds the service directly, because MakeAds would clear the very calls checked here.
TEST_F(AppodealADSTest, InitConfiguresTheSdkInOrderWithTheStoredConsent) {
    StoreConsent(1);
    settings->adsAppodealLogLevel = AppodealLogLevel::verbose;
    settings->isAutoSetTestMode = false;
    AppodealADS ads("app-key", services);
    ads.Init();
    // The whole list is compared, so a call added, dropped or moved fails the test. Settings come
    // before Initialize and the callback receivers after it; consent=1 is the answer stored at the
    // top.
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{
                                "SetLogLevel(2)", "SetTesting(1)", "SetSmartBanners(1)", "SetBannerAnimation(0)",
                                "SetTabletBanners(0)", "SetChildDirectedTreatment(0)", "MuteVideosIfCallsMuted(1)",
                                "SetAutoCache(Interstitial, 1)", "SetAutoCache(BannerBottom, 1)",
                                "Initialize(app-key, Interstitial|BannerBottom, consent=1)", "SetBannerCallbacks(receiver)",
                                "SetInterstitialCallbacks(receiver)"}));
    Advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(ads.IsInitialized());
}

TEST_F(AppodealADSTest, AConsentChangedAfterStartUpIsStoredToldToTheSdkAndReported) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    sdk->ClearCalls();
    reporter->Clear();
    using Vellor::ExternalServices::Services;

    Services::PersonalisedAds(true);  // the same answer: nothing to tell
    EXPECT_TRUE(sdk->Calls().empty());
    Services::PersonalisedAds(false);
    EXPECT_FALSE(AppSettings::GDPRStatus());
    Services::PersonalisedAds(true);
    EXPECT_TRUE(AppSettings::GDPRStatus());
    // Three answers were given but two calls were made, since the first repeated the stored
    // answer. Each real change is told to the SDK and reported once, in order.
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{"UpdateConsent(0)", "UpdateConsent(1)"}));
    EXPECT_EQ(EventKeys("Consent"), (std::vector<std::string>{"No", "Yes"}));
}

TEST_F(AppodealADSTest, ARefusedInterstitialFailsOneSecondLaterOncePerRequest) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    int failed = 0;
    ads->OnInterstitialShowFailed().Subscribe([&](rx::Unit) { ++failed; });
    ads->ShowInterstitial();
    ads->ShowInterstitial();  // the refusal timer is not a pending wait: both fire
    // The fake has not been told that an interstitial can be shown, so both requests are refused.
    // The failure must come at 1000 ms: none at 999, both one millisecond later.
    Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(failed, 0);
    Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(InterstitialEvents(), (std::vector<std::string>{"CantShow", "CantShow"}));
    EXPECT_EQ(sdk->Count("Show"), 0);
}

TEST_F(AppodealADSTest, AnInterstitialIsShownWhenLoadedOrWhenItsLoadArrives) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    sdk->SetCanShow(AdType::Interstitial, true);
    sdk->SetLoaded(AdType::Interstitial, true);
    ads->ShowInterstitial();
    EXPECT_EQ(sdk->Count("Show(Interstitial)"), 1);
    EXPECT_EQ(sdk->Count("Cache"), 0);

    // With nothing loaded, each request asks the SDK to cache, giving two cache calls, but there
    // is just one wait. A single load therefore raises the show count from 1 to 2, not to 3.
    sdk->SetLoaded(AdType::Interstitial, false);
    ads->ShowInterstitial();
    ads->ShowInterstitial();  // replaces the pending wait
    EXPECT_EQ(sdk->Count("Cache(Interstitial)"), 2);
    Fire(AdCallback::InterstitialLoaded);
    EXPECT_EQ(sdk->Count("Show(Interstitial)"), 2);
    Fire(AdCallback::InterstitialLoaded);  // the wait is over
    EXPECT_EQ(sdk->Count("Show(Interstitial)"), 2);
}

TEST_F(AppodealADSTest, ALoadFailureWhileWaitingReportsFailedAndAsksAgain) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    sdk->SetCanShow(AdType::Interstitial, true);
    sdk->SetPrecache(AdType::Interstitial, true);  // a precache: no cache request, the SDK's own caching
    ads->ShowInterstitial();
    EXPECT_EQ(sdk->Count("Cache"), 0);
    // The precache is withdrawn before the failure so that the new attempt has to send a cache
    // request, which takes the count from 0 to 1. The service is then waiting again, and the next
    // load is shown.
    sdk->SetPrecache(AdType::Interstitial, false);
    Fire(AdCallback::InterstitialFailedToLoad);
    EXPECT_EQ(InterstitialEvents(), (std::vector<std::string>{"Failed"}));
    EXPECT_EQ(sdk->Count("Cache(Interstitial)"), 1);
    Fire(AdCallback::InterstitialLoaded);
    EXPECT_EQ(sdk->Count("Show(Interstitial)"), 1);
}

TEST_F(AppodealADSTest, TheBannerShortensTheContentOnceAndGivesItBackWhenItExpires) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    // Set after the service was initialised and still applied, so the height is read when the
    // banner appears.
    settings->adsBannerHeight = 150;
    Fire(AdCallback::BannerShown);
    EXPECT_TRUE(ads->IsBannerShowed());
    EXPECT_FLOAT_EQ(content->Height(), CONTENT_HEIGHT - 150);
    // A repeated shown callback is reported again, hence two Show events, but 150 is not taken off
    // a second time.
    Fire(AdCallback::BannerShown);
    EXPECT_FLOAT_EQ(content->Height(), CONTENT_HEIGHT - 150);
    EXPECT_EQ(EventKeys("Banner"), (std::vector<std::string>{"Show", "Show"}));

    Fire(AdCallback::BannerExpired);
    EXPECT_FALSE(ads->IsBannerShowed());
    EXPECT_EQ(content->OffsetMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(content->OffsetMax(), (engine::Vector2{0, 0}));
    // Showing is allowed here so that the missing HideBanner call can be put down to there being
    // no banner on screen, not to a refusal.
    sdk->SetCanShow(AdType::BannerBottom, true);
    ads->HideBanner();
    EXPECT_EQ(sdk->Count("HideBanner"), 0);
}

TEST_F(AppodealADSTest, PopupsAsTallAsTheCanvasGiveTheBandToTheBanner) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    settings->adsBannerHeight = 150;
    // A full-height popup and a centred panel popup, shown without animation.
    auto makePopup = [this](const char* name, bool fullHeight) {
        auto* root = ui::CreateUiObject(name, canvas->GetTransform());
        auto* rect = ui::RectOf(root);
        // Anchors from 0 to 1 with no size delta make the popup exactly as tall as its parent
        // canvas; the other kind keeps a fixed 800 by 600.
        if (fullHeight) rect->AnchorMin({0, 0}), rect->AnchorMax({1, 1}), rect->SizeDelta({0, 0});
        else rect->SizeDelta({800, 600});
        auto* popup = root->AddComponent<flow::Popup>();
        // With no animation time, one frame after Show is enough to check the layout.
        popup->showAnimation.duration = 0;
        return popup;
    };
    flow::Popup* tall = makePopup("Tall", true);
    flow::Popup* panel = makePopup("Panel", false);
    Fire(AdCallback::BannerShown);
    panel->Show();
    RunFrames(1);
    tall->Show();  // the hub keeps one popup on screen: the panel goes
    RunFrames(1);
    // The bottom edge is lifted by the banner's 150 units. The panel, shown under the same banner,
    // keeps its size because it does not reach the canvas height.
    EXPECT_EQ(ui::RectOf(tall->Owner())->OffsetMin(), (engine::Vector2{0, 150}));
    EXPECT_EQ(ui::RectOf(panel->Owner())->SizeDelta(), (engine::Vector2{800, 600}));
    Fire(AdCallback::BannerExpired);  // while it shows: the band comes back
    EXPECT_EQ(ui::RectOf(tall->Owner())->OffsetMin(), (engine::Vector2{0, 0}));
    Fire(AdCallback::BannerShown);
    EXPECT_EQ(ui::RectOf(tall->Owner())->OffsetMin(), (engine::Vector2{0, 150}));
}

TEST_F(AppodealADSTest, RegainingFocusShowsTheBannerAgainOnlyWhenOneWasShown) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    // Allowed from the start, so the zero count below means that no banner had been shown, not
    // that the SDK refused.
    sdk->SetCanShow(AdType::BannerBottom, true);
    Run().Engine().SetFocus(false);
    Run().Engine().SetFocus(true);
    EXPECT_EQ(sdk->Count("Show(BannerBottom)"), 0);

    Fire(AdCallback::BannerShown);
    Run().Engine().SetFocus(false);
    // Losing focus alone requests nothing; the request comes when focus returns.
    EXPECT_EQ(sdk->Count("Show(BannerBottom)"), 0);
    Run().Engine().SetFocus(true);
    EXPECT_EQ(sdk->Count("Show(BannerBottom)"), 1);
    EXPECT_TRUE(ads->IsBannerShowed());
    EXPECT_FLOAT_EQ(content->Height(), CONTENT_HEIGHT - settings->adsBannerHeight);
}

TEST_F(AppodealADSTest, AClosedInterstitialReportsSkippedAndAsksForTheBanner) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    sdk->SetCanShow(AdType::BannerBottom, true);
    // An already loaded banner is shown straight away, so the request made on closing appears as a
    // Show call without a load callback. The test itself never calls ShowBanner.
    sdk->SetLoaded(AdType::BannerBottom, true);
    int closed = 0;
    ads->OnInterstitialClosed().Subscribe([&](rx::Unit) { ++closed; });
    Fire(AdCallback::InterstitialClosed);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(InterstitialEvents(), (std::vector<std::string>{"Skipped"}));
    EXPECT_EQ(sdk->Count("Show(BannerBottom)"), 1);
}

TEST_F(AppodealADSTest, ABannerFailingToLoadWhileWaitingStartsTheRequestOver) {
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    auto ads = MakeAds();
    sdk->SetCanShow(AdType::BannerBottom, true);
    ads->ShowBanner();
    EXPECT_EQ(sdk->Count("Cache(BannerBottom)"), 1);
    Fire(AdCallback::BannerFailedToLoad);
    // The failure sends a second cache request and keeps the wait alive, so the later load leads
    // to a show. Unlike a failed interstitial load, it reports no event.
    EXPECT_EQ(sdk->Count("Cache(BannerBottom)"), 2);
    EXPECT_TRUE(EventKeys("Banner").empty());
    Fire(AdCallback::BannerLoaded);
    EXPECT_EQ(sdk->Count("Show(BannerBottom)"), 1);
    EXPECT_FALSE(ads->IsBannerShowed());  // only the shown callback changes the area
}

TEST_F(AppodealADSTest, AMissingContentHolderFailsTheBannerOperation) {
    engine::Destroy(content->Owner());
    // The frame lets the destruction take effect before the service looks for the holder.
    RunFrames(1);
    // Outside the try block: creating and initialising the service works without the holder, and
    // only the banner operation needs it.
    auto ads = MakeAds();
    try {
        ads->IsBannerShowed(true);
        FAIL() << "no error";
    } catch (const NullReferenceError& error) {
        EXPECT_STREQ(error.what(), "Holder of content in MasterCanvas must have a name 'Content'");
    }
    // The failed operation must leave the state unchanged, so the banner does not count as shown.
    EXPECT_FALSE(ads->IsBannerShowed());
}

TEST_F(AppodealADSTest, CallbacksFromTheSdksThreadAreHandledOnTheMainThreadAndNotAfterTheServiceWent) {
    auto ads = MakeAds();
    // Calls the receiver directly, since Fire would do so on the test's own thread. The thread has
    // ended before the subscription is made, yet the event still arrives, because handling waits
    // for the next frame.
    std::thread sdkThread([&] { sdk->InterstitialReceiver()->OnInterstitialClosed(); });
    sdkThread.join();
    int closed = 0;
    ads->OnInterstitialClosed().Subscribe([&](rx::Unit) {
        EXPECT_TRUE(engine::MainThread::IsMainThread());
        ++closed;
    });
    RunFrames(1);
    EXPECT_EQ(closed, 1);

    platform::IInterstitialCallbacks* receiver = sdk->InterstitialReceiver();
    receiver->OnInterstitialClosed();  // posted, then the service goes
    ads.reset();
    // Destroying the service also takes its receiver off the SDK, so later callbacks cannot reach
    // a dead object.
    EXPECT_EQ(sdk->InterstitialReceiver(), nullptr);
    RunFrames(1);  // the posted handler finds nothing and does nothing
}

// The desktop's simulated SDK delivers from a thread of its own: the whole round trip of a
// banner request (load, show, shown) reaches the content area on the main thread.
TEST_F(AppodealADSTest, TheSimulatedSdksBannerShortensTheContentArea) {
    auto simulated = std::make_shared<platform::SimulatedAdMediation>(platform::SimulatedAdOptions{
        .loadDelay = std::chrono::milliseconds(50), .fillRate = 1, .precacheShare = 0,
        .drawOnCanvas = platform::DrawOnCanvas::No});
    ASSERT_TRUE(StartAndShowABanner(simulated));
    EXPECT_TRUE(simulated->IsBannerVisible());
    EXPECT_FLOAT_EQ(content->Height(), CONTENT_HEIGHT - settings->adsBannerHeight);
    EXPECT_EQ(EventKeys("Banner"), (std::vector<std::string>{"Show"}));
}

// On a scaled canvas (a 540-pixel-wide window, 1080 canvas units) the drawn strip must cover
// exactly the band the content holder gives up, in a resized window too.
TEST_F(AppodealADSTest, TheSimulatedStripFillsExactlyTheBandTheContentGivesUp) {
    ui::Screen::SetSize(540, 960);
    content->AnchorMin({0, 0});  // as the shipped scene has it: stretched, pivot at the top
    content->AnchorMax({1, 1});
    content->SizeDelta({0, 0});
    content->AnchoredPosition({0, 0});
    RunFrames(1);
    platform::SimulatedAdOptions options{.loadDelay = std::chrono::milliseconds(50), .fillRate = 1, .precacheShare = 0};
    // Passed as a function, so the height in pixels can be worked out again after the window is
    // resized.
    options.bannerHeight = [] { return Vellor::ExternalServices::Advertisement::DummyADS::BannerAreaPixels(); };
    auto simulated = std::make_shared<platform::SimulatedAdMediation>(std::move(options));
    ASSERT_TRUE(StartAndShowABanner(simulated));
    RunFrames(1);  // layout

    struct Size {
        int width, height;
        float band;  // window pixels: 150 canvas units at this scale
    } sizes[] = {{540, 960, 75}, {720, 1280, 100}};
    // The scale is window width over 1080 units: 540 gives 0.5, so 150 units are 75 pixels; 720
    // gives two thirds, so 100 pixels.
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.width);
        ui::Screen::SetSize(size.width, size.height);
        RunFrames(1);
        ASSERT_NE(simulated->BannerObject(), nullptr);
        engine::Rect strip = ui::RectOf(simulated->BannerObject())->WorldRect();  // pixels, y up
        engine::Rect holder = content->WorldRect();
        EXPECT_NEAR(strip.y, 0, 0.01);
        EXPECT_NEAR(strip.height, size.band, 0.01);
        // The content starts where the strip ends, with no gap or overlap, and reaches the top of
        // the window: at 540 by 960 the strip covers 0 to 75 and the content 75 to 960.
        EXPECT_NEAR(holder.y, strip.y + strip.height, 0.01);
        EXPECT_NEAR(holder.y + holder.height, static_cast<float>(size.height), 0.01);
    }
}

}  // namespace
}  // namespace vtest
