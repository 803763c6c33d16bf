/*
 * Turns a PNG or JPEG file into RGBA pixels that fit a wanted side. ReadImageHeader takes the size
 * from the leading bytes, CheckDecodable refuses what is too large, and ReadPng or ReadJpeg then
 * hands rows one at a time to a BoxScaler, which averages blocks. A JPEG is first shrunk by its
 * decoder, so its two scales multiply. SizeWhenDecoded repeats this arithmetic without decoding
 * and has to stay in step with DecodeImage. Library errors leave the readers by longjmp and reach
 * the caller as std::runtime_error.
 */
#include "engine/ImageDecode.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace engine {

namespace {

constexpr int JPEG_SCAN_LIMIT = 1 << 20;  // bytes searched for the frame header

std::uint32_t BigEndian32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift, so a first byte of 0x80 or more does not
    // run into a sign bit. 00 00 04 00 gives 1024.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::optional<ImageHeader> PngHeader(std::ifstream& in) {
    // Signature (8), IHDR length (4) and type (4), width, height, depth, colour, method, filter, interlace.
    unsigned char b[29];
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return std::nullopt;
    // PNG requires IHDR to be the first chunk, which is why the fixed offsets below hold.
    if (std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
    std::uint32_t w = BigEndian32(b + 16), h = BigEndian32(b + 20);
    ImageHeader header;
    header.format = ImageHeader::Format::Png;
    // A value above INT32_MAX would turn negative as an int. The clamped one is still refused by
    // CheckDecodable, being over MAX_PIXELS even at a height of 1.
    header.width = static_cast<int>(std::min<std::uint32_t>(w, INT32_MAX));
    header.height = static_cast<int>(std::min<std::uint32_t>(h, INT32_MAX));
    header.interlaced = b[28] != 0;
    return header;
}

std::optional<ImageHeader> JpegHeader(std::ifstream& in) {
    // Markers after SOI: each FF xx with a 2-byte length, until a start-of-frame marker
    // (C0–CF except C4 DHT, C8 JPG, CC DAC), which holds precision, height, width.
    in.seekg(2);
    for (int scanned = 0; scanned < JPEG_SCAN_LIMIT;) {
        unsigned char m[4];
        if (!in.read(reinterpret_cast<char*>(m), 2)) return std::nullopt;
        if (m[0] != 0xFF) return std::nullopt;
        if (m[1] == 0xFF) {  // fill byte
            // Steps back one byte so that the second FF can open the next pair: FF FF C0 is read
            // as FF FF, then as FF C0.
            in.seekg(-1, std::ios::cur);
            ++scanned;
            continue;
        }
        // These markers stand alone; reading a length after one would take the next marker for a
        // number.
        if (m[1] == 0xD8 || (m[1] >= 0xD0 && m[1] <= 0xD7) || m[1] == 0x01) continue;  // no length
        if (!in.read(reinterpret_cast<char*>(m + 2), 2)) return std::nullopt;
        int length = (m[2] << 8) | m[3];
        if (length < 2) return std::nullopt;
        if (m[1] >= 0xC0 && m[1] <= 0xCF && m[1] != 0xC4 && m[1] != 0xC8 && m[1] != 0xCC) {
            // Precision comes first, then height before width: 08 04 38 07 80 is 8 bits, height
            // 1080, width 1920.
            unsigned char f[5];
            if (!in.read(reinterpret_cast<char*>(f), sizeof f)) return std::nullopt;
            ImageHeader header;
            header.format = ImageHeader::Format::Jpeg;
            header.height = (f[1] << 8) | f[2];
            header.width = (f[3] << 8) | f[4];
            return header;
        }
        // The length counts its own two bytes, already read: a length of 16 skips 14 and adds 18
        // to the count, marker included. A skip past the end of the file shows as a failed read in
        // the next round.
        in.seekg(length - 2, std::ios::cur);
        scanned += length + 2;
    }
    return std::nullopt;
}

// How many pixels a side the box filter averages so that the longer side fits maxSide.
int BoxFactor(int width, int height, int maxSide) { return std::max(1, (std::max(width, height) + maxSide - 1) / maxSide); }

// Averages blocks of factor × factor pixels into one, weighted by alpha so that the colour
// of transparent pixels does not bleed in. Rows come in one at a time, top to bottom.
class BoxScaler {
public:
    // Output sizes round up, so a partial block at the right or bottom edge still gets a pixel:
    // width 10 with blocks of 4 gives 3 columns. The sums are sized from outWidth, so outWidth
    // must stay declared before them.
    BoxScaler(int width, int height, int blockSide)
        : inWidth(width), inHeight(height), factor(blockSide), outWidth((width + blockSide - 1) / blockSide),
          outHeight((height + blockSide - 1) / blockSide), sums(static_cast<std::size_t>(outWidth) * 4, 0) {
        out.reserve(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
    }

    // The row must hold inWidth × 4 bytes, and the caller passes at most inHeight rows.
    void AddRow(const std::uint8_t* rgba) {
        if (factor == 1) {
            // Nothing to average: each pixel as it is, the colour of a transparent one dropped
            // (what the weighted average gives).
            for (int x = 0; x < inWidth; ++x) {
                const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
                out.push_back(p[3] ? Color32{p[0], p[1], p[2], p[3]} : Color32{});
            }
            ++rowsSeen;
            return;
        }
        for (int x = 0; x < inWidth; ++x) {
            const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
            // One running sum of four channels per output column: with a factor of 3, pixels 0 to
            // 2 add to the first and 3 to 5 to the second.
            std::uint64_t* s = &sums[static_cast<std::size_t>(x / factor) * 4];
            s[0] += std::uint64_t{p[0]} * p[3];
            s[1] += std::uint64_t{p[1]} * p[3];
            s[2] += std::uint64_t{p[2]} * p[3];
            s[3] += p[3];
        }
        ++rowsInBlock;
        ++rowsSeen;
        // The last block may be short: 10 rows with a factor of 4 are emitted after rows 4, 8 and
        // 10.
        if (rowsInBlock == factor || rowsSeen == inHeight) Emit();
    }

    int Width() const { return outWidth; }
    int Height() const { return outHeight; }
    // Hands the pixels over, so it is called once, after the last row; Width and Height stay valid
    // afterwards.
    std::vector<Color32> Take() {
        out.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));  // a file cut short: transparent rows
        return std::move(out);
    }

private:
    void Emit() {
        for (int ox = 0; ox < outWidth; ++ox) {
            std::uint64_t* s = &sums[static_cast<std::size_t>(ox) * 4];
            // The rightmost block covers only the columns that exist: at width 10 and factor 4,
            // the third block has min(4, 10 - 8) = 2.
            std::uint64_t columns = std::min(factor, inWidth - ox * factor);
            std::uint64_t count = columns * static_cast<std::uint64_t>(rowsInBlock);
            Color32 c{};
            // Colours are divided by the alpha sum, alpha by the pixel count; adding half the
            // divisor rounds to nearest. One pixel of red 200 at alpha 255 beside a transparent
            // one gives red (51000 + 127) / 255 = 200 and alpha (255 + 1) / 2 = 128. A wholly
            // transparent block skips the division by zero and stays zero.
            if (s[3] > 0) {
                c.r = static_cast<std::uint8_t>((s[0] + s[3] / 2) / s[3]);
                c.g = static_cast<std::uint8_t>((s[1] + s[3] / 2) / s[3]);
                c.b = static_cast<std::uint8_t>((s[2] + s[3] / 2) / s[3]);
                c.a = static_cast<std::uint8_t>((s[3] + count / 2) / count);
            }
            out.push_back(c);
            // Cleared here because the next block adds into the same sums.
            s[0] = s[1] = s[2] = s[3] = 0;
        }
        rowsInBlock = 0;
    }

