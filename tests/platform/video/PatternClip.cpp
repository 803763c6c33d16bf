/*
 * Writes a frame's index into a picture as coloured bands and reads it back. Both directions
 * divide the width into BITS equal bands and share two colours, so the reader also works on a
 * scaled picture, and the two layouts must change together.
 */
#include "PatternClip.h"

#include "platform/video/VideoClipWriter.h"

#include <cstdlib>

namespace vtest {

namespace {

// Eight bits hold 0 to 255, enough for 75 frames. PATTERN_WIDTH must stay a multiple of this, or
// the last columns would give a negative bit number.
constexpr int BITS = 8;
constexpr engine::Color32 ONE{240, 190, 40, 255};
constexpr engine::Color32 ZERO{30, 60, 210, 255};

bool Near(engine::Color32 a, engine::Color32 b) {
    constexpr int TOLERANCE = 40;  // lossy coding and colour subsampling
    // Alpha must be exactly 255, so a cleared, transparent pixel matches neither colour.
    return std::abs(a.r - b.r) < TOLERANCE && std::abs(a.g - b.g) < TOLERANCE && std::abs(a.b - b.b) < TOLERANCE &&
           a.a == 255;
}

}  // namespace

std::filesystem::path WritePatternClip(const std::filesystem::path& directory, const char* name, double soundHz) {
    std::filesystem::path path = directory / name;
    platform::WriteVideoClip(path, {PATTERN_WIDTH, PATTERN_HEIGHT, PATTERN_FPS, PATTERN_FRAMES, soundHz},
                             [](int index, std::vector<engine::Color32>& pixels) {
                                 const int band = PATTERN_WIDTH / BITS;
                                 for (int y = 0; y < PATTERN_HEIGHT; ++y)
                                     for (int x = 0; x < PATTERN_WIDTH; ++x) {
                                         // With bands of 60, x = 130 lies in band 2 and shows bit
                                         // 5; index 37 (00100101) has it set, so amber.
                                         int bit = BITS - 1 - x / band;
                                         pixels[static_cast<std::size_t>(y * PATTERN_WIDTH + x)] =
                                             (index >> bit) & 1 ? ONE : ZERO;
                                     }
                             });
    return path;
}

int ReadPatternIndex(const std::vector<engine::Color32>& pixels, int width, int height) {
    // Guards the sampling below: a width under 8 would give bands of zero, and a wrong size could
    // index past the end.
    if (width < BITS || height < 1 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return -1;
    int index = 0;
    const int band = width / BITS;
    for (int b = 0; b < BITS; ++b) {
        // The centre of the band on the middle row, farthest from edges that coding and scaling
        // blur.
        engine::Color32 c = pixels[static_cast<std::size_t>((height / 2) * width + b * band + band / 2)];
        if (Near(c, ONE)) index = index * 2 + 1;
        else if (Near(c, ZERO)) index = index * 2;
        else return -1;
    }
    return index;
}

}  // namespace vtest
