/*
 * Drives the simulated ad SDK on the fixture's clock and checks what it loads, shows, draws and
 * reports. Ad state follows the simulated time, so it can be queried right after Advance.
 * Callbacks take a longer way: the SDK's own thread calls the receiver, which posts to the main
 * thread, and a later frame records the name. Tests therefore call WaitForReceived before they
 * compare a list of callbacks. Random outcomes are either ruled out through the options or pinned
 * by a seed.
 */
#include "platform/ads/SimulatedAdMediation.h"

#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::AdType;
using platform::SimulatedAdMediation;
using platform::SimulatedAdOptions;
using ::testing::ElementsAre;

// Receives the callbacks as an application must: it notes the thread they came on and hands
// each one over to the main thread, where it is recorded.
class HandOffReceiver final : public platform::IInterstitialCallbacks, public platform::IBannerCallbacks {
public:
    void OnInterstitialLoaded(bool isPrecache) override { Hand(isPrecache ? "InterstitialLoaded(precache)" : "InterstitialLoaded"); }
    void OnInterstitialFailedToLoad() override { Hand("InterstitialFailedToLoad"); }
    void OnInterstitialShowFailed() override { Hand("InterstitialShowFailed"); }
    void OnInterstitialShown() override { Hand("InterstitialShown"); }
    void OnInterstitialClosed() override { Hand("InterstitialClosed"); }
    void OnInterstitialClicked() override { Hand("InterstitialClicked"); }
    void OnInterstitialExpired() override { Hand("InterstitialExpired"); }
    void OnBannerLoaded(int heightPixels, bool isPrecache) override {
        Hand("BannerLoaded(" + std::to_string(heightPixels) + (isPrecache ? ", precache)" : ")"));
    }
    void OnBannerFailedToLoad() override { Hand("BannerFailedToLoad"); }
    void OnBannerShown() override { Hand("BannerShown"); }
    void OnBannerShowFailed() override { Hand("BannerShowFailed"); }
    void OnBannerClicked() override { Hand("BannerClicked"); }
    void OnBannerExpired() override { Hand("BannerExpired"); }

    // Returns a copy made under the lock, because a callback may be appending on the other thread
    // at the same time.
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex);
        return threads;
    }
    // Needs no lock: the posted functions that write it and the tests that read it run on the same
    // thread.
    std::vector<std::string> received;  // main thread

