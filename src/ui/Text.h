// Text: fonts and their metrics, rich-text markup, line layout, and the rich text label.
//
//     auto* label = obj->AddComponent<ui::Label>();
//     label->FontSize(40);
//     label->Text("<b>Bold</b> and <color=#FF0000>red</color>\nsecond line");
//     float h = label->PreferredHeight();     // wrapped at the rectangle's width
//     float textHeight = label->TextBounds().size.y;
//
// Markup (when RichText is on): <b>…</b>, <i>…</i>, <color=#RRGGBB>…</color> or #RRGGBBAA,
// <size=N>…</size>; "\n" breaks the line. A tag that is not one of these, or a closing tag
// that does not close the innermost open tag of its kind, is shown as text. <link=N>…</link>
// (N from 0) marks link N: drawn in the theme's `link` colour, underlined, and found by
// LinkRects (TextLinks.h makes them clickable); it does not nest, </link> ends any link.
//
// Text in any script: the primary family is DejaVu Sans (regular, bold, oblique, bold
// oblique); characters it lacks come from the installed face fontconfig ranks best for them
// (text/Faces.h). Paragraphs are shaped by HarfBuzz, ordered by the bidi algorithm and
// broken into lines by UAX #14 (text/Paragraph.h), headless too. A font size is the em size
// in canvas units. When no font can be opened, measuring falls back to a fixed advance of
// 0.6 em per code point so that layout still works (logged once).
//
// Threading: main thread only (the font cache is not locked).
#pragma once

#include "engine/Math.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/text/Faces.h"
#include "ui/text/Paragraph.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using TextDirection = text::Direction;

struct FontMetrics {
    float ascent = 0;      // above the baseline
    float descent = 0;     // below the baseline, positive
    float lineHeight = 0;  // baseline to baseline
};

class Fonts {
public:
    // The primary font file of a style ("" when none was found).
    static const std::string& FilePath(FontStyle style);
    // Advance width of UTF-8 text on one line.
    static float Measure(std::string_view utf8, FontStyle style, float size);
    static FontMetrics Metrics(FontStyle style, float size);
    // False when the fallback measure is in use.
    static bool Available();
};

// A piece of text with one look.
struct TextSpan {
    std::string text;
    FontStyle style = FontStyle::Normal;
    float size = 14;
    engine::Color color;
    int link = -1;  // the <link=N> it is in, or -1
};

// Splits markup into spans starting from the look of `base` (whose text is ignored). With
// `rich` false the whole text is one span. Line breaks stay in the text as '\n'.
std::vector<TextSpan> ParseRichText(std::string_view markup, const TextSpan& base, bool rich = true);

// A glyph placed in its run: em from the run's left end on the baseline, y up.
struct PlacedGlyph {
    std::uint32_t id = 0;
    std::uint32_t cluster = 0;  // byte of the run's text its cluster starts at
    float x = 0, y = 0;
    float advance = 0;
};
using PlacedGlyphs = std::shared_ptr<const std::vector<PlacedGlyph>>;

// One placed piece of a line, in one face and one direction. Coordinates from the top-left
// of the text block, y down. Runs of a line are in visual order, left to right; `text` is
// the run's logical text.
struct TextRun {
    std::string text;
    FontStyle style = FontStyle::Normal;
    float size = 0;
    engine::Color color;
    float x = 0;
    float baseline = 0;
    float width = 0;
    text::FaceId face = text::NO_FACE;
    bool rightToLeft = false;
    std::uint32_t firstGlyph = 0, glyphCount = 0;  // in TextLayout::glyphs
    std::size_t source = 0;  // byte of the spans' text (without '\r') where `text` starts
    int link = -1;           // of its span
};

struct TextLine {
    std::size_t firstRun = 0, runCount = 0;
    float width = 0;
    float top = 0;
    float height = 0;  // line box: the tallest run's line height × line spacing
    bool rightToLeft = false;  // of its paragraph
    bool wrapped = false;      // its paragraph goes on on the next line
    std::size_t source = 0;    // byte of the spans' text where the line starts
};

struct TextLayout {
    std::vector<TextRun> runs;
    std::vector<TextLine> lines;
    PlacedGlyphs glyphs;  // of every run
    bool truncated = false;  // lines were left out for the line limit ("…" ends the last)
    bool clipped = false;    // a line was cut at the clip width ("…" ends it)
    float width = 0;   // widest line
    float height = 0;  // sum of line heights; 0 for empty text
};

struct TextSettings {
    float wrapWidth = 0;  // <= 0: no wrapping
    float lineSpacing = 1;
    TextDirection direction = TextDirection::Auto;  // of every paragraph
    int maxLines = 0;  // > 0: lines past it are left out and the last one ends with "…"
    float clipWidth = 0;  // > 0: a line wider than this is cut to end with "…" within it
};

