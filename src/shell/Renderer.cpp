/*
 * Draws a list of commands into one RGBA surface, in software. A draw takes the requested area as
 * its outermost clip, clears it and walks the commands in order: clip commands push and pop pixel
 * boxes on a stack, and the others go to the fill, texture or text path, which cuts its box by the
 * top of that stack before it touches memory. Texture copies are kept between draws, keyed by
 * object id, and glyph bitmaps come from the shared glyph cache. ChangedArea needs no renderer: it
 * compares two lists, so that a caller can redraw only what differs.
 */
#include "shell/Renderer.h"

#include "engine/Log.h"
#include "ui/DrawList.h"
#include "ui/Text.h"
#include "ui/text/GlyphCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace shell {

namespace {

// The slot goes to the upper 32 bits and the serial below it, so slot 2 with serial 5 gives
// 0x200000005, and a texture that reuses a slot under another serial does not find the older one's
// pixels.
std::uint64_t Key(engine::ObjectId id) { return (static_cast<std::uint64_t>(id.slot) << 32) | id.serial; }

// Clamps before scaling, so a component outside 0..1 cannot wrap when it is cut to a byte later;
// 0.5 becomes 127.5 and rounds to 128.
int Channel(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// a × b / 255, rounded, for 0..255 values.
inline int Mul255(int a, int b) {
    // Gets the rounded quotient without a division. For 255 × 255, t is 65153, t >> 8 is 254, and
    // (65153 + 254) >> 8 is 255, so multiplying by 255 leaves a value as it was.
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Blends `src` (straight alpha `a`, 0..255) over the pixel at `d`.
inline void Blend(std::uint8_t* d, int r, int g, int b, int a) {
    if (a <= 0) return;
    // Full alpha replaces the pixel and does not need to read what was there.
    if (a >= 255) {
        d[0] = static_cast<std::uint8_t>(r), d[1] = static_cast<std::uint8_t>(g), d[2] = static_cast<std::uint8_t>(b);
        d[3] = 255;
        return;
    }
    // The two weights add up to 255, so each sum below fits a byte. Over an opaque pixel the alpha
    // stays 255: with a = 100 it is 100 + 155.
    int na = 255 - a;
    d[0] = static_cast<std::uint8_t>(Mul255(r, a) + Mul255(d[0], na));
    d[1] = static_cast<std::uint8_t>(Mul255(g, a) + Mul255(d[1], na));
    d[2] = static_cast<std::uint8_t>(Mul255(b, a) + Mul255(d[2], na));
    d[3] = static_cast<std::uint8_t>(a + Mul255(d[3], na));
}

// The pixels whose centres lie in [from, from + size): first and one past the last.
inline void Span(float from, float size, int& first, int& end) {
    // A span from 2.5 of size 3 gives first = 2 and end = 5, the pixels with centres 2.5, 3.5 and
    // 4.5. Where one rect ends exactly where the next begins, both round the shared edge alike, so
    // there is no gap and no pixel is blended twice.
    first = static_cast<int>(std::ceil(from - 0.5f));
    end = static_cast<int>(std::ceil(from + size - 0.5f));
}

// A half-open box of pixels. Intersecting boxes that do not meet gives x1 below x0 (or y1 below
// y0) instead of zeros, which is why Empty compares with <= and callers ask it before they use the
// size.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    Box Intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Font sizes outside this range are clamped (giant sizes are mistakes).
constexpr float MIN_FONT_PIXELS = 1;
constexpr float MAX_FONT_PIXELS = 512;

}  // namespace

struct Renderer::State {
    // Owned, but State has no destructor: Renderer's destructor and Resize free it.
    SDL_Surface* surface = nullptr;
    float scale = 1;  // pixels per unit of the draw list
    // Counts draws, partial ones too; it is the clock by which cached textures age.
    std::int64_t frame = 0;
    Stats stats;

    // A private copy of a texture's pixels. A width of 0 marks an entry that has not been filled
    // yet.
    struct CachedTexture {
        std::vector<engine::Color32> pixels;
        int width = 0, height = 0;
        std::uint64_t version = 0;
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::uint64_t, CachedTexture> textures;


    // Each box is already cut by the ones below it, so the last one alone is the clip in force.
    std::vector<Box> clips;
    // Kept between calls so that a textured draw need not allocate each time.
    std::vector<int> columns;  // scratch: source column per target column
    Box drawn;  // what the last Draw made

    // RGBA32 puts the bytes in memory as R, G, B, A on any machine, the order in which Blend and
    // the fills write them.
    void Create(int width, int height) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) throw std::runtime_error(std::string("cannot make a picture to draw in: ") + SDL_GetError());
    }

    // Steps by the surface's pitch, as a row may take more bytes than its width × 4.
    std::uint8_t* Row(int y) const { return static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch; }
    Box Screen() const { return {0, 0, surface->w, surface->h}; }
    Box Clip() const { return clips.empty() ? Screen() : clips.back(); }

    // Pixels from the top of the picture to a y of the draw list (origin at the lower left).
    float Top(float y) const { return static_cast<float>(surface->h) - y * scale; }

    // The pixels of a rect of the draw list.
    Box ToPixels(const engine::Rect& r) const {
        // The draw list counts y upwards and the surface downwards, so the rect's upper edge gives
        // the first row. On a surface 100 high at scale 2, a rect with y 10 and height 5 has YMax
        // 15, so Top is 70 and the rows are 70 to 79.
        Box b;
        Span(r.x * scale, r.width * scale, b.x0, b.x1);
        Span(Top(r.YMax()), r.height * scale, b.y0, b.y1);
        return b;
    }

    // Draw calls this every 60th frame only, so an unused copy goes 121 to 180 frames after its
    // last use.
    void Evict() {
        std::erase_if(textures, [&](const auto& e) { return frame - e.second.lastUsed > CACHE_FRAMES; });
    }

    // Overwrites without blending, alpha included. Copying the four bytes into one word keeps
    // their order in memory whatever the machine's byte order, and lets a whole row be filled at
    // once.
    void Clear(engine::Color c, const Box& b) {
        std::uint8_t px[4] = {static_cast<std::uint8_t>(Channel(c.r)), static_cast<std::uint8_t>(Channel(c.g)),
                              static_cast<std::uint8_t>(Channel(c.b)), static_cast<std::uint8_t>(Channel(c.a))};
        std::uint32_t value;
        std::memcpy(&value, px, 4);
        for (int y = b.y0; y < b.y1; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(Row(y));
            std::fill(row + b.x0, row + b.x1, value);
        }
    }

    void Draw(const ui::DrawList& list, const Box& area);

    void FillRect(const ui::DrawCommand& c) {
        Box b = ToPixels(c.rect).Intersect(Clip());
        if (b.Empty()) return;
        int r = Channel(c.color.r), g = Channel(c.color.g), bl = Channel(c.color.b), a = Channel(c.color.a);
        // An opaque fill gives what Blend would give at alpha 255, but writes whole words.
        if (a >= 255) {
            std::uint8_t px[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(bl), 255};
            std::uint32_t value;
            std::memcpy(&value, px, 4);
            for (int y = b.y0; y < b.y1; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(Row(y));
                std::fill(row + b.x0, row + b.x1, value);
            }
            return;
        }
        for (int y = b.y0; y < b.y1; ++y) {
            std::uint8_t* d = Row(y) + b.x0 * 4;
            for (int x = b.x0; x < b.x1; ++x, d += 4) Blend(d, r, g, bl, a);
        }
    }

    // Returns the cached copy, refreshed when the texture's version has moved on. The pointer
    // holds for the rest of the command: entries are dropped only at the end of a draw, and adding
    // to an unordered_map does not move its elements.
    const CachedTexture* Pixels(engine::Texture2D* texture) {
        auto& entry = textures[Key(texture->Id())];
        entry.lastUsed = frame;
        // The width test forces the first copy, since a fresh entry's version 0 could equal the
        // texture's own.
        if (entry.width == 0 || entry.version != texture->Version()) {
            entry.pixels = texture->Pixels();
            entry.width = texture->Width();
            entry.height = texture->Height();
            entry.version = texture->Version();
            ++stats.textureUploads;
        }
        return &entry;
    }

    // `source` in texture pixels (origin at the top left), stretched over `c.rect`.
    void DrawTextured(const ui::DrawCommand& c, engine::Rect source) {
        const CachedTexture* t = Pixels(c.texture);
        // Must come before the scale factors below, which divide by the rect's width and height.
        if (source.width <= 0 || source.height <= 0 || c.rect.width <= 0 || c.rect.height <= 0) return;
        Box full = ToPixels(c.rect);
        Box b = full.Intersect(Clip());
        if (b.Empty()) return;
        int tr = Channel(c.color.r), tg = Channel(c.color.g), tb = Channel(c.color.b), ta = Channel(c.color.a);
        // Nearest sampling at each pixel centre.
        const float sx = source.width / (c.rect.width * scale), sy = source.height / (c.rect.height * scale);
        // The unrounded edges of the whole rect, not of the clipped box, so a clipped or partial
        // draw picks the same texels as a full one.
        const float left = c.rect.x * scale, top = Top(c.rect.YMax());
        // The source column depends on x only, so it is worked out once and used for every row.
        columns.resize(static_cast<std::size_t>(b.x1 - b.x0));
        for (int x = b.x0; x < b.x1; ++x) {
            // Four texels over eight pixels give sx = 0.5; the pixel 3 from the left edge samples
            // at 3.5 × 0.5 = 1.75, so column 1. The clamp catches rounding at the edges and
            // sources that reach outside the texture.
            int u = static_cast<int>(std::floor(source.x + (static_cast<float>(x) + 0.5f - left) * sx));
            columns[x - b.x0] = std::clamp(u, 0, t->width - 1);
        }
        // A white, opaque tint would leave each channel unchanged, so the multiplications are
        // skipped.
        const bool plain = tr == 255 && tg == 255 && tb == 255 && ta == 255;
        for (int y = b.y0; y < b.y1; ++y) {
            int v = static_cast<int>(std::floor(source.y + (static_cast<float>(y) + 0.5f - top) * sy));
            v = std::clamp(v, 0, t->height - 1);
            const engine::Color32* srcRow = &t->pixels[static_cast<std::size_t>(v) * t->width];
            std::uint8_t* d = Row(y) + b.x0 * 4;
            for (int x = b.x0; x < b.x1; ++x, d += 4) {
                const engine::Color32 s = srcRow[columns[x - b.x0]];
                if (plain) Blend(d, s.r, s.g, s.b, s.a);
                else Blend(d, Mul255(s.r, tr), Mul255(s.g, tg), Mul255(s.b, tb), Mul255(s.a, ta));
            }
        }
    }

    // One glyph's pixels with their top-left corner at (left, top), tinted by `color`.
    void DrawGlyph(const ui::text::GlyphBitmap& g, int left, int top, int r, int gr, int bl, int a) {
        // The clipped box may start inside the glyph; the offsets y - top and b.x0 - left below
        // then skip the hidden rows and columns.
        Box b = Box{left, top, left + g.width, top + g.height}.Intersect(Clip());
        if (b.Empty()) return;
        for (int y = b.y0; y < b.y1; ++y) {
            std::uint8_t* d = Row(y) + b.x0 * 4;
            // Colour glyphs hold four bytes a pixel, the others one byte of coverage, so the two
            // index their pixels differently.
            if (g.color) {
                // Premultiplied colour: only the alpha of the tint applies.
                const std::uint8_t* px = &g.pixels[(static_cast<std::size_t>(y - top) * g.width + (b.x0 - left)) * 4];
                for (int x = b.x0; x < b.x1; ++x, d += 4, px += 4) {
                    int pa = Mul255(px[3], a);
                    if (pa <= 0) continue;
                    int na = 255 - pa;
                    // The colour is multiplied by its own alpha already, so only the tint's alpha
                    // is applied. The cap keeps a channel brighter than its alpha from wrapping
                    // round a byte.
                    d[0] = static_cast<std::uint8_t>(std::min(255, Mul255(px[0], a) + Mul255(d[0], na)));
                    d[1] = static_cast<std::uint8_t>(std::min(255, Mul255(px[1], a) + Mul255(d[1], na)));
                    d[2] = static_cast<std::uint8_t>(std::min(255, Mul255(px[2], a) + Mul255(d[2], na)));
                    d[3] = static_cast<std::uint8_t>(pa + Mul255(d[3], na));
                }
                continue;
            }
            const std::uint8_t* cov = &g.pixels[static_cast<std::size_t>(y - top) * g.width + (b.x0 - left)];
            // Coverage serves as the alpha of the text colour: coverage 128 under a tint alpha of
            // 128 blends at 64.
            for (int x = b.x0; x < b.x1; ++x, d += 4, ++cov)
                if (*cov) Blend(d, r, gr, bl, a >= 255 ? *cov : Mul255(*cov, a));
        }
    }

    // The glyphs of one run: `left` and `baselineY` in pixels from the top left.
    void DrawGlyphs(const std::vector<ui::PlacedGlyph>& glyphs, std::uint32_t first, std::uint32_t count,
                    ui::text::FaceId face, float pixels, float left, float baselineY, engine::Color color) {
        int r = Channel(color.r), g = Channel(color.g), bl = Channel(color.b), a = Channel(color.a);
        // The cache counts over all its users, so this draw's share is the difference taken after
        // the loop.
        std::size_t before = ui::text::GlyphCache::GetStats().rasterised;
        for (std::uint32_t k = first; k < first + count && k < glyphs.size(); ++k) {
            const ui::PlacedGlyph& placed = glyphs[k];
            const ui::text::GlyphBitmap* bitmap = ui::text::GlyphCache::Get(face, placed.id, pixels);
            if (!bitmap || bitmap->width == 0) continue;
            // Glyph positions are in units of the font size: left 10, x 0.6 and 20 pixels put the
            // pen at 22. Rounding to whole pixels lets one cached bitmap serve at any position. A
            // placed y points up, hence the minus in the next line.
            int penX = static_cast<int>(std::lround(left + placed.x * pixels));
            int penY = static_cast<int>(std::lround(baselineY - placed.y * pixels));
            DrawGlyph(*bitmap, penX + bitmap->left, penY - bitmap->top, r, g, bl, a);
        }
        stats.glyphsRasterised += static_cast<int>(ui::text::GlyphCache::GetStats().rasterised - before);
    }

    void DrawText(const ui::DrawCommand& c) {
        if (c.text.empty() || c.text.find_first_not_of(" \t") == std::string::npos) return;
        float pixels = std::clamp(c.fontSize * scale, MIN_FONT_PIXELS, MAX_FONT_PIXELS);
        float left = c.rect.x * scale;
        // The baseline is measured downwards from the top of the rect.
        float baselineY = Top(c.rect.YMax()) + c.baseline * scale;
        if (c.glyphs) {
            DrawGlyphs(*c.glyphs, c.firstGlyph, c.glyphCount, c.face, pixels, left, baselineY, c.color);
            return;
        }
        // A command made by hand: the text laid out on one line in the primary face.
        ui::TextSpan span;
        span.text = c.text;
        span.style = c.style;
        // Laid out at the pixel size, so run.x is in pixels already and must not be scaled again.
        span.size = pixels;
        ui::TextLayout layout = ui::LayoutText({span}, {});
        if (!layout.glyphs) return;
        for (const ui::TextRun& run : layout.runs)
            DrawGlyphs(*layout.glyphs, run.firstGlyph, run.glyphCount, run.face, pixels, left + run.x, baselineY, c.color);
    }
};

namespace {

// Where a command can put pixels.
engine::Rect Reach(const ui::DrawCommand& c) {
    engine::Rect r = c.rect;
    if (c.kind == ui::DrawCommand::Text) {
        // A negative font size would shrink the rect instead of growing it. At size 20, a line box
        // of 100 × 24 becomes 140 × 64.
        const float m = std::max(c.fontSize, 0.0f);
        r = {r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m};
    }
    return r;
}

// An empty side adds nothing; otherwise the empty rect that ChangedArea starts with would pull
// every area out to the origin.
engine::Rect Union(const engine::Rect& a, const engine::Rect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool IsClip(const ui::DrawCommand& c) { return c.kind == ui::DrawCommand::PushClip || c.kind == ui::DrawCommand::PopClip; }

}  // namespace

// Skips the equal commands at both ends and joins the reach of what is left in either list. If
// only a text at index 4 of ten changed, start is 4 and both ends are 5, and the area covers its
// old place, which must be painted over, as well as its new one.
std::optional<engine::Rect> ChangedArea(const ui::DrawList& before, const ui::DrawList& after) {
    const auto& a = before.Commands();
    const auto& b = after.Commands();
    std::size_t start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
    // Stops at start, so no command is matched from both ends: one command against the same
    // command twice leaves the second copy as the difference.
    std::size_t endA = a.size(), endB = b.size();
    while (endA > start && endB > start && a[endA - 1] == b[endB - 1]) --endA, --endB;
    engine::Rect area{0, 0, 0, 0};
    for (const auto* side : {&a, &b}) {
        const std::size_t end = side == &a ? endA : endB;
        for (std::size_t i = start; i < end; ++i) {
            const ui::DrawCommand& c = (*side)[i];
            // A clip of its own changes what every command under it shows.
            if (IsClip(c)) return std::nullopt;
            // Draw skips fully transparent commands, so they change nothing here either.
            if (c.color.a > 0) area = Union(area, Reach(c));
        }
    }
    return area;
}

namespace {
// A scale that is zero, negative, infinite or not a number becomes 1, as the sampling divides by
// it.
float PixelsPerUnit(float scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }
}  // namespace

Renderer::Renderer(int width, int height, float scale) : state(std::make_unique<State>()) {
    state->Create(std::max(width, 1), std::max(height, 1));
    state->scale = PixelsPerUnit(scale);
}

Renderer::~Renderer() {
    if (state->surface) SDL_FreeSurface(state->surface);
}

int Renderer::Width() const { return state->surface->w; }
int Renderer::Height() const { return state->surface->h; }
float Renderer::Scale() const { return state->scale; }

// The pointer is cleared before Create because Create may throw; the destructor would otherwise
// free the old surface a second time. Cached textures stay, as they do not depend on size or
// scale.
void Renderer::Resize(int width, int height, float scale) {
    SDL_FreeSurface(state->surface);
    state->surface = nullptr;
    state->Create(std::max(width, 1), std::max(height, 1));
    state->scale = PixelsPerUnit(scale);
}

SDL_Surface* Renderer::Surface() const { return state->surface; }
const Renderer::Stats& Renderer::LastStats() const { return state->stats; }

void Renderer::State::Draw(const ui::DrawList& list, const Box& area) {
    ++frame;
    stats = {};
    clips.clear();
    drawn = area.Intersect(Screen());
    // Everything is drawn inside the area: it is the clip all others lie in.
    clips.push_back(drawn);
    // SDL asks for the lock around direct access to a surface's pixels; it is held until the last
    // command is drawn.
    SDL_LockSurface(surface);
    Clear(CLEAR_COLOR, drawn);
    for (const ui::DrawCommand& c : list.Commands()) {
        ++stats.commands;
        // Clips are handled before the visibility test below, so pushes and pops stay paired even
        // inside an empty clip.
        switch (c.kind) {
            case ui::DrawCommand::PushClip:
                // The canvas has intersected it already; the screen bounds it here.
                clips.push_back(ToPixels(c.rect).Intersect(Clip()));
                continue;
            case ui::DrawCommand::PopClip:
                // The bottom entry is the area itself, so a pop without its push cannot let
                // drawing out of it.
                if (clips.size() > 1) clips.pop_back();
                continue;
            default:
                break;
        }
        if (c.color.a <= 0 || Clip().Empty()) continue;
        switch (c.kind) {
            case ui::DrawCommand::Rect:
                FillRect(c);
                break;
            case ui::DrawCommand::Sprite:
                if (c.texture) DrawTextured(c, c.source);
                break;
            case ui::DrawCommand::Texture:
                if (c.texture) {
                    float w = static_cast<float>(c.texture->Width()), h = static_cast<float>(c.texture->Height());
                    // The uv rect is in fractions of the texture: (0.5, 0, 0.5, 1) on 200 × 100
                    // pixels is the right half, starting at column 100 and 100 wide.
                    DrawTextured(c, {c.uv.x * w, c.uv.y * h, c.uv.width * w, c.uv.height * h});
                }
                break;
            case ui::DrawCommand::Text:
                DrawText(c);
                break;
            default:
                break;
        }
    }
    SDL_UnlockSurface(surface);
    if (frame % 60 == 0) Evict();
}

void Renderer::Draw(const ui::DrawList& list) { state->Draw(list, state->Screen()); }

void Renderer::Draw(const ui::DrawList& list, const engine::Rect& area) {
    // A pixel more on each side: the area's edges round as the commands' do.
    Box b = state->ToPixels(area);
    state->Draw(list, {b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1});
}

PixelRect Renderer::LastDrawn() const {
    const Box& b = state->drawn;
    // Gives plain zeros, since the box of an empty intersection could yield negative sizes.
    if (b.Empty()) return {};
    return {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

Pixels Renderer::ReadPixels() const {
    SDL_Surface* surface = state->surface;
    Pixels out;
    out.width = surface->w;
    out.height = surface->h;
    out.data.resize(static_cast<std::size_t>(out.width) * out.height);
    // Row by row, because the surface's rows may be padded while the copy's are not.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.data[static_cast<std::size_t>(y) * out.width], state->Row(y),
                    static_cast<std::size_t>(out.width) * 4);
    return out;
}

}  // namespace shell
