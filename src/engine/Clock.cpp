/*
 * Reads the steady clock, which never runs backwards, and sleeps until a deadline, returning at
 * once if it has passed.
 */
#include "engine/Clock.h"

#include <thread>

namespace engine {

Micros RealClock::Now() const {
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void RealClock::WaitUntil(Micros until) {
    Micros left = until - Now();
    if (left > Micros{0}) std::this_thread::sleep_for(left);
}

}  // namespace engine
