/*
 * Checks how float colours become bytes, how a texture stores and publishes its pixels, and what a
 * sprite keeps of its texture. A texture is written with SetPixel, which leaves changes pending
 * until Apply clears them and raises the version. The texture tests run on an engine fixture
 * because they create their objects through the current engine.
 */
#include "engine/Assets.h"
#include "engine/Engine.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using engine::Color32;
using engine::Texture2D;

TEST(Color32, RoundsAndClampsEachChannel) {
    struct Case {
        float value;
        std::uint8_t byte;
    } cases[] = {{0.0f, 0},   {1.0f, 255}, {0.5f, 128},  {0.2f, 51},  {-1.0f, 0},
                 {2.0f, 255}, {0.999f, 255}, {0.001f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Color32::From({c.value, 0, 0, 1}).r, c.byte) << c.value;
        EXPECT_EQ(Color32::From({0, 0, 0, c.value}).a, c.byte) << c.value;
    }
}

class TextureTest : public vtest::FrameFixture {};

TEST_F(TextureTest, StoresPixelsRowByRowFromTheTop) {
    auto* texture = engine::Engine::Current().New<Texture2D>(3, 2);
    EXPECT_EQ(texture->GetPixel(2, 1), (Color32{0, 0, 0, 0}));  // starts transparent black
    texture->SetPixel(2, 1, engine::Color{1, 0, 0, 1});
    texture->SetPixel(1, 0, Color32{1, 2, 3, 4});
    EXPECT_EQ(texture->GetPixel(2, 1), (Color32{255, 0, 0, 255}));
    // Pixel (x, y) lies at y * width + x, so (2, 1) in a texture 3 wide is index 5, the last of
    // six.
    EXPECT_EQ(texture->Pixels()[1 * 3 + 2], (Color32{255, 0, 0, 255}));
    EXPECT_EQ(texture->Pixels()[1], (Color32{1, 2, 3, 4}));

    // Each pair lies one step outside one edge, and reading refuses it just as writing does.
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
        EXPECT_THROW(texture->SetPixel(x, y, Color32{}), std::out_of_range) << x << "," << y;
        EXPECT_THROW(texture->GetPixel(x, y), std::out_of_range) << x << "," << y;
    }
}

TEST_F(TextureTest, ApplyMarksTheCurrentPixelsForTheRenderer) {
    auto* texture = engine::Engine::Current().New<Texture2D>(1, 1);
    // A new texture counts as changed before anyone writes to it, so its first content also needs
    // an Apply.
    EXPECT_TRUE(texture->HasPendingChanges());
    EXPECT_EQ(texture->Version(), 0u);
    texture->Apply();
    EXPECT_FALSE(texture->HasPendingChanges());
    EXPECT_EQ(texture->Version(), 1u);
    texture->SetPixel(0, 0, engine::Color{0, 1, 0, 1});
    EXPECT_TRUE(texture->HasPendingChanges());
    texture->Apply();
    EXPECT_EQ(texture->Version(), 2u);
}

TEST_F(TextureTest, RefusesSizesOutsideTheLimits) {
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-4, 4}, {Texture2D::MAX_SIZE + 1, 1}})
        EXPECT_THROW(Texture2D(w, h), std::invalid_argument) << w << "x" << h;
    // The pixel list has to match the size: 2 x 2 needs four entries, not three.
    EXPECT_THROW(Texture2D(2, 2, std::vector<Color32>(3)), std::invalid_argument);
}

TEST_F(TextureTest, ASpriteReadsEmptyOnceItsTextureIsDestroyed) {
    auto* texture = engine::Engine::Current().New<Texture2D>(4, 2);
    auto* sprite = engine::Engine::Current().New<engine::Sprite>(texture, engine::Rect{0, 0, 4, 2});
    EXPECT_EQ(sprite->Texture(), texture);
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
    engine::Destroy(texture);
    // The check comes after a frame has run, which gives the destruction time to take effect. The
    // sprite itself lives on and keeps its rectangle.
    RunFrames(1);
    EXPECT_EQ(sprite->Texture(), nullptr);
    EXPECT_EQ(sprite->Rect().width, 4.0f);
}

}  // namespace
