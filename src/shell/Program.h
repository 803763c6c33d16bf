// The `vellor` program: one run of the application in a desktop window or headless,
// optionally driven by an automation script.
//
//     int main(int argc, char** argv) { return shell::Main(argc, argv); }
//
// A run: the options are checked (exit 2 with a message on a problem), the script is read
// and parsed (every bad line reported, exit 2), an engine starts with the data directory,
// resources, locale and canvas size of the options, the scene is made, and frames run until
// the application quits, the window closes, the script ends, SIGINT/SIGTERM arrives or
// --quit-after has passed.
//
// Clocks and pacing:
//   - Without a script the real clock drives the engine. Frames run no faster than the
//     engine's target frame rate, at most MAX_FRAME_RATE (a phone's display shows no more;
//     the rest would only burn a core), a minimised window's no faster than
//     MINIMISED_FRAME_RATE. A window runs a frame only when one is wanted (FramePacing.h):
//     while something moves, when input or posted work comes, when the engine has something
//     due (engine/FrameDemand.h); in between it sleeps. It draws and presents only when the
//     picture changed (ui::SamePicture) or the window lost it. Headless without a script,
//     frames run at the frame rate.
//   - With a script the manual clock drives the engine: each frame moves it by one frame
//     interval (a wait's last frame by less, so that the wait ends exactly), with no
//     sleeping — the script runs faster than real time. The one exception: while a worker
//     task runs (network, decoding: the outside world), each frame also waits its interval
//     in real time, so the outside world gets the time the script says. In a window the
//     script always runs at that speed, so that a person can watch it. Headless, a frame
//     also waits (at most OUTSIDE_WORK_WAIT) for hand-offs still queued on threads the
//     engine does not own (engine::OutsideWork: the simulated ad SDK's callbacks), so a busy
//     machine does not change when they arrive in engine time.
//
// The services' platform: the simulated ad SDK (unless --ads none), the JSON-lines analytics
// log of --analytics-log, and the in-app browser of the desktop (a window is open) or the
// headless one, all set before the scene is made and dropped when the run ends.
//
// The window and a headless run draw the same picture (Renderer.h); a headless run draws
// only when a screenshot is taken. When no window can be opened (no display), the run goes
// on headless, with a warning.
//
// Threading: the main thread.
#pragma once

#include "engine/Clock.h"
#include "shell/Options.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>

namespace shell {

constexpr int MAX_FRAME_RATE = 60;
constexpr int MINIMISED_FRAME_RATE = 10;
constexpr std::chrono::milliseconds OUTSIDE_WORK_WAIT{500};
// The scene resource a run loads when nothing else is given ("Scenes/Main.yaml").
constexpr const char* MAIN_SCENE_RESOURCE = "Scenes/Main";
constexpr const char* MAIN_SCENE_NAME = "Main";
constexpr const char* SETTINGS_RESOURCE = "AppSettings";
// The folders a guide may leave out: the run takes them from the shipped resources.
constexpr std::array<const char*, 2> BUILT_IN_FOLDERS = {"Scenes", "Templates"};
// --show-fps draws its counter above every canvas of the application and of the test ads.
constexpr int FRAME_RATE_SORTING_ORDER = 1 << 20;

struct ProgramSetup {
    // Makes the scene once the engine runs; the default starts the application on
    // MAIN_SCENE_RESOURCE (its types, templates and scene) when the resources have it.
    // Exceptions it throws end the run as configuration errors.
    std::function<void()> buildScene;
    // The real program installs the crash-report handler; tests do not.
    bool installCrashHandler = false;
    std::FILE* err = stderr;
};

// Runs the application; returns the exit status (see ExitCode).
int RunProgram(const Options& options, const ProgramSetup& setup);

// Parses the command line and runs: what main() does.
int Main(int argc, char** argv, const ProgramSetup& setup = {});

// The frame interval for a target frame rate (<= 0: as fast as allowed), capped as above.
engine::Micros FrameInterval(int targetFrameRate);

}  // namespace shell
