/*
 * Turns a face, glyph and size into a bitmap, drawn by FreeType on first request and afterwards
 * served from one process-wide map. `GlyphCache::Get` rounds the size, looks the key up and on a
 * miss calls `Rasterise`, which picks a bitmap strike or scales an outline and copies the result
 * out as coverage or colour. When the byte limit would be passed the whole map is emptied, which
 * ends the life of every pointer handed out before.
 */
#include "ui/text/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace ui::text {

namespace {

constexpr int MAX_PIXELS = 512;  // larger sizes are mistakes; drawn at this one

struct Cache {
    std::unordered_map<std::uint64_t, GlyphBitmap> glyphs;
    std::size_t bytes = 0;
    std::size_t rasterised = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

void CopyCoverage(const FT_Bitmap& bitmap, GlyphBitmap& out) {
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // Rows may be padded, so they are stepped by the pitch and not the width. In one-bit bitmaps
    // the leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
    const int pitch = std::abs(bitmap.pitch);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t* dst = &out.pixels[static_cast<std::size_t>(y) * out.width];
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
            for (int x = 0; x < out.width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
            std::copy(row, row + out.width, dst);
    }
}

// A BGRA bitmap (premultiplied) scaled by `scale` (<= 1 for emoji strikes) into RGBA, each
// target pixel the average of the source pixels it covers.
void CopyColor(const FT_Bitmap& bitmap, float scale, GlyphBitmap& out) {
    const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
    out.color = true;
    out.width = std::max(1, static_cast<int>(std::lround(sw * scale)));
    out.height = std::max(1, static_cast<int>(std::lround(sh * scale)));
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    const int pitch = std::abs(bitmap.pitch);
    const float fx = static_cast<float>(sw) / static_cast<float>(out.width);
    const float fy = static_cast<float>(sh) / static_cast<float>(out.height);
    for (int y = 0; y < out.height; ++y) {
        // The source range is at least one pixel each way. A bitmap 136 wide at scale 0.257
        // becomes 35 wide, a step of 3.886, so target column 1 averages source columns 3 to 6. An
        // empty source leaves `count` at 0 and gives a transparent pixel.
        int y0 = static_cast<int>(std::floor(y * fy)), y1 = std::max(y0 + 1, static_cast<int>(std::floor((y + 1) * fy)));
        y1 = std::min(y1, sh);
        for (int x = 0; x < out.width; ++x) {
            int x0 = static_cast<int>(std::floor(x * fx)), x1 = std::max(x0 + 1, static_cast<int>(std::floor((x + 1) * fx)));
            x1 = std::min(x1, sw);
            unsigned sum[4] = {0, 0, 0, 0}, count = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(sy) * pitch;
                for (int sx = x0; sx < x1; ++sx, ++count) {
                    const std::uint8_t* px = row + sx * 4;  // B G R A
                    sum[0] += px[2], sum[1] += px[1], sum[2] += px[0], sum[3] += px[3];
                }
            }
            std::uint8_t* dst = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
            for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>(count ? sum[c] / count : 0);
        }
    }
}

bool Rasterise(const Face& f, std::uint32_t glyph, float pixels, GlyphBitmap& out) {
    FT_Face face = f.Raster();
    if (!face) return false;
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
        // A bitmap face: the smallest strike at least as large, else the largest.
        int best = 0;
        // y_ppem is in 1/64 pixel. With strikes of 20, 32 and 64, a size of 28 moves from 20 to 32
        // and stays there, while a size of 100 climbs to 64.
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            float ppem = static_cast<float>(face->available_sizes[i].y_ppem) / 64.0f;
            float bestPpem = static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
            if ((ppem >= pixels && (bestPpem < pixels || ppem < bestPpem)) || (bestPpem < pixels && ppem > bestPpem)) best = i;
        }
        if (FT_Select_Size(face, best) != 0) return false;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return false;
        float strike = static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
        float scale = strike > 0 ? pixels / strike : 1;
        // The bitmap belongs to the face's glyph slot and is overwritten by the next load, so it
        // is copied out at once.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) CopyColor(bitmap, scale, out);
        else CopyCoverage(bitmap, out);
        out.left = static_cast<int>(std::lround(face->glyph->bitmap_left * scale));
        out.top = static_cast<int>(std::lround(face->glyph->bitmap_top * scale));
        return true;
    }
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 28.25 gives 1808.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72) != 0) return false;
    FT_Int32 flags = FT_LOAD_TARGET_LIGHT | (f.color ? FT_LOAD_COLOR : 0);
    if (FT_Load_Glyph(face, glyph, flags) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0) return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) CopyColor(bitmap, 1, out);
    else CopyCoverage(bitmap, out);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    return true;
}

}  // namespace

const GlyphBitmap* GlyphCache::Get(FaceId face, std::uint32_t glyph, float pixels) {
    if (face < 0 || face >= Faces::Count() || !(pixels > 0)) return nullptr;
    const int quarters = std::clamp(static_cast<int>(std::lround(pixels * 4)), 1, MAX_PIXELS * 4);
    // Glyph id in the low 32 bits, quarter pixels in the next 16 (at most 2048), face above them.
    // A size of 28.1 becomes 112 quarters and shares its entry with 28.0.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(face) << 48) | (static_cast<std::uint64_t>(quarters) << 32) | glyph;
    Cache& cache = TheCache();
    if (auto it = cache.glyphs.find(key); it != cache.glyphs.end()) return &it->second;
    GlyphBitmap made;
    // A glyph that cannot be drawn is kept as an empty bitmap, so it is not tried again on each
    // call, and the caller gets a zero-sized bitmap, not null.
    if (!Rasterise(Faces::Get(face), glyph, static_cast<float>(quarters) / 4.0f, made)) made = GlyphBitmap{};
    std::size_t bytes = made.pixels.size() + sizeof(GlyphBitmap) + 32;
    // Emptying comes before the insertion, so the new glyph survives it. Growth of the map does
    // not move its entries; only clearing invalidates pointers.
    if (cache.bytes + bytes > MAX_BYTES) Clear();
    cache.bytes += bytes;
    ++cache.rasterised;
    return &(cache.glyphs[key] = std::move(made));
}

GlyphCache::Stats GlyphCache::GetStats() {
    const Cache& cache = TheCache();
    return {cache.glyphs.size(), cache.bytes, cache.rasterised};
}

void GlyphCache::Clear() {
    TheCache().glyphs.clear();
    TheCache().bytes = 0;
}

}  // namespace ui::text
