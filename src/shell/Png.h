// PNG files of RGBA pixels: screenshots, and reading them back in tests.
//
//     shell::Pixels shot{540, 960, std::vector<std::uint32_t>(540 * 960)};
//     if (auto error = shell::WritePng("out/menu.png", shot)) report(*error);
//
// Pixels are 8-bit RGBA, row by row from the top row, stored as bytes R, G, B, A.
//
// Threading: any thread (SDL2_image's PNG code keeps no shared state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SDL_Surface;

namespace shell {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba, Rgba) = default;
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<Rgba> data;  // width × height
    Rgba At(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
};

// Writes `pixels` as a PNG file (creating the parent directory); returns the error.
std::optional<std::string> WritePng(const std::filesystem::path& file, const Pixels& pixels);
// Reads a PNG file; none when it cannot be read as one.
std::optional<Pixels> ReadPng(const std::filesystem::path& file);
// The pixels of an SDL surface of any format, as RGBA; nullopt when it cannot be converted.
std::optional<Pixels> PixelsOfSurface(SDL_Surface* surface);

// `from` made width × height pixels, each the average of the pixels of `from` whose centres
// lie in its area (a high-density picture in window coordinates). The same size: a copy.
// Sides below 1 are taken as 1; an empty `from` gives transparent pixels.
Pixels ScaledDown(const Pixels& from, int width, int height);

// The smallest box holding every pixel that differs from `background` by more than
// `tolerance` in any channel; none when no pixel does. For checks of where things were
// drawn that do not depend on exact glyph shapes.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<PixelBox> ContentBox(const Pixels& pixels, Rgba background, int tolerance = 8,
                                   std::optional<PixelBox> within = std::nullopt);

}  // namespace shell
