// Shaping: a run of text in one face, direction and script turned into positioned glyphs by
// HarfBuzz (ligatures, Arabic joining, Indic reordering, marks, kerning).
//
//     const ui::text::ShapedRun& run = ui::text::Shape("नमस्ते", face, false, "Deva");
//     for (const auto& g : run.glyphs) ...   // visual order; g.cluster: byte in the text
//
// Positions are in em, so one shaping serves every size. Shaped runs are cached by text,
// face, direction, script and features: a steady frame reshapes nothing. A reference
// returned stays valid until the next call of Shape (the cache may be emptied then).
// Without any font, every code point gets FALLBACK_ADVANCE and glyph 0.
//
// Threading: main thread only.
#pragma once

#include "ui/text/Faces.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ui::text {

constexpr float FALLBACK_ADVANCE = 0.6f;  // em per code point when no font opens
// Past this many cached runs the cache starts again (a frame of a page uses far fewer).
constexpr std::size_t MAX_CACHED_RUNS = 20000;

struct ShapedGlyph {
    std::uint32_t id = 0;
    std::uint32_t cluster = 0;  // byte offset of its cluster in the shaped text
    float advance = 0;          // em
    float x = 0, y = 0;         // em, offset from the pen; y up
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs;  // in visual order (right to left runs reversed)
    float advance = 0;                // em
};

// `script` is an ISO 15924 tag ("Latn", "Arab"); empty lets HarfBuzz guess. Features in
// HarfBuzz's syntax ("-liga,+smcp"), empty for the defaults.
// `before` and `after` are the text around the run in its paragraph (a few characters are
// enough): they are not shaped, but letters at the run's ends join across them (an Arabic
// word with one letter in bold or in a link keeps its joined forms).
const ShapedRun& Shape(std::string_view utf8, FaceId face, bool rightToLeft, std::string_view script,
                       std::string_view features = {}, std::string_view before = {}, std::string_view after = {});

// Counters for tests and benchmarks.
struct ShapingStats {
    std::size_t shaped = 0;  // runs HarfBuzz shaped
    std::size_t cached = 0;  // runs in the cache now
};
ShapingStats GetShapingStats();
void ClearShapingCache();

}  // namespace ui::text
