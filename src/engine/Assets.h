// Assets: engine objects that live outside scenes — textures, sprites, texts, video clips.
//
//     auto* texture = engine::Engine::Current().New<engine::Texture2D>(1, 1);
//     texture->SetPixel(0, 0, {1, 0, 0, 1});
//     texture->Apply();                                   // the renderer uploads it
//     auto* sprite = engine::Engine::Current().New<engine::Sprite>(texture, engine::Rect{0, 0, 1, 1});
//
// Assets are made with Engine::New (the engine owns them) or come from Resources. Keep
// Refs to them; Destroy ends one like any object.
//
// Threading: main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// One pixel, 8 bits a channel.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(Color32, Color32) = default;
    // Each channel of `c` clamped to 0..1 and rounded to the nearest of 0..255.
    static Color32 From(Color c);
};

// An RGBA8 picture in memory. Pixels run row by row from the top row down, as images are
// stored; (x, y) counts from the top-left pixel. Editing the pixels marks the texture as
// changed; Apply() marks the current pixels as the ones to show, which the renderer reads
// through Version() (it uploads again when the version moved).
class Texture2D : public Object {
public:
    static constexpr int MAX_SIZE = 16384;  // pixels per side

    // Transparent black. Sides must be 1..MAX_SIZE (std::invalid_argument otherwise).
    Texture2D(int width, int height);
    // `pixels` must hold width × height entries (std::invalid_argument otherwise).
    Texture2D(int width, int height, std::vector<Color32> pixels);
    // Pixels made on their first use (a picture file decoded when it is first drawn, not
    // when it is loaded): `make` returns width × height pixels or throws; a failure is logged
    // as a warning and leaves the texture transparent.
    Texture2D(int width, int height, std::function<std::vector<Color32>()> make);

    int Width() const { return width; }
    int Height() const { return height; }

    // Out-of-range coordinates fail with std::out_of_range.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);
    void SetPixel(int x, int y, Color32 color);
    const std::vector<Color32>& Pixels() const { return Made(); }
    // False until the pixels of a texture made on first use are made.
    bool PixelsMade() const { return !make; }
    // Replaces every pixel at once (rows top-down); `all` must hold width × height entries
    // (std::invalid_argument otherwise).
    void SetPixels32(const std::vector<Color32>& all);
    // Every pixel transparent black.
    void Clear();

    void Apply();
    // True when pixels changed since the last Apply (or Apply never ran).
    bool HasPendingChanges() const { return pendingChanges; }
    // Starts at 0 and grows by one with every Apply.
    std::uint64_t Version() const { return version; }

private:
    std::size_t Index(int x, int y) const;
    std::vector<Color32>& Made() const;

    int width;
    int height;
    mutable std::vector<Color32> pixels;
    mutable std::function<std::vector<Color32>()> make;
    bool pendingChanges = true;
    std::uint64_t version = 0;
};

// A part of a texture to draw: its rectangle in the texture's pixels, the pivot as a
// fraction of that rectangle (0.5, 0.5: the centre), and how many pixels make one unit.
class Sprite : public Object {
public:
    Sprite(Texture2D* texture, engine::Rect rect, Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);

    // Empty once the texture is destroyed.
    Texture2D* Texture() const { return texture.Get(); }
    engine::Rect Rect() const { return rect; }
    Vector2 Pivot() const { return pivot; }
    float PixelsPerUnit() const { return pixelsPerUnit; }

private:
    Ref<Texture2D> texture;
    engine::Rect rect;
    Vector2 pivot;
    float pixelsPerUnit;
};

// A text file of the resources (YAML, JSON or plain text), with where it came from.
class TextAsset : public Object {
public:
    TextAsset(std::string text, std::filesystem::path sourcePath = {});
    const std::string& Text() const { return text; }
    const std::filesystem::path& SourcePath() const { return sourcePath; }

private:
    std::string text;
    std::filesystem::path sourcePath;
};

// A media file that the video player can open; the clip itself is only its path.
class VideoClip : public Object {
public:
    explicit VideoClip(std::filesystem::path path);
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

}  // namespace engine
