/*
 * Checks writing and reading PNG files, finding the area that stands out from a background, and
 * scaling pictures down. Pixels hold their rows one after another, so the pixel at x, y sits at y
 * * width + x, and the tests build and inspect pictures through that order. WritePng returns an
 * error when it fails and nothing when it succeeds, while ReadPng returns nothing when it fails.
 */
#include "shell/Png.h"

#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using shell::Pixels;
using shell::Rgba;

TEST(Png, WritesAndReadsBackEveryChannel) {
    // The alpha values differ, and one is 0 under a full blue: a writer that multiplied colours by
    // alpha would lose that blue.
    Pixels p{3, 2, {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {1, 2, 3, 4}, {250, 251, 252, 253}, {9, 9, 9, 9}}};
    auto dir = vtest::MakeTempDirectory("vellor-png");
    // Neither "new" nor "new/dir" exists yet, so writing has to create both.
    auto file = dir / "new/dir/shot.png";
    ASSERT_FALSE(shell::WritePng(file, p));
    auto back = shell::ReadPng(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->data, p.data);
    std::filesystem::remove_all(dir);
}

TEST(Png, ReportsWhatCannotBeWrittenOrRead) {
    auto dir = vtest::MakeTempDirectory("vellor-png");
    std::ofstream(dir / "file") << "x";
    Pixels p{1, 1, {{0, 0, 0, 255}}};
    // "file" is a regular file, so no directory can be made below it and the write must fail.
    EXPECT_TRUE(shell::WritePng(dir / "file" / "below-a-file.png", p));
    EXPECT_TRUE(shell::WritePng(dir / "a.png", Pixels{2, 2, {{}}}));  // too few pixels
    EXPECT_FALSE(shell::ReadPng(dir / "file"));
    EXPECT_FALSE(shell::ReadPng(dir / "missing.png"));
    std::filesystem::remove_all(dir);
}

TEST(Png, ContentBoxFindsWhatDiffersFromTheBackground) {
    Pixels p{4, 3, std::vector<Rgba>(12, Rgba{10, 10, 10, 255})};
    EXPECT_FALSE(shell::ContentBox(p, {10, 10, 10, 255}));
    p.data[1 * 4 + 1] = {200, 10, 10, 255};
    p.data[2 * 4 + 3] = {10, 15, 10, 255};  // within the tolerance
    p.data[0 * 4 + 2] = {10, 10, 40, 255};
    // The pixels at (1, 1) and (2, 0) differ by far more than 8, which gives columns 1 to 2 and
    // rows 0 to 1. The one at (3, 2) is off by 5 and does not widen the box.
    auto box = shell::ContentBox(p, {10, 10, 10, 255}, 8);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x, 1);
    EXPECT_EQ(box->y, 0);
    EXPECT_EQ(box->width, 2);
    EXPECT_EQ(box->height, 2);
    // The search is limited to rows 1 and 2, so (2, 0) drops out. The result keeps the whole
    // picture's coordinates: y is 1, not 0.
    auto within = shell::ContentBox(p, {10, 10, 10, 255}, 8, shell::PixelBox{0, 1, 4, 2});
    ASSERT_TRUE(within);
    EXPECT_EQ(within->y, 1);
    EXPECT_EQ(within->height, 1);
}

TEST(Png, ScaledDownAveragesThePixelsUnderEachTarget) {
    auto picture = [](int w, int h, std::vector<std::uint8_t> reds) {
        shell::Pixels p{w, h, {}};
        for (std::uint8_t r : reds) p.data.push_back({r, 0, 0, 255});
        return p;
    };
    auto reds = [](const shell::Pixels& p) {
        std::vector<int> out;
        for (shell::Rgba c : p.data) out.push_back(c.r);
        return out;
    };
    // In the first case the left target averages 0, 100, 50 and 50 to 50. Three pixels into two
    // are split at whole pixels: the first target takes 30 alone, the second averages 60 and 90 to
    // 75.
    struct Case {
        const char* name;
        shell::Pixels from;
        int width, height;
        std::vector<int> expected;
    } cases[] = {
        {"two by two into one", picture(4, 2, {0, 100, 200, 200, 50, 50, 200, 200}), 2, 1, {50, 200}},
        {"the same size: a copy", picture(2, 1, {7, 9}), 2, 1, {7, 9}},
        {"one and a half each way", picture(3, 1, {30, 60, 90}), 2, 1, {30, 75}},
        {"a side below 1 is 1", picture(2, 1, {10, 20}), 0, 0, {15}},
    };
    for (const Case& c : cases) {
        shell::Pixels out = shell::ScaledDown(c.from, c.width, c.height);
        EXPECT_EQ(out.width, std::max(c.width, 1)) << c.name;
        EXPECT_EQ(reds(out), c.expected) << c.name;
        EXPECT_EQ(out.data[0].a, 255) << c.name;
    }
    // An empty source still yields a picture of the requested size, here 2 x 1.
    EXPECT_EQ(shell::ScaledDown({}, 2, 1).data.size(), 2u);  // nothing to read: transparent
}

}  // namespace
