/*
 * Tests text from font measuring and markup parsing through shaping, bidi, line breaking and
 * ellipses up to labels in a canvas. Many tests put a string in a TextSpan, call LayoutText and
 * read the result by index: a line names a range of runs, and a run names a range in the shared
 * glyph array. Runs are stored from left to right on their line, so checks on logical order must
 * sort or reverse them. Expected sizes are mostly taken from Fonts::Measure and Fonts::Metrics,
 * which ties them to the installed faces instead of fixed numbers. Label::TextScale is shared by
 * the labels, so tests that change it set it back to 1.
 */
#include "UiFixture.h"
#include "ui/Text.h"
#include "ui/text/Paragraph.h"
#include "ui/text/Shaping.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unicode/utf8.h>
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
    // The tolerance is a tenth of the width at size 20, thus 5% of the doubled width: advances may
    // be rounded per size and need not scale exactly.
    EXPECT_NEAR(ui::Fonts::Measure("WWWW", FontStyle::Normal, 40), wide * 2, wide * 0.1f);
    ui::FontMetrics m = ui::Fonts::Metrics(FontStyle::Normal, 20);
    EXPECT_GT(m.lineHeight, 20);
    EXPECT_GT(m.ascent, m.descent);
}

// The two vectors run in parallel, one entry per expected span. The test checks only the number of
// texts before it indexes both, so a new case must list as many styles as texts.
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
        // An ASSERT, since the loop below indexes the expected vectors by span number and would
        // run past their end if the parser returned more spans.
        ASSERT_EQ(spans.size(), c.texts.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].text, c.texts[i]);
            EXPECT_EQ(spans[i].style, c.styles[i]);
        }
    }
}

// Both tags change one property and leave the other alone: "red" keeps the size 30 of the tag
// around it, and "end" gets back size 10 and the base colour once both are closed.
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
    // The alpha byte 80 is 128, so the result is 128/255, about 0.502. It replaces the base alpha
    // of 0.5; multiplying the two would give about 0.251 and fail.
    EXPECT_NEAR(spans[1].color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(spans[2].size, 10);
    EXPECT_EQ(spans[2].color, base.color);

    // With rich set to false the same parser returns its input as a single span, tags included.
    auto plain = ui::ParseRichText("<b>kept</b>", base, /*rich=*/false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "<b>kept</b>");
}

// Joins the texts of a line's runs in stored order, which is from left to right. For a line of
// mixed direction that is not the order of the source text, so callers that need the logical order
// have to sort the runs first. An empty line gives an empty string.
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
    // The extra unit absorbs rounding in the sum and is far too little for another space and word.
    // The space at the wrap belongs to neither line's text, which is why the lines read "word
    // word" and "word".
    settings.wrapWidth = word * 2 + space + 1;  // two words fit on a line

    auto layout = ui::LayoutText({span}, settings);
    EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"word word", "word"}));
    EXPECT_LE(layout.width, settings.wrapWidth);

    span.text = "abcdefghijklmnopqrstuvwxyz";
    // Half a unit more than ten letters leaves no room for an eleventh, so the 26 letters, having
    // no space to wrap at, are cut after "j" and need three lines.
    settings.wrapWidth = ui::Fonts::Measure("abcdefghij", FontStyle::Normal, 20) + 0.5f;
    auto broken = ui::LayoutText({span}, settings);
    ASSERT_EQ(broken.lines.size(), 3u);
    EXPECT_EQ(LineTexts(broken)[0], "abcdefghij");

    // Two newlines in a row make a line without text that still has the full line height, hence
    // three line heights in total. A layout without spans, in contrast, has no lines at all.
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
    // The first run starts at 0 and the second directly after it, so its x is the first run's
    // width.
    EXPECT_FLOAT_EQ(layout.runs[1].x, layout.runs[0].width);
}

// GoogleTest requires all tests of a suite to share one fixture class, so the LabelTest cases
// further down must keep using this one.
class LabelTest : public uitest::UiFixture {};

TEST_F(LabelTest, TextBoundsGrowWithTheTextAndFollowTheAlignment) {
    auto* label = Box("label", {0, 0}, {300, 200})->AddComponent<ui::Label>();
    label->FontSize(20);
    EXPECT_FLOAT_EQ(label->TextBounds().size.y, 0) << "empty text";

    label->Text("one line");
    float one = label->TextBounds().size.y;
    EXPECT_FLOAT_EQ(one, ui::Fonts::Metrics(FontStyle::Normal, 20).lineHeight);
    label->Text("one line that goes on long enough to need a second and a third line here");
    // The small allowance is for float error in the summed line heights: exactly three lines must
    // pass too.
    EXPECT_GE(label->TextBounds().size.y, 3 * one - 0.01f);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), label->TextBounds().size.y);

    label->Text("mid");
    // Centred in a box of 300 by 200, the bounds must have their centre at (150, 100), whatever
    // the size of the text.
    label->Alignment(ui::TextAnchor::MiddleCenter);
    engine::Bounds b = label->TextBounds();
    EXPECT_NEAR(b.center.x, 150, 0.01f) << "local coordinates: the pivot is the lower left here";
    EXPECT_NEAR(b.center.y, 100, 0.01f);
}

