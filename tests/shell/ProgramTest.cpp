/*
 * Runs the whole program headless, with a script and a scene built in code, and judges it by its
 * exit status, error text, screenshot and dump. RunVellor is the common way in: it blocks until
 * the run is over, so whatever lives only during a run is sampled inside the scene builder or a
 * quit handler. Captured variables carry those samples out to the checks. The later tests cover
 * the engine clock, the choice of services and the frame interval.
 */
#include "shell/Program.h"

#include "ShellTestSupport.h"
#include "TestScene.h"
#include "app/ExternalServices/Services.h"
#include "platform/ads/ScriptedAdMediation.h"
#include "platform/ads/SimulatedAdMediation.h"
#include "platform/analytics/JsonLinesAnalyticsReporter.h"
#include "platform/browser/HeadlessInAppBrowser.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "engine/Time.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using shell::ExitCode;
using shell::PixelBox;
using ::testing::HasSubstr;
using vtest::SceneColors;

// Passes the error stream and the scene to the program and returns its exit status. The scene
// function runs inside RunProgram, so it can use the current engine, but it is not called when the
// script fails to parse.
int RunVellor(const shell::Options& options, vtest::CapturedStream& err, std::function<void()> scene = vtest::BuildTestScene) {
    shell::ProgramSetup setup;
    setup.buildScene = std::move(scene);
    setup.err = err.File();
    return shell::RunProgram(options, setup);
}

// ASSERT_TRUE leaves this helper and not the calling test, so a missing box is reported and the
// caller's further checks still run.
void ExpectNear(const std::optional<PixelBox>& box, PixelBox expected, int slack = 1) {
    ASSERT_TRUE(box) << "nothing of that colour was drawn";
    EXPECT_NEAR(box->x, expected.x, slack);
    EXPECT_NEAR(box->y, expected.y, slack);
    EXPECT_NEAR(box->width, expected.width, slack);
    EXPECT_NEAR(box->height, expected.height, slack);
}

// Walks the engine's full object list and returns the first object with that name, or null when
// there is none. It needs a current engine, so it is called from within a scene builder.
engine::SceneObject* FindIncludingInactive(const std::string& name) {
    for (auto& o : engine::Engine::Current().SceneObjects())
        if (o->Name() == name) return o.get();
    return nullptr;
}

