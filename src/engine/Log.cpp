/*
 * Prints sufficiently important messages to stderr on the calling thread, then passes every
 * message on towards the application's log event, whatever the threshold. On the main thread Log
 * delivers at once; elsewhere it posts the delivery to the main-thread queue, so a worker's stderr
 * line comes before any handler sees the message. The threshold is shared by all threads and
 * starts from the environment.
 */
#include "engine/Log.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

// Importance for the stderr filter: Log < Warning < Assert/Error/Exception.
int Importance(LogType type) {
    switch (type) {
        case LogType::Log: return 0;
        case LogType::Warning: return 1;
        default: return 2;
    }
}

int InitialThreshold() {
    const char* env = std::getenv("VELLOR_LOG");
    if (env && std::strcmp(env, "all") == 0) return 0;
    // 3 lies above the highest importance, 2, so nothing is printed.
    if (env && std::strcmp(env, "none") == 0) return 3;
    return 1;
}

std::atomic<int> threshold{InitialThreshold()};
std::mutex stderrMutex;
thread_local int deliveryDepth = 0;

void Deliver(LogType type, const std::string& message, const std::string& stackTrace) {
    // Depths 0, 1 and 2 deliver; a fourth nested call sees 3 and returns, after Log has already
    // dealt with stderr.
    if (!Engine::TryCurrent() || deliveryDepth > 2) return;  // a handler that logs must not recurse forever
    ++deliveryDepth;
    try {
        Application::LogMessageReceived().Invoke(message, stackTrace, type);
    } catch (...) {
        // A failing log handler must not take the logger down with it.
    }
    --deliveryDepth;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "error";
        case LogType::Assert: return "assert";
        case LogType::Warning: return "warning";
        case LogType::Log: return "log";
        case LogType::Exception: return "exception";
    }
    return "log";
}

void SetStderrThreshold(LogType least) { threshold = Importance(least); }

void Log(LogType type, std::string message, std::string stackTrace) {
    if (Importance(type) >= threshold.load()) {
        // The lock ends with this block, before Deliver: a handler that logs takes this
        // non-recursive mutex again.
        std::lock_guard lock(stderrMutex);
        std::fprintf(stderr, "[%s] %s%s%s\n", LogTypeName(type), message.c_str(), stackTrace.empty() ? "" : "\n  ",
                     stackTrace.c_str());
    }
    if (MainThread::IsMainThread()) {
        Deliver(type, message, stackTrace);
    } else {
        MainThread::Post([type, message = std::move(message), stackTrace = std::move(stackTrace)] {
            Deliver(type, message, stackTrace);
        });
    }
}

}  // namespace engine
