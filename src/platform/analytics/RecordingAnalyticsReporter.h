// An analytics reporter for tests: it keeps every call, in order.
//
//     platform::RecordingAnalyticsReporter reporter;
//     service.Banner(BannerEvent::Show);
//     ASSERT_EQ(reporter.Events().size(), 1u);
//     EXPECT_EQ(reporter.Events()[0].parameters, (platform::AnalyticsParameters{{"Show", "Appodeal"}}));
//
// Threading: main thread only.
#pragma once

#include "platform/analytics/AnalyticsReporter.h"

#include <string>
#include <vector>

namespace platform {

struct AnalyticsCall {
    enum class Kind { Activate, Event, Error, ResumeSession, PauseSession };
    Kind kind = Kind::Event;
    AnalyticsConfig config;          // Activate
    std::string name;                // Event: its name; Error: the condition
    AnalyticsParameters parameters;  // Event
    std::string stackTrace;          // Error
};

class RecordingAnalyticsReporter final : public IAnalyticsReporter {
public:
    void Activate(const AnalyticsConfig& config) override;
    void ReportEvent(const std::string& name, const AnalyticsParameters& parameters) override;
    void ReportError(const std::string& condition, const std::string& stackTrace) override;
    void ResumeSession() override;
    void PauseSession() override;

    const std::vector<AnalyticsCall>& Calls() const { return calls; }
    // The calls of one kind, in order.
    std::vector<AnalyticsCall> Calls(AnalyticsCall::Kind kind) const;
    std::vector<AnalyticsCall> Events() const { return Calls(AnalyticsCall::Kind::Event); }
    std::vector<AnalyticsCall> Errors() const { return Calls(AnalyticsCall::Kind::Error); }
    int Count(AnalyticsCall::Kind kind) const;
    void Clear() { calls.clear(); }

private:
    AnalyticsCall& Record(AnalyticsCall::Kind kind);

    std::vector<AnalyticsCall> calls;
};

}  // namespace platform