TEST(Program, AScriptTapsTypesWaitsChecksAndTakesAScreenshot) {
    vtest::RunDirectory dir;
    // The script covers opening a panel by its label and by its path, closing it with Escape,
    // typing into a field and waiting for a text that appears later. The count in "Opened 2" shows
    // that both taps arrived, and the files it writes are checked below.
    dir.WriteScript(
        "wait 2frames\n"
        "expect text @Canvas/Title \"Menu\"\n"
        "expect hidden @Canvas/Panel\n"
        "tap \"Open\"                      # the label's button takes it\n"
        "expect visible @Canvas/Panel\n"
        "expect text @Canvas/Panel/Label \"Opened 1\"\n"
        "key Escape\n"
        "expect hidden @Canvas/Panel\n"
        "tap @Canvas/Open\n"
        "expect text @Canvas/Panel/Label \"Opened 2\"\n"
        "tap @Canvas/Name\n"
        "type \"Ada\"\n"
        "key Return\n"
        "expect text @Canvas/Title \"Ada\"\n"
        "expect hidden \"Ready\"\n"
        "wait 500ms\n"
        "expect visible \"Ready\"\n"
        "screenshot " + (dir.Path() / "shots/menu.png").string() + "\n"
        "dump " + (dir.Path() / "ui.json").string() + "\n"
        "quit\n");
    vtest::CapturedStream err;
    // Status 0 means that every expectation in the script held; otherwise the captured errors name
    // the lines that failed.
    ASSERT_EQ(RunVellor(dir.Headless(), err), 0) << err.Text();

    auto shot = shell::ReadPng(dir.Path() / "shots/menu.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 540);
    EXPECT_EQ(shot->height, 960);
    // Half scale: the 400 × 120 button at the centre, the 600 × 300 panel 400 units above it
    // (the label on each covers its middle, so the boxes are those of the colours' edges).
    ExpectNear(vtest::BoxOf(*shot, vtest::Near(SceneColors::BUTTON)), {170, 450, 200, 60});
    ExpectNear(vtest::BoxOf(*shot, vtest::Near(SceneColors::PANEL)), {120, 205, 300, 150});
    // The title's text, "Ada" in white, sits in the title band, centred.
    auto titleText = shell::ContentBox(*shot, SceneColors::BACKGROUND, 60, PixelBox{0, 90, 540, 80});
    ASSERT_TRUE(titleText);
    // Half of the 540 pixel width is 270. The width limits that follow rule out a stray mark as
    // well as something filling the band.
    EXPECT_NEAR(titleText->x + titleText->width / 2.0, 270, 6);
    EXPECT_GT(titleText->width, 40);
    EXPECT_LT(titleText->width, 160);

    std::ifstream in(dir.Path() / "ui.json");
    auto dump = nlohmann::json::parse(in);
    // Without this flag the loop would pass on a dump that lacks the title, since its checks run
    // just for nodes that are found.
    bool sawTitle = false;
    for (auto& node : dump["nodes"])
        if (node["path"] == "Canvas/Title") {
            sawTitle = true;
            EXPECT_EQ(node["text"], "Ada");
            // The same top edge as the title band in the screenshot, so the dump uses the
            // picture's pixels and not the canvas units.
            EXPECT_NEAR(node["rect"]["y"].get<double>(), 90, 0.5);
            EXPECT_EQ(node["visible"], true);
        } else if (node["path"] == "Canvas/Open") {
            EXPECT_EQ(node["interactable"], true);
        }
    EXPECT_TRUE(sawTitle);
}

TEST(Program, FailuresNameTheLineAndEndWithStatusOne) {
    vtest::RunDirectory dir(
        "expect visible @Canvas/Panel\n"
        "expect text @Canvas/Title \"Main\"\n"
        "tap \"Open\"\n"
        "expect visible @Canvas/Panel\n");
    vtest::CapturedStream err;
    int code = RunVellor(dir.Headless(), err, [] {
        vtest::BuildTestScene();
        // Switched on after the scene is built, so that it lies over the button when the script
        // taps it. The lookup has to find inactive objects for this.
        FindIncludingInactive("Blocker")->SetActive(true);
    });
    EXPECT_EQ(code, static_cast<int>(ExitCode::ExpectationFailed));
    std::string text = err.Text();
    std::string script = dir.Script().string();
    EXPECT_THAT(text, HasSubstr(script + ":1: expect visible @Canvas/Panel: expected @Canvas/Panel visible, found it hidden (inactive)"));
    EXPECT_THAT(text, HasSubstr(script + ":2: expect text @Canvas/Title \"Main\": expected the text \"Main\", found \"Menu\""));
    EXPECT_THAT(text, HasSubstr(script + ":3: tap \"Open\": expected @Canvas/Open to take the click at its centre, found it covered by @Canvas/Blocker"));
    EXPECT_THAT(text, Not(HasSubstr(":4:")));  // the failed tap ended the script
    EXPECT_THAT(text, HasSubstr("3 failures"));
}

TEST(Program, ABadScriptRunsNothingAndEndsWithStatusTwo) {
    vtest::RunDirectory dir("wait 5\ntap \"Open\"\nclick @Canvas\n");
    vtest::CapturedStream err;
    bool built = false;
    EXPECT_EQ(RunVellor(dir.Headless(), err, [&] { built = true; }), static_cast<int>(ExitCode::UsageError));
    EXPECT_FALSE(built);
    std::string text = err.Text();
    EXPECT_THAT(text, HasSubstr(dir.Script().string() + ":1: wait needs a duration"));
    EXPECT_THAT(text, HasSubstr(dir.Script().string() + ":3: unknown command 'click'"));
}

TEST(Program, ConfigurationErrorsEndWithStatusTwo) {
    vtest::RunDirectory dir("quit\n");
    vtest::CapturedStream err;
    auto options = dir.Headless();
    options.resources = dir.Path() / "missing";
    EXPECT_EQ(RunVellor(options, err), 2);
    EXPECT_THAT(err.Text(), HasSubstr("the resources directory"));

    // A second stream keeps the first run's message out of the second check.
    vtest::CapturedStream err2;
    // An exception from the scene builder does not escape RunProgram: its text is printed after
    // "vellor: " and the status is 2.
    EXPECT_EQ(RunVellor(dir.Headless(), err2, [] { throw std::runtime_error("Scenes/Main.yaml:3:1: unknown component 'Lable'"); }), 2);
    EXPECT_THAT(err2.Text(), HasSubstr("vellor: Scenes/Main.yaml:3:1: unknown component 'Lable'"));
}

TEST(Program, WaitsRunOnTheEngineClockFasterThanRealTime) {
    vtest::RunDirectory dir("wait 30s\nwait 2frames\n");
    vtest::CapturedStream err;
    // Filled in by the quit handler while the engine still exists, and read after the run has
    // ended.
    engine::Micros engineTime{0};
    std::int64_t frames = 0;
    auto start = std::chrono::steady_clock::now();
    int code = RunVellor(dir.Headless(), err, [&] {
        // A rate above 60 is used on purpose: it must not shorten the engine's frames, which the
        // time and frame count below would reveal.
        engine::Application::TargetFrameRate(300);  // paced runs cap it at 60
        engine::Application::Quitting().Add([&] {
            engineTime = engine::Time::UnscaledNow();
            frames = engine::Time::FrameCount();
        });
    });
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, 0) << err.Text();
    // FrameInterval(300) is capped at 16,666 µs, so the two extra frames add 33,332 µs to exactly
    // 30 s.
    EXPECT_EQ(engineTime, 30s + 2 * shell::FrameInterval(300));
    // 1,800 whole frames of 16,666 µs fall 120 ms short: one short frame ends the wait.
    EXPECT_EQ(frames, 1801 + 2);
    // Thirty seconds of engine time pass in under ten real ones, so the waits do not sleep.
    EXPECT_LT(real, 10s);
}

