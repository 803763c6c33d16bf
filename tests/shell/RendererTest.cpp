/*
 * Draws small lists of commands offscreen and compares the pixels read back with colours and boxes
 * worked out by hand. Lists measure y from the bottom while the pixels read back count rows from
 * the top, so expected rows are flipped. Most tests fill a list, call Draw, then ReadPixels, and
 * some also look at LastStats, which tells of the latest Draw alone. The last two tests belong
 * together: one checks the area ChangedArea finds between two lists, the other that redrawing just
 * that area matches a full draw.
 */
#include "shell/Renderer.h"

#include "engine/Assets.h"
#include "support/FrameFixture.h"
#include "ui/DrawList.h"
#include "ui/Text.h"
#include "ui/text/GlyphCache.h"

#include <gmock/gmock.h>

namespace {

using shell::ContentBox;
using shell::PixelBox;
using shell::Rgba;
using ui::DrawCommand;

// What a pixel reads as where nothing was drawn. ContentBox is given it as the background to
// measure against.
constexpr Rgba BLACK{0, 0, 0, 255};

DrawCommand FillRect(engine::Rect r, engine::Color c) {
    DrawCommand d;
    d.kind = DrawCommand::Rect;
    d.rect = r;
    d.color = c;
    return d;
}

// A pop needs no rectangle, so it is left at the default.
DrawCommand Clip(DrawCommand::Kind kind, engine::Rect r = {}) {
    DrawCommand d;
    d.kind = kind;
    d.rect = r;
    return d;
}

// The ASSERT leaves only this helper, before the empty optional would be read. The calling test
// goes on.
void ExpectBox(const std::optional<PixelBox>& box, PixelBox expected) {
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x, expected.x);
    EXPECT_EQ(box->y, expected.y);
    EXPECT_EQ(box->width, expected.width);
    EXPECT_EQ(box->height, expected.height);
}

class RendererTest : public vtest::FrameFixture {
protected:
    // No scale is given, and one list unit is one pixel here. A rect's top row is therefore 200 -
    // y - height.
    shell::Renderer renderer{100, 200};
    ui::DrawList list;
};

TEST_F(RendererTest, DrawsRectsFromTheLowerLeftOriginIntoTopDownRows) {
    list.Add(FillRect({10, 20, 30, 40}, {1, 0, 0, 1}));  // lower left (10, 20): rows 140..179 from the top
    renderer.Draw(list);
    auto shot = renderer.ReadPixels();
    ExpectBox(ContentBox(shot, BLACK), {10, 140, 30, 40});
    EXPECT_EQ(shot.At(20, 150), (Rgba{255, 0, 0, 255}));
}

TEST_F(RendererTest, BlendsByAlphaInDrawingOrder) {
    list.Add(FillRect({0, 0, 100, 200}, {0, 0, 1, 1}));
    // Half red over opaque blue gives 127.5 in both channels. The checks allow 2 either way
    // because rounding may fall on either side.
    list.Add(FillRect({0, 0, 50, 200}, {1, 0, 0, 0.5f}));
    list.Add(FillRect({50, 0, 50, 200}, {0, 1, 0, 0}));  // fully transparent: nothing
    renderer.Draw(list);
    auto shot = renderer.ReadPixels();
    Rgba half = shot.At(10, 10);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 127, 2);
    EXPECT_EQ(shot.At(80, 10), (Rgba{0, 0, 255, 255}));
}

