// YandexAnalytics: the analytics service on the analytics SDK's reporter.
//
//     YandexAnalytics analytics(servicesObject);          // activates the reporter now
//     analytics.Transition(TransitionDestination::Content, "pictures-zoom");
//
// Construction activates the reporter with the settings' key, session timeout and location
// switch (starting the platform's location service when tracking is on), sends every crash
// report stored by an earlier run once (then deletes it, its time in the device culture's
// form), and from
// then on, for as long as `servicesObject` lives: forwards each exception logged through
// the engine as an error report, resumes the session at the object's first frame update
// and follows the application's pause state (pause on true, resume on false, repeats
// ignored).
//
// The reporter is the one of the services platform (Services.h): the do-nothing one here,
// the JSON-lines one with --analytics-log, a recording one in tests.
//
// Threading: main thread only. Lifetime: its hooks end with `servicesObject` or with the
// service, whichever goes first.
#pragma once

#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "rx/Disposables.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class IAnalyticsReporter;
}

namespace Vellor::ExternalServices::Analytics {

class YandexAnalytics final : public IAnalytics {
public:
    explicit YandexAnalytics(engine::SceneObject* servicesObject);
    ~YandexAnalytics() override;
    YandexAnalytics(const YandexAnalytics&) = delete;
    YandexAnalytics& operator=(const YandexAnalytics&) = delete;

    void AppEvent(AnalyticsNameEvents::AppEvent appEvent) override;
    void Transition(AnalyticsNameEvents::TransitionDestination destination, const std::string& id) override;
    void OpenPromo(AnalyticsNameEvents::PromoSDKOpenType type) override;
    void Interstitial(AnalyticsNameEvents::InterstitialEvent interstitialEvent) override;
    void Banner(AnalyticsNameEvents::BannerEvent bannerEvent) override;
    void Consent(AnalyticsNameEvents::ConsentAnswer answer) override;
    void UsageStatistics(bool enabled) override;
    void Search(int resultCount) override;
    void SearchOpen(const std::string& id) override;
    void Bookmark(bool added, const std::string& id) override;
    void Link(AnalyticsNameEvents::LinkDestination destination, const std::string& target) override;
    void Resume(const std::string& id) override;

    // "Time: {time}\nText: {text}", the stack-trace text of a crash report.
    static std::string CrashReportText(const std::string& time, const std::string& text);
    // A time in the default date-and-time form of a culture (its numeric date with the full
    // year and the time with seconds: "22/12/2026, 21:19:52" for en_GB), in the time zone
    // `timeZoneId` (an ICU zone id; empty: the device's). No language: the neutral form.
    static std::string DefaultTimeText(std::chrono::system_clock::time_point time,
                                       const std::optional<std::string>& languageId,
                                       const std::string& timeZoneId = {});

private:
    void Report(const char* name, const std::string& key, const std::string& value);
    void Activate();
    void SendStoredCrashReports();

    std::shared_ptr<platform::IAnalyticsReporter> metrica;
    bool actualPauseStatus = false;
    // The user's usage-statistics switch, and whether the reporter was activated in this run
    // (it is activated when statistics are first on, never while they are off).
    bool enabled = true;
    bool activated = false;
    // Last, so that they end first: they call into this service.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    rx::CompositeDisposable subscriptions;
};

}  // namespace Vellor::ExternalServices::Analytics