TEST_F(LabelTest, PreferredWidthIsTheUnwrappedLine) {
    // The font size is left at the label's default, which the expected width below takes to be 14.
    // The bold and the normal part are measured apart because their advances differ.
    auto* label = Box("label", {0, 0}, {50, 50})->AddComponent<ui::Label>();
    label->Text("<b>wide</b> words here");
    EXPECT_NEAR(label->PreferredWidth(),
                ui::Fonts::Measure("wide", FontStyle::Bold, 14) + ui::Fonts::Measure(" words here", FontStyle::Normal, 14),
                0.01f);
    EXPECT_GT(label->Layout().lines.size(), 1u) << "but it wraps at its own width";
}

// The four characters take 1, 2, 3 and 4 bytes, 10 in all. From offset 1 the next boundary is 3,
// after the two bytes of é; from the end at 10 the previous one is 6. At either end of the string
// the functions stay where they are.
TEST(Utf8, StepsOverWholeCodePoints) {
    std::string s = "aé€😀";
    EXPECT_EQ(ui::Utf8Length(s), 4u);
    EXPECT_EQ(ui::Utf8Next(s, 1), 3u);
    EXPECT_EQ(ui::Utf8Prev(s, s.size()), s.size() - 4);
    EXPECT_EQ(ui::Utf8Prev(s, 0), 0u);
    EXPECT_EQ(ui::Utf8Next(s, s.size()), s.size());
}

// ---------------------------------------------------------------------------------------
// Scripts

const ui::text::ShapedRun& ShapeIn(const std::string& text, bool rtl = false, FontStyle style = FontStyle::Normal) {
    char32_t first = 0;
    UChar32 cp;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), cp);
    first = static_cast<char32_t>(cp);
    return ui::text::Shape(text, ui::text::Faces::For(first, style), rtl, "");
}

// Looks up the glyph the font maps a character to by itself, before shaping replaces or joins
// anything. Tests compare shaped glyphs with it to see whether a substitution took place. It
// yields 0 when the face has no such character.
std::uint32_t NominalGlyph(ui::text::FaceId face, char32_t cp) {
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(ui::text::Faces::Get(face).shaper, cp, &glyph);
    return glyph;
}

struct ScriptCase {
    const char* script;
    const char* text;
    bool rtl;
    std::size_t glyphs;                  // shaped glyph count
    // A cluster is the byte offset in the text where the glyph's characters begin. Four Hebrew
    // letters of two bytes start at 0, 2, 4 and 6, and read from the left that gives 6, 4, 2, 0.
    // Glyphs that belong together repeat the same offset.
    std::vector<std::uint32_t> clusters;  // cluster of each glyph, in visual order
};

