// State of the UI framework that lives for one engine run (flow-internal).
//
// Each accessor gives the state of the current run; a new engine run starts with fresh
// state, so a test's views, popups and listeners never leak into the next test.
#pragma once

#include "engine/Engine.h"

#include <cstdint>

namespace flow::detail {

// `T` is default-constructible; the instance is rebuilt when the engine run changes.
template <class T>
T& PerRun() {
    static T value;
    static std::uint64_t run = 0;
    std::uint64_t now = engine::Engine::RunId();
    if (run != now) {
        value = T{};
        run = now;
    }
    return value;
}

}  // namespace flow::detail