    int inWidth, inHeight, factor, outWidth, outHeight;
    int rowsInBlock = 0, rowsSeen = 0;
    std::vector<std::uint64_t> sums;
    std::vector<Color32> out;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng and libjpeg report errors by longjmp; these functions keep no C++ object alive
// across setjmp other than what the caller owns, and return the message on failure.
struct PngError {
    std::jmp_buf jump;
    char message[200] = "";
};

// libpng requires that an error handler does not return. The message is copied first, since the
// read struct is destroyed after the jump.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

bool ReadPng(std::FILE* file, const ImageHeader& header, BoxScaler& scaler, std::vector<std::uint8_t>& row,
             std::vector<std::uint8_t>& whole, std::string& problem) {
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png) {
        problem = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Every later libpng error resumes here, so this is the one place that cleans up after a
    // failure.
    if (setjmp(error.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        problem = error.message;
        return false;
    }
    // Checked only after setjmp so that it takes the same failure path; destroying with a null
    // info is allowed.
    if (!info) png_error(png, "out of memory");
    png_set_user_limits(png, static_cast<png_uint_32>(MAX_SIDE), static_cast<png_uint_32>(MAX_SIDE));
    png_init_io(png, file);
    png_read_info(png, info);
    // Whatever the file holds becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha only where the picture has none, so the rows always have four channels.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Has to be asked for before the info is updated. The result is 1 for a plain picture and 7
    // for an interlaced one.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The caller sized the row from its own reading of the header; if libpng disagreed, it would
    // write past the end of that buffer.
    if (png_get_rowbytes(png, info) != row.size()) png_error(png, "unexpected row size");
    if (passes > 1) {
        // FIXME: an interlaced picture is decoded whole before it is scaled.
        std::vector<png_bytep> rows(static_cast<std::size_t>(header.height));
        // Each pass fills in more pixels of the same rows, so all of them must stay in memory
        // until the last pass, and only then can they be scaled.
        for (int y = 0; y < header.height; ++y) rows[static_cast<std::size_t>(y)] = whole.data() + static_cast<std::size_t>(y) * row.size();
        png_read_image(png, rows.data());
        for (int y = 0; y < header.height; ++y) scaler.AddRow(rows[static_cast<std::size_t>(y)]);
    } else {
        for (int y = 0; y < header.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            scaler.AddRow(row.data());
        }
    }
    // Nothing after the last row is read, so damage in later chunks does not fail the picture.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The manager must stay the first member: libjpeg knows only its address, and OnJpegError casts
// that back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

void OnJpegError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}
// Warnings are dropped and do not count as failures, so a JPEG that libjpeg can patch up still
// yields a picture.
void OnJpegMessage(j_common_ptr, int) {}

bool ReadJpeg(std::FILE* file, int denominator, std::unique_ptr<BoxScaler>& scaler, int maxSide,
              std::vector<std::uint8_t>& row, std::string& problem) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    // Fills in every default handler, so the two replacements come after it, and before the
    // decoder is created, which can already report an error.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        problem = error.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read, because jpeg_read_header puts its own defaults for colour
    // space and scale in place.
    cinfo.out_color_space = JCS_EXT_RGBA;
    // The decoder itself scales by 1/2, 1/4 or 1/8; the box filter does the rest.
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    jpeg_start_decompress(&cinfo);
    // The scaled size is known once decompression has started, so the scaler and the row are made
    // here rather than by the caller.
    int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    scaler = std::make_unique<BoxScaler>(width, height, BoxFactor(width, height, maxSide));
    row.resize(static_cast<std::size_t>(width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        scaler->AddRow(row.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

std::optional<ImageHeader> ReadImageHeader(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[8];
    if (!in.read(reinterpret_cast<char*>(magic), sizeof magic)) return std::nullopt;
    // PngHeader counts its offsets from the start of the file, signature included.
    in.seekg(0);
    static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(magic, PNG_SIGNATURE, 8) == 0) return PngHeader(in);
    if (magic[0] == 0xFF && magic[1] == 0xD8) return JpegHeader(in);
    return std::nullopt;
}

namespace {

void CheckDecodable(const ImageHeader& header) {
    int w = header.width, h = header.height;
    // Both limits apply: 10000 × 8000 is 80,000,000 pixels, over the 67,108,864 of MAX_PIXELS,
    // whatever the side limit is. The product is taken as long long so that it cannot overflow an
    // int.
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE || static_cast<long long>(w) * h > MAX_PIXELS)
        throw std::runtime_error("the picture is " + std::to_string(w) + "x" + std::to_string(h) + " pixels; at most " +
                                 std::to_string(MAX_SIDE) + " per side and " + std::to_string(MAX_PIXELS / (1024 * 1024)) +
                                 " megapixels are supported");
}

// The JPEG decoder's own scale: 1/2, 1/4 or 1/8 while the picture stays at least maxSide.
int JpegDenominator(const ImageHeader& header, int maxSide) {
    // For a side of 6000 and maxSide 1000, 6000 / 2 and 6000 / 4 are still at least 1000 but 6000
    // / 8 = 750 is not, so the result is 4. The decoder gives 1500 and a box factor of 2 brings
    // that to 750.
    int denominator = 1;
    while (denominator < 8 && std::max(header.width, header.height) / (denominator * 2) >= maxSide) denominator *= 2;
    return denominator;
}

}  // namespace

DecodedSize SizeWhenDecoded(const ImageHeader& header, int maxSide) {
    CheckDecodable(header);
    // BoxFactor divides by maxSide, so zero or a negative value counts as 1.
    maxSide = std::max(1, maxSide);
    int w = header.width, h = header.height;
    if (header.format == ImageHeader::Format::Jpeg) {
        // As libjpeg rounds a scaled size: up.
        int d = JpegDenominator(header, maxSide);
        // A side of 6001 at 1/4 gives (6001 + 3) / 4 = 1501.
        w = (w + d - 1) / d;
        h = (h + d - 1) / d;
    }
    int factor = BoxFactor(w, h, maxSide);
    return {(w + factor - 1) / factor, (h + factor - 1) / factor};
}

DecodedImage DecodeImage(const std::filesystem::path& file, int maxSide) {
    // The leading bytes decide the format, not the file name. The file is then opened again as a C
    // stream, which both libraries read from.
    std::optional<ImageHeader> header = ReadImageHeader(file);
    if (!header) throw std::runtime_error("not a PNG or JPEG picture");
    CheckDecodable(*header);
    int w = header->width, h = header->height;
    maxSide = std::max(1, maxSide);
    File in(std::fopen(file.c_str(), "rb"));
    if (!in) throw std::runtime_error("cannot open the picture");

    DecodedImage image;
    image.sourceWidth = w;
    image.sourceHeight = h;
    std::string problem;
    // A pointer because only a PNG can have its scaler made here; for a JPEG, ReadJpeg makes it
    // from the decoder's output size.
    std::unique_ptr<BoxScaler> scaler;
    std::vector<std::uint8_t> row;
    bool ok;
    if (header->format == ImageHeader::Format::Png) {
        // A 1000 × 600 picture with maxSide 400 gets factor (1000 + 399) / 400 = 3 and comes out
        // as 334 × 200.
        scaler = std::make_unique<BoxScaler>(w, h, BoxFactor(w, h, maxSide));
        row.resize(static_cast<std::size_t>(w) * 4);
        std::vector<std::uint8_t> whole;
        // Stays empty for a plain PNG; an interlaced one of 4000 × 3000 takes 48,000,000 bytes
        // here.
        if (header->interlaced) whole.resize(row.size() * static_cast<std::size_t>(h));
        ok = ReadPng(in.get(), *header, *scaler, row, whole, problem);
    } else {
        ok = ReadJpeg(in.get(), JpegDenominator(*header, maxSide), scaler, maxSide, row, problem);
    }
    // Rows decoded before the error are discarded with the scaler. Past this point the scaler is
    // set for both formats.
    if (!ok) throw std::runtime_error("the picture is damaged: " + problem);
    image.width = scaler->Width();
    image.height = scaler->Height();
    image.pixels = scaler->Take();
    return image;
}

}  // namespace engine