TEST(Shaping, EachScriptShapesIntoItsOwnGlyphsAndClusters) {
    const ScriptCase cases[] = {
        {"Latin", "Vellor", false, 6, {0, 1, 2, 3, 4, 5}},
        {"Latin with a combining accent", "e\u0301a", false, 2, {0, 3}},  // e + accent: one glyph é
        {"Hebrew", "שלום", true, 4, {6, 4, 2, 0}},                          // right to left: last letter first
        {"Arabic", "بيت", true, 3, {4, 2, 0}},
        {"Devanagari conjunct", "क्षि", false, 2, {0, 0}},  // sign + conjunct glyph, one cluster
        {"Han", "中文", false, 2, {0, 3}},
        {"Thai", "สวัสดี", false, 6, {0, 3, 3, 9, 12, 12}},  // vowel marks join their consonant
        {"Emoji", "🦊🎉", false, 2, {0, 4}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        const auto& run = ShapeIn(c.text, c.rtl);
        // Comparing the count first makes a wrong number of glyphs stop the test with a plain
        // message, before clusters are compared.
        ASSERT_EQ(run.glyphs.size(), c.glyphs);
        std::vector<std::uint32_t> clusters;
        for (const auto& g : run.glyphs) {
            clusters.push_back(g.cluster);
            EXPECT_NE(g.id, 0u) << "a missing glyph: the fallback face was not found";
        }
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_GT(run.advance, 0);
    }
}

// A letter shaped alone keeps its nominal glyph, which gives the isolated form to compare with. In
// a word of three, none may keep that glyph, and the set must end up with three entries, so that
// no two positions share a form.
TEST(Shaping, ArabicLettersTakeTheirJoiningForms) {
    ui::text::FaceId face = ui::text::Faces::For(U'\u0628', FontStyle::Normal);
    std::uint32_t isolated = ShapeIn("\u0628", true).glyphs.at(0).id;
    EXPECT_EQ(isolated, NominalGlyph(face, U'\u0628'));
    const auto& joined = ShapeIn("\u0628\u0628\u0628", true);  // final, medial, initial in visual order
    ASSERT_EQ(joined.glyphs.size(), 3u);
    std::set<std::uint32_t> forms;
    for (const auto& g : joined.glyphs) {
        EXPECT_NE(g.id, isolated);
        forms.insert(g.id);
    }
    EXPECT_EQ(forms.size(), 3u) << "initial, medial and final forms differ";
}

// Arabic letters stay joined where the text goes on: at a cut inside a word too long for
// its line (the paragraph is shaped whole, then broken), and across a change of look.
TEST(Shaping, ArabicStaysJoinedAcrossForcedBreaksAndLooks) {
    const std::string beh = "\u0628";
    std::string word;
    for (int i = 0; i < 30; ++i) word += beh;
    TextSpan span;
    span.size = 20;
    span.text = word;
    ui::TextSettings settings;
    // Narrow enough that thirty joined letters need at least two lines. The word has no spaces, so
    // the cuts fall between joined letters.
    settings.wrapWidth = 120;
    auto layout = ui::LayoutText({span}, settings);
    ASSERT_GE(layout.lines.size(), 2u);
    // A word of three letters supplies one sample of each joined form, read from the left. The ids
    // are copied out at once and used for the whole test.
    const auto& forms = ShapeIn(beh + beh + beh, true).glyphs;  // final, medial, initial
    const std::uint32_t final = forms.at(0).id, medial = forms.at(1).id, initial = forms.at(2).id;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const auto& line = layout.lines[i];
        ASSERT_EQ(line.runCount, 1u);
        const auto& run = layout.runs[line.firstRun];
        ASSERT_TRUE(run.rightToLeft);
        // In visual order: the leftmost glyph is the line's logical last.
        std::uint32_t logicalLast = (*layout.glyphs)[run.firstGlyph].id;
        std::uint32_t logicalFirst = (*layout.glyphs)[run.firstGlyph + run.glyphCount - 1].id;
        // With three lines, for instance, the forms at the logical start and end would be initial
        // and medial, medial and medial, then medial and final. Shaping each line separately would
        // instead give every line an initial and a final form.
        EXPECT_EQ(logicalFirst, i == 0 ? initial : medial) << "a continued word starts joined";
        EXPECT_EQ(logicalLast, i + 1 == layout.lines.size() ? final : medial) << "a cut word ends joined";
    }

    // One letter in bold (a face and an item of its own) between two plain ones.
    TextSpan plain = span, bold = span;
    // The three spans form one word of three letters. Right to left, runs[0] is the last letter,
    // runs[1] the bold one and runs[2] the first, so the bold letter must be medial although it is
    // shaped with another face.
    plain.text = beh;
    bold.text = beh;
    bold.style = FontStyle::Bold;
    auto looks = ui::LayoutText({plain, bold, plain}, {});
    ASSERT_EQ(looks.lines.size(), 1u);
    ASSERT_EQ(looks.runs.size(), 3u);
    const auto& middle = looks.runs[1];
    ASSERT_EQ(middle.style, FontStyle::Bold);
    const auto& boldForms = ShapeIn(beh + beh + beh, true, FontStyle::Bold).glyphs;
    EXPECT_EQ((*looks.glyphs)[middle.firstGlyph].id, boldForms.at(1).id) << "the bold letter takes its medial form";
    EXPECT_EQ((*looks.glyphs)[looks.runs[0].firstGlyph].id, final) << "the last letter (leftmost) its final form";
}

// Shapes the conjunct with and without the vowel sign and compares the glyph ids. The sign must
// add exactly one glyph, at the front, and leave those of the conjunct unchanged.
TEST(Shaping, DevanagariVowelSignIBeforeTheConjunctIsDrawnFirst) {
    std::vector<std::uint32_t> conjunct, withSign;
    for (const auto& g : ShapeIn("क्ष").glyphs) conjunct.push_back(g.id);
    for (const auto& g : ShapeIn("क्षि").glyphs) withSign.push_back(g.id);
    // The sign is typed last but shows at the left, before the conjunct's glyphs.
    ASSERT_EQ(withSign.size(), conjunct.size() + 1);
    EXPECT_EQ(std::vector<std::uint32_t>(withSign.begin() + 1, withSign.end()), conjunct);
    ui::text::FaceId face = ui::text::Faces::For(U'\u0915', FontStyle::Normal);
    EXPECT_NE(withSign.front(), NominalGlyph(face, U'\u0915'));
    // Three code points that did not combine would give three glyphs, so fewer than three shows
    // that a conjunct was formed.
    EXPECT_LT(conjunct.size(), 3u) << "क + virama + ष form a conjunct";
}

