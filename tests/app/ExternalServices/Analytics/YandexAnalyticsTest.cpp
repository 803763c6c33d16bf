/*
 * Drives YandexAnalytics through its own methods, engine::Log and the engine's pause state, and
 * compares the calls that reach the fixture's reporter. Settings and the crash directory are
 * prepared first, because construction acts on them: the activation and a stored crash go out at
 * once, while the session resume waits for a frame. Recorded calls add up until Clear, so tests
 * that count later calls clear the reporter in between.
 */
#include "app/ExternalServices/Analytics/YandexAnalytics.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Services/ServicesFixture.h"
#include "engine/CrashReports.h"
#include "engine/Log.h"
#include "platform/analytics/LocationService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

namespace vtest {
namespace {

using platform::AnalyticsCall;
using platform::AnalyticsParameters;
using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;
using Vellor::ExternalServices::Analytics::YandexAnalytics;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class YandexAnalyticsTest : public ServicesFixture {
protected:
    // The object the analytics are built on. Its destruction, not that of the YandexAnalytics on
    // the stack, ends the forwarding of logged exceptions.
    engine::SceneObject* services = engine::SceneObject::Create("ServicesObject");
};

TEST_F(YandexAnalyticsTest, EachEventHasItsNameAndOneParameter) {
    YandexAnalytics analytics(services);
    reporter->Clear();
    analytics.AppEvent(AnalyticsNameEvents::AppEvent::Leave);
    analytics.Transition(AnalyticsNameEvents::TransitionDestination::Content, "pictures-zoom");
    analytics.Transition(AnalyticsNameEvents::TransitionDestination::Section, "S1");
    analytics.OpenPromo(AnalyticsNameEvents::PromoSDKOpenType::MainMenu);
    analytics.Interstitial(AnalyticsNameEvents::InterstitialEvent::CantShow);
    analytics.Banner(AnalyticsNameEvents::BannerEvent::Show);
    analytics.Search(3);
    analytics.SearchOpen("pictures-zoom");
    analytics.Bookmark(false, "P1");
    analytics.Link(AnalyticsNameEvents::LinkDestination::Page, "pictures-zoom");
    analytics.Link(AnalyticsNameEvents::LinkDestination::Web, "https://example.org/a");
    analytics.Resume("P2");
    // Rows stand in the order of the calls above, since they are matched by index. An event
    // without a value still has one parameter, with the text "null"; numbers arrive as text, so
    // Search(3) gives Results = "3".
    struct Expected {
        const char* name;
        AnalyticsParameters parameters;
    } expected[] = {
        {"AppEvents", {{"Leave", "null"}}},       {"Transition", {{"Content", "pictures-zoom"}}},
        {"Transition", {{"Section", "S1"}}},      {"OpenBrowser", {{"MainMenu", "null"}}},
        {"Interstitial", {{"CantShow", "Appodeal"}}}, {"Banner", {{"Show", "Appodeal"}}},
        {"Search", {{"Results", "3"}}},           {"Search", {{"Open", "pictures-zoom"}}},
        {"Bookmark", {{"Remove", "P1"}}},         {"Link", {{"Page", "pictures-zoom"}}},
        {"Link", {{"Web", "https://example.org/a"}}}, {"Resume", {{"Page", "P2"}}},
    };
    auto events = reporter->Events();
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, expected[i].name) << i;
        EXPECT_EQ(events[i].parameters, expected[i].parameters) << i;
    }
}

TEST_F(YandexAnalyticsTest, ActivatesWithTheSettingsAndResumesTheSessionAtTheFirstFrame) {
    settings->yandexApiKey = "metrica-key";
    settings->yandexSessionTimeoutSec = 45;
    settings->yandexLocationTracking = false;
    YandexAnalytics analytics(services);
    ASSERT_EQ(reporter->Calls().size(), 1u);
    const platform::AnalyticsConfig& config = reporter->Calls()[0].config;
    EXPECT_EQ(config.apiKey, "metrica-key");
    EXPECT_EQ(config.sessionTimeoutSeconds, 45);
    EXPECT_EQ(config.logs, true);
    EXPECT_EQ(config.handleFirstActivationAsUpdate, false);
    EXPECT_EQ(config.statisticsSending, true);
    EXPECT_EQ(config.locationTracking, false);
    EXPECT_FALSE(config.crashReporting.has_value());
    EXPECT_FALSE(Vellor::ExternalServices::Platform::LocationService().IsStarted());
    EXPECT_EQ(reporter->Count(AnalyticsCall::Kind::ResumeSession), 0);
    // The resume is tied to the frames and not to the constructor: the count is 0 before them and
    // 1 after two, so a further frame does not repeat it.
    RunFrames(2);
    EXPECT_EQ(reporter->Count(AnalyticsCall::Kind::ResumeSession), 1);
}

TEST_F(YandexAnalyticsTest, LocationTrackingStartsTheLocationService) {
    settings->yandexLocationTracking = true;
    YandexAnalytics analytics(services);
    EXPECT_TRUE(Vellor::ExternalServices::Platform::LocationService().IsStarted());
    EXPECT_EQ(reporter->Calls()[0].config.locationTracking, true);
}

