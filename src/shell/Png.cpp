/*
 * Carries pictures between Pixels and PNG files by way of SDL surfaces, and does the pixel
 * arithmetic for scaling a picture and finding what is drawn in it. Reading goes through
 * PixelsOfSurface, which brings whatever format was loaded to RGBA rows without gaps. Surfaces
 * made here are freed here, while one handed to PixelsOfSurface stays the caller's to free.
 */
#include "shell/Png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace shell {

std::optional<std::string> WritePng(const std::filesystem::path& file, const Pixels& pixels) {
    // SDL is given only a pointer and the sides, so a shorter buffer would be read past its end.
    // Widening before the multiplication keeps the product from overflowing int.
    if (pixels.width < 1 || pixels.height < 1 ||
        pixels.data.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height))
        return "the picture has no pixels or the wrong number of them";
    std::error_code ec;
    // The error code is not looked at: if the directory could not be made, the save below fails
    // and reports it.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // ABGR8888 on a little-endian machine is the byte order R, G, B, A in memory.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<Rgba*>(pixels.data.data()), pixels.width, pixels.height, 32, pixels.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (!surface) return std::string("cannot make a surface: ") + SDL_GetError();
    int result = IMG_SavePNG(surface, file.string().c_str());
    // Frees only the surface header; the pixel memory was borrowed from the caller's vector.
    SDL_FreeSurface(surface);
    if (result != 0) return "cannot write '" + file.string() + "': " + IMG_GetError();
    return std::nullopt;
}

std::optional<Pixels> ReadPng(const std::filesystem::path& file) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) return std::nullopt;
    std::optional<Pixels> out = PixelsOfSurface(loaded);
    SDL_FreeSurface(loaded);
    return out;
}

std::optional<Pixels> PixelsOfSurface(SDL_Surface* surface) {
    // Makes a new surface even when the format already matches, so freeing it below never touches
    // the caller's.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return std::nullopt;
    Pixels out;
    out.width = rgba->w;
    out.height = rgba->h;
    out.data.resize(static_cast<std::size_t>(out.width) * out.height);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface row may be padded: its pitch can exceed width times 4
    // bytes.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.data[static_cast<std::size_t>(y) * out.width],
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(out.width) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

Pixels ScaledDown(const Pixels& from, int width, int height) {
    width = std::max(width, 1), height = std::max(height, 1);
    if (from.width == width && from.height == height) return from;
    Pixels out{width, height, std::vector<Rgba>(static_cast<std::size_t>(width) * height)};
    // Besides giving the blank result, this keeps the clamp bounds in span valid, as an upper
    // bound of source - 1 would be negative.
    if (from.width <= 0 || from.height <= 0) return out;
    // The source pixels whose centres lie in [i, i + 1) of the target: first and one past the last.
    auto span = [](int i, int target, int source, int& first, int& end) {
        // Source pixel j has its centre at j + 0.5, so this is the first pixel whose centre is at
        // or past target edge k. From 5 pixels to 2, the edges give 0, 2 and 5, hence the spans 0
        // to 1 and 2 to 4.
        auto at = [&](int k) {
            return static_cast<int>(std::ceil(static_cast<double>(k) * source / target - 0.5));
        };
        first = std::clamp(at(i), 0, source - 1);
        // Holds at least one pixel, so n below cannot be zero. When enlarging 2 pixels to 4, spans
        // that would be empty repeat a neighbour: 0, 0, 1, 1.
        end = std::clamp(at(i + 1), first + 1, source);
    };
    for (int y = 0; y < height; ++y) {
        int y0, y1;
        span(y, height, from.height, y0, y1);
        for (int x = 0; x < width; ++x) {
            int x0, x1;
            span(x, width, from.width, x0, x1);
            unsigned r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    Rgba p = from.At(sx, sy);
                    r += p.r, g += p.g, b += p.b, a += p.a, ++n;
                }
            // Adding half of n rounds to nearest: a sum of 7 over 4 pixels gives 2, where plain
            // division gives 1.
            auto avg = [n](unsigned v) { return static_cast<std::uint8_t>((v + n / 2) / n); };
            out.data[static_cast<std::size_t>(y) * width + x] = {avg(r), avg(g), avg(b), avg(a)};
        }
    }
    return out;
}

std::optional<PixelBox> ContentBox(const Pixels& pixels, Rgba background, int tolerance,
                                   std::optional<PixelBox> within) {
    PixelBox area = within.value_or(PixelBox{0, 0, pixels.width, pixels.height});
    // The area is clipped to the picture, so At is never asked for a pixel outside it. An area
    // wholly outside leaves the loops empty and the result none.
    int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    int x1 = std::min(area.x + area.width, pixels.width), y1 = std::min(area.y + area.height, pixels.height);
    // Starts inside out, so the first differing pixel sets all four edges; a maxX still at -1
    // means none was found.
    int minX = x1, minY = y1, maxX = -1, maxY = -1;
    // Channels are compared as ints, so differences may be negative before abs. With a tolerance
    // of 8, a difference of 8 still counts as background and 9 does not.
    auto differs = [&](Rgba p) {
        return std::abs(p.r - background.r) > tolerance || std::abs(p.g - background.g) > tolerance ||
               std::abs(p.b - background.b) > tolerance || std::abs(p.a - background.a) > tolerance;
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (differs(pixels.At(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return std::nullopt;
    // Both edges are inclusive, hence the added 1: columns 3 to 7 make a width of 5.
    return PixelBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

}  // namespace shell