TEST(Fallback, FacesAreChosenPerCharacterAndKeepTheStyle) {
    ui::text::FaceId latin = ui::text::Faces::For(U'a', FontStyle::Normal);
    EXPECT_EQ(latin, ui::text::Faces::Primary(FontStyle::Normal));
    // A Han, a Devanagari, a Thai and an emoji character. For each of them the primary face must
    // be passed over for one that really has the character.
    const char32_t scripts[] = {U'\u4E2D', U'\u0928', U'\u0E2A', U'\U0001F98A'};
    for (char32_t cp : scripts) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        ui::text::FaceId regular = ui::text::Faces::For(cp, FontStyle::Normal);
        EXPECT_NE(regular, latin);
        EXPECT_TRUE(ui::text::Faces::Has(regular, cp));
    }
    EXPECT_TRUE(ui::text::Faces::Get(ui::text::Faces::For(U'\U0001F98A', FontStyle::Normal)).color);
    // Noto has bold Devanagari and bold CJK: the bold face is another file than the regular.
    for (char32_t cp : {U'\u0928', U'\u4E2D'}) {
        const auto& regular = ui::text::Faces::Get(ui::text::Faces::For(cp, FontStyle::Normal));
        const auto& bold = ui::text::Faces::Get(ui::text::Faces::For(cp, FontStyle::Bold));
        EXPECT_NE(regular.path, bold.path);
        // This relies on font files that carry their weight in the file name.
        EXPECT_NE(bold.path.find("Bold"), std::string::npos) << bold.path;
    }
    // Emoji and the characters around them: a variation selector picks the colour or the
    // text form, and digits after an emoji are text again (a colour face's digits are
    // keycap parts).
    struct PresentationCase {
        const char* text;
        const char* run;  // text wholly in one run
        bool color;
    };
    // The heart is tested with and without the selector U+FE0F. Without it the whole sentence must
    // stay in one run of a text face. The last two cases share a string and check that the fox and
    // the "#1" after it land in different kinds of face.
    const PresentationCase presentations[] = {
        {"I \u2764\uFE0F it", "\u2764\uFE0F", true},
        {"I \u2764 it", "I \u2764 it", false},
        {"\U0001F98A #1", "#1", false},
        {"\U0001F98A #1", "\U0001F98A", true},
    };
    for (const PresentationCase& c : presentations) {
        SCOPED_TRACE(c.text);
        TextSpan span;
        span.text = c.text;
        auto layout = ui::LayoutText({span}, {});
        // The search is for the wanted text inside a single run. If the layout split that text
        // over two runs, no run would contain it and the ASSERT below would fail, which also keeps
        // the end iterator from being dereferenced.
        auto run = std::find_if(layout.runs.begin(), layout.runs.end(),
                                [&](const ui::TextRun& r) { return r.text.find(c.run) != std::string::npos; });
        ASSERT_NE(run, layout.runs.end());
        EXPECT_EQ(ui::text::Faces::Get(run->face).color, c.color) << ui::text::Faces::Get(run->face).path;
    }
    // No face has U+FFFF: it stays with the primary face, which draws its box.
    EXPECT_EQ(ui::text::Faces::For(U'\uFFFF', FontStyle::Normal), latin);
    EXPECT_EQ(ShapeIn("\uFFFF").glyphs.size(), 1u);
}

TEST(RichText, MarkupKeepsItsLookOnFallbackFaces) {
    TextSpan base;
    base.size = 20;
    auto layout = ui::LayoutText(ui::ParseRichText("<b>नमस्ते</b> <i>中文</i> <color=#FF0000>שלום</color>", base), {});
    ASSERT_EQ(layout.lines.size(), 1u);
    // Each flag can become true only through a run whose text equals the whole tagged word. A word
    // split into several runs therefore fails the test as well as a lost style or colour.
    bool boldDevanagari = false, red = false;
    for (const auto& run : layout.runs) {
        if (run.text == "नमस्ते") {
            boldDevanagari = run.style == FontStyle::Bold &&
                             ui::text::Faces::Get(run.face).path.find("Bold") != std::string::npos;
        }
        if (run.text == "שלום") red = run.color.r == 1 && run.color.g == 0 && run.rightToLeft;
    }
    EXPECT_TRUE(boldDevanagari);
    EXPECT_TRUE(red);
}

// ---------------------------------------------------------------------------------------
// Bidi

