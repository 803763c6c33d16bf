/*
 * Works out when the next frame may start and when it must, with the frame rate limit overriding
 * an earlier due time.
 */
#include "shell/FramePacing.h"

#include <algorithm>

namespace shell {

PacedFrame PaceNextFrame(engine::Micros frameStarted, engine::Micros interval, std::optional<engine::Micros> due) {
    engine::Micros notBefore = frameStarted + interval;
    engine::Micros wake = frameStarted + HEARTBEAT;
    if (due) wake = std::min(wake, *due);
    // A due time already past gives notBefore, which keeps wakeAt >= notBefore.
    return {notBefore, std::max(notBefore, wake)};
}

}  // namespace shell
