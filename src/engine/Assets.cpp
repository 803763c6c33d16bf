/*
 * Keeps a texture's pixels in one of two states: made, with the vector filled, or pending, with a
 * maker function still to run. Made() leads from the second to the first, and reads and
 * single-pixel writes go through it, while SetPixels32 and Clear drop the maker and fill the
 * vector themselves. Edits set pendingChanges; Apply clears it and raises the version. Sprites,
 * text assets and video clips just store what they are given.
 */
#include "engine/Assets.h"

#include "engine/Log.h"

#include <algorithm>
#include <string>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

// Clamps first, so the cast always fits: 0.5 gives 127.5, which lround takes to 128, and 1.7 gives
// 255.
std::uint8_t Channel(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Both limits are inclusive. Constructors call this before multiplying the sides, so a negative
// side never reaches the conversion to size_t.
void CheckSize(int width, int height) {
    if (width < 1 || height < 1 || width > Texture2D::MAX_SIZE || height > Texture2D::MAX_SIZE)
        throw std::invalid_argument("texture: size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1.." + std::to_string(Texture2D::MAX_SIZE));
}

}  // namespace

Color32 Color32::From(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

Texture2D::Texture2D(int w, int h) : width(w), height(h) {
    CheckSize(w, h);
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Color32{});
}

Texture2D::Texture2D(int w, int h, std::vector<Color32> data) : width(w), height(h), pixels(std::move(data)) {
    CheckSize(w, h);
    if (pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        throw std::invalid_argument("texture: " + std::to_string(pixels.size()) + " pixels given for " +
                                    std::to_string(w) + "x" + std::to_string(h));
}

Texture2D::Texture2D(int w, int h, std::function<std::vector<Color32>()> made) : width(w), height(h), make(std::move(made)) {
    CheckSize(w, h);
    // An empty function counts as no maker, so the texture starts out transparent and already
    // made.
    if (!make) pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Color32{});
}

// Const because reading can trigger it; `pixels` and `make` are mutable for this.
std::vector<Color32>& Texture2D::Made() const {
    if (!make) return pixels;
    // The maker is taken out before it runs, so it runs at most once: after a failure the
    // transparent pixels stay.
    auto pending = std::move(make);
    make = nullptr;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
        pixels = pending();
        // A wrong count is thrown to reach the same warning and fallback as a failing maker.
        if (pixels.size() != count)
            throw std::runtime_error("texture: " + std::to_string(pixels.size()) + " pixels made for " + std::to_string(width) +
                                     "x" + std::to_string(height));
    } catch (const std::exception& e) {
        LogWarning(e.what());
        pixels.assign(count, Color32{});
    }
    return pixels;
}

std::size_t Texture2D::Index(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("texture: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside " + std::to_string(width) + "x" + std::to_string(height));
    // In a texture 4 wide, (1, 2) is 2 * 4 + 1 = 9.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

Color32 Texture2D::GetPixel(int x, int y) const { return Made()[Index(x, y)]; }

void Texture2D::SetPixel(int x, int y, Color color) { SetPixel(x, y, Color32::From(color)); }

void Texture2D::SetPixel(int x, int y, Color32 color) {
    Made()[Index(x, y)] = color;
    pendingChanges = true;
}

void Texture2D::SetPixels32(const std::vector<Color32>& all) {
    if (all.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("Texture2D::SetPixels32: " + std::to_string(all.size()) + " pixels for a " +
                                    std::to_string(width) + " x " + std::to_string(height) + " texture");
    make = nullptr;  // replaced before it was made
    pixels = all;
    pendingChanges = true;
}

void Texture2D::Clear() {
    make = nullptr;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32{});
    pendingChanges = true;
}

void Texture2D::Apply() {
    pendingChanges = false;
    // Grows even when no pixel changed, so Apply always causes a new upload.
    ++version;
}

Sprite::Sprite(Texture2D* t, engine::Rect r, Vector2 p, float ppu)
    : texture(t), rect(r), pivot(p), pixelsPerUnit(ppu) {}

TextAsset::TextAsset(std::string t, std::filesystem::path source) : text(std::move(t)), sourcePath(std::move(source)) {}

VideoClip::VideoClip(std::filesystem::path p) : path(std::move(p)) {}

}  // namespace engine
