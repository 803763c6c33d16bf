/*
 * Drives a reporter that appends one JSON object per analytics call to a file and hands the call
 * on to the reporter behind it. A fixed series of calls goes through it; the file is then read
 * back line by line and the recorder behind is inspected through a raw pointer kept from before
 * ownership moved. The fixture also collects logged warnings, which tell a clean run from one
 * whose file cannot be opened or written.
 */
#include "platform/analytics/JsonLinesAnalyticsReporter.h"

#include "engine/Application.h"
#include "platform/analytics/RecordingAnalyticsReporter.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using platform::AnalyticsCall;
using platform::JsonLinesAnalyticsReporter;
using platform::RecordingAnalyticsReporter;

class JsonLinesReporter : public vtest::FrameFixture {
protected:
    JsonLinesReporter() {
        logHandle = engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Warning) warnings.push_back(message);
            });
    }
    // The handler captures this, so it must be removed before the warnings vector dies; a later
    // log message would otherwise write into a destroyed object.
    ~JsonLinesReporter() override { engine::Application::LogMessageReceived().Remove(logHandle); }

    std::filesystem::path File() const { return DataDirectory() / "events.jsonl"; }

    std::vector<std::string> Lines() const {
        std::ifstream in(File());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Calls each kind once, then twice more the event, with the recorder behind.
    static void CallEverything(platform::IAnalyticsReporter& reporter) {
        // The key is a distinctive text, so that the tests can search for it in the file and in
        // the warning.
        reporter.Activate({.apiKey = "secret-key-123", .sessionTimeoutSeconds = 60, .logs = true,
                           .handleFirstActivationAsUpdate = false, .locationTracking = true});
        reporter.ReportEvent("Banner", {{"Show", "Appodeal"}});
        // A newline, quotes and the byte 0xFF, which is not valid anywhere in UTF-8: the record
        // must still be one line of valid JSON, with the bad byte replaced by U+FFFD.
        reporter.ReportError("Crash", "Time: 1/2/2027\nText: \"boom\", at \xff");
        reporter.PauseSession();
        reporter.ResumeSession();
    }

    std::vector<std::string> warnings;
    engine::Event<const std::string&, const std::string&, engine::LogType>::Handle logHandle = 0;
};

TEST_F(JsonLinesReporter, AppendsOneJsonObjectPerCallAndPassesEachOn) {
    { std::ofstream(File()) << "{\"call\":\"earlier run\"}\n"; }
    auto recorder = std::make_unique<RecordingAnalyticsReporter>();
    // Taken before the move below empties the unique_ptr.
    RecordingAnalyticsReporter* next = recorder.get();
    JsonLinesAnalyticsReporter reporter(File(), std::move(recorder));
    CallEverything(reporter);

    std::vector<std::string> lines = Lines();
    // One earlier line and five calls; a raw newline from the stack trace would make it more.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "{\"call\":\"earlier run\"}");  // appended, not replaced
    std::vector<json> expected = {
        {{"call", "activate"},
         {"config",
          {{"apiKey", "(set)"}, {"sessionTimeoutSeconds", 60}, {"logs", true},
           {"handleFirstActivationAsUpdate", false}, {"locationTracking", true}}}},
        {{"call", "event"}, {"name", "Banner"}, {"parameters", {{"Show", "Appodeal"}}}},
        {{"call", "error"}, {"condition", "Crash"}, {"stackTrace", "Time: 1/2/2027\nText: \"boom\", at \xEF\xBF\xBD"}},
        {{"call", "pauseSession"}},
        {{"call", "resumeSession"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(json::parse(lines[i + 1]), expected[i]) << lines[i + 1];
    EXPECT_EQ(lines[1].find("secret-key-123"), std::string::npos);

    using Kind = AnalyticsCall::Kind;
    ASSERT_EQ(next->Calls().size(), 5u);
    EXPECT_EQ(next->Calls()[0].config.apiKey, "secret-key-123");  // the SDK still gets the key
    EXPECT_EQ(next->Events()[0].parameters, (platform::AnalyticsParameters{{"Show", "Appodeal"}}));
    EXPECT_EQ(next->Calls()[3].kind, Kind::PauseSession);
    EXPECT_EQ(next->Calls()[4].kind, Kind::ResumeSession);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(JsonLinesReporter, WriteFailureIsLoggedOnceAndCallsStillPassOn) {
    struct Case {
        const char* what;
        std::filesystem::path file;
    } cases[] = {{"cannot open", DataDirectory() / "missing-dir" / "events.jsonl"}, {"cannot write", "/dev/full"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On Linux this device opens normally and fails writes with "no space left", which reaches
        // the write path rather than the open path. Systems without it skip the case.
        if (c.file == "/dev/full" && !std::filesystem::exists(c.file)) continue;
        warnings.clear();
        auto recorder = std::make_unique<RecordingAnalyticsReporter>();
        RecordingAnalyticsReporter* next = recorder.get();
        JsonLinesAnalyticsReporter reporter(c.file, std::move(recorder));
        CallEverything(reporter);
        // The second round shows that the warning does not repeat: two rounds of five calls reach
        // the recorder as ten, with one warning in all.
        CallEverything(reporter);

        EXPECT_FALSE(reporter.Writing());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.file.string()), std::string::npos);
        EXPECT_EQ(warnings[0].find("secret-key-123"), std::string::npos);
        EXPECT_EQ(next->Calls().size(), 10u);
    }
}

}  // namespace
