// Frame demand: what the next frame is needed for, so that the shell can sleep between
// frames when nothing moves and still run every frame something asked for.
//
//     engine::FrameDemand::NextFrame();                          // a tween runs: keep frames coming
//     engine::FrameDemand::At(due, engine::TimeBase::Unscaled);  // a timer is due then
//     std::optional<engine::Micros> at = engine.NextFrameDue();  // the shell, after a frame
//
// Demand is gathered while a frame runs and read after it (Engine::NextFrameDue); each
// frame starts with none. Besides what is asked here, the engine itself wants the next frame
// after a frame that did something (input arrived, posted work ran, components started or
// were destroyed) and while work or input waits for a frame: watchers that poll a value each
// frame thus see every change, one frame later as always. Frames that run run every phase,
// so engine time keeps its meaning; a sleeping shell only leaves out frames in which nothing
// would have happened.
//
// Wake() is for other threads: it ends the shell's wait (MainThread::Post calls it).
//
// Threading: main thread only, except Wake (any thread) and SetWaker (main thread, with no
// worker calling Wake meanwhile being harmless: the waker is swapped under a lock).
#pragma once

#include "engine/Clock.h"

#include <functional>

namespace engine {

// The time lines a due time can be read on (see Time.h).
enum class TimeBase { Scaled, Unscaled, Real };

class FrameDemand {
public:
    // The next frame is wanted as soon as the frame rate allows (something changes on
    // screen each frame: a tween, a moving scroll, a playing video).
    static void NextFrame();
    // A frame is wanted at the first clock reading where `at` has come on `base`
    // (Time::Now, Time::UnscaledNow or Time::RealTimeSinceStart).
    static void At(Micros at, TimeBase base);
    // Ends the shell's wait from any thread.
    static void Wake();
    // The shell's way to be woken; empty: none.
    static void SetWaker(std::function<void()> waker);
};

}  // namespace engine
