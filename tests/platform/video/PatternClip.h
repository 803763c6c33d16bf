// A synthetic test clip whose every frame shows its own index, so that a decoded picture
// (or a texture) tells which frame it is: eight vertical bands, the leftmost the highest
// bit, amber for 1 and blue for 0. The bands are wide enough to survive lossy coding and
// scaling to half size.
#pragma once

#include "engine/Assets.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace vtest {

constexpr int PATTERN_WIDTH = 480;
constexpr int PATTERN_HEIGHT = 270;
constexpr int PATTERN_FPS = 25;
constexpr int PATTERN_FRAMES = 75;  // three seconds
constexpr std::chrono::microseconds PATTERN_FRAME_TIME{1000000 / PATTERN_FPS};

// Writes the clip into `directory` under `name` (the extension picks the container), with a
// sine tone of `soundHz` as its sound track when that is above 0.
std::filesystem::path WritePatternClip(const std::filesystem::path& directory, const char* name = "pattern.mp4",
                                       double soundHz = 0);

// The index that a picture of the pattern shows; -1 when a band is neither colour.
int ReadPatternIndex(const std::vector<engine::Color32>& pixels, int width, int height);

}  // namespace vtest
