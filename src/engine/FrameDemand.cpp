/*
 * Collects requests for further frames in the engine's current state, keeping the earliest due
 * time per time base, and wakes the waiting shell through a replaceable callback.
 */
#include "engine/FrameDemand.h"

#include "engine/EngineInternal.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {
std::mutex wakerMutex;
std::function<void()> installedWaker;
}  // namespace

void FrameDemand::NextFrame() { CurrentState().demand.nextFrame = true; }

void FrameDemand::At(Micros at, TimeBase base) {
    auto& due = CurrentState().demand.due[static_cast<int>(base)];
    // With 500 already due, asking for 800 keeps 500 and asking for 300 lowers it.
    due = due ? std::min(*due, at) : at;
}

void FrameDemand::Wake() {
    std::lock_guard lock(wakerMutex);
    // Runs with the lock held, so a waker must not call Wake or SetWaker.
    if (installedWaker) installedWaker();
}

void FrameDemand::SetWaker(std::function<void()> waker) {
    std::lock_guard lock(wakerMutex);
    installedWaker = std::move(waker);
}

}  // namespace engine