TEST_F(RendererTest, ClipsBetweenPushAndPopOnly) {
    list.Add(Clip(DrawCommand::PushClip, {0, 100, 50, 100}));  // the upper-left quarter
    list.Add(FillRect({0, 0, 100, 200}, {1, 1, 1, 1}));
    // An empty clip means that nothing may be drawn, not that there is no clip. If it were
    // ignored, the red rect would paint over the white quarter.
    list.Add(Clip(DrawCommand::PushClip, {0, 0, 0, 0}));  // nested and empty: hides all
    list.Add(FillRect({0, 0, 100, 200}, {1, 0, 0, 1}));
    // The first pop brings back the quarter, the second lifts clipping altogether. Without both,
    // the green rect at the lower right would be cut away.
    list.Add(Clip(DrawCommand::PopClip));
    list.Add(Clip(DrawCommand::PopClip));
    list.Add(FillRect({90, 0, 10, 10}, {0, 1, 0, 1}));  // after the pops: drawn
    renderer.Draw(list);
    auto shot = renderer.ReadPixels();
    // The search stops at row 150 because the green rect fills rows 190 to 199 and would otherwise
    // stretch the box.
    ExpectBox(ContentBox(shot, BLACK, 8, PixelBox{0, 0, 100, 150}), {0, 0, 50, 100});
    EXPECT_EQ(shot.At(10, 10), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(shot.At(95, 195), (Rgba{0, 255, 0, 255}));
}

TEST_F(RendererTest, SpritesDrawTheirPartOfTheTextureTintedAndUploadOncePerVersion) {
    // Left half red, right half white; the sprite takes the right half.
    std::vector<engine::Color32> pixels(4 * 2);
    // Texels are stored row by row, four to a row. Both rows are alike, so this test does not
    // depend on which one is the top.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = x < 2 ? engine::Color32{255, 0, 0, 255} : engine::Color32{255, 255, 255, 255};
    auto* texture = Run().Engine().New<engine::Texture2D>(4, 2, pixels);
    texture->Apply();
    DrawCommand sprite;
    sprite.kind = DrawCommand::Sprite;
    sprite.texture = texture;
    // In texels, as x, y, width, height: columns 2 and 3 are taken, the white ones. Had the red
    // half been sampled, the green tint would have turned it black (red times green).
    sprite.source = {2, 0, 2, 2};
    sprite.rect = {0, 0, 100, 200};
    sprite.color = {0, 1, 0, 1};  // white tinted green
    list.Add(sprite);

    renderer.Draw(list);
    EXPECT_EQ(renderer.ReadPixels().At(50, 100), (Rgba{0, 255, 0, 255}));
    // The counts are per Draw and not a running total: 1 for the new texture, 0 for the same one
    // again, 1 after its pixels changed.
    EXPECT_EQ(renderer.LastStats().textureUploads, 1);
    renderer.Draw(list);
    EXPECT_EQ(renderer.LastStats().textureUploads, 0);

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) texture->SetPixel(x, y, engine::Color32{0, 0, 0, 255});
    // The list is not rebuilt. Its command points at the texture, so the next Draw has to notice
    // the applied change by itself and upload again.
    texture->Apply();
    renderer.Draw(list);
    EXPECT_EQ(renderer.LastStats().textureUploads, 1);
    EXPECT_EQ(renderer.ReadPixels().At(50, 100), (Rgba{0, 0, 0, 255}));
}

TEST_F(RendererTest, RawTexturesDrawTheUvPart) {
    std::vector<engine::Color32> pixels{{255, 0, 0, 255}, {0, 0, 255, 255}};  // 2 × 1: red, blue
    auto* texture = Run().Engine().New<engine::Texture2D>(2, 1, pixels);
    DrawCommand raw;
    raw.kind = DrawCommand::Texture;
    raw.texture = texture;
    // Fractions of the texture here, unlike the texels of a sprite's source. Starting at 0.5 of
    // two texels picks the second one, blue. The colour stays at its default, which must leave the
    // texture untinted for the check to hold.
    raw.uv = {0.5f, 0, 0.5f, 1};
    raw.rect = {0, 0, 100, 200};
    list.Add(raw);
    renderer.Draw(list);
    EXPECT_EQ(renderer.ReadPixels().At(10, 10), (Rgba{0, 0, 255, 255}));
}