std::vector<std::string> VisualRuns(const ui::TextLayout& layout, std::size_t line) {
    std::vector<std::string> out;
    const auto& l = layout.lines.at(line);
    for (std::size_t r = l.firstRun; r < l.firstRun + l.runCount; ++r) out.push_back(layout.runs[r].text);
    return out;
}

struct BidiCase {
    const char* text;
    ui::TextDirection direction;
    // The direction the paragraph as a whole must resolve to. It can differ from that of single
    // runs, and it decides on which side the first run is placed.
    bool rtlParagraph;
    std::vector<std::string> visual;  // run texts from the left
};

TEST(Bidi, RunsAreInVisualOrderWithNumbersAndLatinReadable) {
    // Digits follow what stands before them: after "abc" they join the Latin run, giving "abc
    // 123", while between Hebrew words they are a run of their own. Neutral spaces between runs of
    // different direction take the paragraph's direction, which is why the space goes with "abc "
    // in a left to right paragraph and with "שלום " in a right to left one.
    const BidiCase cases[] = {
        {"abc שלום def", ui::TextDirection::Auto, false, {"abc ", "שלום", " def"}},
        {"שלום abc 123", ui::TextDirection::Auto, true, {"abc 123", "שלום "}},
        {"שלום 123 עולם", ui::TextDirection::Auto, true, {" עולם", "123", "שלום "}},
        {"123 שלום", ui::TextDirection::Auto, true, {" שלום", "123"}},  // digits are weak: the Hebrew decides
        {"שלום abc", ui::TextDirection::LeftToRight, false, {"שלום", " abc"}},
        {"abc שלום", ui::TextDirection::RightToLeft, true, {" שלום", "abc"}},
    };
    for (const BidiCase& c : cases) {
        SCOPED_TRACE(c.text);
        TextSpan span;
        span.text = c.text;
        ui::TextSettings settings;
        settings.direction = c.direction;
        auto layout = ui::LayoutText({span}, settings);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(layout.lines[0].rightToLeft, c.rtlParagraph);
        EXPECT_EQ(VisualRuns(layout, 0), c.visual);
        // The layout has a single line at this point, so its runs are all the runs there are: the
        // first must start at 0 and each next one where the previous ended.
        float x = 0;
        for (const auto& run : layout.runs) {
            EXPECT_NEAR(run.x, x, 1e-3) << "runs follow each other from the left";
            x += run.width;
        }
    }
}

// On one line the two Hebrew words would show in reverse, the second to the left of the first.
// Reordering before wrapping would so put the second word on the first line. Here the break comes
// first, and "שלום" stays beside "abc " because it comes earlier in the text.
TEST(Bidi, EachLineIsReorderedAfterWrapping) {
    TextSpan span;
    span.size = 20;
    span.text = "abc שלום עולם def";
    ui::TextSettings settings;
    settings.wrapWidth = ui::Fonts::Measure("abc שלום", FontStyle::Normal, 20) + 1;
    auto layout = ui::LayoutText({span}, settings);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(VisualRuns(layout, 0), (std::vector<std::string>{"abc ", "שלום"}));
    EXPECT_EQ(VisualRuns(layout, 1), (std::vector<std::string>{"עולם", " def"}));
}

TEST_F(LabelTest, RightToLeftParagraphsStartAtTheRightUnlessAlignedAbsolutely) {
    auto* label = Box("label", {0, 0}, {400, 100})->AddComponent<ui::Label>();
    label->FontSize(20);
    label->Text("שלום");
    engine::Bounds b = label->TextBounds();
    // The centre plus half the width is the right edge, which must touch the box's width of 400.
    // The checks below subtract half the width to get the left edge, expected at 0.
    EXPECT_NEAR(b.center.x + b.size.x / 2, 400, 0.01f);
    label->AbsoluteAlignment(true);
    b = label->TextBounds();
    EXPECT_NEAR(b.center.x - b.size.x / 2, 0, 0.01f);
    label->AbsoluteAlignment(false);
    label->Direction(ui::TextDirection::LeftToRight);
    b = label->TextBounds();
    EXPECT_NEAR(b.center.x - b.size.x / 2, 0, 0.01f) << "an authored direction wins over the text's";
}

// ---------------------------------------------------------------------------------------
// Line breaking

struct BreakCase {
    const char* what;
    const char* text;
    std::vector<std::uint32_t> breaks;  // byte offsets where a line may end
};

