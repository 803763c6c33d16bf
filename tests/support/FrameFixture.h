// A running engine on the manual clock, for tests of anything that lives in frames.
//
//     class WizardTest : public vtest::FrameFixture {};
//     TEST_F(WizardTest, DropsASecondClickInsideTheWindow) {
//         ...
//         Advance(100ms);     // the clock moves 100 ms, then one frame runs
//         RunFrames(2);       // two frames, the clock standing still
//     }
//
// Each test gets a new engine (a new run of the application) with its own empty data
// directory, removed afterwards. Time passes only when the test says so.
#pragma once

#include "engine/Clock.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace vtest {

using namespace std::chrono_literals;

// The engine and its clock, without the gtest fixture (for tests that need two runs).
class TestEngine {
public:
    explicit TestEngine(engine::EngineOptions options = {});
    ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    engine::ManualClock& Clock() { return clock; }
    engine::Engine& Engine() { return *running; }
    const std::filesystem::path& DataDirectory() const { return dataDirectory; }

    // `count` frames, the clock moving `step` before each.
    void RunFrames(int count = 1, engine::Micros step = engine::Micros{0});
    // The clock moves `by`, then one frame runs.
    void Advance(engine::Micros by);
    // Frames of `step` until `total` has passed (the last step may be shorter).
    void RunFor(engine::Micros total, engine::Micros step = std::chrono::milliseconds(10));
    // Frames of `step` until `done` holds or `limit` frames ran; returns whether it held.
    bool RunUntil(const std::function<bool()>& done, int limit = 1000, engine::Micros step = engine::Micros{0});
    // As RunUntil, but sleeping `realStep` of real time between frames: for work on worker
    // threads (sockets, HTTP) that the frames wait for.
    bool RunUntilReal(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds realStep = std::chrono::milliseconds(2));
    // Destroys the engine now (the end of the run); the data directory stays until the end.
    void Stop();

private:
    engine::ManualClock clock;
    std::filesystem::path dataDirectory;
    std::unique_ptr<engine::Engine> running;
};

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture() = default;

    TestEngine& Run() { return run; }
    engine::ManualClock& Clock() { return run.Clock(); }
    void RunFrames(int count = 1, engine::Micros step = engine::Micros{0}) { run.RunFrames(count, step); }
    void Advance(engine::Micros by) { run.Advance(by); }
    void RunFor(engine::Micros total, engine::Micros step = std::chrono::milliseconds(10)) { run.RunFor(total, step); }
    bool RunUntil(const std::function<bool()>& done, int limit = 1000, engine::Micros step = engine::Micros{0}) {
        return run.RunUntil(done, limit, step);
    }
    bool RunUntilReal(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return run.RunUntilReal(done, timeout);
    }
    const std::filesystem::path& DataDirectory() const { return run.DataDirectory(); }

private:
    TestEngine run;
};

// A new empty directory for a test; removed by the caller (or left in the build's test-tmp).
std::filesystem::path MakeTempDirectory(const char* prefix = "vellor-test");

}  // namespace vtest
