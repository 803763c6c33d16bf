#include "platform/analytics/RecordingAnalyticsReporter.h"

namespace platform {

void RecordingAnalyticsReporter::Activate(const AnalyticsConfig& config) {
    calls.push_back({.kind = AnalyticsCall::Kind::Activate, .config = config});
}

void RecordingAnalyticsReporter::ReportEvent(const std::string& name, const AnalyticsParameters& parameters) {
    calls.push_back({.kind = AnalyticsCall::Kind::Event, .name = name, .parameters = parameters});
}

void RecordingAnalyticsReporter::ReportError(const std::string& condition, const std::string& stackTrace) {
    calls.push_back({.kind = AnalyticsCall::Kind::Error, .name = condition, .stackTrace = stackTrace});
}

void RecordingAnalyticsReporter::ResumeSession() { calls.push_back({.kind = AnalyticsCall::Kind::ResumeSession}); }
void RecordingAnalyticsReporter::PauseSession() { calls.push_back({.kind = AnalyticsCall::Kind::PauseSession}); }

std::vector<AnalyticsCall> RecordingAnalyticsReporter::Calls(AnalyticsCall::Kind kind) const {
    std::vector<AnalyticsCall> out;
    for (const auto& call : calls)
        if (call.kind == kind) out.push_back(call);
    return out;
}

int RecordingAnalyticsReporter::Count(AnalyticsCall::Kind kind) const {
    int n = 0;
    for (const auto& call : calls) n += call.kind == kind;
    return n;
}

}  // namespace platform