// The end of the text counts as a break too: "a fine day." is 11 bytes and lists 11 last. In the
// second Chinese case the characters take 3 bytes each, and 6 and 15 are absent because a comma or
// full stop follows there. Thai has no spaces, so its breaks at 18, 27 and 36 are word ends.
TEST(LineBreaks, FollowTheRulesOfEachScript) {
    const BreakCase cases[] = {
        {"Latin: after spaces", "a fine day.", {2, 7, 11}},
        {"CJK: between characters", "你好世界", {3, 6, 9, 12}},
        {"CJK: never before closing punctuation", "你好，世界。", {3, 9, 12, 18}},
        {"Thai: between words", "สวัสดีชาวโลก", {18, 27, 36}},
        {"a cluster is never split", "e\u0301e\u0301", {6}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A single look spans all bytes of the text, so no change of style can influence the
        // breaks.
        auto p = ui::text::ShapeParagraph(c.text, {{0, std::strlen(c.text), FontStyle::Normal, 20, 0}}, ui::TextDirection::Auto);
        EXPECT_EQ(p->breaks, c.breaks);
    }
}

TEST(LineBreaks, ALongWordBreaksBetweenGraphemeClusters) {
    // "é" as e + combining accent, six times: a line never ends between the two.
    std::string word;
    for (int i = 0; i < 6; ++i) word += "e\u0301";
    TextSpan span;
    span.size = 20;
    span.text = word;
    ui::TextSettings settings;
    // Room for two accented letters and half a unit more, so the six letters fill three lines of
    // two. Each line then holds 6 bytes, as each letter is one byte plus a two-byte accent.
    settings.wrapWidth = ui::Fonts::Measure("e\u0301e\u0301", FontStyle::Normal, 20) + 0.5f;
    auto layout = ui::LayoutText({span}, settings);
    ASSERT_EQ(layout.lines.size(), 3u);
    for (const auto& line : LineTexts(layout)) EXPECT_EQ(line, "e\u0301e\u0301");
}

TEST(LineBreaks, AWordWithoutSpacesIsMeasuredOnce) {
    // Measuring after every cut made long words quadratic; now the word is shaped once and
    // each cut reads the widths measured then.
    std::string word(20000, 'x');
    TextSpan span;
    span.size = 20;
    span.text = word;
    ui::TextSettings settings;
    settings.wrapWidth = 200;
    // Without an empty cache the paragraph might be found there and the count would say nothing
    // about shaping. The counter keeps running, so the test compares its value before and after.
    ui::text::ClearParagraphCache();
    std::size_t before = ui::text::GetShapingStats().shaped;
    auto layout = ui::LayoutText({span}, settings);
    EXPECT_LE(ui::text::GetShapingStats().shaped - before, 1u);
    // More than a hundred lines shows that the word really was cut many times at the cost of at
    // most one shaping.
    EXPECT_GT(layout.lines.size(), 100u);
    std::size_t total = 0;
    for (const auto& line : LineTexts(layout)) total += line.size();
    EXPECT_EQ(total, word.size()) << "nothing lost at the cuts";
}

// ---------------------------------------------------------------------------------------
// Line limit

struct EllipsisCase {
    const char* what;
    std::string text;
    std::size_t unit;  // bytes of one cluster of the text: the cut falls between them
};

TEST(LineLimit, TheLastLineEndsWithAnEllipsisAtAClusterBoundary) {
    std::string accents, emoji, hebrew;
    // Forty repeats make each text too wide for two lines of 150, so there is something left over
    // to cut in both modes.
    for (int i = 0; i < 40; ++i) accents += "e\u0301", emoji += "🦊", hebrew += "ש";
    const EllipsisCase cases[] = {
        {"Latin", "a title that is far too long for the top bar of the guide", 1},
        {"combining accents", accents, 3},
        {"emoji", emoji, 4},
        {"Hebrew", hebrew, 2},
    };
    // The last line of a wrapped text with a line limit, and the one line of a text that
    // does not wrap, cut at its clip width.
    enum class Mode { LineLimit, Clip };
    for (const EllipsisCase& c : cases)
    for (Mode mode : {Mode::LineLimit, Mode::Clip}) {
        SCOPED_TRACE(std::string(c.what) + (mode == Mode::Clip ? ", not wrapping" : ", line limit"));
        TextSpan span;
        span.size = 20;
        span.text = c.text;
        ui::TextSettings settings;
        // The two modes set different fields and must report through different flags: leaving out
        // whole lines sets truncated, cutting a line at the clip width sets clipped. Neither mode
        // may set the other's flag.
        if (mode == Mode::LineLimit) settings.wrapWidth = 150, settings.maxLines = 2;
        else settings.clipWidth = 150;
        auto layout = ui::LayoutText({span}, settings);
        ASSERT_EQ(layout.lines.size(), mode == Mode::Clip ? 1u : 2u);
        EXPECT_EQ(layout.truncated, mode == Mode::LineLimit);
        EXPECT_EQ(layout.clipped, mode == Mode::Clip);
        // The last line's runs in logical order.
        const auto& line = layout.lines.back();
        std::vector<const ui::TextRun*> runs;
        for (std::size_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) runs.push_back(&layout.runs[r]);
        // Runs are stored from left to right, so in Hebrew the end of the line comes first.
        // Sorting by source offset brings the ellipsis to the end of the joined string, where the
        // checks below expect it.
        std::sort(runs.begin(), runs.end(), [](auto* a, auto* b) { return a->source < b->source; });
        std::string last;
        for (auto* run : runs) last += run->text;
        ASSERT_TRUE(last.ends_with("\u2026")) << last;
        EXPECT_LE(line.width, 150 + 0.01f);
        // The ellipsis takes three bytes in UTF-8. What remains must match the source text from
        // the line's own start offset, since the last line need not begin at 0. For emoji, 12 kept
        // bytes would be three whole characters, while 10 would mean one was split.
        std::string kept = last.substr(0, last.size() - 3);
        EXPECT_EQ(c.text.substr(line.source, kept.size()), kept) << "the text up to the cut, in order";
        EXPECT_EQ(kept.size() % c.unit, 0u) << "no cluster cut apart";
    }

    TextSpan fits;
    fits.size = 20;
    fits.text = "short";
    ui::TextSettings settings;
    settings.wrapWidth = 150;
    // The text uses up the limit of one line but leaves nothing over, so no ellipsis may appear.
    settings.maxLines = 1;
    auto layout = ui::LayoutText({fits}, settings);
    EXPECT_FALSE(layout.truncated);
    EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"short"}));
}