TEST(Program, WhileAWorkerTaskRunsScriptTimeFollowsRealTime) {
    vtest::RunDirectory dir("wait 300ms\n");
    vtest::CapturedStream err;
    auto start = std::chrono::steady_clock::now();
    int code = RunVellor(dir.Headless(), err, [] {
        // Stands for a socket: busy until the run ends (bounded in case it never does).
        engine::Tasks::Run<int>(
            [](engine::CancellationToken token) {
                // At most 2000 naps of 5 ms, about ten seconds. The token normally ends the loop
                // sooner, when the run asks its tasks to stop.
                for (int i = 0; i < 2000 && !token.IsCancellationRequested(); ++i)
                    std::this_thread::sleep_for(5ms);
                return 0;
            },
            {});
    });
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, 0) << err.Text();
    // The lower limit lies slightly under the scripted 300 ms to allow for timer rounding. The
    // upper one of 5 s is half the worker's own bound, so a run that sat out the whole loop would
    // fail.
    EXPECT_GE(real, 290ms);
    EXPECT_LT(real, 5s);
}

TEST(Program, TheServicesUseTheSimulatedAdsTheAnalyticsLogAndTheHeadlessBrowser) {
    using Vellor::ExternalServices::Platform;
    // Records which implementations are in place while the scene is being built, because the run
    // takes its parts away again when it ends.
    struct Seen {
        bool simulatedAds = false, scriptedAds = false, jsonLog = false, headlessBrowser = false;
    };
    auto runWith = [](shell::Options options) {
        vtest::CapturedStream err;
        Seen seen;
        int code = RunVellor(options, err, [&] {
            seen.simulatedAds = std::dynamic_pointer_cast<platform::SimulatedAdMediation>(Platform::AdMediation()) != nullptr;
            seen.scriptedAds = std::dynamic_pointer_cast<platform::ScriptedAdMediation>(Platform::AdMediation()) != nullptr;
            seen.jsonLog = std::dynamic_pointer_cast<platform::JsonLinesAnalyticsReporter>(Platform::AnalyticsReporter()) != nullptr;
            // Casting the address gives null for another type, whereas a cast to a reference would
            // throw.
            seen.headlessBrowser = dynamic_cast<platform::HeadlessInAppBrowser*>(&Platform::InAppBrowser()) != nullptr;
        });
        // EXPECT is needed here, since an ASSERT cannot be used in a lambda that returns a value.
        EXPECT_EQ(code, 0) << err.Text();
        return seen;
    };
    vtest::RunDirectory dir("quit\n");
    auto options = dir.Headless();
    Seen plain = runWith(options);
    EXPECT_TRUE(plain.simulatedAds);
    EXPECT_FALSE(plain.jsonLog);
    EXPECT_TRUE(plain.headlessBrowser);

    // The same options are used again with two changes, so a difference between the runs comes
    // from these.
    options.ads = shell::AdsChoice::None;
    options.analyticsLog = dir.Path() / "events.jsonl";
    Seen quiet = runWith(options);
    EXPECT_FALSE(quiet.simulatedAds);
    EXPECT_TRUE(quiet.scriptedAds);  // the do-nothing default
    EXPECT_TRUE(quiet.jsonLog);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "events.jsonl"));

    // The run's parts end with it.
    EXPECT_EQ(std::dynamic_pointer_cast<platform::JsonLinesAnalyticsReporter>(Platform::AnalyticsReporter()), nullptr);
}

TEST(Program, FrameIntervalFollowsTheTargetUpToSixtyFramesASecond) {
    // The interval is a second divided by the rate, cut to whole microseconds: 1,000,000 / 30
    // gives 33,333 and / 60 gives 16,666.
    EXPECT_EQ(shell::FrameInterval(30), engine::Micros{33'333});
    EXPECT_EQ(shell::FrameInterval(60), engine::Micros{16'666});
    EXPECT_EQ(shell::FrameInterval(300), engine::Micros{16'666});
    // Zero and negative targets get the 60 frame interval too, so no division by zero takes place.
    EXPECT_EQ(shell::FrameInterval(0), engine::Micros{16'666});
    EXPECT_EQ(shell::FrameInterval(-1), engine::Micros{16'666});
}

}  // namespace
