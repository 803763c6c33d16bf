/*
 * Turns a run of text into glyphs with positions in em and remembers the result under a key built
 * from every argument of Shape. A lookup comes first; on a miss the run is either laid out with a
 * fixed advance per code point, when there is no face, or shaped by HarfBuzz and divided by the
 * face's units per em. One cache object, built at first use, holds the runs, a HarfBuzz buffer
 * used again for each run, and the counter behind GetShapingStats. References handed out point
 * into that cache, so emptying it ends them.
 */
#include "ui/text/Shaping.h"

#include <hb.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace ui::text {

namespace {

struct Cache {
    std::unordered_map<std::string, std::unique_ptr<ShapedRun>> runs;
    hb_buffer_t* buffer = hb_buffer_create();
    // Counts cache misses, runs without a font included; clearing the cache does not reset it.
    std::size_t shaped = 0;
    ~Cache() { hb_buffer_destroy(buffer); }
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Bytes of the form 10xxxxxx continue a code point and are skipped, so "é" (C3 A9) gives one glyph
// at cluster 0 and the next character starts at cluster 2.
void ShapeWithoutFont(std::string_view utf8, ShapedRun& out) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        out.glyphs.push_back({0, static_cast<std::uint32_t>(i), FALLBACK_ADVANCE, 0, 0});
        out.advance += FALLBACK_ADVANCE;
    }
}

}  // namespace

const ShapedRun& Shape(std::string_view utf8, FaceId face, bool rightToLeft, std::string_view script,
                       std::string_view features, std::string_view before, std::string_view after) {
    Cache& cache = TheCache();
    std::string key;
    key.reserve(utf8.size() + script.size() + features.size() + 16);
    key.append(utf8);
    key += '\0';
    key += std::to_string(face);
    key += rightToLeft ? 'r' : 'l';
    key.append(script);
    key += '|';
    key.append(features);
    // The separator keeps the two sides apart: "ab" before and nothing after must not share a key
    // with "a" before and "b" after.
    if (!before.empty() || !after.empty()) {
        key += '\0';
        key.append(before);
        key += '\0';
        key.append(after);
    }
    if (auto it = cache.runs.find(key); it != cache.runs.end()) return *it->second;
    // Emptied before the new run goes in, so the reference returned below survives.
    if (cache.runs.size() >= MAX_CACHED_RUNS) cache.runs.clear();

    auto run = std::make_unique<ShapedRun>();
    if (face == NO_FACE) {
        ShapeWithoutFont(utf8, *run);
    } else {
        const Face& f = Faces::Get(face);
        hb_buffer_t* buffer = cache.buffer;
        hb_buffer_clear_contents(buffer);
        if (before.empty() && after.empty()) {
            hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
        } else {
            // HarfBuzz takes the context as the text around the item it shapes.
            std::string around;
            around.reserve(before.size() + utf8.size() + after.size());
            around.append(before).append(utf8).append(after);
            hb_buffer_add_utf8(buffer, around.data(), static_cast<int>(around.size()), static_cast<unsigned>(before.size()),
                               static_cast<int>(utf8.size()));
        }
        hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (!script.empty())
            hb_buffer_set_script(buffer, hb_script_from_string(script.data(), static_cast<int>(script.size())));
        hb_buffer_guess_segment_properties(buffer);
        // The language stays unset: shaping must not depend on the process locale.
        std::vector<hb_feature_t> parsed;
        std::size_t at = 0;
        // Cuts at commas: "-liga,+smcp" gives bytes 0 to 5, then 6 to the end. A piece HarfBuzz
        // cannot parse is left out.
        while (at < features.size()) {
            std::size_t comma = features.find(',', at);
            if (comma == std::string_view::npos) comma = features.size();
            hb_feature_t feature;
            if (hb_feature_from_string(features.data() + at, static_cast<int>(comma - at), &feature))
                parsed.push_back(feature);
            at = comma + 1;
        }
        hb_shape(f.shaper, buffer, parsed.data(), static_cast<unsigned>(parsed.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        const float em = static_cast<float>(f.unitsPerEm);
        run->glyphs.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph& g = run->glyphs[i];
            g.id = info[i].codepoint;
            // HarfBuzz counts clusters from the start of the whole buffer text, context included.
            // With 4 bytes before the run, its first cluster arrives as 4 and is stored as 0.
            g.cluster = info[i].cluster - static_cast<std::uint32_t>(before.size());
            g.advance = static_cast<float>(pos[i].x_advance) / em;
            g.x = static_cast<float>(pos[i].x_offset) / em;
            g.y = static_cast<float>(pos[i].y_offset) / em;
            run->advance += g.advance;
        }
    }
    ++cache.shaped;
    return *cache.runs.emplace(std::move(key), std::move(run)).first->second;
}

ShapingStats GetShapingStats() { return {TheCache().shaped, TheCache().runs.size()}; }

void ClearShapingCache() { TheCache().runs.clear(); }

}  // namespace ui::text