TEST_F(RendererTest, TextIsDrawnInItsLineBoxInItsColour) {
    if (ui::Fonts::FilePath(ui::FontStyle::Normal).empty()) GTEST_SKIP() << "no font installed";
    DrawCommand text;
    // Only the string is given, with no laid-out glyphs or face. The two-pixel test further down
    // passes those along as well.
    text.kind = DrawCommand::Text;
    text.text = "Hello";
    text.fontSize = 20;
    text.baseline = 16;
    text.rect = {10, 150, 60, 24};  // line box top at y 174: row 26 from the top
    text.color = {1, 1, 0, 1};
    list.Add(text);
    // The cache is shared by the whole process, so glyphs left by an earlier test would lower the
    // count of rasterised ones checked below.
    ui::text::GlyphCache::Clear();
    renderer.Draw(list);
    auto shot = renderer.ReadPixels();
    auto box = ContentBox(shot, BLACK, 40);
    ASSERT_TRUE(box);
    // Glyph shapes vary with hinting; their box stays in the line box, near its left edge,
    // and spans most of the advance.
    EXPECT_GE(box->x, 10);
    EXPECT_LE(box->x, 14);
    EXPECT_GE(box->y, 26);
    EXPECT_LE(box->y + box->height, 26 + 24);
    EXPECT_GT(box->width, 35);
    EXPECT_LE(box->x + box->width, 10 + 62);
    EXPECT_GT(box->height, 10);
    // Edge pixels are blended with the black behind them and look darker than the text colour. The
    // brightest pixel is one the glyph covers almost fully, so it shows the real yellow.
    Rgba brightest{};
    for (int y = box->y; y < box->y + box->height; ++y)
        for (int x = box->x; x < box->x + box->width; ++x)
            if (shot.At(x, y).r > brightest.r) brightest = shot.At(x, y);
    EXPECT_GT(brightest.r, 200);
    EXPECT_GT(brightest.g, 200);
    EXPECT_LT(brightest.b, 30);
    EXPECT_EQ(renderer.LastStats().glyphsRasterised, 4) << "H, e, l, o: each glyph once";
    renderer.Draw(list);
    EXPECT_EQ(renderer.LastStats().glyphsRasterised, 0);  // kept from the last frame
}

// A high-density window: the list, in window coordinates, drawn at two pixels a unit is the
// list made twice as large drawn at one (text rasterised at twice its size), so the picture
// is sharp, not a stretched one.
TEST_F(RendererTest, AtTwoPixelsPerUnitDrawsTheListAsIfItWereTwiceAsLarge) {
    if (ui::Fonts::FilePath(ui::FontStyle::Normal).empty()) GTEST_SKIP() << "no font installed";
    std::vector<engine::Color32> pixels{{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}};
    auto* texture = Run().Engine().New<engine::Texture2D>(2, 2, pixels);
    ui::TextSpan span;
    span.text = "Sharp";
    span.size = 15;
    // Laid out once, at size 15, and used by both lists. The factor k reaches the text only
    // through its font size, baseline and rectangle.
    ui::TextLayout laid = ui::LayoutText({span}, {});
    ASSERT_FALSE(laid.runs.empty());
    // Every length in list units is multiplied by k, while colours and the sprite's source in
    // texels stay as they are. Some values are fractional on purpose of the comparison: 1.5
    // doubles to a whole 3, but 4.25 to 8.5, so both renderers must treat part pixels alike.
    auto make = [&](float k) {
        ui::DrawList out;
        out.Add(FillRect({1.5f * k, 3 * k, 40 * k, 20 * k}, {0.2f, 0.4f, 0.6f, 1}));
        out.Add(Clip(DrawCommand::PushClip, {0, 0, 90 * k, 190 * k}));
        DrawCommand sprite;
        sprite.kind = DrawCommand::Sprite;
        sprite.texture = texture;
        sprite.source = {0, 0, 2, 2};
        sprite.rect = {50 * k, 10 * k, 30 * k, 30 * k};
        sprite.color = {1, 1, 1, 1};
        out.Add(sprite);
        DrawCommand text;
        text.kind = DrawCommand::Text;
        text.text = span.text;
        text.fontSize = 15 * k;
        text.baseline = 12.5f * k;
        text.rect = {4.25f * k, 150 * k, 80 * k, 18 * k};
        text.color = {1, 1, 1, 1};
        text.glyphs = laid.glyphs;
        text.face = laid.runs[0].face;
        text.firstGlyph = laid.runs[0].firstGlyph;
        text.glyphCount = laid.runs[0].glyphCount;
        out.Add(text);
        out.Add(Clip(DrawCommand::PopClip));
        out.Add(FillRect({0, 100 * k, 100 * k, 10 * k}, {1, 1, 0, 0.5f}));
        return out;
    };
    // Both pictures are 200 by 400 pixels. The dense one covers 100 by 200 units, the plain one
    // 200 by 400.
    shell::Renderer dense(200, 400, 2), plain(200, 400);
    EXPECT_EQ(dense.Scale(), 2);
    dense.Draw(make(1));
    plain.Draw(make(2));
    shell::Pixels shot = dense.ReadPixels();
    EXPECT_EQ(shot.width, 200);
    // Compared inside EXPECT_TRUE, so a failure does not print both pixel arrays.
    EXPECT_TRUE(shot.data == plain.ReadPixels().data);

    // The text's 2 × 2 blocks are not all of one colour, as they would be in a picture drawn
    // at one pixel a unit and stretched.
    auto box = ContentBox(shot, BLACK, 8, PixelBox{0, 0, 200, 90});
    // The line box spans rows 64 to 99, from (200 - 168) * 2. The search ends at row 90, far above
    // the yellow band at row 180 and the shapes lower down, so only text is found.
    ASSERT_TRUE(box);
    int inked = 0, mixed = 0;
    // Clearing the lowest bit starts on an even pixel, for example 8 for a box at 9. The blocks
    // then line up with the squares that single units would fill in a stretched picture.
    for (int y = box->y & ~1; y + 1 < box->y + box->height; y += 2)
        for (int x = box->x & ~1; x + 1 < box->x + box->width; x += 2) {
            Rgba a = shot.At(x, y), b = shot.At(x + 1, y), c = shot.At(x, y + 1), d = shot.At(x + 1, y + 1);
            if (a == BLACK && b == BLACK && c == BLACK && d == BLACK) continue;
            ++inked;
            if (!(a == b && b == c && c == d)) ++mixed;
        }
    EXPECT_GT(inked, 20);
    EXPECT_GT(mixed * 4, inked) << mixed << " of " << inked << " inked blocks have detail";
}

