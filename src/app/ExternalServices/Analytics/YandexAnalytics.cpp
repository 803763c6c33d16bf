/*
 * Turns the application's events into calls on the analytics reporter, each named event with one
 * key and one value. The event methods go through Report, which drops them while statistics are
 * off; logged exceptions, session changes and stored crash reports reach the reporter on paths of
 * their own. The reporter is activated in the constructor or when statistics are first switched
 * on, and has to be before a session is resumed. The flags enabled, activated and
 * actualPauseStatus together decide what is sent and when.
 */
#include "app/ExternalServices/Analytics/YandexAnalytics.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "engine/Application.h"
#include "engine/CrashReports.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "platform/analytics/AnalyticsReporter.h"
#include "platform/analytics/LocationService.h"
#include "rx/Rx.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace Vellor::ExternalServices::Analytics {

namespace {
// The parameter value of events that carry no value of their own: the four-letter text.
constexpr const char* NULL_VALUE = "null";
}  // namespace

const char* AnalyticsNameEvents::Name(AppEvent value) { return value == AppEvent::Start ? "Start" : "Leave"; }
const char* AnalyticsNameEvents::Name(TransitionDestination value) {
    return value == TransitionDestination::Section ? "Section" : "Content";
}
const char* AnalyticsNameEvents::Name(PromoSDKOpenType value) { return value == PromoSDKOpenType::Auto ? "Auto" : "MainMenu"; }
const char* AnalyticsNameEvents::Name(InterstitialEvent value) {
    switch (value) {
    case InterstitialEvent::Call: return "Call";
    case InterstitialEvent::Skipped: return "Skipped";
    case InterstitialEvent::Finished: return "Finished";
    case InterstitialEvent::Failed: return "Failed";
    case InterstitialEvent::CantShow: return "CantShow";
    }
    return "";
}
const char* AnalyticsNameEvents::Name(BannerEvent value) { return value == BannerEvent::Show ? "Show" : "Failed"; }
const char* AnalyticsNameEvents::Name(ConsentAnswer value) { return value == ConsentAnswer::Yes ? "Yes" : "No"; }
const char* AnalyticsNameEvents::Name(LinkDestination value) { return value == LinkDestination::Page ? "Page" : "Web"; }

