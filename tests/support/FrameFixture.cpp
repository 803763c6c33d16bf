/*
 * Drives an engine frame by frame on a manual clock, with a temporary data directory per instance.
 * The stepping methods move the clock first and then run a frame, so the frame sees the new time.
 * They need a live engine and must not be called after Stop.
 */
#include "support/FrameFixture.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace vtest {

std::filesystem::path MakeTempDirectory(const char* prefix) {
    std::filesystem::path base;
    if (const char* env = std::getenv("VELLOR_TEST_TMP")) base = env;
    else base = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

TestEngine::TestEngine(engine::EngineOptions options) : dataDirectory(MakeTempDirectory()) {
    // The engine gets a pointer to the member clock, which is declared before it and so outlives
    // it.
    options.clock = &clock;
    if (options.dataDirectory.empty()) options.dataDirectory = dataDirectory;
    running = std::make_unique<engine::Engine>(std::move(options));
}

TestEngine::~TestEngine() {
    // The engine goes first, so it is no longer using the directory when that is removed. A
    // directory given in the options is left alone.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dataDirectory, ignored);
}

void TestEngine::Stop() { running.reset(); }

void TestEngine::RunFrames(int count, engine::Micros step) {
    for (int i = 0; i < count; ++i) {
        clock.Advance(step);
        running->RunFrame();
    }
}

void TestEngine::Advance(engine::Micros by) {
    clock.Advance(by);
    running->RunFrame();
}

void TestEngine::RunFor(engine::Micros total, engine::Micros step) {
    // A zero or negative step would never reach total.
    if (step <= engine::Micros{0}) step = std::chrono::milliseconds(10);
    for (engine::Micros passed{0}; passed < total;) {
        // With total 25 ms and step 10 ms the frames advance 10, 10 and 5 ms.
        engine::Micros next = std::min(step, total - passed);
        Advance(next);
        passed += next;
    }
}

bool TestEngine::RunUntil(const std::function<bool()>& done, int limit, engine::Micros step) {
    for (int i = 0; i < limit; ++i) {
        // Checked before each frame, so a condition that already holds runs none; the check after
        // the loop covers the last frame.
        if (done()) return true;
        RunFrames(1, step);
    }
    return done();
}

bool TestEngine::RunUntilReal(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                              std::chrono::milliseconds realStep) {
    // The deadline is in real time, because worker threads do not follow the manual clock.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(realStep);
        Advance(realStep);
    }
    return done();
}

}  // namespace vtest
