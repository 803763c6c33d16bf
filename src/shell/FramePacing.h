// When the next frame of a run on the real clock starts.
//
//     PacedFrame p = PaceNextFrame(frameStarted, FrameInterval(60), engine.NextFrameDue());
//     window.WaitEvents(engine, p.notBefore, ...);   // input gathers until the frame rate allows
//     if (nothing came) window.WaitEvents(engine, p.wakeAt, ..., stop at the first event);
//
// A frame is never sooner than one frame interval after the last one started; it is later
// when nothing asked for it: at the engine's due time (a timer, a tween's end, a video
// frame), or when input or posted work arrives. With nothing due at all the loop still
// runs a frame every HEARTBEAT, so that a deadline polled without telling the engine
// (FrameDemand.h) is late by at most that much.
#pragma once

#include "engine/Clock.h"

#include <optional>

namespace shell {

constexpr engine::Micros HEARTBEAT{1'000'000};

struct PacedFrame {
    engine::Micros notBefore;  // the frame rate's limit
    engine::Micros wakeAt;     // without input meanwhile (>= notBefore)
};

PacedFrame PaceNextFrame(engine::Micros frameStarted, engine::Micros interval, std::optional<engine::Micros> due);

}  // namespace shell