TEST(LineLimit, TheEllipsisOfARightToLeftLineIsAtItsLeft) {
    TextSpan span;
    span.size = 20;
    span.text = "שלום עולם שלום עולם שלום עולם שלום עולם";
    ui::TextSettings settings;
    settings.wrapWidth = 120;
    settings.maxLines = 1;
    auto layout = ui::LayoutText({span}, settings);
    ASSERT_EQ(layout.lines.size(), 1u);
    // The first run of a line is its leftmost and so is the first glyph of a run. The ellipsis
    // comes last in reading order, which for right to left text is this very position. The glyph
    // is looked up in the run's own face, as ids mean nothing across faces.
    const auto& leftmost = layout.runs[layout.lines[0].firstRun];
    ASSERT_GT(leftmost.glyphCount, 0u);
    hb_codepoint_t ellipsis = 0;
    hb_font_get_nominal_glyph(ui::text::Faces::Get(leftmost.face).shaper, 0x2026, &ellipsis);
    EXPECT_EQ((*layout.glyphs)[leftmost.firstGlyph].id, ellipsis);
}

TEST_F(LabelTest, ALabelThatDoesNotWrapEndsItsTooWideLinesWithAnEllipsis) {
    auto* label = Box("label", {0, 0}, {200, 100})->AddComponent<ui::Label>();
    label->FontSize(20);
    label->Wrap(false);
    label->Text("short\na line much longer than the label is wide");
    // Fetches the layout anew on every call, so each check sees the effect of the setter before
    // it.
    auto lines = [&] { return LineTexts(label->Layout()); };
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0], "short") << "a line that fits is left as it is";
    EXPECT_TRUE(lines()[1].ends_with("\u2026")) << lines()[1];
    EXPECT_LE(label->Layout().width, 200.01f);
    EXPECT_GT(label->PreferredWidth(), 300) << "its preferred width is still the whole line's";
    EXPECT_EQ(label->Text(), "short\na line much longer than the label is wide") << "the text stays as it was";

    label->Ellipsis(false);
    EXPECT_EQ(lines()[1], "a line much longer than the label is wide");
    label->Ellipsis(true);

    // A rectangle as wide as the text (a fitter, rounded) does not cut it.
    label->Text("exactly");
    // The rectangle is made 0.01 narrower than the text needs. Such a rounding difference must
    // count as fitting, or a label sized to its own text could lose its last letters.
    ui::RectOf(label)->SizeDelta({label->PreferredWidth() - 0.01f, 100});
    EXPECT_EQ(lines(), std::vector<std::string>{"exactly"});
    EXPECT_FALSE(label->Layout().clipped);
}

