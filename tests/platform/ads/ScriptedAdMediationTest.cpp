/*
 * Exercises the scripted ad double from both directions. Calls going in are logged as text and
 * answered with values the test has set, and callbacks going out are sent by Fire to a recorder
 * that turns them into short strings. Both sides therefore end as one list that is compared in
 * order. There is no clock and no waiting here, so a callback must have arrived by the time Fire
 * returns.
 */
#include "platform/ads/ScriptedAdMediation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::AdCallback;
using platform::AdType;
using platform::ScriptedAdMediation;
using ::testing::ElementsAre;

// One object implements both interfaces, so interstitial and banner callbacks share a list and
// their relative order can be checked. The i and b prefixes keep the two kinds apart.
class Recorder final : public platform::IInterstitialCallbacks, public platform::IBannerCallbacks {
public:
    void OnInterstitialLoaded(bool isPrecache) override { got.push_back(isPrecache ? "iLoaded(p)" : "iLoaded"); }
    void OnInterstitialFailedToLoad() override { got.push_back("iFailedToLoad"); }
    void OnInterstitialShowFailed() override { got.push_back("iShowFailed"); }
    void OnInterstitialShown() override { got.push_back("iShown"); }
    void OnInterstitialClosed() override { got.push_back("iClosed"); }
    void OnInterstitialClicked() override { got.push_back("iClicked"); }
    void OnInterstitialExpired() override { got.push_back("iExpired"); }
    void OnBannerLoaded(int height, bool isPrecache) override {
        got.push_back("bLoaded(" + std::to_string(height) + (isPrecache ? ",p)" : ")"));
    }
    void OnBannerFailedToLoad() override { got.push_back("bFailedToLoad"); }
    void OnBannerShown() override { got.push_back("bShown"); }
    void OnBannerShowFailed() override { got.push_back("bShowFailed"); }
    void OnBannerClicked() override { got.push_back("bClicked"); }
    void OnBannerExpired() override { got.push_back("bExpired"); }
    std::vector<std::string> got;
};

TEST(ScriptedAdMediation, RecordsEveryCallInOrderAndAnswersAsSet) {
    ScriptedAdMediation sdk;
    sdk.SetLogLevel(2);
    sdk.SetAutoCache(AdType::BannerBottom, true);
    sdk.Initialize("app-key", AdType::Interstitial | AdType::BannerBottom, false);
    // SetLoaded and SetPrecache only prepare answers, so they do not appear in the expected call
    // list below.
    sdk.SetLoaded(AdType::Interstitial, true);
    sdk.SetPrecache(AdType::BannerBottom, true);
    // No answer was set for CanShow, so it is false even though an interstitial is marked as
    // loaded. Show still returns true further down: the double does not derive it from CanShow.
    EXPECT_FALSE(sdk.CanShow(AdType::Interstitial));
    EXPECT_TRUE(sdk.IsLoaded(AdType::Interstitial));
    EXPECT_FALSE(sdk.IsLoaded(AdType::BannerBottom));
    EXPECT_TRUE(sdk.IsPrecache(AdType::BannerBottom));
    EXPECT_TRUE(sdk.Show(AdType::Interstitial));
    sdk.Cache(AdType::BannerBottom);
    sdk.HideBanner();

    EXPECT_THAT(sdk.Calls(),
                ElementsAre("SetLogLevel(2)", "SetAutoCache(BannerBottom, 1)",
                            "Initialize(app-key, Interstitial|BannerBottom, consent=0)", "CanShow(Interstitial)",
                            "IsLoaded(Interstitial)", "IsLoaded(BannerBottom)", "IsPrecache(BannerBottom)",
                            "Show(Interstitial)", "Cache(BannerBottom)", "HideBanner()"));
    // Count matches the name without its arguments, so the interstitial and the banner query add
    // up to 2. The full text of an entry, as in the next line, is accepted too.
    EXPECT_EQ(sdk.Count("IsLoaded"), 2);
    EXPECT_EQ(sdk.Count("HideBanner()"), 1);
    EXPECT_EQ(sdk.Count("Is"), 0);  // a prefix of a name is not the name
}

TEST(ScriptedAdMediation, FiresEachCallbackOnTheRegisteredReceiver) {
    ScriptedAdMediation sdk;
    Recorder recorder;
    EXPECT_THROW(sdk.Fire(AdCallback::InterstitialClosed), std::logic_error);
    sdk.SetInterstitialCallbacks(&recorder);
    // Registration is separate for the two kinds: an interstitial receiver alone does not make
    // banner callbacks deliverable.
    EXPECT_THROW(sdk.Fire(AdCallback::BannerShown), std::logic_error);
    sdk.SetBannerCallbacks(&recorder);

    // Relies on the enumerators running from 0 without gaps and on BannerExpired being the last.
    // The defaults of Fire show up in the result as no precache and a height of 150.
    for (int c = 0; c <= static_cast<int>(AdCallback::BannerExpired); ++c) sdk.Fire(static_cast<AdCallback>(c));
    sdk.Fire(AdCallback::InterstitialLoaded, true);
    sdk.Fire(AdCallback::BannerLoaded, true, 90);
    EXPECT_THAT(recorder.got, ElementsAre("iLoaded", "iFailedToLoad", "iShowFailed", "iShown", "iClosed", "iClicked",
                                          "iExpired", "bLoaded(150)", "bFailedToLoad", "bShown", "bShowFailed",
                                          "bClicked", "bExpired", "iLoaded(p)", "bLoaded(90,p)"));

    sdk.SetInterstitialCallbacks(nullptr);
    EXPECT_THROW(sdk.Fire(AdCallback::InterstitialShown), std::logic_error);
}

}  // namespace
