// An analytics reporter that appends every call to a file, one JSON object per line, and
// then passes the call on to another reporter (the do-nothing one by default). It sends
// nothing anywhere; it lets authors see which events the application reports.
//
//     platform::JsonLinesAnalyticsReporter reporter("/tmp/events.jsonl");
//     reporter.ReportEvent("Banner", {{"Show", "Appodeal"}});
//     // the file gains: {"call":"event","name":"Banner","parameters":{"Show":"Appodeal"}}
//
// Lines, by call:
//   {"call":"activate","config":{"apiKey":"(set)","sessionTimeoutSeconds":60,...}}
//   {"call":"event","name":...,"parameters":{...}}
//   {"call":"error","condition":...,"stackTrace":...}
//   {"call":"resumeSession"}   {"call":"pauseSession"}
// The configuration's API key is a credential: the line says only whether one is set
// ("(set)" or "(empty)"). Entries of the configuration left empty are left out.
//
// The file is opened for appending at construction and each line is flushed as it is
// written, so a crash leaves whole lines. When the file cannot be opened or a write fails,
// that is logged once as a warning and later calls only go on to the next reporter.
//
// Threading: main thread only.
#pragma once

#include "platform/analytics/AnalyticsReporter.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class JsonLinesAnalyticsReporter final : public IAnalyticsReporter {
public:
    explicit JsonLinesAnalyticsReporter(std::filesystem::path file,
                                        std::unique_ptr<IAnalyticsReporter> next = nullptr);
    ~JsonLinesAnalyticsReporter() override;
    JsonLinesAnalyticsReporter(const JsonLinesAnalyticsReporter&) = delete;
    JsonLinesAnalyticsReporter& operator=(const JsonLinesAnalyticsReporter&) = delete;

    void Activate(const AnalyticsConfig& config) override;
    void ReportEvent(const std::string& name, const AnalyticsParameters& parameters) override;
    void ReportError(const std::string& condition, const std::string& stackTrace) override;
    void ResumeSession() override;
    void PauseSession() override;

    // False once opening or a write has failed.
    bool Writing() const { return stream != nullptr; }

private:
    void WriteLine(const std::string& line);
    void Fail(const std::string& what);

    std::filesystem::path path;
    std::unique_ptr<IAnalyticsReporter> next;
    std::FILE* stream = nullptr;
};

}  // namespace platform