private:
    // Runs on the thread that delivers the callback, so the id has to be taken here and not in the
    // posted function. That function keeps a bare pointer to the receiver, which must still exist
    // when the main thread gets to it. The tests declare the receiver before the SDK, so it is
    // destroyed after it.
    void Hand(std::string name) {
        {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        engine::MainThread::Post([this, name = std::move(name)] { received.push_back(name); });
    }
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

class SimulatedAds : public vtest::FrameFixture {
protected:
    // A fill rate of 1 and a precache share of 0 make each load end in a full ad, so the outcome
    // depends on time alone. Tests that need failures, precache ads or drawing change single
    // fields of this.
    static SimulatedAdOptions Certain(engine::Micros delay = 1s) {
        return {.loadDelay = delay, .fillRate = 1, .precacheShare = 0, .drawOnCanvas = platform::DrawOnCanvas::No};
    }
    // Frames without moving the clock, until `count` callbacks were handed over (bounded
    // by real time: the callbacks come from the SDK's thread).
    bool WaitForReceived(HandOffReceiver& receiver, std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (receiver.received.size() < count && std::chrono::steady_clock::now() < deadline) {
            // The pause gives the SDK's thread real time to call back, and the frame then runs
            // what was posted to the main thread. Without the frame, received would not grow.
            std::this_thread::sleep_for(1ms);
            RunFrames(1);
        }
        // More callbacks than asked for also count as success, which is why callers go on to
        // compare the whole list.
        return receiver.received.size() >= count;
    }
    // The caching mode is set before Initialize, so with caching on the first load starts without
    // a call to Cache. With it off, nothing loads until the test asks.
    static void InitializeInterstitials(SimulatedAdMediation& sdk, bool autoCache = true) {
        sdk.SetAutoCache(AdType::Interstitial, autoCache);
        sdk.Initialize("key", AdType::Interstitial, true);
    }
};

TEST_F(SimulatedAds, LoadsAfterTheDelayAndCallsBackFromItsOwnThread) {
    HandOffReceiver receiver;
    SimulatedAdMediation sdk(Certain(2s));
    sdk.SetInterstitialCallbacks(&receiver);
    RunFrames(1);
    InitializeInterstitials(sdk);

    // One millisecond short of the 2 s delay the load is still running, and the next millisecond
    // completes it. This pins the delay exactly.
    Advance(1999ms);
    EXPECT_FALSE(sdk.IsLoaded(AdType::Interstitial));
    EXPECT_TRUE(sdk.IsLoading(AdType::Interstitial));
    Advance(1ms);
    EXPECT_TRUE(sdk.IsLoaded(AdType::Interstitial));
    EXPECT_FALSE(sdk.IsPrecache(AdType::Interstitial));

    ASSERT_TRUE(WaitForReceived(receiver, 1));
    EXPECT_THAT(receiver.received, ElementsAre("InterstitialLoaded"));
    auto threads = receiver.Threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(SimulatedAds, DeliversCallbacksInOrderToTheReceiverRegisteredNow) {
    HandOffReceiver first, second;
    SimulatedAdMediation sdk(Certain());
    sdk.SetInterstitialCallbacks(&first);
    InitializeInterstitials(sdk);
    Advance(1s);
    // The load callback has to arrive before the receiver is swapped. If it were still under way,
    // it could reach the second receiver and upset both lists.
    ASSERT_TRUE(WaitForReceived(first, 1));

    sdk.SetInterstitialCallbacks(&second);
    ASSERT_TRUE(sdk.Show(AdType::Interstitial));
    sdk.CloseInterstitial();
    ASSERT_TRUE(WaitForReceived(second, 2));
    EXPECT_THAT(first.received, ElementsAre("InterstitialLoaded"));
    EXPECT_THAT(second.received, ElementsAre("InterstitialShown", "InterstitialClosed"));
}

class FillRate : public SimulatedAds {
protected:
    // Whether each of `loads` interstitial loads, one after the other, filled.
    std::vector<bool> Outcomes(float fillRate, std::uint64_t seed, int loads) {
        // Seeding on each call, before the SDK exists, makes the outcomes depend only on the
        // arguments. Two calls with the same arguments can then be compared element by element.
        engine::Random::Seed(seed);
        SimulatedAdOptions options = Certain(100ms);
        options.fillRate = fillRate;
        // Without a cap a loaded ad can be shown at once. A cap would refuse Show, and the slot
        // would stay occupied for the next round.
        options.interstitialCap = 0s;
        SimulatedAdMediation sdk(options);
        // Automatic caching is off so that one round starts exactly one load. Retries and
        // replacements would otherwise run loads that are not counted.
        InitializeInterstitials(sdk, false);
        std::vector<bool> outcomes;
        for (int i = 0; i < loads; ++i) {
            sdk.Cache(AdType::Interstitial);
            // Advances by exactly the load delay, so the load has ended, filled or not, when it is
            // examined.
            Advance(100ms);
            EXPECT_FALSE(sdk.IsLoading(AdType::Interstitial));
            outcomes.push_back(sdk.IsLoaded(AdType::Interstitial));
            if (sdk.IsLoaded(AdType::Interstitial)) {  // make room for the next load
                sdk.Show(AdType::Interstitial);
                sdk.CloseInterstitial();
            }
        }
        return outcomes;
    }
    static int Filled(const std::vector<bool>& outcomes) {
        int n = 0;
        for (bool filled : outcomes) n += filled;
        return n;
    }
};

TEST_F(FillRate, DecidesTheShareOfLoadsThatSucceedAndRepeatsForASeed) {
    constexpr int LOADS = 200;
    struct Case {
        // Bounds on the number of filled loads out of 200. Rates 0 and 1 must be met exactly. A
        // rate of 0.5 centres on 100 and may give 70 to 130, and 0.9 centres on 180 and may give
        // 160 to 195.
        float fillRate;
        int atLeast, atMost;
    } cases[] = {{0.0f, 0, 0}, {1.0f, LOADS, LOADS}, {0.5f, 70, 130}, {0.9f, 160, 195}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fillRate);
        int filled = Filled(Outcomes(c.fillRate, 7, LOADS));
        EXPECT_GE(filled, c.atLeast);
        EXPECT_LE(filled, c.atMost);
    }
    // The same seed must give the same 50 outcomes in the same order, not just the same total.
    // Another seed must give a different sequence, which shows that the seed is really used.
    EXPECT_EQ(Outcomes(0.5f, 1234, 50), Outcomes(0.5f, 1234, 50));
    EXPECT_NE(Outcomes(0.5f, 1234, 50), Outcomes(0.5f, 99, 50));
}

TEST_F(SimulatedAds, PrecacheLoadIsFollowedByAFullLoadOnlyWithAutomaticCaching) {
    // A precache ad is usable at once, but with automatic caching a load for the full ad starts
    // behind it. Without automatic caching the SDK stops at the precache ad, and after a full ad
    // there is nothing left to load.
    struct Case {
        float precacheShare;
        bool autoCache;
        bool precache, loadsAgain;
    } cases[] = {{1, true, true, true}, {1, false, true, false}, {0, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "share " << c.precacheShare << ", autoCache " << c.autoCache);
        SimulatedAdOptions options = Certain();
        options.precacheShare = c.precacheShare;
        SimulatedAdMediation sdk(options);
        InitializeInterstitials(sdk, c.autoCache);
        if (!c.autoCache) sdk.Cache(AdType::Interstitial);
        Advance(1s);
        EXPECT_TRUE(sdk.IsLoaded(AdType::Interstitial));
        EXPECT_EQ(sdk.IsPrecache(AdType::Interstitial), c.precache);
        EXPECT_EQ(sdk.IsLoading(AdType::Interstitial), c.loadsAgain);
    }
}

TEST_F(SimulatedAds, FailedLoadIsRetriedWithAutomaticCaching) {
    SimulatedAdOptions options = Certain();
    // No load can fill, so loading still being true after the first delay means that a second
    // attempt has begun.
    options.fillRate = 0;
    SimulatedAdMediation sdk(options);
    InitializeInterstitials(sdk);
    Advance(1s);
    EXPECT_FALSE(sdk.IsLoaded(AdType::Interstitial));
    EXPECT_TRUE(sdk.IsLoading(AdType::Interstitial));
}

TEST_F(SimulatedAds, FrequencyCapRefusesInterstitialsInsideTheWindow) {
    HandOffReceiver receiver;
    SimulatedAdOptions options = Certain();
    options.interstitialCap = 10s;
    SimulatedAdMediation sdk(options);
    sdk.SetInterstitialCallbacks(&receiver);
    EXPECT_FALSE(sdk.CanShow(AdType::Interstitial));  // not initialised yet
    InitializeInterstitials(sdk);
    // True before anything has loaded: CanShow answers for initialisation, the cap and the screen,
    // not for whether an ad is ready.
    EXPECT_TRUE(sdk.CanShow(AdType::Interstitial));
    Advance(1s);
    ASSERT_TRUE(sdk.Show(AdType::Interstitial));
    EXPECT_TRUE(sdk.IsInterstitialVisible());
    EXPECT_FALSE(sdk.CanShow(AdType::Interstitial));  // one is on screen

    // The next ad loads while this one is on screen, since its 1 s delay fits into these 2 s. That
    // is why the second InterstitialLoaded comes before InterstitialClosed in the list below.
    Advance(2s);
    sdk.CloseInterstitial();
    ASSERT_TRUE(sdk.IsLoaded(AdType::Interstitial));  // the automatic cache replaced it
    Advance(7999ms);                                  // 9.999 s after it went on screen
    EXPECT_FALSE(sdk.CanShow(AdType::Interstitial));
    // A refused Show returns false, leaves the screen empty and reports InterstitialShowFailed.
    // The loaded ad is kept, as the successful Show 1 ms later needs it.
    EXPECT_FALSE(sdk.Show(AdType::Interstitial));
    EXPECT_FALSE(sdk.IsInterstitialVisible());
    // Completes 2000 + 7999 + 1 = 10000 ms since the ad appeared. The window is counted from
    // showing, not from closing, and is over at exactly 10 s.
    Advance(1ms);
    EXPECT_TRUE(sdk.CanShow(AdType::Interstitial));
    EXPECT_TRUE(sdk.Show(AdType::Interstitial));

    ASSERT_TRUE(WaitForReceived(receiver, 6));
    EXPECT_THAT(receiver.received, ElementsAre("InterstitialLoaded", "InterstitialShown", "InterstitialLoaded",
                                               "InterstitialClosed", "InterstitialShowFailed", "InterstitialShown"));
}

class SimulatedAdScreen : public SimulatedAds {
protected:
    static SimulatedAdOptions Drawn() {
        SimulatedAdOptions options = Certain();
        options.drawOnCanvas = platform::DrawOnCanvas::Yes;
        options.bannerHeightPixels = 120;
        return options;
    }
    // Searches the object's whole subtree, so the tests do not depend on where the label sits in
    // it. The text must match exactly.
    static bool HasLabel(engine::SceneObject* object, const std::string& text) {
        for (auto* label : object->GetComponentsInChildren<ui::Label>())
            if (label->Text() == text) return true;
        return false;
    }
};

TEST_F(SimulatedAdScreen, BannerIsALabelledStripAlongTheBottomWithItsHeight) {
    HandOffReceiver receiver;
    // Fixes the window size so that the strip's expected width of 720 is known.
    ui::Screen::SetSize(720, 1280);
    SimulatedAdMediation sdk(Drawn());
    sdk.SetBannerCallbacks(&receiver);
    sdk.SetAutoCache(AdType::BannerBottom, true);
    sdk.Initialize("key", AdType::Interstitial | AdType::BannerBottom, false);
    // Refused for lack of an ad, and reported as well: this is the BannerShowFailed that heads the
    // list of callbacks below.
    EXPECT_FALSE(sdk.Show(AdType::BannerBottom));  // nothing loaded yet
    Advance(1s);
    ASSERT_TRUE(sdk.Show(AdType::BannerBottom));
    RunFrames(1);  // layout

    EXPECT_TRUE(sdk.IsBannerVisible());
    EXPECT_EQ(sdk.BannerHeightPixels(), 120);
    engine::SceneObject* strip = sdk.BannerObject();
    ASSERT_NE(strip, nullptr);
    engine::Rect r = ui::RectOf(strip)->WorldRect();  // screen pixels
    // World y runs up from the bottom edge, so 0 places the strip at the bottom of the window.
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.width, 720);
    EXPECT_NEAR(r.height, 120, 0.01);
    EXPECT_TRUE(HasLabel(strip, "Test banner"));

    // Hiding sends no callback. The three in the list below all stem from the two Show calls and
    // the load.
    sdk.HideBanner();
    RunFrames(1);
    EXPECT_FALSE(sdk.IsBannerVisible());
    EXPECT_EQ(sdk.BannerObject(), nullptr);
    ASSERT_TRUE(WaitForReceived(receiver, 3));
    EXPECT_THAT(receiver.received, ElementsAre("BannerShowFailed", "BannerLoaded(120)", "BannerShown"));
}

