/*
 * Checks that a picture is judged by its header before decoding, scaled down to a bound, and
 * loaded as a resource with its size first and its pixels later. The tests write PNG and JPEG
 * files with libpng and libjpeg into a temporary directory, or put together bare header bytes, and
 * read them back through the decoder or the resource loader. A bare header has a size but no pixel
 * data, so the error text shows which stage turned the file down.
 */
#include "engine/ImageDecode.h"

#include "engine/Application.h"
#include "engine/Resources.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <png.h>
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Color32;
using engine::DecodeImage;
using ::testing::HasSubstr;

// A PNG of `width` × `height` whose pixel (x, y) is `at(x, y)`, written with libpng.
void WritePng(const std::filesystem::path& file, int width, int height, const std::function<Color32(int, int)>& at,
              bool interlaced = false) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // A fatal assertion needs a function that returns void, and on failure leaves only this
    // helper, not the test that called it.
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(static_cast<std::size_t>(width) * 4));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color32 c = at(x, y);
            png_byte* p = &rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
        // The pointers stay valid because the rows are allocated in full beforehand and not
        // resized again.
        pointers.push_back(rows[static_cast<std::size_t>(y)].data());
    }
    // Takes all rows at once and makes the passes of an interlaced file itself, so both kinds
    // share this code.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// A grey JPEG of `width` × `height`.
void WriteJpeg(const std::filesystem::path& file, int width, int height, std::uint8_t grey) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error handler must be in place before the compressor is created, since creating it can
    // already report errors.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Derives its settings from the input colour space, so that must be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row with equal red, green and blue serves for every line of the picture.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3, grey);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

// A file that is only a header claiming a size: what a decompression bomb starts with.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // The length is given because the literal contains zero bytes, and a plain C string would end
    // at the first of them.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores its sizes with the highest byte first: 20000 becomes 00 00 4E 20.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');  // depth 8, RGBA; CRC not checked
    return bytes;
}

std::string JpegHeaderOnly(int width, int height) {
    std::string bytes("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08", 13);
    // A JPEG header gives the height before the width, the reverse of PNG, in two bytes each.
    bytes += static_cast<char>(height >> 8), bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8), bytes += static_cast<char>(width & 0xFF);
    return bytes + std::string(12, '\0');
}

class ImageDecodeTest : public ::testing::Test {
protected:
    ~ImageDecodeTest() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir = vtest::MakeTempDirectory("vellor-pictures");
};

TEST_F(ImageDecodeTest, RefusesATooLargePictureFromItsHeaderBeforeDecoding) {
    // There are two limits, per side and in total. 16384 × 16384 passes the first but has four
    // times the pixels of 8192 × 8192, which is the largest square allowed.
    struct Case {
        const char* what;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"over 16384 a side", PngHeaderOnly(20000, 20000), "20000x20000"},
        {"16384 a side, over 64 megapixels", PngHeaderOnly(16384, 16384), "16384x16384"},
        {"a long strip over the side", PngHeaderOnly(16385, 1), "16385x1"},
        {"a JPEG over the side", JpegHeaderOnly(20000, 100), "20000x100"},
        {"no pixels", PngHeaderOnly(0, 10), "0x10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "big.png", std::ios::binary) << c.bytes;
        try {
            DecodeImage(dir / "big.png");
            // Records the failure without throwing, so the handler below doesn't see it and the
            // remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            // The file holds no pixel data: only a check of the header can say this.
            EXPECT_THAT(e.what(), HasSubstr(std::string("is ") + c.size + " pixels; at most 16384 per side and 64 megapixels"));
        }
    }
    // 8192 × 8192 is 64 × 1024 × 1024 pixels, exactly the limit, so the limit is inclusive. The
    // file gets past the size check and fails later, with "damaged", for want of pixel data.
    std::ofstream(dir / "big.png", std::ios::binary) << PngHeaderOnly(8192, 8192);  // 64 megapixels: allowed
    EXPECT_THAT([&] { DecodeImage(dir / "big.png"); }, testing::ThrowsMessage<std::runtime_error>(HasSubstr("damaged")));
}

TEST_F(ImageDecodeTest, KeepsASmallPictureAsItIs) {
    // The last column is transparent: its colour is dropped, as a scaled picture drops it.
    auto at = [](int x, int y) {
        // Red follows the column and green the row, so every pixel differs and a swapped row or
        // column would show. The largest values, 160 and 120, fit a byte.
        return Color32{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60), 7, static_cast<std::uint8_t>(x == 4 ? 0 : 255 - x)};
    };
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        WritePng(dir / "small.png", 5, 3, at, interlaced);
        engine::DecodedImage image = DecodeImage(dir / "small.png");
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Pixels lie row by row from the first row written. In the transparent column a
                // default colour is expected in place of the one in the file.
                Color32 got = image.pixels[static_cast<std::size_t>(y * 5 + x)], want = x == 4 ? Color32{} : at(x, y);
                EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a) << x << "," << y;
            }
    }
}

