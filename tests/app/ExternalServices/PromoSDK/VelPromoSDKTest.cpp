/*
 * Checks how a remote JSON document becomes a promotion: where it is fetched from, which fields
 * are accepted, and how the browser page it names is opened and ended. The parsing tests feed
 * ApplyDocument directly, while the start tests subscribe to InitAsObservable and let a loopback
 * server, a closed port or a silent server answer. Accepted values land in the settings asset, the
 * language resolver and the promotion itself. The browser tests play the page's events through the
 * bridge themselves.
 */
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"

#include "app/Contents/ResolverShowByLanguageCode.h"
#include "support/LoopbackHttpServer.h"
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"
#include "app/ExternalServices/Services/ServicesFixture.h"
#include "engine/Application.h"
#include "engine/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vtest {
namespace {

using engine::ScreenOrientation;
using Vellor::Contents::ResolverShowByLanguageCode;
using Vellor::ExternalServices::PromoSDK::VelInAppBrowserBridge;
using Vellor::ExternalServices::PromoSDK::VelPromoSDK;
using ::testing::StartsWith;

class VelPromoSDKTest : public ServicesFixture {
protected:
    // Subscribes to the start stream and records what it does.
    struct Start {
        VelPromoSDK* item = nullptr;
        bool completed = false;
    };
    // Both callbacks hold the record by shared pointer, so it lives as long as either of them. The
    // value and the end of the stream are recorded apart, because they can arrive at different
    // times.
    std::shared_ptr<Start> Watch(VelPromoSDK& promo) {
        auto start = std::make_shared<Start>();
        promo.InitAsObservable().Subscribe([start](VelPromoSDK* p) { start->item = p; }, [start] { start->completed = true; });
        return start;
    }
    VelInAppBrowserBridge* Bridge() { return VelInAppBrowserBridge::Instance(); }
};

TEST_F(VelPromoSDKTest, ADocumentAppliesOnlyWhatIsPresentAndWellFormed) {
    // Each row gives the state expected after one document. 5, 3 and Portrait are the values from
    // before it, so they also stand for a field that was absent or refused. A count of " 7 " is
    // trimmed to 7, while 0 and 2.5 are refused and leave 5; a delay of 0 is accepted, but -1
    // leaves 3.
    struct Case {
        const char* document;
        bool isObject;
        // Needs both a true needShowPage and an accepted address: " TRUE " counts as true, "yes"
        // does not, and a file address is refused.
        bool active;
        ScreenOrientation promoOrientation;
        int count, delay;
        std::optional<std::vector<std::string>> languages;  // none: the list is kept
    } cases[] = {
        {R"({"needShowPage": true, "urlAndroid": "https://p.example/a"})", true, true, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"needShowPage": " TRUE ", "urlAndroid": "https://p.example/a", "portrait": "False"})", true, true,
         ScreenOrientation::LandscapeLeft, 5, 3, {}},
        {R"({"needShowPage": false, "urlAndroid": "https://p.example/a"})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"needShowPage": true, "urlAndroid": ""})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"needShowPage": "yes", "urlAndroid": "https://p.example/a"})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"needShowPage": true, "urlAndroid": "file:///etc/passwd"})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"needShowPage": true, "urlAndroid": "https://p.example/a", "portrait": 7})", true, true,
         ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"portrait": false})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"countToAds": 3, "delayAds": "10"})", true, false, ScreenOrientation::Portrait, 3, 10, {}},
        {R"({"countToAds": " 7 ", "delayAds": 0})", true, false, ScreenOrientation::Portrait, 7, 0, {}},
        {R"({"countToAds": 0, "delayAds": -1})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"countToAds": 2.5, "delayAds": 1.5})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"countToAds": "abc", "delayAds": ""})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"countToAds": true, "delayAds": [4]})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"({"languages": "en_US,en_GB"})", true, false, ScreenOrientation::Portrait, 5, 3,
         std::vector<std::string>{"en_US", "en_GB"}},
        {R"({"languages": "ru, ,"})", true, false, ScreenOrientation::Portrait, 5, 3, std::vector<std::string>{"ru", " ", ""}},
        {R"({"languages": ["en_US"]})", true, false, ScreenOrientation::Portrait, 5, 3, {}},
        {"<html>not json</html>", false, false, ScreenOrientation::Portrait, 5, 3, {}},
        {R"([{"countToAds": 2}])", false, false, ScreenOrientation::Portrait, 5, 3, {}},
    };
    ResolverShowByLanguageCode* resolver = ResolverShowByLanguageCode::Instance();
    // The resolver is shared by all rows, so its first list is copied here and put back before
    // each document.
    const std::vector<std::string> builtIn = resolver->LanguagesForOffContents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        settings->adsCountTransitionForShowInterstitial = 5;
        settings->adsDelaySecBetwenShowInterstitial = 3;
        resolver->LanguagesForOffContents(builtIn);
        VelPromoSDK promo;
        // Tells only whether the root is a JSON object: a list or HTML gives false, while an
        // object whose fields are all refused still gives true.
        EXPECT_EQ(promo.ApplyDocument(c.document), c.isObject);
        EXPECT_EQ(promo.IsActive(), c.active);
        EXPECT_EQ(promo.ScreenOrientationPromo(), c.promoOrientation);
        EXPECT_EQ(settings->adsCountTransitionForShowInterstitial, c.count);
        EXPECT_EQ(settings->adsDelaySecBetwenShowInterstitial, c.delay);
        // Text is split at commas and nothing is trimmed, so "ru, ," keeps its " " entry; a JSON
        // list in place of the text leaves the old languages.
        EXPECT_EQ(resolver->LanguagesForOffContents(), c.languages.value_or(builtIn));
    }
}

