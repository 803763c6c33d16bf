#include "shell/Renderer.h"

#include "engine/Log.h"
#include "ui/DrawList.h"
#include "ui/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace shell {

namespace {

std::uint64_t Key(engine::ObjectId id) { return (static_cast<std::uint64_t>(id.slot) << 32) | id.serial; }

int Channel(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// a × b / 255, rounded, for 0..255 values.
inline int Mul255(int a, int b) {
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Blends `src` (straight alpha `a`, 0..255) over the pixel at `d`.
inline void Blend(std::uint8_t* d, int r, int g, int b, int a) {
    if (a <= 0) return;
    if (a >= 255) {
        d[0] = static_cast<std::uint8_t>(r), d[1] = static_cast<std::uint8_t>(g), d[2] = static_cast<std::uint8_t>(b);
        d[3] = 255;
        return;
    }
    int na = 255 - a;
    d[0] = static_cast<std::uint8_t>(Mul255(r, a) + Mul255(d[0], na));
    d[1] = static_cast<std::uint8_t>(Mul255(g, a) + Mul255(d[1], na));
    d[2] = static_cast<std::uint8_t>(Mul255(b, a) + Mul255(d[2], na));
    d[3] = static_cast<std::uint8_t>(a + Mul255(d[3], na));
}

// The pixels whose centres lie in [from, from + size): first and one past the last.
inline void Span(float from, float size, int& first, int& end) {
    first = static_cast<int>(std::ceil(from - 0.5f));
    end = static_cast<int>(std::ceil(from + size - 0.5f));
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    Box Intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Texts past this many bytes are drawn uncached: one-off walls of text should not fill
// the cache.
constexpr std::size_t MAX_CACHED_TEXT = 4096;
// Font sizes outside this range are clamped (SDL_ttf refuses 0; giant sizes are mistakes).
constexpr int MIN_FONT_PIXELS = 1;
constexpr int MAX_FONT_PIXELS = 512;

}  // namespace

struct Renderer::State {
    SDL_Surface* surface = nullptr;
    std::int64_t frame = 0;
    Stats stats;

    struct CachedTexture {
        std::vector<engine::Color32> pixels;
        int width = 0, height = 0;
        std::uint64_t version = 0;
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::uint64_t, CachedTexture> textures;

    // Rendered text as coverage (0..255) per pixel.
    struct CachedText {
        std::vector<std::uint8_t> coverage;
        int width = 0, height = 0;
        int ascent = 0;
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::string, CachedText> texts;
    std::unordered_map<std::uint64_t, TTF_Font*> fonts;  // (style, pixels)
    bool warnedNoFont = false;

    std::vector<Box> clips;
    std::vector<int> columns;  // scratch: source column per target column

    void Create(int width, int height) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) throw std::runtime_error(std::string("cannot make a picture to draw in: ") + SDL_GetError());
    }

    std::uint8_t* Row(int y) const { return static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch; }
    Box Screen() const { return {0, 0, surface->w, surface->h}; }
    Box Clip() const { return clips.empty() ? Screen() : clips.back(); }

    // The pixels of a rect of the draw list (origin at the lower left).
    Box ToPixels(const engine::Rect& r) const {
        Box b;
        Span(r.x, r.width, b.x0, b.x1);
        Span(static_cast<float>(surface->h) - r.YMax(), r.height, b.y0, b.y1);
        return b;
    }

    void Evict() {
        std::erase_if(textures, [&](const auto& e) { return frame - e.second.lastUsed > CACHE_FRAMES; });
        std::erase_if(texts, [&](const auto& e) { return frame - e.second.lastUsed > CACHE_FRAMES; });
    }

    void Clear(engine::Color c) {
        std::uint8_t px[4] = {static_cast<std::uint8_t>(Channel(c.r)), static_cast<std::uint8_t>(Channel(c.g)),
                              static_cast<std::uint8_t>(Channel(c.b)), static_cast<std::uint8_t>(Channel(c.a))};
        std::uint32_t value;
        std::memcpy(&value, px, 4);
        for (int y = 0; y < surface->h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(Row(y));
            std::fill(row, row + surface->w, value);
        }
    }

    void FillRect(const ui::DrawCommand& c) {
        Box b = ToPixels(c.rect).Intersect(Clip());
        if (b.Empty()) return;
        int r = Channel(c.color.r), g = Channel(c.color.g), bl = Channel(c.color.b), a = Channel(c.color.a);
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

    const CachedTexture* Pixels(engine::Texture2D* texture) {
        auto& entry = textures[Key(texture->Id())];
        entry.lastUsed = frame;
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
        if (source.width <= 0 || source.height <= 0 || c.rect.width <= 0 || c.rect.height <= 0) return;
        Box full = ToPixels(c.rect);
        Box b = full.Intersect(Clip());
        if (b.Empty()) return;
        int tr = Channel(c.color.r), tg = Channel(c.color.g), tb = Channel(c.color.b), ta = Channel(c.color.a);
        // Nearest sampling at each pixel centre.
        const float sx = source.width / c.rect.width, sy = source.height / c.rect.height;
        const float left = c.rect.x, top = static_cast<float>(surface->h) - c.rect.YMax();
        columns.resize(static_cast<std::size_t>(b.x1 - b.x0));
        for (int x = b.x0; x < b.x1; ++x) {
            int u = static_cast<int>(std::floor(source.x + (static_cast<float>(x) + 0.5f - left) * sx));
            columns[x - b.x0] = std::clamp(u, 0, t->width - 1);
        }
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

    TTF_Font* Font(ui::FontStyle style, int pixels) {
        std::uint64_t key = (static_cast<std::uint64_t>(style) << 32) | static_cast<std::uint32_t>(pixels);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        const std::string& path = ui::Fonts::FilePath(style);
        TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixels);
        if (!font && !warnedNoFont) {
            warnedNoFont = true;
            engine::LogWarning("renderer: no font to draw text with (" + std::string(TTF_GetError()) +
                               "); labels are left out of the picture");
        }
        fonts[key] = font;
        return font;
    }

    bool RenderText(const ui::DrawCommand& c, int pixels, CachedText& out) {
        TTF_Font* font = Font(c.style, pixels);
        if (!font) return false;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, c.text.c_str(), SDL_Color{255, 255, 255, 255});
        if (!rendered) return false;
        SDL_Surface* glyphs = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (!glyphs) return false;
        out.width = glyphs->w;
        out.height = glyphs->h;
        out.ascent = TTF_FontAscent(font);
        out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
        SDL_LockSurface(glyphs);
        for (int y = 0; y < out.height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(y) * glyphs->pitch;
            for (int x = 0; x < out.width; ++x) out.coverage[static_cast<std::size_t>(y) * out.width + x] = row[x * 4 + 3];
        }
        SDL_UnlockSurface(glyphs);
        SDL_FreeSurface(glyphs);
        ++stats.textRenders;
        return true;
    }

    void DrawText(const ui::DrawCommand& c) {
        if (c.text.empty() || c.text.find_first_not_of(" \t") == std::string::npos) return;
        int pixels = std::clamp(static_cast<int>(std::lround(c.fontSize)), MIN_FONT_PIXELS, MAX_FONT_PIXELS);
        std::string key;
        key.reserve(c.text.size() + 8);
        key += static_cast<char>('0' + static_cast<int>(c.style));
        key += std::to_string(pixels);
        key += '|';
        key += c.text;
        CachedText uncached;
        CachedText* entry;
        if (auto it = texts.find(key); it != texts.end()) {
            entry = &it->second;
        } else if (c.text.size() <= MAX_CACHED_TEXT) {
            CachedText made;
            if (!RenderText(c, pixels, made)) return;
            entry = &(texts[key] = std::move(made));
        } else {
            if (!RenderText(c, pixels, uncached)) return;
            entry = &uncached;
        }
        entry->lastUsed = frame;
        // The run's line box top, then its baseline; the rendered text has the font's
        // ascent above its baseline.
        int left = static_cast<int>(std::lround(c.rect.x));
        int top = static_cast<int>(std::lround(static_cast<float>(surface->h) - c.rect.YMax() + c.baseline)) - entry->ascent;
        Box b = Box{left, top, left + entry->width, top + entry->height}.Intersect(Clip());
        if (b.Empty()) return;
        int r = Channel(c.color.r), g = Channel(c.color.g), bl = Channel(c.color.b), a = Channel(c.color.a);
        for (int y = b.y0; y < b.y1; ++y) {
            const std::uint8_t* cov = &entry->coverage[static_cast<std::size_t>(y - top) * entry->width + (b.x0 - left)];
            std::uint8_t* d = Row(y) + b.x0 * 4;
            for (int x = b.x0; x < b.x1; ++x, d += 4, ++cov)
                if (*cov) Blend(d, r, g, bl, a >= 255 ? *cov : Mul255(*cov, a));
        }
    }
};

Renderer::Renderer(int width, int height) : state(std::make_unique<State>()) {
    // SDL_ttf stays up for the whole process: the canvas keeps its measuring fonts open
    // across runs, and closing the library under them would leave them dangling.
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    state->Create(std::max(width, 1), std::max(height, 1));
}

Renderer::~Renderer() {
    if (state->surface) SDL_FreeSurface(state->surface);
    for (auto& [k, f] : state->fonts)
        if (f) TTF_CloseFont(f);
}

int Renderer::Width() const { return state->surface->w; }
int Renderer::Height() const { return state->surface->h; }

void Renderer::Resize(int width, int height) {
    SDL_FreeSurface(state->surface);
    state->surface = nullptr;
    state->Create(std::max(width, 1), std::max(height, 1));
}

SDL_Surface* Renderer::Surface() const { return state->surface; }
const Renderer::Stats& Renderer::LastStats() const { return state->stats; }

void Renderer::Draw(const ui::DrawList& list) {
    State& s = *state;
    ++s.frame;
    s.stats = {};
    s.clips.clear();
    SDL_LockSurface(s.surface);
    s.Clear(CLEAR_COLOR);
    for (const ui::DrawCommand& c : list.Commands()) {
        ++s.stats.commands;
        switch (c.kind) {
            case ui::DrawCommand::PushClip:
                // The canvas has intersected it already; the screen bounds it here.
                s.clips.push_back(s.ToPixels(c.rect).Intersect(s.Clip()));
                continue;
            case ui::DrawCommand::PopClip:
                if (!s.clips.empty()) s.clips.pop_back();
                continue;
            default:
                break;
        }
        if (c.color.a <= 0 || s.Clip().Empty()) continue;
        switch (c.kind) {
            case ui::DrawCommand::Rect:
                s.FillRect(c);
                break;
            case ui::DrawCommand::Sprite:
                if (c.texture) s.DrawTextured(c, c.source);
                break;
            case ui::DrawCommand::Texture:
                if (c.texture) {
                    float w = static_cast<float>(c.texture->Width()), h = static_cast<float>(c.texture->Height());
                    s.DrawTextured(c, {c.uv.x * w, c.uv.y * h, c.uv.width * w, c.uv.height * h});
                }
                break;
            case ui::DrawCommand::Text:
                s.DrawText(c);
                break;
            default:
                break;
        }
    }
    SDL_UnlockSurface(s.surface);
    if (s.frame % 60 == 0) s.Evict();
}

Pixels Renderer::ReadPixels() const {
    SDL_Surface* surface = state->surface;
    Pixels out;
    out.width = surface->w;
    out.height = surface->h;
    out.data.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.data[static_cast<std::size_t>(y) * out.width], state->Row(y),
                    static_cast<std::size_t>(out.width) * 4);
    return out;
}

}  // namespace shell