TEST_F(SimulatedAdScreen, InterstitialCoversTheWindowUntilItsCloseButtonIsClicked) {
    HandOffReceiver receiver;
    SimulatedAdMediation sdk(Drawn());
    sdk.SetInterstitialCallbacks(&receiver);
    InitializeInterstitials(sdk);
    Advance(1s);
    ASSERT_TRUE(sdk.Show(AdType::Interstitial));
    RunFrames(1);

    engine::SceneObject* panel = sdk.InterstitialObject();
    ASSERT_NE(panel, nullptr);
    engine::Rect r = ui::RectOf(panel)->WorldRect();
    EXPECT_FLOAT_EQ(r.width, static_cast<float>(ui::Screen::Width()));
    EXPECT_FLOAT_EQ(r.height, static_cast<float>(ui::Screen::Height()));
    EXPECT_TRUE(HasLabel(panel, "Test interstitial"));

    ASSERT_NE(sdk.CloseButtonObject(), nullptr);
    engine::Rect close = ui::RectOf(sdk.CloseButtonObject())->WorldRect();
    // Clicks the middle of the button as laid out, so the button must really be where it is drawn.
    // The ad is closed by input alone here, without CloseInterstitial.
    engine::InputFeed::Click({close.x + close.width / 2, close.y + close.height / 2});
    RunFrames(2);
    EXPECT_FALSE(sdk.IsInterstitialVisible());
    EXPECT_EQ(sdk.InterstitialObject(), nullptr);
    ASSERT_TRUE(WaitForReceived(receiver, 3));
    EXPECT_THAT(receiver.received, ElementsAre("InterstitialLoaded", "InterstitialShown", "InterstitialClosed"));
}