// ICU picks field order and separators for the locale from a skeleton of wanted fields, then
// formats with that pattern. Each step runs only if the ones before it succeeded; after a failure
// the result is the bare count of milliseconds since the epoch, such as 1700000000000. Without a
// language the root locale is used, and with an empty zone id ICU's default time zone.
std::string YandexAnalytics::DefaultTimeText(std::chrono::system_clock::time_point time,
                                             const std::optional<std::string>& languageId,
                                             const std::string& timeZoneId) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = languageId ? icu::Locale(languageId->c_str()) : icu::Locale::getRoot();
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern;
    // "j": the culture's own hour cycle; the neutral form counts 24 hours.
    const char* skeleton = languageId ? "yMdjms" : "yMdHms";
    if (U_SUCCESS(status)) pattern = patterns->getBestPattern(icu::UnicodeString(skeleton), status);
    std::unique_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status)) format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    if (!format || U_FAILURE(status)) return std::to_string(millis);  // ICU without its data
    // The formatter takes ownership of the zone. ICU answers an unknown id with a zone that
    // behaves as GMT, not with null, so a misspelt id shifts the time without an error.
    if (!timeZoneId.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string YandexAnalytics::CrashReportText(const std::string& time, const std::string& text) {
    return "Time: " + time + "\nText: " + text;
}

YandexAnalytics::YandexAnalytics(engine::SceneObject* servicesObject)
    : metrica(Platform::AnalyticsReporter()), enabled(AppSettings::UsageStatistics()) {
    if (enabled) Activate();

    std::weak_ptr<bool> live = alive;

    // Exceptions logged through the engine become error reports.
    auto handle = engine::Application::LogMessageReceived().Add(
        [this, live](const std::string& message, const std::string& stackTrace, engine::LogType type) {
            // `this` is alive while `live` is: the token goes with the service.
            if (live.expired() || !enabled || type != engine::LogType::Exception) return;
            metrica->ReportError(message, stackTrace);
        });
    rx::Subscription logHook = rx::CreateDisposable([handle] {
        // The subscription may be disposed when no engine is current any more; there is then no
        // handler list to remove from.
        if (engine::Engine::TryCurrent()) engine::Application::LogMessageReceived().Remove(handle);
    });
    subscriptions.Add(logHook);
    // Without a services object just the log hook is set up: no session is started from here and
    // pauses are not followed.
    if (!servicesObject) return;
    logHook.AddTo(servicesObject);

    // The session starts at the services object's first frame update.
    subscriptions.Add(rx::NextFrame()
                          .Subscribe([this, live](rx::Unit) {
                              // The flag is read when the frame comes, so statistics switched off
                              // before then start no session.
                              if (!live.expired() && enabled) metrica->ResumeSession();
                          })
                          .AddTo(servicesObject));
    subscriptions.Add(rx::OnApplicationPauseAsObservable()
                          .Subscribe([this, live](bool paused) {
                              if (live.expired() || paused == actualPauseStatus) return;
                              // Stored even while statistics are off, since UsageStatistics reads
                              // it on switching on. A repeated status was dropped above, so one
                              // pause is not sent twice.
                              actualPauseStatus = paused;
                              if (!enabled) return;
                              if (paused) metrica->PauseSession();
                              else metrica->ResumeSession();
                          })
                          .AddTo(servicesObject));
}

void YandexAnalytics::Activate() {
    activated = true;
    platform::AnalyticsConfig config;
    config.apiKey = AppSettings::YandexApiKey();
    config.sessionTimeoutSeconds = static_cast<int>(AppSettings::YandexSessionTimeoutSec());
    config.logs = true;
    config.handleFirstActivationAsUpdate = false;
    config.statisticsSending = true;
    config.locationTracking = AppSettings::YandexLocationTracking();
    // Tracking reads the device's position: the service must be running before activation.
    if (AppSettings::YandexLocationTracking()) Platform::LocationService().Start();
    metrica->Activate(config);
    SendStoredCrashReports();
}

YandexAnalytics::~YandexAnalytics() {
    alive.reset();
    subscriptions.Dispose();
}

// Called from Activate, so reports stay stored while statistics have been off since the start.
// Each is removed right after it is handed over, which keeps the next activation from sending it
// again. Its time is written in the device's language.
void YandexAnalytics::SendStoredCrashReports() {
    for (const engine::CrashReport& report : engine::CrashReports::Reports()) {
        metrica->ReportError(AnalyticsNameEvents::CRASH, CrashReportText(DefaultTimeText(report.time, engine::Device::LanguageId()), report.text));
        engine::CrashReports::Remove(report);
    }
}

// With statistics off an event is lost, not kept for later. Search(12) arrives here as "Search"
// with the key "Results" and the value "12".
void YandexAnalytics::Report(const char* name, const std::string& key, const std::string& value) {
    if (!enabled) return;
    metrica->ReportEvent(name, platform::AnalyticsParameters{{key, value}});
}

void YandexAnalytics::Consent(AnalyticsNameEvents::ConsentAnswer answer) {
    Report(AnalyticsNameEvents::CONSENT, AnalyticsNameEvents::Name(answer), AppSettings::ADSName());
}

void YandexAnalytics::Search(int resultCount) { Report(AnalyticsNameEvents::SEARCH, "Results", std::to_string(resultCount)); }

// Shares its event name with Search; the key tells an opened result from a search that ran.
void YandexAnalytics::SearchOpen(const std::string& id) { Report(AnalyticsNameEvents::SEARCH, "Open", id); }

void YandexAnalytics::Bookmark(bool added, const std::string& id) {
    Report(AnalyticsNameEvents::BOOKMARK, added ? "Add" : "Remove", id);
}

void YandexAnalytics::Link(AnalyticsNameEvents::LinkDestination destination, const std::string& target) {
    Report(AnalyticsNameEvents::LINK, AnalyticsNameEvents::Name(destination), target);
}

void YandexAnalytics::Resume(const std::string& id) { Report(AnalyticsNameEvents::RESUME, "Page", id); }

// The same answer again does nothing, so no second resume is sent. The first switching on
// activates the reporter before the session is resumed. If the application is paused at that
// moment, the resume is left to the pause handler, which sends it when the application returns.
void YandexAnalytics::UsageStatistics(bool on) {
    if (on == enabled) return;
    enabled = on;
    if (!on) return;  // nothing is said to the SDK: switching off is itself not reported
    if (!activated) Activate();
    if (!actualPauseStatus) metrica->ResumeSession();
}

// The key carries the whole message, as in "Start" with "null"; the value just fills the place
// that Report needs filled.
void YandexAnalytics::AppEvent(AnalyticsNameEvents::AppEvent appEvent) {
    Report(AnalyticsNameEvents::APP_EVENTS, AnalyticsNameEvents::Name(appEvent), NULL_VALUE);
}

void YandexAnalytics::Transition(AnalyticsNameEvents::TransitionDestination destination, const std::string& id) {
    Report(AnalyticsNameEvents::TRANSITION, AnalyticsNameEvents::Name(destination), id);
}

void YandexAnalytics::OpenPromo(AnalyticsNameEvents::PromoSDKOpenType type) {
    Report(AnalyticsNameEvents::OPEN_PROMO, AnalyticsNameEvents::Name(type), NULL_VALUE);
}

// The outcome is the key and the ad service's name from the settings the value, so outcomes can be
// told apart by ad service.
void YandexAnalytics::Interstitial(AnalyticsNameEvents::InterstitialEvent interstitialEvent) {
    Report(AnalyticsNameEvents::INTERSTITIAL, AnalyticsNameEvents::Name(interstitialEvent), AppSettings::ADSName());
}

void YandexAnalytics::Banner(AnalyticsNameEvents::BannerEvent bannerEvent) {
    Report(AnalyticsNameEvents::BANNER, AnalyticsNameEvents::Name(bannerEvent), AppSettings::ADSName());
}

}  // namespace Vellor::ExternalServices::Analytics
