/*
 * Keeps analytics calls in memory in the order they were made, for later inspection. Each override
 * appends one entry through Record and fills in only the fields its kind needs, and Calls and
 * Count then scan the list by kind.
 */
#include "platform/analytics/RecordingAnalyticsReporter.h"

namespace platform {

// Each call is filled in place: GCC 12 warns falsely about designated initialisers here.
AnalyticsCall& RecordingAnalyticsReporter::Record(AnalyticsCall::Kind kind) {
    // The reference is to the stored element, so what the caller assigns afterwards lands in the
    // list.
    AnalyticsCall& call = calls.emplace_back();
    call.kind = kind;
    return call;
}

void RecordingAnalyticsReporter::Activate(const AnalyticsConfig& config) { Record(AnalyticsCall::Kind::Activate).config = config; }

void RecordingAnalyticsReporter::ReportEvent(const std::string& name, const AnalyticsParameters& parameters) {
    AnalyticsCall& call = Record(AnalyticsCall::Kind::Event);
    call.name = name;
    call.parameters = parameters;
}

void RecordingAnalyticsReporter::ReportError(const std::string& condition, const std::string& stackTrace) {
    AnalyticsCall& call = Record(AnalyticsCall::Kind::Error);
    // An error has its condition in name, the field that holds an event's name, so check kind
    // before reading it.
    call.name = condition;
    call.stackTrace = stackTrace;
}

void RecordingAnalyticsReporter::ResumeSession() { Record(AnalyticsCall::Kind::ResumeSession); }
void RecordingAnalyticsReporter::PauseSession() { Record(AnalyticsCall::Kind::PauseSession); }

// Returns copies in recording order; no match gives an empty vector.
std::vector<AnalyticsCall> RecordingAnalyticsReporter::Calls(AnalyticsCall::Kind kind) const {
    std::vector<AnalyticsCall> out;
    for (const auto& call : calls)
        if (call.kind == kind) out.push_back(call);
    return out;
}

int RecordingAnalyticsReporter::Count(AnalyticsCall::Kind kind) const {
    int n = 0;
    // The comparison adds 1 or 0: Event, Error, Event counts 2 for Event.
    for (const auto& call : calls) n += call.kind == kind;
    return n;
}

}  // namespace platform
