// The application as the engine sees it: identity, running state, focus / pause / quit
// events, the main-thread log-message event, the target frame rate and screen orientation.
// Stored crash reports, the device browser and the data directory are in their own headers
// (CrashReports.h, Device.h, Paths.h).
//
// Threading: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/Log.h"

#include <string>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, Headless };
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Application {
public:
    static const std::string& Identifier();
    static RuntimePlatform Platform();
    // True while an engine runs (false in authoring tools and before start).
    static bool IsPlaying();
    static bool IsFocused();
    static bool IsPaused();

    static int TargetFrameRate();
    static void TargetFrameRate(int framesPerSecond);  // <= 0: as fast as the shell can

    static ScreenOrientation Orientation();
    static void Orientation(ScreenOrientation value);

    // The window's title as the application wants it (the shell shows it; a headless run
    // keeps it for scripts). Empty until set.
    static const std::string& Title();
    static void Title(std::string value);

    // Asks the shell to end the run after the current frame.
    static void Quit();

    static Event<bool>& FocusChanged();  // true: gained
    static Event<bool>& PauseChanged();  // true: paused
    static Event<>& Quitting();          // once, before the scene is torn down
    // Message, stack trace text, type; on the main thread.
    static Event<const std::string&, const std::string&, LogType>& LogMessageReceived();
};

}  // namespace engine