// Breaks spans into lines: at '\n', and, when wrapping, at the line-break opportunities of
// UAX #14 (a word wider than the line is broken between grapheme clusters). Spaces at a
// wrap point are dropped. Each line's runs are in visual order. With a line limit, the last
// line allowed ends with "…" at a grapheme cluster boundary, within the wrap width.
TextLayout LayoutText(const std::vector<TextSpan>& spans, const TextSettings& settings);

// A caret stop: before byte `offset`, and on which side of it the caret stands where the
// two sides show apart (where the direction changes, the character before and the one
// after can be at opposite ends of a run; a wrapped line ends where the next one starts):
// by the character before it (Upstream) or by the one after it (Downstream).
enum class CaretAffinity : std::uint8_t { Downstream, Upstream };
struct CaretPlace {
    std::size_t offset = 0;
    CaretAffinity affinity = CaretAffinity::Downstream;
    friend bool operator==(const CaretPlace&, const CaretPlace&) = default;
};

class Label : public engine::Cloneable<Label, Graphic>, public LayoutSource {
public:
    Label() = default;
    Label(const Label& other);

    const std::string& Text() const { return text; }
    void Text(std::string value);
    float FontSize() const { return fontSize; }
    void FontSize(float value);
    ui::FontStyle FontStyle() const { return fontStyle; }
    void FontStyle(ui::FontStyle value);
    TextAnchor Alignment() const { return alignment; }
    void Alignment(TextAnchor value) { alignment = value; }
    bool RichText() const { return richText; }
    void RichText(bool value);
    // Wraps at the rectangle's width (true) or lets lines run past it.
    bool Wrap() const { return wrap; }
    void Wrap(bool value);
    float LineSpacing() const { return lineSpacing; }
    void LineSpacing(float value);
    // The paragraphs' direction; Auto takes each paragraph's from its first strong character.
    TextDirection Direction() const { return direction; }
    void Direction(TextDirection value);
    // Left alignment means the start of the line (the right end in a right-to-left
    // paragraph) unless the alignment is absolute.
    bool AbsoluteAlignment() const { return absoluteAlignment; }
    void AbsoluteAlignment(bool value);
    // At most this many lines (0: no limit); the last one shown ends with "…" when text
    // was left out (Layout().truncated), cut at a grapheme cluster boundary.
    int MaxLines() const { return maxLines; }
    void MaxLines(int value);
    // A label that does not wrap ends a line too wide for its rectangle with "…" (cut at a
    // cluster boundary, at the line's logical end); false lets the line run past (on by
    // default; input fields turn it off, their text is what was typed).
    bool Ellipsis() const { return ellipsis; }
    void Ellipsis(bool value);
    // Whether the reader's text size (TextScale) applies; off for glyphs used as icons in
    // fixed-size buttons (back arrow, star, magnifier, gear), which are not text to read.
    bool ScalesWithText() const { return scalesWithText; }
    void ScalesWithText(bool value);
    // The text drawn this far to the left of where its alignment puts it (an input field
    // keeping its caret in view), and clipped to the rectangle when ClipToRect is on.
    // Caret, offset and selection positions follow it.
    float ScrollX() const { return scrollX; }
    void ScrollX(float value) { scrollX = value; }
    bool ClipToRect() const { return clipToRect; }
    void ClipToRect(bool value) { clipToRect = value; }
    // One factor on every label's font sizes (the reader's text size); 1 by default.
    // Changing it lays out every label again.
    static float TextScale();
    static void TextScale(float value);

    // The width of the longest line unwrapped, and the height wrapped at the current width.
    float PreferredWidth() const;
    // The widest word (text between spaces and line breaks), in its span's look: the least
    // width at which wrapping need not break a word.
    float MinContentWidth() const;
    float PreferredHeight() const;
    // The box of the laid-out text in local coordinates (origin at the pivot), aligned in
    // the rectangle; zero size for empty text.
    engine::Bounds TextBounds() const;
    // The layout at the rectangle's current width.
    const TextLayout& Layout() const;
    // The top-left corner of the laid-out text in local coordinates.
    engine::Vector2 TextOrigin() const;
    // A caret before byte `offset` of Text(), in local coordinates, on the line and at the
    // place within it where that byte shows (right-to-left runs counted from their right
    // end), by the character on the side of `affinity`; exact for plain text (markup moves
    // offsets). The caret stands on the baseline, from the ascent to the descent of the
    // font there.
    engine::Rect CaretRect(std::size_t offset, CaretAffinity affinity = CaretAffinity::Downstream) const;
    // The boxes of link N (<link=N>) in local coordinates: one per line it stands on, in
    // reading order of the lines, each as tall as its line; empty when there is no such link.
    std::vector<engine::Rect> LinkRects(int link) const;
    // How many links the text marks (the highest N + 1).
    int LinkCount() const;