TEST_F(VelPromoSDKTest, EachRefusedValueIsLoggedWithItsFieldAndNeverTheWholeDocument) {
    std::vector<std::string> warnings;
    engine::SetStderrThreshold(engine::LogType::Error);
    engine::Application::LogMessageReceived().Add([&](const std::string& m, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) warnings.push_back(m);
    });
    const std::string longUrl = "ftp://" + std::string(500, 'x');
    struct Case {
        std::string document;
        std::vector<std::string> logged;  // the start of each line, in order
    } cases[] = {
        {R"({"needShowPage": true, "urlAndroid": "https://p.example/a", "countToAds": 3})", {}},
        {R"({"needShowPage": "yes", "urlAndroid": "https://p.example/a", "portrait": 7})",
         {"Promotion document: needShowPage \"yes\" refused: not true or false",
          "Promotion document: portrait \"7\" refused: not true or false"}},
        {R"({"urlAndroid": ")" + longUrl + R"("})",
         {"Promotion document: urlAndroid \"ftp://" + std::string(34, 'x') + "...\" refused: not an http or https address"}},
        {R"({"countToAds": 0, "delayAds": [4], "languages": {"a": 1}})",
         {"Promotion document: countToAds \"0\" refused: not a whole number from 1 to 10000",
          "Promotion document: delayAds \"[...]\" refused: a list, not one value",
          "Promotion document: languages \"{...}\" refused: an object, not one value"}},
        {R"({"delayAds": "-1\n"})", {"Promotion document: delayAds \"-1?\" refused: not a whole number of seconds from 0 to 86400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        warnings.clear();
        VelPromoSDK promo;
        ASSERT_TRUE(promo.ApplyDocument(c.document));
        // Sorting both lists makes the order of the warnings irrelevant, but each line must match
        // in full and no extra one may appear.
        std::vector<std::string> sorted = c.logged, got = warnings;
        std::sort(sorted.begin(), sorted.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sorted);
    }
}

TEST_F(VelPromoSDKTest, TheDocumentAddressCarriesTheApplicationAndTheTime) {
    // A Windows file time counts 100 ns steps from the start of 1601. The Unix epoch lies
    // 11644473600 seconds later, and at 10000000 steps per second that gives the expected number.
    EXPECT_EQ(VelPromoSDK::WindowsFileTime(std::chrono::system_clock::time_point{}), 116444736000000000);
    EXPECT_EQ(VelPromoSDK::JSON_URL(), "");
    AppSettings::PromoEndpointBaseAddress("https://promo.example/");
    // The base ends in a slash, yet the result has only one before the path. The match stops after
    // the first digit of v, as the rest follows the clock.
    EXPECT_THAT(VelPromoSDK::JSON_URL(), StartsWith("https://promo.example/_sdk/json/org.vellor.app.json?v=1"));
}

// The shell's override (--promo-base) is for its own run: a later engine reads the asset again.
TEST_F(VelPromoSDKTest, TheEndpointOverrideLastsForOneEngineRun) {
    settings->promoEndpointBaseAddress = "https://asset.example";
    AppSettings::PromoEndpointBaseAddress("http://127.0.0.1:1");
    AppSettings::PromoFetchTimeLimitSec(0.5);
    EXPECT_EQ(AppSettings::PromoEndpointBaseAddress(), "http://127.0.0.1:1");
    // Both overrides, the address and the time limit, must be gone once this engine has stopped
    // and the next one runs. Until then the override outranks the address in the asset.
    Run().Stop();

    TestEngine next;
    AppSettings* fresh = next.Engine().New<AppSettings>();
    fresh->promoEndpointBaseAddress = "https://asset.example";
    AppSettings::UseInstance(fresh);
    EXPECT_EQ(AppSettings::PromoEndpointBaseAddress(), "https://asset.example");
    EXPECT_EQ(AppSettings::PromoFetchTimeLimitSec(), AppSettings::PROMO_FETCH_TIME_LIMIT_DEFAULT_SEC);
}

TEST_F(VelPromoSDKTest, WithoutAnEndpointTheStartYieldsAndCompletesWithoutAFetch) {
    VelPromoSDK promo;
    auto start = Watch(promo);
    RunFrames(1);
    EXPECT_EQ(start->item, nullptr);  // delayed by a frame
    RunFrames(1);
    EXPECT_EQ(start->item, &promo);
    EXPECT_TRUE(start->completed);
}

TEST_F(VelPromoSDKTest, AServedDocumentIsAppliedBeforeTheStartCompletes) {
    vtest::LoopbackHttpServer server(
        {{"*", {200, R"({"needShowPage": true, "urlAndroid": "https://p.example/a", "countToAds": 2})", {}, "application/json"}}});
    AppSettings::PromoEndpointBaseAddress(server.Base());
    VelPromoSDK promo;
    auto start = Watch(promo);
    // The answer travels over a real socket, so this waits in real time. Completion means that the
    // document has been applied, so the checks can follow at once.
    ASSERT_TRUE(RunUntilReal([&] { return start->completed; }, std::chrono::seconds(10)));
    EXPECT_TRUE(promo.IsActive());
    EXPECT_EQ(settings->adsCountTransitionForShowInterstitial, 2);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_THAT(server.Requests()[0], StartsWith("/_sdk/json/org.vellor.app.json?v="));
}

TEST_F(VelPromoSDKTest, AnUnreachableEndpointEndsTheStartWithNothingApplied) {
    // Nothing listens on this port, so the connection fails; the start must still give its value
    // and complete, or whoever waits for it would hang.
    AppSettings::PromoEndpointBaseAddress("http://127.0.0.1:" + std::to_string(vtest::UnusedLoopbackPort()));
    VelPromoSDK promo;
    auto start = Watch(promo);
    ASSERT_TRUE(RunUntilReal([&] { return start->completed; }, std::chrono::seconds(10)));
    EXPECT_EQ(start->item, &promo);
    EXPECT_FALSE(promo.IsActive());
    EXPECT_EQ(settings->adsCountTransitionForShowInterstitial, 5);
}

TEST_F(VelPromoSDKTest, ASilentEndpointEndsTheStartAtTheTimeLimit) {
    vtest::LoopbackHttpServer server({{"*", {.silent = true}}});
    AppSettings::PromoEndpointBaseAddress(server.Base());
    VelPromoSDK promo;
    auto start = Watch(promo);
    // Makes sure the fetch is under way before the clock is moved. The value arrives while the
    // fetch is still open; only completion waits for it.
    ASSERT_TRUE(RunUntilReal([&] { return !server.Requests().empty() && start->item; }, std::chrono::seconds(10)));
    Advance(std::chrono::milliseconds(9900));
    RunFrames(2);
    EXPECT_FALSE(start->completed);
    // 9.9 s left the start open and 0.2 s more makes 10.1 s, so the default limit must fall
    // between the two.
    Advance(std::chrono::milliseconds(200));
    RunFrames(2);
    EXPECT_TRUE(start->completed);
    EXPECT_FALSE(promo.IsActive());
}

TEST_F(VelPromoSDKTest, ThePromotionsOrientationHoldsFromPageLoadUntilTheBrowserCloses) {
    engine::Application::Orientation(ScreenOrientation::Portrait);
    VelPromoSDK promo;
    ASSERT_TRUE(promo.ApplyDocument(R"({"needShowPage": true, "urlAndroid": "https://p.example/a", "portrait": false})"));
    // OpenBrowser is not called here: the promotion reacts to the bridge's commands by itself once
    // the document is applied.
    Bridge()->onBrowserFinishedLoading.Execute("https://p.example/a");
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::LandscapeLeft);
    Bridge()->onBrowserClosed.Execute();
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::Portrait);
}

TEST_F(VelPromoSDKTest, ALandscapeApplicationShowsThePromotionInPortraitByDefault) {
    engine::Application::Orientation(ScreenOrientation::LandscapeLeft);
    VelPromoSDK promo;
    ASSERT_TRUE(promo.ApplyDocument(R"({"needShowPage": true, "urlAndroid": "https://p.example/a"})"));
    Bridge()->onBrowserFinishedLoading.Execute("https://p.example/a");
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::Portrait);
    // Losing and regaining focus also gives the application its orientation back, without a close
    // command from the browser.
    Run().Engine().SetFocus(false);
    Run().Engine().SetFocus(true);
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::LandscapeLeft);
}

TEST_F(VelPromoSDKTest, OpenBrowserWithoutAPromotionOnlyReportsItClosedAtOnce) {
    VelPromoSDK promo;
    int started = 0, closed = 0;
    // The closed callback runs before OpenBrowser returns, so a caller that continues from it is
    // not left waiting when there is nothing to show.
    promo.OpenBrowser([&] { ++started; }, [&] { ++closed; });
    EXPECT_EQ(started, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(browser->Requests().empty());
}

TEST_F(VelPromoSDKTest, OpenBrowserReportsTheEndOnceAtTheLatestAfterTheTimeLimit) {
    VelPromoSDK promo;
    ASSERT_TRUE(promo.ApplyDocument(R"({"needShowPage": true, "urlAndroid": "https://p.example/a"})"));
    std::vector<std::string> calls;
    // Records how many requests existed when the callback ran. "opened 0" therefore proves that
    // the start is reported before the browser is asked to open, while the request is there by the
    // time OpenBrowser returns.
    promo.OpenBrowser([&] { calls.push_back("start, opened " + std::to_string(browser->Requests().size())); },
                      [&] { calls.push_back("closed"); });
    ASSERT_EQ(browser->Requests().size(), 1u);
    EXPECT_EQ(browser->Requests()[0].url, "https://p.example/a");
    EXPECT_EQ(browser->Requests()[0].options.backButtonText, "Back in Game");
    // After 6650 ms the end is not yet reported. Ten more and a close command follow, and "closed"
    // may appear only once, whichever of them ended the wait.
    Advance(std::chrono::milliseconds(6650));
    EXPECT_EQ(calls, (std::vector<std::string>{"start, opened 0"}));
    Advance(std::chrono::milliseconds(10));
    Bridge()->onBrowserClosed.Execute();
    EXPECT_EQ(calls, (std::vector<std::string>{"start, opened 0", "closed"}));
}

TEST_F(VelPromoSDKTest, APageThatFailsToLoadEndsTheWaitAtOnce) {
    VelPromoSDK promo;
    ASSERT_TRUE(promo.ApplyDocument(R"({"needShowPage": true, "urlAndroid": "https://p.example/a"})"));
    int closed = 0;
    promo.OpenBrowser({}, [&] { ++closed; });
    // Reaches the bridge by its object's name, so it must exist already; this test never asks for
    // it, which leaves the promotion to have created it.
    engine::SceneObject::SendMessageTo("InAppBrowserBridge", "OnBrowserFinishedLoadingWithError", "https://p.example/a,refused");
    EXPECT_EQ(closed, 1);
    // Eight seconds go past the wait of the test above, so a timer left running would show up as a
    // second report.
    RunFor(std::chrono::seconds(8));
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace vtest
