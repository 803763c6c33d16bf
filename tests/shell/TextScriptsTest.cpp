// A page of labels in many scripts, drawn by the renderer, compared with the same page where
// each sample is replaced by as many U+FFFF characters (which no font has, so each draws
// as the missing-glyph box): every script's row must differ from its row of boxes.
#include "shell/Png.h"
#include "shell/Renderer.h"

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using shell::PixelBox;
using shell::Rgba;

constexpr int WIDTH = 540, HEIGHT = 960;  // the canvas is 1080 × 1920 units: 2 per pixel
constexpr float MARGIN = 40, ROW = 100, FONT = 44;
constexpr Rgba BLACK{0, 0, 0, 255};

struct Sample {
    const char* script;
    const char* text;
    bool rightToLeft;
};

const Sample SAMPLES[] = {
    {"Hebrew", "שלום עולם", true},
    {"Arabic", "مرحبا بالعالم", true},
    {"Devanagari", "नमस्ते दुनिया", false},
    {"Han", "你好，世界", false},
    {"Kana", "こんにちは", false},
    {"Hangul", "안녕하세요", false},
    {"Thai", "สวัสดีชาวโลก", false},
    {"Greek", "Γειά σου κόσμε", false},
    {"Cyrillic", "Привет, мир", false},
    {"Emoji", "🦊🎉🌍", false},
};

std::string Boxes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < ui::Utf8Length(text); ++i) out += "\xEF\xBF\xBF";  // U+FFFF
    return out;
}

class TextScriptsTest : public vtest::FrameFixture {
protected:
    TextScriptsTest() { ui::Screen::SetSize(WIDTH, HEIGHT); }

    // The page with one label per text, one row each from the top.
    shell::Pixels Draw(const std::vector<std::string>& texts, const std::vector<ui::TextDirection>& directions = {}) {
        engine::SceneObject* canvas = ui::CreateUiObject("Canvas");
        canvas->AddComponent<ui::Canvas>();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto* o = ui::CreateUiObject("Row" + std::to_string(i), canvas->GetTransform());
            auto* rt = ui::RectOf(o);
            rt->AnchorMin({0, 1});
            rt->AnchorMax({1, 1});
            rt->Pivot({0, 1});
            rt->SizeDelta({-2 * MARGIN, ROW});
            rt->AnchoredPosition({MARGIN, -MARGIN - ROW * static_cast<float>(i)});
            auto* label = o->AddComponent<ui::Label>();
            label->FontSize(FONT);
            label->Color({1, 1, 1, 1});
            label->Text(texts[i]);
            if (i < directions.size()) label->Direction(directions[i]);
        }
        RunFrames(1);
        shell::Renderer renderer(WIDTH, HEIGHT);
        ui::DrawList list;
        ui::BuildDrawList(list);
        renderer.Draw(list);
        engine::Destroy(canvas);
        RunFrames(1);
        return renderer.ReadPixels();
    }

    // The pixels of row `i` (in screen pixels), less strips at the top and the bottom where
    // marks of the rows around may reach.
    static PixelBox RowBox(std::size_t i) {
        return {static_cast<int>(MARGIN / 2), static_cast<int>((MARGIN + ROW * static_cast<float>(i)) / 2) + 3,
                static_cast<int>(WIDTH - MARGIN), static_cast<int>(ROW / 2) - 6};
    }
};

int DifferentPixels(const shell::Pixels& a, const shell::Pixels& b, PixelBox box) {
    int n = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            Rgba p = a.At(x, y), q = b.At(x, y);
            n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 96;
        }
    return n;
}

TEST_F(TextScriptsTest, EveryScriptDrawsItsOwnGlyphsNotBoxes) {
    std::vector<std::string> texts, boxes;
    std::vector<ui::TextDirection> directions;
    for (const Sample& s : SAMPLES) {
        texts.push_back(s.text), boxes.push_back(Boxes(s.text));
        directions.push_back(s.rightToLeft ? ui::TextDirection::RightToLeft : ui::TextDirection::LeftToRight);
    }
    shell::Pixels page = Draw(texts);  // directions found from the text
    shell::Pixels boxed = Draw(boxes, directions);
    if (const char* dir = std::getenv("VELLOR_TEXT_SHOTS")) {
        shell::WritePng(std::string(dir) + "/scripts.png", page);
        shell::WritePng(std::string(dir) + "/boxes.png", boxed);
    }

    for (std::size_t i = 0; i < std::size(SAMPLES); ++i) {
        const Sample& s = SAMPLES[i];
        SCOPED_TRACE(s.script);
        PixelBox row = RowBox(i);
        auto ink = shell::ContentBox(page, BLACK, 40, row);
        auto boxInk = shell::ContentBox(boxed, BLACK, 40, row);
        ASSERT_TRUE(ink) << "nothing drawn";
        ASSERT_TRUE(boxInk) << "a character no face has still draws a box";
        EXPECT_GT(DifferentPixels(page, boxed, row), ink->width * ink->height / 10) << "looks like a row of boxes";

        const int leftMargin = static_cast<int>(MARGIN / 2), rightMargin = static_cast<int>(WIDTH - MARGIN / 2);
        if (s.rightToLeft) {
            EXPECT_NEAR(ink->x + ink->width, rightMargin, 4) << "a right-to-left line ends at the right margin";
            EXPECT_GT(ink->x, leftMargin + 40);
        } else {
            EXPECT_NEAR(ink->x, leftMargin, 4) << "a left-to-right line starts at the left margin";
        }
    }

    // Colour emoji keep their colours under a white text colour.
    PixelBox emoji = RowBox(std::size(SAMPLES) - 1);
    int coloured = 0;
    for (int y = emoji.y; y < emoji.y + emoji.height; ++y)
        for (int x = emoji.x; x < emoji.x + emoji.width; ++x) {
            Rgba p = page.At(x, y);
            coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 80;
        }
    EXPECT_GT(coloured, 100);
}

}  // namespace
