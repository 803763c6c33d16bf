// The analytics SDK as the application sees it: a reporter that is activated once with a
// configuration, reports named events with a parameter map and errors, and follows the
// application's session (resume, pause).
//
//     platform::AnalyticsConfig config{.apiKey = key, .sessionTimeoutSeconds = 60, .logs = true};
//     reporter.Activate(config);
//     reporter.ReportEvent("Banner", {{"Show", "Appodeal"}});
//     reporter.ReportError("Crash", "Time: ...\nText: ...");
//
// Implementations: NullAnalyticsReporter (what runs on this platform: it sends nothing),
// JsonLinesAnalyticsReporter (also appends every call to a file, for authors checking their
// events) and RecordingAnalyticsReporter (tests).
//
// Threading: main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// Entries left empty keep the SDK's own defaults.
struct AnalyticsConfig {
    std::string apiKey;
    std::optional<int> sessionTimeoutSeconds;
    std::optional<bool> logs;
    std::optional<bool> handleFirstActivationAsUpdate;
    std::optional<bool> statisticsSending;
    std::optional<bool> locationTracking;
    std::optional<bool> crashReporting;
    friend bool operator==(const AnalyticsConfig&, const AnalyticsConfig&) = default;
};

using AnalyticsParameters = std::map<std::string, std::string>;

class IAnalyticsReporter {
public:
    virtual ~IAnalyticsReporter() = default;
    virtual void Activate(const AnalyticsConfig& config) = 0;
    virtual void ReportEvent(const std::string& name, const AnalyticsParameters& parameters) = 0;
    virtual void ReportError(const std::string& condition, const std::string& stackTrace) = 0;
    virtual void ResumeSession() = 0;
    virtual void PauseSession() = 0;
};

// Accepts every call and does nothing with it.
class NullAnalyticsReporter final : public IAnalyticsReporter {
public:
    void Activate(const AnalyticsConfig&) override {}
    void ReportEvent(const std::string&, const AnalyticsParameters&) override {}
    void ReportError(const std::string&, const std::string&) override {}
    void ResumeSession() override {}
    void PauseSession() override {}
};

}  // namespace platform
