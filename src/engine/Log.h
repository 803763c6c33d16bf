// The engine's log. Every message goes to the log-message event of the application on the
// main thread (Application::LogMessageReceived) and, at or above the stderr level, to stderr.
//
// Threading: Log may be called from any thread; a message logged on a worker reaches the
// event in a later frame, through the main-thread queue.
#pragma once

#include <string>

namespace engine {

// Numbered as the application's log types are.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

void Log(LogType type, std::string message, std::string stackTrace = {});
inline void LogInfo(std::string message) { Log(LogType::Log, std::move(message)); }
inline void LogWarning(std::string message) { Log(LogType::Warning, std::move(message)); }
inline void LogError(std::string message) { Log(LogType::Error, std::move(message)); }

// Messages of this importance or more also go to stderr (default: warnings and errors;
// the environment variable VELLOR_LOG=all prints everything, VELLOR_LOG=none nothing).
void SetStderrThreshold(LogType least);

}  // namespace engine