TEST(ChangedArea, IsWhereTheCommandsOfTwoListsDiffer) {
    auto rect = [](engine::Rect r, float alpha = 1) { return FillRect(r, {1, 0, 0, alpha}); };
    auto text = [](engine::Rect r, const char* s) {
        DrawCommand d;
        d.kind = DrawCommand::Text;
        d.rect = r;
        d.text = s;
        // This size sets the margin in the text case below: {10, 10, 40, 12} grown by 10 on each
        // side is {0, 0, 60, 32}.
        d.fontSize = 10;
        d.color = {1, 1, 1, 1};
        return d;
    };
    auto list = [](std::vector<DrawCommand> commands) {
        ui::DrawList l;
        for (auto& c : commands) l.Add(c);
        return l;
    };
    const DrawCommand back = rect({0, 0, 100, 200}), clip = Clip(DrawCommand::PushClip, {0, 0, 50, 50}),
                      pop = Clip(DrawCommand::PopClip);
    // Two results mean opposite things: an empty rect says nothing needs drawing, nullopt says
    // everything does. Otherwise the area encloses the old and new places, so a rect moved from x
    // 5..15 to 20..30 gives x 5 and width 25. A changed clip can affect any command under it,
    // hence nullopt.
    struct Case {
        const char* name;
        ui::DrawList before, after;
        std::optional<engine::Rect> area;
    } cases[] = {
        {"the same: nothing", list({back, rect({5, 5, 10, 10})}), list({back, rect({5, 5, 10, 10})}), engine::Rect{}},
        {"a rect moved: both places", list({back, rect({5, 5, 10, 10}), back}), list({back, rect({20, 5, 10, 10}), back}),
         engine::Rect{5, 5, 25, 10}},
        {"a caret came: its rect", list({back, text({10, 10, 40, 12}, "ab")}),
         list({back, text({10, 10, 40, 12}, "ab"), rect({30, 10, 2, 12})}), engine::Rect{30, 10, 2, 12}},
        {"a text changed: its box and a font size round it", list({back, text({10, 10, 40, 12}, "ab")}),
         list({back, text({10, 10, 40, 12}, "ac")}), engine::Rect{0, 0, 60, 32}},
        {"a clip changed: everything", list({clip, back, pop}),
         list({Clip(DrawCommand::PushClip, {0, 0, 60, 50}), back, pop}), std::nullopt},
        {"a clip came: everything", list({back}), list({back, clip, rect({1, 1, 2, 2}), pop}), std::nullopt},
        {"under an unchanged clip: the command", list({clip, rect({1, 1, 2, 2}), pop}),
         list({clip, rect({1, 1, 2, 3}), pop}), engine::Rect{1, 1, 2, 3}},
        {"one gone invisible: where it was", list({back, rect({5, 5, 10, 10}, 0.5f)}),
         list({back, rect({5, 5, 10, 10}, 0)}), engine::Rect{5, 5, 10, 10}},
    };
    for (const Case& c : cases) {
        std::optional<engine::Rect> area = shell::ChangedArea(c.before, c.after);
        // An ASSERT, since the areas can only be compared when both sides agree on having one.
        ASSERT_EQ(area.has_value(), c.area.has_value()) << c.name;
        if (area) EXPECT_EQ(*area, *c.area) << c.name;
    }
}