TEST_F(YandexAnalyticsTest, CrashTimesTakeTheFormOfTheDevicesCulture) {
    // 2026-12-22 21:19:52.250 UTC
    const auto time = std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1'797'974'392'250);
    // The parts are looked for one by one, which leaves the separators between date, time and PM
    // open. The moment is 21:19:52 UTC on the 22nd; Tokyo is nine hours ahead, which gives
    // 06:19:52 on the 23rd. Without a language, just the numbers and a 24-hour time are required,
    // not the order of the date.
    struct Case {
        std::optional<std::string> language;
        const char* zone;
        std::vector<const char*> parts;
    } cases[] = {
        {"en_US", "UTC", {"12/22/2026", "9:19:52", "PM"}},
        {"en_GB", "UTC", {"22/12/2026", "21:19:52"}},
        {"de_DE", "UTC", {"22.12.2026", "21:19:52"}},
        {"de_DE", "Asia/Tokyo", {"23.12.2026", "06:19:52"}},
        {std::nullopt, "UTC", {"2026", "12", "22", "21:19:52"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.value_or("(none)") + " " + c.zone);
        const std::string text = YandexAnalytics::DefaultTimeText(time, c.language, c.zone);
        for (const char* part : c.parts) EXPECT_THAT(text, HasSubstr(part));
    }
}

TEST_F(YandexAnalyticsTest, OnlyLoggedExceptionsBecomeErrorReportsWhileTheServicesObjectLives) {
    YandexAnalytics analytics(services);
    engine::Log(engine::LogType::Warning, "a warning");
    engine::Log(engine::LogType::Log, "a message");
    engine::Log(engine::LogType::Exception, "std::runtime_error: boom", "at Frame()");
    RunFrames(1);
    auto errors = reporter->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].name, "std::runtime_error: boom");
    EXPECT_EQ(errors[0].stackTrace, "at Frame()");

    // The YandexAnalytics itself still exists here. A frame runs before the next exception is
    // logged, and the error count stays at 1 because "after" is not forwarded.
    engine::Destroy(services);
    RunFrames(1);
    engine::Log(engine::LogType::Exception, "after");
    RunFrames(1);
    EXPECT_EQ(reporter->Errors().size(), 1u);
}

TEST_F(YandexAnalyticsTest, RepeatedPauseStatesAreIgnored) {
    YandexAnalytics analytics(services);
    // The session resume of the first frame has to come before Clear, or it would appear among the
    // kinds compared below.
    RunFrames(1);
    reporter->Clear();
    Run().Engine().SetPause(true);
    Run().Engine().SetPause(true);
    Run().Engine().SetPause(false);
    Run().Engine().SetPause(false);
    using Kind = AnalyticsCall::Kind;
    std::vector<Kind> kinds;
    for (const auto& call : reporter->Calls()) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::PauseSession, Kind::ResumeSession}));
}

TEST_F(YandexAnalyticsTest, ACrashOfAnEarlierRunIsReportedOnce) {
    const auto directory = engine::CrashReports::Directory();
    // The statement runs in a child process, so SIGSEGV ends the child alone and the test goes on.
    // The report its handler wrote stays in the directory, as after a crash of an earlier run.
    EXPECT_EXIT(
        {
            engine::CrashReports::InstallHandler(directory);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    ASSERT_EQ(engine::CrashReports::Reports(directory).size(), 1u);

    { YandexAnalytics first(services); }
    // Construction alone sends the report, without a frame. It arrives as an error whose stack
    // trace field holds the time first and the text on a later line.
    auto errors = reporter->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].name, "Crash");
    EXPECT_THAT(errors[0].stackTrace, StartsWith("Time: "));
    EXPECT_THAT(errors[0].stackTrace, HasSubstr("\nText: "));
    EXPECT_THAT(errors[0].stackTrace, HasSubstr("SIGSEGV"));
    // The report is removed once sent, which keeps the second instance from sending it again.
    EXPECT_TRUE(engine::CrashReports::Reports(directory).empty());

    reporter->Clear();
    { YandexAnalytics second(services); }
    EXPECT_TRUE(reporter->Errors().empty());
}

TEST_F(YandexAnalyticsTest, WithUsageStatisticsOffNothingReachesTheReporterAndCrashReportsStay) {
    const auto directory = engine::CrashReports::Directory();
    EXPECT_EXIT(
        {
            engine::CrashReports::InstallHandler(directory);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Has to be stored before the construction, which would otherwise activate the reporter and
    // send the crash.
    AppSettings::UsageStatistics(false);

    YandexAnalytics analytics(services);
    RunFrames(2);
    analytics.AppEvent(AnalyticsNameEvents::AppEvent::Start);
    analytics.Consent(AnalyticsNameEvents::ConsentAnswer::No);
    engine::Log(engine::LogType::Exception, "std::runtime_error: boom", "at Frame()");
    Run().Engine().SetPause(true);
    RunFrames(1);
    EXPECT_TRUE(reporter->Calls().empty());
    // The crash report waits on disk, while the events, the exception and the pause above are
    // dropped for good, as the counts after switching on show.
    EXPECT_EQ(engine::CrashReports::Reports(directory).size(), 1u);

    // Switched on in the same run: activated then, the kept crash sent, events flow again.
    Run().Engine().SetPause(false);
    RunFrames(1);
    analytics.UsageStatistics(true);
    analytics.Banner(AnalyticsNameEvents::BannerEvent::Show);
    EXPECT_EQ(reporter->Count(AnalyticsCall::Kind::Activate), 1);
    // The one error is the stored crash. Had the exception logged while statistics were off been
    // queued, there would be two; Start and Consent are likewise missing from the events.
    EXPECT_EQ(reporter->Errors().size(), 1u);
    EXPECT_EQ(reporter->Events().size(), 1u);
    EXPECT_TRUE(engine::CrashReports::Reports(directory).empty());

    // And off again: later events are dropped; nothing says goodbye to the reporter.
    reporter->Clear();
    analytics.UsageStatistics(false);
    analytics.Banner(AnalyticsNameEvents::BannerEvent::Failed);
    EXPECT_TRUE(reporter->Calls().empty());
}

}  // namespace
}  // namespace vtest
