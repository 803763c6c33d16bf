/*
 * Installs a log callback in FFmpeg that formats its messages and passes them to the engine log.
 */
#include "platform/video/FfmpegLog.h"

#include "engine/Log.h"

#include "platform/video/FfmpegLibrary.h"

#include <cstdarg>
#include <mutex>
#include <string>

namespace platform {

namespace {

void Forward(void* context, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as messages get less severe.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int prefix = 1;
    // Text beyond the buffer is cut off.
    Ffmpeg().av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) engine::LogInfo("ffmpeg: " + text);
}

}  // namespace

void RouteFfmpegLog() {
    static std::once_flag once;
    // If loading throws, the flag stays unset and a later call tries again.
    std::call_once(once, [] { Ffmpeg().av_log_set_callback(&Forward); });
}

}  // namespace platform
