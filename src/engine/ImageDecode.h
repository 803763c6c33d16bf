// Pictures (PNG, JPEG) read with their size checked before any pixel is decoded, and large
// ones scaled down while they are decoded, so that memory follows what is shown, not what
// the file claims.
//
//     engine::DecodedImage image = engine::DecodeImage(file, engine::MAX_DECODED_SIDE);
//
// The size comes from the file's header (PNG IHDR, JPEG SOF); a picture over MAX_SIDE per
// side or MAX_PIXELS in all is refused before decoding. A picture whose longer side exceeds
// `maxSide` is decoded scaled down by a whole factor (an average of each block of pixels,
// weighted by alpha) so that it fits; rows stream through the scaler, so a non-interlaced
// PNG or a JPEG never needs its full size in memory (an interlaced PNG does: FIXME).
//
// Threading: any thread; no shared state.
#pragma once

#include "engine/Assets.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

constexpr int MAX_SIDE = Texture2D::MAX_SIZE;                 // pixels per side of a file
constexpr long long MAX_PIXELS = 64LL * 1024 * 1024;          // 64 megapixels
// Pictures are loaded before anyone knows how large they are drawn; they are drawn at most
// window-sized (a picture block in the reading column, the zoom popup), so twice a 2048-pixel
// window side is the bound of what is kept.
constexpr int MAX_DECODED_SIDE = 4096;

struct ImageHeader {
    enum class Format { Png, Jpeg } format = Format::Png;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

// The header of `file`; nullopt when it is neither a PNG nor a JPEG file (or cut short).
std::optional<ImageHeader> ReadImageHeader(const std::filesystem::path& file);

struct DecodedImage {
    int width = 0, height = 0;              // of `pixels`
    int sourceWidth = 0, sourceHeight = 0;  // of the file
    std::vector<Color32> pixels;            // rows from the top
};

// Fails with std::runtime_error saying why (too large, damaged, not a picture).
DecodedImage DecodeImage(const std::filesystem::path& file, int maxSide = MAX_DECODED_SIDE);

// What DecodeImage would make of a file with this header, known before any pixel is
// decoded: its size, or std::runtime_error when the picture is too large to decode.
struct DecodedSize {
    int width = 0, height = 0;
};
DecodedSize SizeWhenDecoded(const ImageHeader& header, int maxSide = MAX_DECODED_SIDE);

}  // namespace engine