TEST_F(SimulatedAds, TheBackKeyClosesTheInterstitialAndTheApplicationNeverSeesIt) {
    HandOffReceiver receiver;
    SimulatedAdMediation sdk(Certain());
    sdk.SetInterstitialCallbacks(&receiver);
    InitializeInterstitials(sdk);
    Advance(1s);
    // What the application reads in its update phase, frame by frame.
    std::vector<bool> seen;
    // Added only now, so that seen gets one entry for each of the two frames below. The list must
    // be compared before WaitForReceived, which runs further frames and would add to it.
    engine::Engine::Current().AddPhaseHook(engine::FramePhase::Update,
                                           [&] { seen.push_back(engine::Input::GetKeyDown(engine::KeyCode::Escape)); });
    ASSERT_TRUE(sdk.Show(AdType::Interstitial));
    // The SDK takes this tap before the update phase reads it, so the application sees false in
    // the very frame that closes the ad.
    engine::InputFeed::KeyTap(engine::KeyCode::Escape);
    RunFrames(1);
    EXPECT_FALSE(sdk.IsInterstitialVisible());
    // With no interstitial up the key is the application's again.
    engine::InputFeed::KeyTap(engine::KeyCode::Escape);
    RunFrames(1);
    EXPECT_THAT(seen, ElementsAre(false, true));
    ASSERT_TRUE(WaitForReceived(receiver, 3));
    EXPECT_THAT(receiver.received, ElementsAre("InterstitialLoaded", "InterstitialShown", "InterstitialClosed"));
}

