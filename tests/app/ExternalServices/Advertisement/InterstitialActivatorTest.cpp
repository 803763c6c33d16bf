#include "app/ExternalServices/Advertisement/InterstitialActivator.h"

#include "app/ExternalServices/Services/ServicesFixture.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using platform::AdCallback;
using platform::AdType;
using Vellor::ExternalServices::Advertisement::InterstitialActivator;

// The hub is up (its advertising is the scripted SDK's, with a full interstitial always
// loaded); transitions are counted through OnTransition directly.
class InterstitialActivatorTest : public ServicesFixture {
protected:
    void Start(int count, int delaySeconds) {
        settings->adsCountTransitionForShowInterstitial = count;
        settings->adsDelaySecBetwenShowInterstitial = delaySeconds;
        StoreConsent(1);
        ASSERT_TRUE(StartServices());
        sdk->SetCanShow(AdType::Interstitial, true);
        sdk->SetLoaded(AdType::Interstitial, true);
        activator = std::make_unique<InterstitialActivator>(ContentWizard::Instance());
    }
    int Shown() const { return sdk->Count("Show(Interstitial)"); }
    void Transition() {
        activator->OnTransition();
        RunFrames(1);
    }
    void Close() {
        sdk->Fire(AdCallback::InterstitialClosed);
        RunFrames(2);  // handed to the main thread; a delay of 0 ends in the frame after
    }

    std::unique_ptr<InterstitialActivator> activator;
};

TEST_F(InterstitialActivatorTest, WithOneTransitionAndNoDelayEveryTransitionAfterACloseShows) {
    Start(1, 0);
    Transition();
    EXPECT_EQ(Shown(), 1);
    Transition();  // still on screen: not counted
    EXPECT_EQ(Shown(), 1);
    Close();
    Transition();
    EXPECT_EQ(Shown(), 2);
    Close();
    Transition();
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(EventKeys("Interstitial"), (std::vector<std::string>{"Call", "Skipped", "Call", "Skipped", "Call"}));
}

TEST_F(InterstitialActivatorTest, AfterACloseTheNextNeedsTheRemainingTransitionsAndTheDelay) {
    Start(3, 3);
    Transition();
    Transition();
    EXPECT_EQ(Shown(), 0);
    Transition();
    EXPECT_EQ(Shown(), 1);  // the third
    Transition();           // during the interstitial: not counted
    Close();
    Transition();
    Transition();  // N - 1 = 2 counted; the delay still runs
    Transition();
    EXPECT_EQ(Shown(), 1);
    RunFor(std::chrono::seconds(3));
    EXPECT_EQ(Shown(), 1);  // armed, waiting for a transition
    Transition();
    EXPECT_EQ(Shown(), 2);
}

TEST_F(InterstitialActivatorTest, ARefusedShowStartsTheNextWaitLikeAClose) {
    Start(1, 0);
    sdk->SetCanShow(AdType::Interstitial, false);
    Transition();
    EXPECT_EQ(Shown(), 0);
    Advance(std::chrono::seconds(1));  // advertising reports the failed show
    RunFrames(1);
    sdk->SetCanShow(AdType::Interstitial, true);
    Transition();
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(EventKeys("Interstitial"), (std::vector<std::string>{"Call", "CantShow", "Call"}));
}

TEST_F(InterstitialActivatorTest, ACountBelowOneCountsAsOne) {
    Start(0, 0);
    Transition();
    EXPECT_EQ(Shown(), 1);
    Close();
    Transition();
    EXPECT_EQ(Shown(), 2);
}

TEST_F(InterstitialActivatorTest, TheWizardsLockCountsAsATransitionOncePerNavigation) {
    settings->adsCountTransitionForShowInterstitial = 2;
    StoreConsent(1);
    ASSERT_TRUE(StartServices());
    sdk->SetCanShow(AdType::Interstitial, true);
    sdk->SetLoaded(AdType::Interstitial, true);
    ContentWizard* wizard = ContentWizard::Instance();
    wizard->OnFinishShow.Execute();  // the wizard's set-up starts the pacing
    auto* page = engine::Engine::Current().New<Vellor::Contents::ContentItem>();
    auto click = [&] {
        wizard->OnBtnClick.Execute(engine::Ref<Vellor::Contents::Item>(page));
        RunFrames(3);  // locked for several frames: one transition
        wizard->OnFinishShow.Execute();
        Advance(std::chrono::milliseconds(300));
    };
    click();
    EXPECT_EQ(Shown(), 0);
    click();
    EXPECT_EQ(Shown(), 1);
}

}  // namespace
}  // namespace vtest