    // Offsets below are bytes of ShownText(): the text as laid out (markup taken out), which
    // is Text() itself for plain text.
    std::string ShownText() const;
    // The cluster boundary nearest to a point in local coordinates (a click or a drag in
    // the text): on the line at the point's height (the first or last line above or below
    // the text), where the point falls between two glyphs; the caret keeps to the glyph
    // the point is on.
    std::size_t OffsetAt(engine::Vector2 local) const { return CaretAt(local).offset; }
    CaretPlace CaretAt(engine::Vector2 local) const;
    // The caret stop next to `from` on its line in a direction on screen (-1 left, 1
    // right), in any mix of directions: every place between two glyphs on screen is one
    // press away, those at a change of direction too. Where two offsets show at the same
    // place, the caret takes the one by the text of the paragraph's direction (where text
    // typed in that direction goes in next to it), else the one by the glyph it passed.
    // std::nullopt when `from` is at that end of its line.
    std::optional<CaretPlace> VisualNeighbour(CaretPlace from, int direction) const;
    // The line holding `offset` (at the end of a wrapped line with Upstream): its first
    // byte and its end (before a line break).
    text::ByteRange LineAt(std::size_t offset, CaretAffinity affinity = CaretAffinity::Downstream) const;
    // The boxes of [start, end) in local coordinates, one per run and line it touches.
    std::vector<engine::Rect> SelectionRects(std::size_t start, std::size_t end) const;

    void Draw(DrawList& list, const DrawContext& context) const override;
    LayoutValues GetLayoutValues(Axis axis) const override;
    // MinContentWidth() of a label that wraps.
    float WordWidth() const override { return wrap ? MinContentWidth() : 0; }

private:
    void Changed();
    std::vector<TextSpan> Spans() const;  // of the text, at the text scale
    void FollowTextScale() const;         // drops caches made at another text scale
    const TextLayout& LayoutAt(float wrapWidth, float clipWidth) const;
    // Where a line starts, as a share of the free width (0 left, 1 right).
    float LineShare(const TextLine& line) const;
    // The left end of a line in local coordinates.
    float LineStart(const TextLine& line) const;
    // The last line starting at or before it; with Upstream, the line a wrapped line's
    // end is on.
    std::size_t LineIndexAt(std::size_t offset, CaretAffinity affinity) const;
    // Where `offset` shows within a line (from its left end), and the run that holds it:
    // the run of the character on the side of `affinity` when the line has it.
    float XInLine(const TextLine& line, std::size_t offset, CaretAffinity affinity, const TextRun** holder = nullptr) const;

    std::string text;
    float fontSize = 14;
    ui::FontStyle fontStyle = ui::FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wrap = true;
    float lineSpacing = 1;
    TextDirection direction = TextDirection::Auto;
    bool absoluteAlignment = false;
    int maxLines = 0;
    bool ellipsis = true;
    bool scalesWithText = true;
    float scrollX = 0;
    bool clipToRect = false;

    // One cached layout, keyed by the wrap width and the colour it was made with.
    mutable TextLayout cached;
    mutable float cachedWidth = -1, cachedClip = -1;
    mutable engine::Color cachedColor{-1, -1, -1, -1};
    mutable bool cacheValid = false;
    mutable float preferredWidth = -1;  // < 0: not measured since the last change
    mutable std::uint64_t scaleGeneration = 0;  // of the text scale the caches were made at
};

// Makes its object as tall as a label inside it needs: the label's preferred height at its
// width, plus the label's margins above and below it, and at least `MinHeight()`. A button
// whose title wraps to more lines (a narrow cell, a larger text size) grows instead of
// cutting it, when the group around it controls its height (or a ContentSizeFitter on it
// sizes it). The label is normally stretched across its parent, so that its margins stay as
// authored.
//
// With `FitWidth()` it is also as wide as the title on one line plus the label's margins
// beside it, and at least `MinWidth()`: a button grows with its title at a larger text size.
// A group short of room may narrow it down to `MinWidth()`, where the title wraps and the
// button grows taller; a label that does not wrap keeps its one line's width.
//
//     - {type: FitToLabel, label: ./Label, minWidth: 180, minHeight: 160, fitWidth: true}
//     - {type: ContentSizeFitter, horizontalFit: PreferredSize, verticalFit: PreferredSize}
class FitToLabel : public engine::Cloneable<FitToLabel>, public LayoutSource {
public:
    FitToLabel() : Cloneable(engine::FrameUpdates::No) {}
    ui::Label* Label() const { return label.Get(); }
    void Label(ui::Label* value);
    float MinHeight() const { return minHeight; }
    void MinHeight(float value);
    bool FitWidth() const { return fitWidth; }
    void FitWidth(bool value);
    float MinWidth() const { return minWidth; }
    void MinWidth(float value);

    LayoutValues GetLayoutValues(Axis axis) const override;
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();
    engine::Ref<ui::Label> label;
    float minHeight = 0;
    float minWidth = 0;
    bool fitWidth = false;
};

// UTF-8 helpers for text editing: the byte offset of the code point before / after `at`.
std::size_t Utf8Prev(std::string_view s, std::size_t at);
std::size_t Utf8Next(std::string_view s, std::size_t at);
std::size_t Utf8Length(std::string_view s);

}  // namespace ui