TEST_F(SimulatedAdScreen, TheStripTakesTheHeightItIsGivenAtEachFrame) {
    HandOffReceiver receiver;
    ui::Screen::SetSize(540, 960);  // the overlay's scale is 0.5: its units are not pixels
    float pixels = 75;
    SimulatedAdOptions options = Drawn();
    // The function replaces the fixed height of 120 from Drawn. It refers to the local variable,
    // so changing that changes the strip, and the variable has to outlive the SDK's use of it.
    options.bannerHeight = [&pixels] { return pixels; };
    SimulatedAdMediation sdk(std::move(options));
    sdk.SetBannerCallbacks(&receiver);
    sdk.SetAutoCache(AdType::BannerBottom, true);
    sdk.Initialize("key", AdType::BannerBottom, false);
    Advance(1s);
    ASSERT_TRUE(sdk.Show(AdType::BannerBottom));
    RunFrames(1);
    EXPECT_NEAR(ui::RectOf(sdk.BannerObject())->WorldRect().height, 75, 0.01);

    // One frame is enough to take over the new height, and the fraction is kept: at a scale of
    // 0.5, 90.4 pixels are 180.8 overlay units. The change sends no further BannerLoaded.
    pixels = 90.4f;
    RunFrames(1);
    EXPECT_NEAR(ui::RectOf(sdk.BannerObject())->WorldRect().height, 90.4, 0.01);
    EXPECT_FLOAT_EQ(sdk.BannerHeightPixels(), 90.4f);
    ASSERT_TRUE(WaitForReceived(receiver, 2));
    EXPECT_THAT(receiver.received, ElementsAre("BannerLoaded(75)", "BannerShown"));
}

// A precache banner on screen stands in for its full ad. When the load behind it fails, the
// strip stays, so the failure must not reach the application: it takes "failed to load" as
// the banner gone and gives its band back while the strip still covers the bottom.
TEST_F(SimulatedAdScreen, ABannerLoadFailingBehindTheShownBannerKeepsItAndIsNotReported) {
    HandOffReceiver receiver;
    SimulatedAdOptions options = Drawn();
    options.fillRate = 0.5f;
    options.precacheShare = 0.5f;
    // The sequence holds only while the SDK draws random numbers in the same number and order. If
    // that changes, another seed with the same four outcomes is needed, and the assertions on the
    // first two loads reveal it.
    engine::Random::Seed(72);  // the loads: failed, precache, failed, full
    SimulatedAdMediation sdk(options);
    sdk.SetBannerCallbacks(&receiver);
    sdk.SetAutoCache(AdType::BannerBottom, true);
    sdk.Initialize("key", AdType::BannerBottom, false);
    // Each step of 1 s ends one load, and automatic caching starts the next: a failure at 1 s, the
    // precache ad at 2 s, a failure at 3 s and the full ad at 4 s.
    Advance(1s);
    ASSERT_FALSE(sdk.IsLoaded(AdType::BannerBottom));
    Advance(1s);
    ASSERT_TRUE(sdk.IsPrecache(AdType::BannerBottom));
    ASSERT_TRUE(sdk.Show(AdType::BannerBottom));

    Advance(1s);  // the full ad's load fails
    EXPECT_TRUE(sdk.IsBannerVisible());
    EXPECT_NE(sdk.BannerObject(), nullptr);
    EXPECT_TRUE(sdk.IsPrecache(AdType::BannerBottom));
    EXPECT_TRUE(sdk.IsLoading(AdType::BannerBottom));  // and is tried again
    // The full ad takes the place of the precache one while the strip stays up. No second Show is
    // needed, so the list has a second BannerLoaded but only one BannerShown.
    Advance(1s);
    ASSERT_TRUE(sdk.IsLoaded(AdType::BannerBottom));
    EXPECT_FALSE(sdk.IsPrecache(AdType::BannerBottom));
    EXPECT_TRUE(sdk.IsBannerVisible());

    // The failure before any banner showed is reported; the one behind the strip is not.
    ASSERT_TRUE(WaitForReceived(receiver, 4));
    EXPECT_THAT(receiver.received,
                ElementsAre("BannerFailedToLoad", "BannerLoaded(120, precache)", "BannerShown", "BannerLoaded(120)"));
}

}  // namespace
