// Rasterised glyphs: each glyph of a face drawn once per pixel size by FreeType and kept.
// Outline glyphs become coverage masks; colour glyphs (emoji bitmaps) become premultiplied
// RGBA, scaled from the face's bitmap strike to the size asked for.
//
//     const ui::text::GlyphBitmap* g = ui::text::GlyphCache::Get(face, glyphId, 28.0f);
//     // draw g->pixels at (penX + g->left, baselineY - g->top)
//
// Sizes are kept to 1/4 pixel. The cache holds at most MAX_BYTES of pixels; past that it
// starts again (pointers returned earlier are then invalid: use one before the next Get).
//
// Threading: main thread only.
#pragma once

#include "ui/text/Faces.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui::text {

struct GlyphBitmap {
    int left = 0, top = 0;  // from the pen position on the baseline; top is up
    int width = 0, height = 0;
    bool color = false;
    std::vector<std::uint8_t> pixels;  // width × height coverage, or × 4 premultiplied RGBA
};

class GlyphCache {
public:
    static constexpr std::size_t MAX_BYTES = 32 * 1024 * 1024;

    // The glyph at `pixels` em size; nullptr when it cannot be drawn (no face).
    static const GlyphBitmap* Get(FaceId face, std::uint32_t glyph, float pixels);

    struct Stats {
        std::size_t glyphs = 0;
        std::size_t bytes = 0;       // pixels and bookkeeping
        std::size_t rasterised = 0;  // since the process began
    };
    static Stats GetStats();
    static void Clear();
};

}  // namespace ui::text
