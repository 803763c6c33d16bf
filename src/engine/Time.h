// The engine's time, read by everything that waits: timers, throttles, fades, pacing.
// Values are sampled once at the start of each frame, except RealTimeSinceStart, which
// reads the clock live.
//
//   Now()              scaled time since start: advances by delta × TimeScale()
//   UnscaledNow()      time since start, ignoring the time scale, frame-sampled
//   RealTimeSinceStart live clock time since start
//   DeltaTime()        scaled duration of the last frame; UnscaledDeltaTime() without scale
//   FrameCount()       frames begun so far; the first frame is frame 1
//
// Threading: main thread only.
#pragma once

#include "engine/Clock.h"

#include <cstdint>

namespace engine {

class Time {
public:
    static Micros Now();
    static Micros UnscaledNow();
    static Micros RealTimeSinceStart();
    static Micros DeltaTime();
    static Micros UnscaledDeltaTime();
    static std::int64_t FrameCount();
    static float TimeScale();
    static void TimeScale(float scale);  // negative values are taken as 0

    // Seconds, for code that computes with floats.
    static double NowSeconds() { return Now().count() / 1e6; }
    static double DeltaSeconds() { return DeltaTime().count() / 1e6; }
};

}  // namespace engine
