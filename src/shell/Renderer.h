// The renderer: draws the canvas's draw list into an RGBA picture in memory (an SDL
// surface), with a small rasteriser of its own. The window shows that picture and
// screenshots save it, so the desktop, headless runs and screenshots show the same pixels.
//
//     shell::Renderer renderer(540, 960);
//     ui::DrawList list;
//     ui::BuildDrawList(list);
//     renderer.Draw(list);
//     shell::Pixels shot = renderer.ReadPixels();
//
// What it draws: filled rects; sprites and raw images (the texture's pixels, stretched with
// nearest sampling, tinted by the command's colour); text runs as their shaped glyphs from
// the glyph cache (ui/text/GlyphCache.h: each glyph rasterised once per size), tinted, colour
// glyphs with the tint's alpha only; clip rectangles (pairs of push and pop,
// already intersected by the canvas). Everything is blended by alpha as
// out = src × a + dst × (1 − a). A pixel is covered when its centre lies inside a rect.
// Textures are copied once per texture version (what Apply() made the pixels to show) and
// dropped after CACHE_FRAMES frames unused.
//
// Scale: the draw list is in window coordinates; a high-density window has more pixels than
// that (2 per coordinate at 2x). The picture then has the window's pixel size and
// everything is drawn `Scale()` times larger, text rasterised at the larger size (sharp,
// not a stretched picture).
//
// Part of a picture: when a list differs from the one drawn last only inside some area
// (ChangedArea: a video frame, a caret, a line of text), only that area is drawn again.
// Each pixel depends only on the commands over it, so the picture is the one a whole draw
// would make; the window then presents only those pixels.
//
// Threading: main thread only. The renderer needs no video subsystem.
#pragma once

#include "engine/Math.h"
#include "shell/Png.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Surface;

namespace ui {
class DrawList;
}

namespace shell {

// Where two draw lists can draw different pixels, in draw-list units: nothing (an empty rect)
// for the same picture; none when the whole picture may differ (commands of clips differ).
// The lists are matched at their common start and end; the commands between, of either
// list, count by their rects (a text's grown by its font size on each side, for glyphs that
// reach out of the line box).
std::optional<engine::Rect> ChangedArea(const ui::DrawList& before, const ui::DrawList& after);

// A rectangle of pixels of the picture: [x, x + width) × [y, y + height) from the top left.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class Renderer {
public:
    static constexpr int CACHE_FRAMES = 120;
    static constexpr engine::Color CLEAR_COLOR{0, 0, 0, 1};

    // A picture of width × height pixels, `scale` pixels per unit of the draw list.
    Renderer(int width, int height, float scale = 1);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int Width() const;
    int Height() const;
    float Scale() const;
    // Starts a new picture of the size (the old one is dropped).
    void Resize(int width, int height, float scale = 1);

    // Clears to CLEAR_COLOR and draws every command in order.
    void Draw(const ui::DrawList& list);
    // The same inside `area` (draw-list units) only; the rest stays as drawn last.
    void Draw(const ui::DrawList& list, const engine::Rect& area);
    // The pixels the last Draw made (the whole picture after a whole draw).
    PixelRect LastDrawn() const;

    // The picture as drawn last (a copy).
    Pixels ReadPixels() const;
    // The picture itself, for presenting in a window (valid until the next Resize).
    SDL_Surface* Surface() const;

    // Counters of the last Draw, for tests and benchmarks.
    struct Stats {
        int commands = 0;
        int textureUploads = 0;  // texture copies made
        int glyphsRasterised = 0;  // glyphs new to the glyph cache
    };
    const Stats& LastStats() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace shell