// Only the changed area drawn again gives the picture a whole draw of the new list gives,
// at one pixel a unit and at two.
TEST_F(RendererTest, DrawingTheChangedAreaOnlyGivesTheWholePicture) {
    if (ui::Fonts::FilePath(ui::FontStyle::Normal).empty()) GTEST_SKIP() << "no font installed";
    std::vector<engine::Color32> pixels(4, engine::Color32{255, 0, 0, 255});
    auto* texture = Run().Engine().New<engine::Texture2D>(2, 2, pixels);
    texture->Apply();
    auto frame = [&](const char* caption, bool caret) {
        ui::DrawList l;
        l.Add(FillRect({0, 0, 100, 200}, {0.9f, 0.9f, 0.9f, 1}));
        DrawCommand video;
        video.kind = DrawCommand::Sprite;
        video.texture = texture;
        video.source = {0, 0, 2, 2};
        video.rect = {10, 120, 80, 45};
        video.color = {1, 1, 1, 1};
        l.Add(video);
        // Translucent, so painting it again over its own earlier result would deepen the blue. A
        // partial draw matches only if it rebuilds its area from the opaque background up.
        l.Add(FillRect({0, 100, 100, 30}, {0, 0, 1, 0.4f}));  // over the video's lower part
        DrawCommand text;
        text.kind = DrawCommand::Text;
        text.text = caption;
        text.fontSize = 14;
        text.baseline = 11;
        text.rect = {5, 60, 90, 16};
        text.color = {0, 0, 0, 1};
        l.Add(text);
        if (caret) l.Add(FillRect({60, 60, 1.5f, 16}, {0, 0, 0, 1}));
        return l;
    };
    for (float scale : {1.0f, 2.0f}) {
        const int w = static_cast<int>(100 * scale), h = static_cast<int>(200 * scale);
        // Two renderers, since each keeps its own picture: one goes from the first list to the
        // second, the other sees the second alone.
        shell::Renderer partly(w, h, scale), wholly(w, h, scale);
        ui::DrawList first = frame("Caption", false);
        partly.Draw(first);
        EXPECT_EQ(partly.LastDrawn(), (shell::PixelRect{0, 0, w, h}));
        // A new video frame, another caption and a caret: three changes, one area.
        for (int i = 0; i < 4; ++i) texture->SetPixel(i % 2, i / 2, engine::Color32{0, 255, 0, 255});
        texture->Apply();
        ui::DrawList second = frame("Captain", true);
        std::optional<engine::Rect> area = shell::ChangedArea(first, second);
        ASSERT_TRUE(area);
        // This relies on the picture left by the Draw before it: pixels outside the area are not
        // touched and must already be right.
        partly.Draw(second, *area);
        EXPECT_LT(partly.LastDrawn().width * partly.LastDrawn().height, w * h) << "a part, not all";
        wholly.Draw(second);
        EXPECT_TRUE(partly.ReadPixels().data == wholly.ReadPixels().data) << "at " << scale << " pixels a unit";
    }
}

}  // namespace
