// Sends FFmpeg's own diagnostics ("moov atom not found") to the engine log as plain
// messages, warnings and worse only: whoever called FFmpeg reports the failure that matters.
// Idempotent; any thread.
#pragma once

namespace platform {

void RouteFfmpegLog();

}  // namespace platform
