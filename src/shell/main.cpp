// vellor: runs the application.
//
// For now the program runs the engine's frame loop without a window, on an empty scene,
// paced to the engine's target frame rate, until it is interrupted or --quit-after ends it.
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

const char* USAGE =
    "usage: vellor [options]\n"
    "\n"
    "Runs Vellor without a window: the engine's frame loop on an empty scene.\n"
    "\n"
    "options:\n"
    "  --headless          run without a window (the only mode of this build)\n"
    "  --resources DIR     the authored data to run (default: the shipped resources)\n"
    "  --data-dir DIR      preferences and crash reports (default: $XDG_DATA_HOME/vellor)\n"
    "  --quit-after MS     end the run after MS milliseconds\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 after a normal run, 2 for usage errors.\n";

struct Options {
    std::filesystem::path resources = VELLOR_DEFAULT_RESOURCES;
    std::filesystem::path dataDir;
    std::optional<long> quitAfterMs;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "vellor: %s\n(see vellor --help)\n", message.c_str());
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) UsageError(std::string(a) + " needs " + what);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("vellor %s\n", VELLOR_VERSION);
            std::exit(0);
        } else if (a == "--headless") {
        } else if (a == "--resources") {
            o.resources = value("a directory");
        } else if (a == "--data-dir") {
            o.dataDir = value("a directory");
        } else if (a == "--quit-after") {
            std::string v = value("a number of milliseconds");
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || ms < 0) UsageError("--quit-after needs a number of milliseconds, not '" + v + "'");
            o.quitAfterMs = ms;
        } else {
            UsageError("unknown option '" + std::string(a) + "'");
        }
    }
    if (!std::filesystem::is_directory(o.resources))
        UsageError("the resources directory '" + o.resources.string() + "' does not exist");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = Parse(argc, argv);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    engine::RealClock clock;
    engine::EngineOptions eo;
    eo.clock = &clock;
    eo.resourcesDirectory = options.resources;
    eo.dataDirectory = options.dataDir;
    engine::Engine engine(std::move(eo));

    std::fprintf(stderr, "vellor %s: headless frame loop on an empty scene; Ctrl+C ends the run\n", VELLOR_VERSION);
    engine::Micros next = clock.Now();
    while (!interrupted && !engine.QuitRequested()) {
        engine.RunFrame();
        if (options.quitAfterMs && engine::Time::RealTimeSinceStart() >= std::chrono::milliseconds(*options.quitAfterMs))
            break;
        int fps = engine::Application::TargetFrameRate();
        if (fps > 0) {
            next += engine::Micros{1'000'000 / fps};
            engine::Micros now = clock.Now();
            if (next < now) next = now;  // a late frame does not make the next ones rush
            clock.WaitUntil(next);
        }
    }
    std::fprintf(stderr, "vellor: %lld frames, run ended\n", static_cast<long long>(engine::Time::FrameCount()));
    return 0;
}
