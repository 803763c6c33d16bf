// Writes a video file from pictures that the caller paints, with FFmpeg's own MPEG-4 video
// encoder and, for an optional tone as the sound track, its AAC encoder (both built in, no
// outside codec library needed): for tests, benchmarks and sample clips. The container
// follows the file's extension (.mp4, .mkv).
//
//     platform::WriteVideoClip("clip.mp4", {480, 270, 25, 75},
//         [](int index, std::vector<engine::Color32>& pixels) { ... paint frame `index` ... });
//
// Failures (unknown extension, unwritable path, bad size) throw std::runtime_error.
// Threading: any thread; touches no engine object.
#pragma once

#include "engine/Assets.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace platform {

struct VideoClipSettings {
    int width = 480;  // even sizes: the encoder stores colour at half resolution
    int height = 270;
    int framesPerSecond = 25;
    int frameCount = 75;
    double soundHz = 0;  // > 0: a stereo AAC sound track with a sine tone of this pitch
};

// `paint` gets the frame index and width × height pixels (rows from the top down) to fill.
void WriteVideoClip(const std::filesystem::path& path, const VideoClipSettings& settings,
                    const std::function<void(int index, std::vector<engine::Color32>& pixels)>& paint);

}  // namespace platform
