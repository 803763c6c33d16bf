/*
 * Turns each analytics call into one compact JSON object, hands the text to WriteLine, then
 * forwards the original arguments to the next reporter whether or not the line was written. The
 * stream pointer is the only state: while it is non-null lines are written, and once it is null
 * nothing here opens it again. Both places that can lose the file, the constructor and WriteLine,
 * report through Fail.
 */
#include "platform/analytics/JsonLinesAnalyticsReporter.h"

#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using nlohmann::json;

// Text that is not valid UTF-8 (from a crash report, say) is written with replacement
// characters instead of failing the whole line.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The test is on the optional, not on its value: a setting of false or 0 is still written, and
// only an empty one leaves the key out.
template <class T>
void PutIfSet(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

}  // namespace

// A null nextReporter is replaced here, so next is never null and the methods below forward
// without checking it.
JsonLinesAnalyticsReporter::JsonLinesAnalyticsReporter(std::filesystem::path file,
                                                       std::unique_ptr<IAnalyticsReporter> nextReporter)
    : path(std::move(file)), next(nextReporter ? std::move(nextReporter) : std::make_unique<NullAnalyticsReporter>()) {
    stream = std::fopen(path.c_str(), "a");
    if (!stream) Fail(std::strerror(errno));
}

JsonLinesAnalyticsReporter::~JsonLinesAnalyticsReporter() {
    // The stream is null after a failed open or write, and fclose must not be given a null
    // pointer.
    if (stream) std::fclose(stream);
}

void JsonLinesAnalyticsReporter::Activate(const AnalyticsConfig& config) {
    json c = json::object();
    c["apiKey"] = config.apiKey.empty() ? "(empty)" : "(set)";
    PutIfSet(c, "sessionTimeoutSeconds", config.sessionTimeoutSeconds);
    PutIfSet(c, "logs", config.logs);
    PutIfSet(c, "handleFirstActivationAsUpdate", config.handleFirstActivationAsUpdate);
    PutIfSet(c, "statisticsSending", config.statisticsSending);
    PutIfSet(c, "locationTracking", config.locationTracking);
    PutIfSet(c, "crashReporting", config.crashReporting);
    WriteLine(Dump({{"call", "activate"}, {"config", c}}));
    next->Activate(config);
}

void JsonLinesAnalyticsReporter::ReportEvent(const std::string& name, const AnalyticsParameters& parameters) {
    // Starting from an explicit object makes an empty map print as {}, where a default json value
    // would print null.
    json p = json::object();
    for (const auto& [key, value] : parameters) p[key] = value;
    WriteLine(Dump({{"call", "event"}, {"name", name}, {"parameters", p}}));
    next->ReportEvent(name, parameters);
}

void JsonLinesAnalyticsReporter::ReportError(const std::string& condition, const std::string& stackTrace) {
    WriteLine(Dump({{"call", "error"}, {"condition", condition}, {"stackTrace", stackTrace}}));
    next->ReportError(condition, stackTrace);
}

void JsonLinesAnalyticsReporter::ResumeSession() {
    WriteLine(Dump({{"call", "resumeSession"}}));
    next->ResumeSession();
}

void JsonLinesAnalyticsReporter::PauseSession() {
    WriteLine(Dump({{"call", "pauseSession"}}));
    next->PauseSession();
}

void JsonLinesAnalyticsReporter::WriteLine(const std::string& line) {
    if (!stream) return;
    // The chain stops at the first step that fails. The flush belongs to the test because buffered
    // output may fail only when it is pushed out.
    bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size() && std::fputc('\n', stream) != EOF &&
                   std::fflush(stream) == 0;
    if (written) return;
    // Saved before fclose, which may overwrite errno and so hide the reason for the failed write.
    int error = errno;
    std::fclose(stream);
    // Null stops later writes and keeps the destructor from closing the same stream twice.
    stream = nullptr;
    Fail(std::strerror(error));
}

void JsonLinesAnalyticsReporter::Fail(const std::string& what) {
    // Once: a reporter that has failed writes nothing more, so it cannot fail again.
    engine::LogWarning("analytics log: cannot write " + path.string() + " (" + what + "); events are not logged");
}

}  // namespace platform