TEST_F(ImageDecodeTest, DecodesALargePictureScaledDownToTheBound) {
    // Red on the left third, transparent blue on the rest: blocks of 3 × 3 at a bound of 100.
    auto at = [](int x, int) { return x < 100 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 0}; };
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        WritePng(dir / "wide.png", 300, 31, at, interlaced);
        // 300 columns at a bound of 100 need blocks of 3. The 31 rows make ten full blocks and one
        // row over, hence a height of 11.
        engine::DecodedImage image = DecodeImage(dir / "wide.png", 100);
        EXPECT_EQ(image.sourceWidth, 300);
        ASSERT_EQ(image.width, 100);
        ASSERT_EQ(image.height, 11);  // the last block has one row
        // Pixel 33 covers columns 99 to 101: one opaque red and two transparent blue. Alpha
        // averages to 255 / 3 = 85, while colour is weighted by alpha, so the red stays at 255 and
        // no blue gets in.
        Color32 left = image.pixels[0], edge = image.pixels[33], right = image.pixels[99];
        EXPECT_TRUE(left.r == 255 && left.a == 255);
        EXPECT_TRUE(edge.r == 255 && edge.b == 0 && edge.a == 85) << "the transparent colour bleeds in";
        EXPECT_EQ(right.a, 0);
        // The first pixel of the last row, made from a single source row. Its average must count
        // only the rows that exist, or the red would be too dark.
        EXPECT_EQ(image.pixels[10 * 100].r, 255);
    }
    WriteJpeg(dir / "wide.jpg", 1000, 40, 200);
    engine::DecodedImage jpeg = DecodeImage(dir / "wide.jpg", 100);
    EXPECT_EQ(jpeg.sourceWidth, 1000);
    // The test asks only for a width between half the bound and the bound, and allows a small
    // difference in grey because JPEG is lossy.
    EXPECT_LE(jpeg.width, 100);
    EXPECT_GE(jpeg.width, 50);
    EXPECT_NEAR(jpeg.pixels[0].g, 200, 3);
}

TEST_F(ImageDecodeTest, AScaledSpriteKeepsTheSizeOfItsPicture) {
    std::filesystem::create_directories(dir / "resources");
    WritePng(dir / "resources" / "huge.png", 6000, 30, [](int, int) { return Color32{1, 2, 3, 255}; });
    engine::EngineOptions options;
    options.resourcesDirectory = dir / "resources";
    vtest::TestEngine run(options);
    auto* sprite = engine::Resources::Load<engine::Sprite>("huge");
    // The texture is halved, but the sprite must measure as before: the rectangle and the pixels
    // per unit have to agree. A rectangle 3000 wide would need 50 pixels per unit, as 3000 × 100 /
    // 50 = 6000.
    EXPECT_EQ(sprite->Texture()->Width(), 3000);
    EXPECT_FLOAT_EQ(sprite->Rect().width * 100 / sprite->PixelsPerUnit(), 6000);
}

// The size predicted from the header must equal what the decoder produces, or a layout made before
// decoding would not fit the pixels. The odd sizes test the rounding: 301 columns in blocks of 3
// would make 101, one over the bound.
TEST_F(ImageDecodeTest, TheSizeWhenDecodedIsKnownFromTheHeader) {
    struct Case {
        const char* file;
        int width, height, maxSide;
        bool jpeg;
    } cases[] = {
        {"small.png", 5, 3, 100, false},    {"wide.png", 300, 31, 100, false}, {"odd.png", 301, 7, 100, false},
        {"small.jpg", 40, 30, 100, true},   {"wide.jpg", 1000, 40, 100, true}, {"odd.jpg", 1001, 333, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.jpeg) WriteJpeg(dir / c.file, c.width, c.height, 90);
        else WritePng(dir / c.file, c.width, c.height, [](int, int) { return Color32{9, 9, 9, 255}; });
        std::optional<engine::ImageHeader> header = engine::ReadImageHeader(dir / c.file);
        ASSERT_TRUE(header);
        engine::DecodedSize size = engine::SizeWhenDecoded(*header, c.maxSide);
        engine::DecodedImage image = DecodeImage(dir / c.file, c.maxSide);
        EXPECT_EQ(size.width, image.width);
        EXPECT_EQ(size.height, image.height);
    }
    // The size limits apply to the prediction as well, with no file involved.
    EXPECT_THROW(engine::SizeWhenDecoded({engine::ImageHeader::Format::Png, 20000, 20000}), std::runtime_error);
}

// A loaded picture has its size at once and its pixels when first drawn; one whose pixels
// cannot be decoded then is transparent and says why.
TEST_F(ImageDecodeTest, APictureIsDecodedWhenItsPixelsAreFirstUsed) {
    std::filesystem::create_directories(dir / "resources");
    WritePng(dir / "resources" / "dots.png", 4, 2, [](int x, int) { return Color32{static_cast<std::uint8_t>(x * 50), 0, 0, 255}; });
    // The header gives a size of 6 × 3, but no pixels follow, so loading works and decoding fails.
    std::ofstream(dir / "resources" / "cut.png", std::ios::binary) << PngHeaderOnly(6, 3);
    engine::EngineOptions options;
    options.resourcesDirectory = dir / "resources";
    vtest::TestEngine run(options);
    std::vector<std::string> warnings;
    engine::Application::LogMessageReceived().Add([&](const std::string& message, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) warnings.push_back(message);
    });

    engine::Texture2D* dots = engine::Resources::Load<engine::Sprite>("dots")->Texture();
    EXPECT_EQ(dots->Width(), 4);
    // Asking for the width has not caused a decode. The GetPixel below does, and reads 3 × 50 =
    // 150.
    EXPECT_FALSE(dots->PixelsMade());
    EXPECT_EQ(dots->GetPixel(3, 1).r, 150);
    EXPECT_TRUE(dots->PixelsMade());

    engine::Sprite* cut = engine::Resources::Load<engine::Sprite>("cut");
    EXPECT_EQ(cut->Rect().width, 6.0f);
    // After a failed decode the buffer still has its full 6 × 3 = 18 pixels, so code that indexes
    // by the known size stays within it.
    EXPECT_EQ(cut->Texture()->Pixels().size(), 18u);
    EXPECT_EQ(cut->Texture()->GetPixel(5, 2).a, 0);
    run.RunFrames(1);
    // Pixels were asked for twice, by Pixels and by GetPixel, but the failure is reported once.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("cannot decode cut.png: the picture is damaged"));
}

}  // namespace
