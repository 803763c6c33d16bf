// The frame queue: all per-frame work of the reactive layer, run from one engine phase hook
// at the start of the Update phase.
//
// The rules the application relies on:
//   - Work runs in the order it was scheduled (a periodic item keeps its place).
//   - Work scheduled in frame N first runs in the tick of frame N+1, whatever phase of frame
//     N scheduled it (the tick of frame N itself included).
//   - A timer fires at the first tick of a later frame whose clock reading is >= its due
//     time, so Timer(0) fires in the next frame; a periodic timer fires at most once a tick.
//   - DelayFrame(n) delivers a notification in the tick of frame N+n; NextFrame() emits in
//     the tick of the next frame and completes.
//   - Nothing scheduled fires inside Subscribe. What fires there: the first value of
//     ObserveEveryValueChanged, the replay of a ReactiveProperty, and sources already at
//     their end (Return, Empty, a completed subject or shared stream, a gone object's
//     OnDestroyAsObservable).
//   - An exception thrown by one item is logged as an exception and ends that item; the
//     rest of the tick goes on.
//
// The hook is installed lazily for the running engine (Engine::RunId tells a new run);
// work left over from an earlier run is dropped without being run.
//
// Threading: main thread only.
#pragma once

#include "engine/Clock.h"
#include "engine/FrameDemand.h"

#include <cstdint>
#include <memory>

namespace rx {

// Which engine clock a timer or throttle reads.
//   Scaled    Time::Now(): stands still under time scale 0
//   Unscaled  Time::UnscaledNow(): frame-sampled, ignores the time scale
//   Real      Time::RealTimeSinceStart(): the live clock (sampled once per tick for timers)
enum class TimeKind { Scaled, Unscaled, Real };

namespace detail {

class FrameWork {
public:
    virtual ~FrameWork() = default;
    // Called in each tick of a frame after the one it was scheduled in, until it returns
    // false or is cancelled.
    virtual bool Tick() = 0;
    // What the item needs of the frames to come (engine/FrameDemand.h), asked after each
    // tick and when it is scheduled: by default the next frame. Timers name their due
    // time; watchers that only poll (a value, every update) ask nothing, since they can see
    // a change only in a frame that runs anyway.
    virtual void Demand() const;

    bool cancelled = false;  // the queue drops the item at its next walk

private:
    friend class FrameQueue;
    std::int64_t scheduledFrame = 0;
};

// Appends `work` to the queue of the running engine. Fails with InvalidOperationError
// when no engine runs.
void Schedule(std::shared_ptr<FrameWork> work);

// The engine's time line of a time kind.
engine::TimeBase BaseOf(TimeKind kind);

// The reading of `kind` now (inside a tick, Real is the reading taken at its start).
engine::Micros Now(TimeKind kind);
std::int64_t FrameNow();

}  // namespace detail
}  // namespace rx
