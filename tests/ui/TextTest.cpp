#include "UiFixture.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::FontStyle;
using ui::TextSpan;

TEST(Fonts, DejaVuIsFoundAndMeasuredWithoutAWindow) {
    ASSERT_TRUE(ui::Fonts::Available());
    EXPECT_NE(ui::Fonts::FilePath(FontStyle::Bold), ui::Fonts::FilePath(FontStyle::Normal));
    float narrow = ui::Fonts::Measure("iiii", FontStyle::Normal, 20);
    float wide = ui::Fonts::Measure("WWWW", FontStyle::Normal, 20);
    EXPECT_GT(wide, narrow * 2) << "real glyph advances, not a fixed width";
    EXPECT_NEAR(ui::Fonts::Measure("WWWW", FontStyle::Normal, 40), wide * 2, wide * 0.1f);
    ui::FontMetrics m = ui::Fonts::Metrics(FontStyle::Normal, 20);
    EXPECT_GT(m.lineHeight, 20);
    EXPECT_GT(m.ascent, m.descent);
}

struct MarkupCase {
    const char* markup;
    std::vector<std::string> texts;
    std::vector<FontStyle> styles;
};

TEST(RichText, SplitsMarkupIntoSpansOfOneLook) {
    const MarkupCase cases[] = {
        {"plain", {"plain"}, {FontStyle::Normal}},
        {"a<b>b</b>c", {"a", "b", "c"}, {FontStyle::Normal, FontStyle::Bold, FontStyle::Normal}},
        {"<b><i>bi</i>b</b>", {"bi", "b"}, {FontStyle::BoldItalic, FontStyle::Bold}},
        {"<u>x</u>", {"<u>x</u>"}, {FontStyle::Normal}},                        // unknown tags are text
        {"<b>x</i>y</b>", {"x</i>y"}, {FontStyle::Bold}},                      // a stray close is text
        {"<b><i>x</b>y", {"x</b>y"}, {FontStyle::BoldItalic}},                 // only the innermost closes
        {"a < b > c", {"a < b > c"}, {FontStyle::Normal}},
        {"<color=#12>x</color>", {"<color=#12>x</color>"}, {FontStyle::Normal}},  // bad colour: text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        auto spans = ui::ParseRichText(c.markup, TextSpan{});
        ASSERT_EQ(spans.size(), c.texts.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].text, c.texts[i]);
            EXPECT_EQ(spans[i].style, c.styles[i]);
        }
    }
}

TEST(RichText, ColourAndSizeTagsNestAndRestore) {
    TextSpan base;
    base.size = 10;
    base.color = {1, 1, 1, 0.5f};
    auto spans = ui::ParseRichText("<size=30>big<color=#FF000080>red</color></size>end", base);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].size, 30);
    EXPECT_EQ(spans[1].size, 30);
    EXPECT_FLOAT_EQ(spans[1].color.r, 1);
    EXPECT_FLOAT_EQ(spans[1].color.g, 0);
    EXPECT_NEAR(spans[1].color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(spans[2].size, 10);
    EXPECT_EQ(spans[2].color, base.color);

    auto plain = ui::ParseRichText("<b>kept</b>", base, /*rich=*/false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "<b>kept</b>");
}

std::vector<std::string> LineTexts(const ui::TextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& line : layout.lines) {
        std::string s;
        for (std::size_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) s += layout.runs[r].text;
        out.push_back(s);
    }
    return out;
}

TEST(LayoutText, WrapsAtSpacesAndBreaksLongWords) {
    TextSpan span;
    span.size = 20;
    float word = ui::Fonts::Measure("word", FontStyle::Normal, 20);
    float space = ui::Fonts::Measure(" ", FontStyle::Normal, 20);
    span.text = "word word word";
    ui::TextSettings settings;
    settings.wrapWidth = word * 2 + space + 1;  // two words fit on a line

    auto layout = ui::LayoutText({span}, settings);
    EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"word word", "word"}));
    EXPECT_LE(layout.width, settings.wrapWidth);

    span.text = "abcdefghijklmnopqrstuvwxyz";
    settings.wrapWidth = ui::Fonts::Measure("abcdefghij", FontStyle::Normal, 20) + 0.5f;
    auto broken = ui::LayoutText({span}, settings);
    ASSERT_EQ(broken.lines.size(), 3u);
    EXPECT_EQ(LineTexts(broken)[0], "abcdefghij");

    span.text = "a\n\nb";
    auto breaks = ui::LayoutText({span}, {});
    EXPECT_EQ(LineTexts(breaks), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_FLOAT_EQ(breaks.height, 3 * ui::Fonts::Metrics(FontStyle::Normal, 20).lineHeight);
    EXPECT_TRUE(ui::LayoutText({}, {}).lines.empty());
}

TEST(LayoutText, ALineIsAsTallAsItsLargestRun) {
    TextSpan small, big;
    small.size = 10, small.text = "a";
    big.size = 40, big.text = "B";
    auto layout = ui::LayoutText({small, big}, {});
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.height, ui::Fonts::Metrics(FontStyle::Normal, 40).lineHeight);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, layout.runs[1].baseline) << "one baseline per line";
    EXPECT_FLOAT_EQ(layout.runs[1].x, layout.runs[0].width);
}

class LabelTest : public uitest::UiFixture {};

TEST_F(LabelTest, TextBoundsGrowWithTheTextAndFollowTheAlignment) {
    auto* label = Box("label", {0, 0}, {300, 200})->AddComponent<ui::Label>();
    label->FontSize(20);
    EXPECT_FLOAT_EQ(label->TextBounds().size.y, 0) << "empty text";

    label->Text("one line");
    float one = label->TextBounds().size.y;
    EXPECT_FLOAT_EQ(one, ui::Fonts::Metrics(FontStyle::Normal, 20).lineHeight);
    label->Text("one line that goes on long enough to need a second and a third line here");
    EXPECT_GE(label->TextBounds().size.y, 3 * one - 0.01f);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), label->TextBounds().size.y);

    label->Text("mid");
    label->Alignment(ui::TextAnchor::MiddleCenter);
    engine::Bounds b = label->TextBounds();
    EXPECT_NEAR(b.center.x, 150, 0.01f) << "local coordinates: the pivot is the lower left here";
    EXPECT_NEAR(b.center.y, 100, 0.01f);
}

TEST_F(LabelTest, PreferredWidthIsTheUnwrappedLine) {
    auto* label = Box("label", {0, 0}, {50, 50})->AddComponent<ui::Label>();
    label->Text("<b>wide</b> words here");
    EXPECT_NEAR(label->PreferredWidth(),
                ui::Fonts::Measure("wide", FontStyle::Bold, 14) + ui::Fonts::Measure(" words here", FontStyle::Normal, 14),
                0.01f);
    EXPECT_GT(label->Layout().lines.size(), 1u) << "but it wraps at its own width";
}

TEST(Utf8, StepsOverWholeCodePoints) {
    std::string s = "aé€😀";
    EXPECT_EQ(ui::Utf8Length(s), 4u);
    EXPECT_EQ(ui::Utf8Next(s, 1), 3u);
    EXPECT_EQ(ui::Utf8Prev(s, s.size()), s.size() - 4);
    EXPECT_EQ(ui::Utf8Prev(s, 0), 0u);
    EXPECT_EQ(ui::Utf8Next(s, s.size()), s.size());
}

}  // namespace