TEST_F(LabelTest, MaxLinesLimitsTheHeightAndTheTextScaleSizesEveryLabel) {
    auto* label = Box("label", {0, 0}, {200, 400})->AddComponent<ui::Label>();
    label->FontSize(20);
    label->Text("one line that goes on long enough to need a second and a third line here");
    float line = ui::Fonts::Metrics(FontStyle::Normal, 20).lineHeight;
    // Makes sure the text needs at least three lines, so that the limit of two below really cuts
    // something.
    ASSERT_GT(label->PreferredHeight(), 2.5f * line);
    label->MaxLines(2);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), 2 * line);
    EXPECT_TRUE(label->Layout().truncated);

    // A glyph used as an icon keeps its size.
    auto* icon = Box("icon", {0, 0}, {200, 200})->AddComponent<ui::Label>();
    icon->FontSize(40);
    icon->Text("‹");
    icon->ScalesWithText(false);
    // Taken before the scale changes, so the checks below can show that the icon stays as it was
    // while the other label grows.
    const float iconWidth = icon->PreferredWidth(), iconHeight = icon->PreferredHeight();

    float width = label->PreferredWidth();
    ui::Label::TextScale(1.5f);
    // Size 20 at scale 1.5 is 30. The limit of two lines still applies, so the height is two line
    // heights of that larger size.
    EXPECT_FLOAT_EQ(label->PreferredHeight(), 2 * ui::Fonts::Metrics(FontStyle::Normal, 30).lineHeight);
    EXPECT_NEAR(label->PreferredWidth(), width * 1.5f, width * 0.01f);
    EXPECT_FLOAT_EQ(icon->PreferredWidth(), iconWidth);
    EXPECT_FLOAT_EQ(icon->PreferredHeight(), iconHeight);
    icon->ScalesWithText(true);
    EXPECT_NEAR(icon->PreferredWidth(), iconWidth * 1.5f, iconWidth * 0.05f) << "switched back on, it follows";
    // The scale belongs to the class and not to one label, so it must be back at 1 before the test
    // ends. The label returning to its first height shows that the change can be undone.
    ui::Label::TextScale(1);
    EXPECT_FLOAT_EQ(label->PreferredHeight(), 2 * line);
}

}  // namespace

namespace {

class TextScaleTest : public uitest::UiFixture {};

// A button that fits its title grows with the text scale, and its column follows.

TEST_F(TextScaleTest, TheTextSizeScalesEveryLabelAndTheLayoutsAroundThemFollow) {
    // A button 300 wide whose title, stretched across it with 20 units above and below,
    // makes it taller when the title needs more lines.
    auto* column = ui::CreateUiObject("Column", canvasObject->GetTransform());
    auto* crt = ui::RectOf(column);
    // Both anchors and the pivot are at the upper left, so the column hangs from that corner of
    // its parent and grows downwards. Its width is fixed at 300; the height starts at 0 and is
    // filled in by the fitter below.
    crt->AnchorMin({0, 1});
    crt->AnchorMax({0, 1});
    crt->Pivot({0, 1});
    crt->SizeDelta({300, 0});
    auto* group = column->AddComponent<ui::VerticalLayoutGroup>();
    // The group sets the button's height from its preferred height, and without forced expansion
    // it hands out no spare space. The checks below can therefore compare the heights exactly.
    group->ChildControlHeight(true);
    group->ChildForceExpandHeight(false);
    column->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    auto* button = Box("Button", {0, 0}, {300, 100}, column);
    auto* title = ui::CreateUiObject("Title", button->GetTransform());
    auto* trt = ui::RectOf(title);
    trt->AnchorMin({0, 0});
    trt->AnchorMax({1, 1});
    // The title stays 10 units inside the button at the sides and 20 at the top and bottom. Its
    // text wraps at 280, and the 40 units above and below together are the 40 added to the label's
    // height in the checks.
    trt->OffsetMin({10, 20});
    trt->OffsetMax({-10, -20});
    auto* label = title->AddComponent<ui::Label>();
    label->FontSize(40);
    label->Text("<size=20>small</size> words that wrap over lines");
    // Links the button's height to the label: the text plus its margins, but no less than 100.
    auto* fit = button->AddComponent<ui::FitToLabel>();
    fit->Label(label);
    fit->MinHeight(100);
    // The heights are read only after a frame has run, here and after each change of scale,
    // because the layout components do their work within a frame.
    RunFrames(1);
    float width1 = label->PreferredWidth();
    float height1 = ui::RectOf(button)->Height();
    EXPECT_FLOAT_EQ(height1, std::max(100.0f, label->PreferredHeight() + 40));

    ui::Label::TextScale(2);
    RunFrames(1);
    EXPECT_NEAR(label->PreferredWidth(), 2 * width1, 2 * width1 * 0.05f) << "<size> scales too";
    // No minimum is needed in this check: at scale 2 the text of size 40 is laid out at 80, so a
    // single line plus the 40 units of margin is already above 100.
    EXPECT_FLOAT_EQ(ui::RectOf(button)->Height(), label->PreferredHeight() + 40);
    EXPECT_GT(ui::RectOf(button)->Height(), height1 * 1.5f);
    EXPECT_FLOAT_EQ(crt->Height(), ui::RectOf(button)->Height()) << "the column reflowed";

    ui::Label::TextScale(1);
    RunFrames(1);
    EXPECT_FLOAT_EQ(ui::RectOf(button)->Height(), height1);
}

}  // namespace
