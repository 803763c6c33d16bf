// Runs one callback of the UI framework, logging what it throws (flow-internal).
//
// A failing listener or hook must not leave a broadcast or an animation half done: the
// failure goes to the log as an exception and the others still run.
#pragma once

#include "engine/Log.h"

#include <exception>
#include <string>

namespace flow::detail {

template <class F>
void Guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        engine::Log(engine::LogType::Exception, std::string(where) + ": " + e.what());
    } catch (...) {
        engine::Log(engine::LogType::Exception, std::string(where) + ": unknown exception");
    }
}

}  // namespace flow::detail
