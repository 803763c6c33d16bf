/*
 * Turns marked-up UTF-8 strings into placed, drawable text and answers where carets, selections
 * and links sit in it. ParseRichText splits markup into spans; LayoutText joins them, shapes and
 * breaks each paragraph and hands the lines to LineMaker; Label keeps the result in LayoutAt's
 * cache, which drawing and hit testing read. Caret and selection offsets are bytes of the shown
 * text, with handled tags and '\r' gone and '\n' kept. A layout measures downward from the text's
 * top while rectangles grow upward, so Label subtracts layout heights from TextOrigin. Setters
 * whose value affects the layout call Changed, which drops the caches.
 */
#include "ui/Text.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"
#include "ui/Theme.h"
#include "ui/UiSystem.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

namespace ui {

// ---------------------------------------------------------------------------------------
// UTF-8

namespace {
// UTF-8 continuation bytes have the bits 10xxxxxx: 0xA9 masks to 0x80 and is one, the lead byte
// 0xC3 masks to 0xC0 and is not.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// Steps back over continuation bytes to the start of the character before `at`. In the bytes 61 C3
// A9, offset 3 goes to 2, which is a continuation byte, and on to 1. An offset past the end counts
// as the end, and the walk stops at 0 even when the text is malformed.
std::size_t Utf8Prev(std::string_view s, std::size_t at) {
    if (at == 0) return 0;
    at = std::min(at, s.size());
    do --at;
    while (at > 0 && IsContinuation(static_cast<unsigned char>(s[at])));
    return at;
}

// The mirror of Utf8Prev: in the bytes 61 C3 A9, offset 1 passes 2 and stops at 3, the end. It
// moves at least one byte unless it is already at the end, so a loop over it finishes.
std::size_t Utf8Next(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    do ++at;
    while (at < s.size() && IsContinuation(static_cast<unsigned char>(s[at])));
    return at;
}

// Counts the bytes that start a character, so 61 C3 A9 gives 2. This counts code points, not
// grapheme clusters: a combining accent adds one of its own.
std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !IsContinuation(c);
    return n;
}

// ---------------------------------------------------------------------------------------
// Fonts

const std::string& Fonts::FilePath(FontStyle style) {
    // The result is a reference, so the empty answer needs storage that outlives the call.
    static const std::string none;
    text::FaceId face = text::Faces::Primary(style);
    return face == text::NO_FACE ? none : text::Faces::Get(face).path;
}

bool Fonts::Available() { return text::Faces::Available(); }

float Fonts::Measure(std::string_view utf8, FontStyle style, float size) {
    // Empty text and sizes of zero or less have no width and never reach the shaper.
    if (utf8.empty() || size <= 0) return 0;
    auto paragraph = text::ShapeParagraph(utf8, {{0, utf8.size(), style, size, 0}}, text::Direction::Auto);
    // The prefix sums run over the text, so the final one is the width of the whole string.
    return paragraph->prefix.back();
}

// Scales the primary face's per-em metrics to `size`. Without a face, fixed proportions keep lines
// from collapsing: size 20 gives ascent 16, descent 4 and line height 23.
FontMetrics Fonts::Metrics(FontStyle style, float size) {
    if (size <= 0) return {};
    text::FaceId face = text::Faces::Primary(style);
    if (face == text::NO_FACE) return {size * 0.8f, size * 0.2f, size * 1.15f};
    const text::Face& f = text::Faces::Get(face);
    return {f.ascent * size, f.descent * size, f.lineHeight * size};
}

// ---------------------------------------------------------------------------------------
// Markup

namespace {

enum class TagKind { Bold, Italic, Color, Size };

// One entry of the stack of looks in ParseRichText. The saved span also carries the text pending
// at that moment, but closing reads back only its style, size and colour.
struct OpenTag {
    TagKind kind;
    TextSpan before;  // the look to return to when it closes
};

// Reads six or eight hex digits, two for each channel. Six digits leave the alpha that `out` came
// in with, so the caller must pass a meaningful colour: FF8000 gives 1, 0.502 and 0 with the old
// alpha. On failure `out` is untouched.
bool ParseHexColor(std::string_view hex, engine::Color& out) {
    if (hex.size() != 6 && hex.size() != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        auto [ptr, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v[i], 16);
        // from_chars may stop early and still succeed, as with "1G", so the end pointer has to be
        // checked as well.
        if (ec != std::errc() || ptr != hex.data() + 2 * i + 2) return false;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, hex.size() == 8 ? v[3] / 255.0f : out.a};
    return true;
}

// Adds weight without losing a slant that is already there, so nested bold and italic give
// BoldItalic in either order.
FontStyle WithBold(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldItalic ? FontStyle::BoldItalic : FontStyle::Bold; }
FontStyle WithItalic(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldItalic ? FontStyle::BoldItalic : FontStyle::Italic; }

}  // namespace

// Scans once from left to right, gathering text in `current` and cutting a span whenever the look
// or the link changes. A '<' that starts no valid tag is kept as text, so a stray bracket or a
// misspelt tag shows as typed. Nothing but empty text or tags gives no spans at all.
std::vector<TextSpan> ParseRichText(std::string_view markup, const TextSpan& base, bool rich) {
    std::vector<TextSpan> spans;
    TextSpan current = base;
    current.text.clear();
    // Ends the current span but keeps its look. It must run before a look changes, or text already
    // gathered would take the new look. Empty stretches add nothing, so "<b></b>" leaves no span.
    auto flush = [&] {
        if (!current.text.empty()) spans.push_back(current);
        current.text.clear();
    };
    if (!rich) {
        current.text = std::string(markup);
        flush();
        return spans;
    }
    std::vector<OpenTag> open;
    std::size_t i = 0;
    while (i < markup.size()) {
        char ch = markup[i];
        // With no '>' ahead, the character is plain text, and so is every character that is not
        // '<'.
        std::size_t close = ch == '<' ? markup.find('>', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            current.text += ch;
            ++i;
            continue;
        }
        std::string_view tag = markup.substr(i + 1, close - i - 1);
        // Links do not nest and are not on the stack of looks: a link is a place, not a look.
        if (tag == "/link" && current.link >= 0) {
            // Text up to here still belongs to the link, so it is flushed before the link is
            // cleared.
            flush();
            current.link = -1;
            i = close + 1;
            continue;
        }
        if (tag.starts_with("link=")) {
            std::string_view num = tag.substr(5);
            int link = -1;
            auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), link);
            // The whole value must be a number of zero or more, because -1 stands for no link. A
            // rejected value falls through to the code below, which keeps the '<' as text. A
            // second link tag simply replaces the first.
            if (ec == std::errc() && ptr == num.data() + num.size() && link >= 0) {
                flush();
                current.link = link;
                i = close + 1;
                continue;
            }
        }
        bool handled = false;
        TextSpan next = current;
        if (!tag.empty() && tag[0] == '/') {
            std::string_view name = tag.substr(1);
            TagKind kind{};
            bool known = true;
            if (name == "b") kind = TagKind::Bold;
            else if (name == "i") kind = TagKind::Italic;
            else if (name == "color") kind = TagKind::Color;
            else if (name == "size") kind = TagKind::Size;
            else known = false;
            // Only the innermost open tag of that kind may close.
            if (known) {
                // Looks down the stack for the nearest tag of this kind and accepts it only at the
                // very top. In "<b>x<i>y</b>" the italic is still open, so "</b>" stays as text
                // and both looks go on.
                for (std::size_t k = open.size(); k-- > 0;) {
                    if (open[k].kind != kind) continue;
                    if (k == open.size() - 1) {
                        TextSpan restored = open[k].before;
                        open.pop_back();
                        // The closed text is flushed while `current` still has the inner look;
                        // only then is the outer one restored. The link is left alone, so a link
                        // may run across changes of style.
                        flush();
                        current.style = restored.style, current.size = restored.size, current.color = restored.color;
                        handled = true;
                    }
                    break;
                }
            }
        } else if (tag == "b") {
            next.style = WithBold(current.style), handled = true;
            open.push_back({TagKind::Bold, current});
        } else if (tag == "i") {
            next.style = WithItalic(current.style), handled = true;
            open.push_back({TagKind::Italic, current});
        } else if (tag.starts_with("color=#")) {
            // Starts from the current colour so that a six-digit value inherits its alpha.
            engine::Color c = current.color;
            if (ParseHexColor(tag.substr(7), c)) {
                next.color = c, handled = true;
                open.push_back({TagKind::Color, current});
            }
        } else if (tag.starts_with("size=")) {
            std::string_view num = tag.substr(5);
            float size = 0;
            auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), size);
            if (ec == std::errc() && ptr == num.data() + num.size() && size > 0) {
                // The size is absolute, not relative to the surrounding one; Label::Spans applies
                // the text scale afterwards.
                next.size = size, handled = true;
                open.push_back({TagKind::Size, current});
            }
        }
        if (!handled) {
            // Only the '<' is taken as text and the scan goes on right behind it, so a real tag
            // further on is still found. In "a < b <i>c</i>" the first '<' pairs with the '>' of
            // "<i>" and fails, yet "<i>" is then read correctly.
            current.text += ch;
            ++i;
            continue;
        }
        // A closing tag has already flushed and restored its look above; an opening one does both
        // here.
        if (!(tag[0] == '/')) {
            flush();
            current.style = next.style, current.size = next.size, current.color = next.color;
        }
        i = close + 1;
    }
    flush();
    return spans;
}

// ---------------------------------------------------------------------------------------
// Line layout

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";
// Layout units a line may pass its clip width by (a rectangle sized to the text's own width,
// rounded) before it is cut.
constexpr float CLIP_SLACK = 0.5f;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Writes finished lines, runs and glyphs into one layout, keeping the running top edge between
// calls. It holds references only, so the spans, the settings and both outputs must outlive it.
// Lines have to be added from top to bottom.
struct LineMaker {
    const std::vector<TextSpan>& spans;
    const TextSettings& settings;
    std::vector<PlacedGlyph>& glyphs;
    TextLayout& out;
    float top = 0;

    // One line of `p` into `out`; `source` is the paragraph's first byte in the spans' text.
    void Add(const text::ShapedParagraph& p, const text::LineRange& range, const TextSpan& emptyLook, std::size_t source) {
        TextLine line;
        line.source = source + range.start;
        // The line owns the runs from here to the end of the list, so nothing else may add runs
        // until it is finished.
        line.firstRun = out.runs.size();
        line.top = top;
        line.rightToLeft = p.rightToLeft;
        float x = 0, ascent = 0, descent = 0, height = 0;
        // The pieces come in visual order, so adding up their widths in x places them from left to
        // right even when directions mix.
        for (const text::VisualPiece& piece : text::VisualPieces(p, range)) {
            const text::ParagraphItem& item = p.items[piece.item];
            const text::StyledRange& look = p.ranges[static_cast<std::size_t>(item.range)];
            // The tag is the span's index, set by LayoutText. Colour and link are not part of
            // shaping and are fetched from the span through it.
            const TextSpan& span = spans[static_cast<std::size_t>(look.tag)];
            TextRun run;
            run.text = p.text.substr(piece.start, piece.end - piece.start);
            run.source = source + piece.start;
            run.style = span.style;
            run.size = look.size;
            run.color = span.color;
            run.link = span.link;
            run.x = x;
            run.face = item.face;
            // In the Unicode bidirectional algorithm, odd embedding levels run right to left.
            run.rightToLeft = (item.level & 1) != 0;
            run.firstGlyph = static_cast<std::uint32_t>(glyphs.size());
            float pen = 0;
            // The item's glyphs are in visual order, so their clusters rise (left to right)
            // or fall (right to left): the piece's glyphs are one stretch of them.
            auto begin = p.glyphs.begin() + item.firstGlyph, end = begin + item.glyphCount;
            // With clusters 8, 6, 4, 2 in visual order and a piece covering bytes 4 to 8, the
            // first search skips the 8 and the second stops before the 2, leaving 6 and 4. The
            // comparisons are reversed from the other branch because the clusters fall.
            if (run.rightToLeft) {
                begin = std::partition_point(begin, end, [&](const text::ShapedGlyph& g) { return g.cluster >= piece.end; });
                end = std::partition_point(begin, end, [&](const text::ShapedGlyph& g) { return g.cluster >= piece.start; });
            } else {
                begin = std::partition_point(begin, end, [&](const text::ShapedGlyph& g) { return g.cluster < piece.start; });
                end = std::partition_point(begin, end, [&](const text::ShapedGlyph& g) { return g.cluster < piece.end; });
            }
            for (auto it = begin; it != end; ++it) {
                const text::ShapedGlyph& shaped = *it;
                // Positions and advances stay in em, and clusters count from the run's first byte.
                // XInRun and CaretInRun depend on both and multiply by the run's size themselves.
                glyphs.push_back({shaped.id, static_cast<std::uint32_t>(shaped.cluster - piece.start), pen + shaped.x, shaped.y,
                                  shaped.advance});
                pen += shaped.advance;
            }
            run.glyphCount = static_cast<std::uint32_t>(glyphs.size()) - run.firstGlyph;
            // The pen is in em; from here on the width is in layout units.
            run.width = pen * look.size;
            x += run.width;
            // The line box holds the primary face's line and every fallback face's glyphs.
            FontMetrics m = Fonts::Metrics(span.style, look.size);
            ascent = std::max(ascent, m.ascent);
            descent = std::max(descent, m.descent);
            height = std::max(height, m.lineHeight);
            // A fallback face may be taller than the primary one. It raises the ascent and descent
            // but not the line height, so a line grows only when its glyphs would not fit
            // otherwise.
            if (item.face != text::NO_FACE && item.face != text::Faces::Primary(span.style)) {
                const text::Face& f = text::Faces::Get(item.face);
                ascent = std::max(ascent, f.ascent * look.size);
                descent = std::max(descent, f.descent * look.size);
            }
            out.runs.push_back(std::move(run));
        }
        line.runCount = out.runs.size() - line.firstRun;
        // An empty line has no run to measure and takes its height from the look passed in, so
        // blank lines keep their space.
        if (line.runCount == 0) {
            FontMetrics m = Fonts::Metrics(emptyLook.style, emptyLook.size);
            ascent = m.ascent, height = m.lineHeight;
        }
        // Ascent 16, descent 4 and line height 23 at a spacing of 1.5 give 34.5. The baseline is
        // set from the ascent alone, so the extra space falls below the text.
        line.height = std::max(height, ascent + descent) * settings.lineSpacing;
        line.width = x;
        // The baseline depends on the tallest run, which is known only after the loop, so all runs
        // of the line get it here.
        for (std::size_t r = line.firstRun; r < out.runs.size(); ++r) out.runs[r].baseline = top + ascent;
        out.lines.push_back(line);
        out.width = std::max(out.width, line.width);
        top += line.height;
    }

    // The last line allowed, cut at a grapheme cluster boundary so that it and "…" fit the
    // wrap width, the ellipsis at the line's logical end (so at the left of a right-to-left
    // paragraph).
    void AddWithEllipsis(const text::ShapedParagraph& p, text::LineRange range, const TextSpan& emptyLook, std::size_t source,
                         float fit) {
        std::size_t end = range.end;
        // The last byte of the line decides the look of the dots; on an empty line it is the
        // start.
        std::size_t lookAt = end > range.start ? end - 1 : range.start;
        auto lookOf = [&](std::size_t at) {
            for (const text::StyledRange& r : p.ranges)
                if (at >= r.start && at < r.end) return r;
            return p.ranges.empty() ? text::StyledRange{0, 0, emptyLook.style, emptyLook.size, 0} : p.ranges.back();
        };
        text::StyledRange last = lookOf(lookAt);
        float dots = Fonts::Measure(ELLIPSIS, last.style, last.size);
        // Drops one grapheme cluster at a time until text and dots fit: with a fit of 100 and dots
        // 8 wide, at most 92 remains. If even the dots are too wide, the text is cut away entirely
        // and the dots stay. A fit of zero or less means no limit, and the dots are just appended.
        if (fit > 0)
            while (end > range.start && p.Width(range.start, end) + dots > fit)
                end = std::max(range.start, text::PreviousCluster(p.text, end));
        while (end > range.start && IsSpace(p.text[end - 1])) --end;
        // By now spaces before the cut are dropped too, so the dots follow a visible character
        // where one is left.
        std::string cut = p.text.substr(range.start, end - range.start);
        std::vector<text::StyledRange> ranges;
        // Clips the paragraph's ranges to the kept text and shifts them to start at zero, as the
        // shortened string is shaped as a paragraph of its own.
        for (const text::StyledRange& r : p.ranges) {
            std::size_t from = std::max(r.start, range.start), to = std::min(r.end, end);
            if (from < to) ranges.push_back({from - range.start, to - range.start, r.style, r.size, r.tag});
        }
        // The cut may have moved into an earlier span, so the look is taken again from the last
        // kept byte. With no text left, the look chosen before the cut stays.
        if (!ranges.empty()) last = lookOf(end > range.start ? end - 1 : range.start);
        // Stretching the last range lets the dots be shaped together with the text before them; a
        // separate range is needed only when there is none to stretch.
        if (!ranges.empty() && ranges.back().tag == last.tag) ranges.back().end += ELLIPSIS.size();
        else ranges.push_back({cut.size(), cut.size() + ELLIPSIS.size(), last.style, last.size, last.tag});
        cut.append(ELLIPSIS);
        // The direction is taken from the whole paragraph. Left to detection, the shortened text
        // might start with different letters and come out the other way round.
        auto shortened = text::ShapeParagraph(
            cut, ranges, p.rightToLeft ? text::Direction::RightToLeft : text::Direction::LeftToRight);
        // The kept text starts at the same source byte as the full line, so offsets into it still
        // match the shown text.
        Add(*shortened, {0, cut.size(), cut.size()}, emptyLook, source + range.start);
    }
};

}  // namespace

// Lays out paragraph by paragraph, split at '\n'. Offsets in the result count bytes of the joined
// text without '\r', the same string that Label::ShownText builds, so the two must filter alike.
// No spans give an empty layout with no lines.
TextLayout LayoutText(const std::vector<TextSpan>& spans, const TextSettings& settings) {
    TextLayout out;
    if (spans.empty()) return out;
    // The spans' text as one string ('\r' never shows), each span's byte range in it.
    std::string all;
    std::vector<std::pair<std::size_t, std::size_t>> at;
    at.reserve(spans.size());
    for (const TextSpan& span : spans) {
        std::size_t start = all.size();
        if (span.text.find('\r') == std::string::npos) all += span.text;
        else
            for (char c : span.text)
                if (c != '\r') all += c;
        at.emplace_back(start, all.size());
    }
    // One glyph list serves the whole layout; runs refer to it by index, so its growth never
    // breaks them. It is handed to the layout at the end, and Label::Draw passes it on to the draw
    // commands.
    auto glyphs = std::make_shared<std::vector<PlacedGlyph>>();
    glyphs->reserve(all.size());  // at most a glyph a byte, in practice fewer
    out.runs.reserve(all.size() / 16 + 1);
    LineMaker maker{spans, settings, *glyphs, out};
    // Zero means no limit; the largest size_t is a line count that is never reached.
    const std::size_t limit = settings.maxLines > 0 ? static_cast<std::size_t>(settings.maxLines) : SIZE_MAX;
    std::vector<text::StyledRange> ranges;
    std::size_t first = 0;  // the first span that may reach into the paragraph
    // For "ab\ncd" the first round covers bytes 0 to 2 and the second, starting past the break,
    // bytes 3 to 5. The loop ends when a paragraph reaches the end of the text or the line limit
    // has been hit.
    for (std::size_t p0 = 0;;) {
        std::size_t p1 = std::min(all.find('\n', p0), all.size());
        ranges.clear();
        while (first < spans.size() && at[first].second <= p0) ++first;
        std::size_t look = spans.size() - 1;  // the look of an empty line: the span of its break
        for (std::size_t k = first; k < spans.size() && at[k].first <= p1; ++k) {
            // Byte p1 is the line break, and the first span that holds it sets the look of an
            // empty line. At the end of the text no span holds it, and the last span stays chosen.
            if (p1 < at[k].second) look = std::min(look, k);
            std::size_t from = std::max(at[k].first, p0), to = std::min(at[k].second, p1);
            // Ranges count from the paragraph's start. The span's index goes along as the tag,
            // which LineMaker uses to get back to the span.
            if (from < to) ranges.push_back({from - p0, to - p0, spans[k].style, spans[k].size, static_cast<int>(k)});
        }
        auto p = text::ShapeParagraph(std::string_view(all).substr(p0, p1 - p0), ranges, settings.direction);
        std::vector<text::LineRange> lines = text::BreakLines(*p, settings.wrapWidth);
        const bool lastParagraph = p1 >= all.size();
        // Spaces at the very end of the text are left out of the line, so they do not shift
        // centred or right-aligned text.
        if (lastParagraph && !lines.empty()) {
            text::LineRange& last = lines.back();
            while (last.end > last.start && IsSpace(p->text[last.end - 1])) --last.end;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The dots appear only when something is really left out: a text that exactly fills
            // the allowed lines is added normally.
            const bool more = i + 1 < lines.size() || !lastParagraph;
            if (out.lines.size() + 1 == limit && more) {
                // A wrapping text must fit the dots into its wrap width, an unwrapped one into its
                // clip width; when both are zero the dots are added without cutting.
                maker.AddWithEllipsis(*p, lines[i], spans[look], p0, settings.wrapWidth > 0 ? settings.wrapWidth : settings.clipWidth);
                out.truncated = true;
                break;
            }
            if (settings.clipWidth > 0 && p->Width(lines[i].start, lines[i].end) > settings.clipWidth + CLIP_SLACK) {
                maker.AddWithEllipsis(*p, lines[i], spans[look], p0, settings.clipWidth);
                out.clipped = true;
                // Cutting at the clip width affects this line alone, so later lines are still laid
                // out, unlike at the line limit.
                continue;
            }
            maker.Add(*p, lines[i], spans[look], p0);
            // Marks a line that ends by wrapping rather than at a '\n'. LineIndexAt needs this,
            // because only there can one offset show on two lines.
            out.lines.back().wrapped = i + 1 < lines.size();
        }
        if (lastParagraph || out.truncated) break;
        p0 = p1 + 1;
    }
    out.glyphs = std::move(glyphs);
    out.height = maker.top;
    return out;
}

// ---------------------------------------------------------------------------------------
// Label

Label::Label(const Label& other)
    : Cloneable(other),
      text(other.text),
      fontSize(other.fontSize),
      fontStyle(other.fontStyle),
      alignment(other.alignment),
      richText(other.richText),
      wrap(other.wrap),
      lineSpacing(other.lineSpacing),
      direction(other.direction),
      absoluteAlignment(other.absoluteAlignment),
      maxLines(other.maxLines),
      ellipsis(other.ellipsis),
      scalesWithText(other.scalesWithText) {}

namespace {
// Counts every change of a run's text scale, so that a label made in an earlier run does
// not take a cache of that run for this one.
std::uint64_t textScaleGeneration = 0;

// A label's size counts in its own layout, and in its parent's when the parent fits to it.
void MarkLabelLayouts(RectTransform* rt) {
    if (!rt) return;
    rt->MarkLayoutDirty();
    if (auto* parent = RectTransform::AsRect(rt->Parent()); parent && parent->Owner()->GetComponent<FitToLabel>())
        parent->MarkLayoutDirty();
}
}  // namespace

// Per run: a new engine run starts at 1 again.
float Label::TextScale() { return detail::Run().textScale; }

void Label::TextScale(float value) {
    float& textScale = detail::Run().textScale;
    // Written as !(value > 0) so that NaN is turned away along with zero and negative values.
    if (!(value > 0) || value == textScale) return;
    textScale = value;
    // Raised even when no engine is running, so a label the loop below does not reach still finds
    // its cache out of date in FollowTextScale.
    ++textScaleGeneration;
    engine::Engine* running = engine::Engine::TryCurrent();
    if (!running) return;
    // Dropping caches would not be enough: sizes depend on the scale, so each label must also mark
    // its layout through Changed.
    for (auto& object : running->SceneObjects())
        for (Label* label : object->GetComponents<Label>()) label->Changed();
}

// ---------------------------------------------------------------------------------------
// FitToLabel

void FitToLabel::Changed() {
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}
void FitToLabel::Label(ui::Label* value) {
    label = value;
    Changed();
}
void FitToLabel::MinHeight(float value) {
    minHeight = std::max(0.0f, value);
    Changed();
}
// Passes the held label through the clone's map, so that a copied box can follow the copied label
// and not the original.
void FitToLabel::RemapReferences(const engine::CloneContext& context) { label = context.Map(label); }
void FitToLabel::OnEnable() { Changed(); }
void FitToLabel::OnDisable() { Changed(); }

void FitToLabel::FitWidth(bool value) {
    fitWidth = value;
    Changed();
}
void FitToLabel::MinWidth(float value) {
    minWidth = std::max(0.0f, value);
    Changed();
}

// Asks the label for its size and adds the margins around it. A missing or inactive label leaves
// just the minimum, so the box shrinks when its label is hidden. Without FitWidth the horizontal
// axis gets default values.
LayoutValues FitToLabel::GetLayoutValues(Axis axis) const {
    const ui::Label* l = label.Get();
    const bool shown = l && l->IsActiveAndEnabled();
    if (axis == Axis::Horizontal) {
        if (!fitWidth) return {};
        if (!shown) return {minWidth, minWidth, 0};
        const RectTransform* rt = RectOf(l);
        // The margins beside a stretched label: left inset plus right inset. A unit more
        // than the line measures, so that rounding never wraps it.
        float margins = rt ? rt->OffsetMin().x - rt->OffsetMax().x : 0;
        float oneLine = std::max(minWidth, std::ceil(l->PreferredWidth()) + 1 + margins);
        // A wrapping title may be narrowed, but never below its widest word.
        float narrowest = std::max(minWidth, std::ceil(l->MinContentWidth()) + 1 + margins);
        // The first value is how far the box may shrink. Without wrapping it equals the full line,
        // since narrowing would only cut the text.
        return {l->Wrap() ? std::min(narrowest, oneLine) : oneLine, oneLine, 0};
    }
    if (!shown) return {minHeight, minHeight, 0};
    const RectTransform* rt = RectOf(l);
    // The margins of a label stretched across its parent: bottom inset plus top inset.
    float margins = rt ? rt->OffsetMin().y - rt->OffsetMax().y : 0;
    float needed = std::max(minHeight, l->PreferredHeight() + margins);
    return {minHeight, needed, 0};
}

// Every setter that affects the layout ends here. The width of -1 marks the preferred width as
// unknown, because 0 is a valid result for empty text.
void Label::Changed() {
    cacheValid = false;
    preferredWidth = -1;
    MarkLabelLayouts(Rect());
}

void Label::Text(std::string value) {
    // Setting the same value again returns early, here and in the setters below, so code that
    // assigns a value each frame does not force a new layout.
    if (value == text) return;
    text = std::move(value);
    Changed();
}
void Label::FontSize(float value) {
    if (value == fontSize) return;
    fontSize = value;
    Changed();
}
void Label::FontStyle(ui::FontStyle value) {
    if (value == fontStyle) return;
    fontStyle = value;
    Changed();
}
void Label::RichText(bool value) {
    if (value == richText) return;
    richText = value;
    Changed();
}
void Label::Wrap(bool value) {
    if (value == wrap) return;
    wrap = value;
    Changed();
}
void Label::LineSpacing(float value) {
    if (value == lineSpacing) return;
    lineSpacing = value;
    Changed();
}
void Label::Direction(TextDirection value) {
    if (value == direction) return;
    direction = value;
    Changed();
}
// Needs no new layout: alignment is not part of the cached lines and LineShare reads this flag
// whenever a line is placed.
void Label::AbsoluteAlignment(bool value) { absoluteAlignment = value; }
void Label::Ellipsis(bool value) {
    if (value == ellipsis) return;
    ellipsis = value;
    Changed();
}
void Label::ScalesWithText(bool value) {
    if (value == scalesWithText) return;
    scalesWithText = value;
    Changed();
}
void Label::MaxLines(int value) {
    // Clamped before the comparison, so a negative count is the same as the 0 already stored and
    // changes nothing.
    value = std::max(value, 0);
    if (value == maxLines) return;
    maxLines = value;
    Changed();
}

// Parses the text with the label's own look as the base. The scale is applied after parsing, so
// sizes set by tags grow too: a tag size of 20 at a scale of 1.5 becomes 30.
std::vector<TextSpan> Label::Spans() const {
    TextSpan base;
    base.style = fontStyle;
    base.size = fontSize;
    base.color = Color();
    std::vector<TextSpan> spans = ParseRichText(text, base, richText);
    if (float scale = TextScale(); scale != 1 && scalesWithText)
        for (TextSpan& span : spans) span.size *= scale;
    return spans;
}

// Catches up with a scale change that did not reach this label through Changed. It must run before
// either cache is read, as LayoutAt and PreferredWidth do; it drops the caches but marks no
// layout.
void Label::FollowTextScale() const {
    if (scaleGeneration == textScaleGeneration) return;
    scaleGeneration = textScaleGeneration;
    cacheValid = false;
    preferredWidth = -1;
}

// Returns the cached layout if widths and colour still match, and builds it again otherwise. The
// colour is part of the key because runs store it. The reference points into the label, so a later
// call with other widths replaces what it shows.
const TextLayout& Label::LayoutAt(float wrapWidth, float clipWidth) const {
    FollowTextScale();
    if (!cacheValid || cachedWidth != wrapWidth || cachedClip != clipWidth || !(cachedColor == Color())) {
        TextSettings settings;
        settings.wrapWidth = wrapWidth;
        settings.clipWidth = clipWidth;
        settings.lineSpacing = lineSpacing;
        settings.direction = direction;
        settings.maxLines = maxLines;
        cached = text.empty() ? TextLayout{} : LayoutText(Spans(), settings);
        cachedWidth = wrapWidth;
        cachedClip = clipWidth;
        cachedColor = Color();
        cacheValid = true;
    }
    return cached;
}

const TextLayout& Label::Layout() const {
    RectTransform* rt = Rect();
    // A rectangle without width yet (before its first layout) neither wraps nor cuts.
    float width = rt && rt->Width() > 0 ? rt->Width() : 0;
    // At most one of the two widths is set: a wrapping label breaks its lines, an unwrapped one
    // with Ellipsis cuts them, and any other label runs past its rectangle.
    return LayoutAt(wrap ? width : 0, !wrap && ellipsis ? width : 0);
}

float Label::PreferredWidth() const {
    // Measured without wrapping, apart from the wrapped layout that the cache keeps.
    FollowTextScale();
    // Any value from zero up is a finished measurement; -1 asks for a new one.
    if (preferredWidth >= 0) return preferredWidth;
    TextSettings settings;
    settings.lineSpacing = lineSpacing;
    settings.direction = direction;
    settings.maxLines = maxLines;
    preferredWidth = text.empty() ? 0 : LayoutText(Spans(), settings).width;
    return preferredWidth;
}

// Depends on the rectangle's current width when the label wraps, so the width must be settled
// before the height is asked for.
float Label::PreferredHeight() const { return Layout().height; }

namespace {
// Underlines of links, in em.
constexpr float UNDERLINE_THICKNESS = 0.06f;
constexpr float UNDERLINE_BELOW_BASELINE = 0.1f;

// Anchors are numbered in rows of three, so the remainder gives the column and the quotient the
// row. Value 5 gives 1 across, the right edge, and 0.5 down, the middle.
float HorizontalShare(TextAnchor a) { return static_cast<int>(a) % 3 * 0.5f; }
float VerticalShare(TextAnchor a) { return static_cast<int>(a) / 3 * 0.5f; }
}  // namespace

// The share of the free width that lies left of the line: 0 at the left edge, 0.5 centred, 1 at
// the right. Only a left alignment flips for right-to-left text; centred and right-aligned lines
// stay put.
float Label::LineShare(const TextLine& line) const {
    float share = HorizontalShare(alignment);
    // A right-to-left paragraph starts at the right.
    if (line.rightToLeft && !absoluteAlignment && share == 0) share = 1;
    return share;
}

engine::Vector2 Label::TextOrigin() const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    // The top left corner of the text block, before each line's own alignment. A rectangle 100
    // high with 40 of text and a vertical share of 0.5 starts the text 30 below the top edge;
    // taller text sticks out instead.
    return {r.x, r.YMax() - (r.height - l.height) * VerticalShare(alignment)};
}

engine::Bounds Label::TextBounds() const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    engine::Vector2 origin = TextOrigin();
    // With no lines the bounds are a point of zero size at the aligned position.
    if (l.lines.empty()) return {{origin.x + r.width * HorizontalShare(alignment), origin.y, 0}, {}};
    float x0 = 1e30f, x1 = -1e30f;
    for (const TextLine& line : l.lines) {
        float start = origin.x + (r.width - line.width) * LineShare(line);
        x0 = std::min(x0, start);
        x1 = std::max(x1, start + line.width);
    }
    float top = origin.y, bottom = origin.y - l.height;
    return {{(x0 + x1) / 2, (top + bottom) / 2, 0}, {x1 - x0, top - bottom, 0}};
}

namespace {
// Where byte `offset` of the shown text (within the run or at its end) shows, from the
// run's left end: right-to-left runs count from their right end.
float XInRun(const TextRun& run, const std::vector<PlacedGlyph>& glyphs, std::size_t offset) {
    // Sums the advances of all glyphs whose cluster lies before the offset. This works in either
    // direction because it goes by logical position and not by glyph order. An offset inside a
    // ligature counts the whole glyph.
    float before = 0;
    for (std::uint32_t g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; ++g)
        if (glyphs[g].cluster < offset - run.source) before += glyphs[g].advance;
    before *= run.size;
    return run.rightToLeft ? run.width - before : before;
}

// The cluster boundary of a run nearest to `x` (from the run's left end), as a byte of the
// shown text, the caret keeping to the glyph `x` is on. Between two glyphs the caret stands
// at the logical end of the left one in a left-to-right run and at its start in a
// right-to-left one.
CaretPlace CaretInRun(const TextRun& run, const std::vector<PlacedGlyph>& glyphs, float x) {
    const std::uint32_t first = run.firstGlyph, count = run.glyphCount;
    // The logical edge at the left of glyph i.
    auto leftEdge = [&](std::uint32_t i) -> std::size_t {
        if (!run.rightToLeft) return glyphs[first + i].cluster;
        for (std::uint32_t j = i; j-- > 0;)
            if (glyphs[first + j].cluster != glyphs[first + i].cluster) return glyphs[first + j].cluster;
        return run.text.size();
    };
    // Past the last glyph's middle: the run's right end, by its last glyph.
    std::size_t at = run.rightToLeft ? (count ? glyphs[first + count - 1].cluster : 0) : run.text.size();
    CaretAffinity affinity = run.rightToLeft ? CaretAffinity::Downstream : CaretAffinity::Upstream;
    float pen = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        float advance = glyphs[first + i].advance * run.size;
        // The middle of each glyph decides. With two one-byte glyphs 10 wide, left to right, x = 4
        // gives offset 0, x = 7 gives 1, and x = 16 passes both and gives the run's end.
        if (x < pen + advance / 2) {
            // The left edge of glyph i: before it in a left-to-right run, after it in a
            // right-to-left one.
            at = leftEdge(i);
            affinity = run.rightToLeft ? CaretAffinity::Upstream : CaretAffinity::Downstream;
            break;
        }
        pen += advance;
    }
    // Moved back to the start of its grapheme cluster, so a click on a separately drawn mark does
    // not put the caret between a letter and its mark.
    return {run.source + text::ClusterStart(run.text, std::min(at, run.text.size())), affinity};
}

// The caret stops of a line from left to right: every cluster boundary of every run, where
// the end of one run and the start of the next (both at one place) are two ways to stand.
struct CaretStop {
    float x = 0;  // from the line's left end
    CaretPlace places[2];
    bool paragraphSide[2] = {false, false};  // the place's run has the paragraph's direction
    int count = 0;
};

std::vector<CaretStop> LineStops(const TextLayout& layout, const TextLine& line) {
    constexpr float SAME = 0.01f;  // layout units
    std::vector<CaretStop> stops;
    for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
        const TextRun& run = layout.runs[k];
        std::vector<std::size_t> bounds;
        // Collects every boundary including 0 and the run's end, so a run of n clusters gives n +
        // 1 stops.
        for (std::size_t b = 0;; b = text::NextCluster(run.text, b)) {
            bounds.push_back(b);
            if (b >= run.text.size()) break;
        }
        // Bytes rise from right to left here, so reversing the list puts the stops in order from
        // left to right.
        if (run.rightToLeft) std::reverse(bounds.begin(), bounds.end());
        const bool paragraphSide = run.rightToLeft == line.rightToLeft;
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            const std::size_t b = bounds[i];
            // A run's ends keep to its own characters: its start to the one after, its end to
            // the one before.
            const CaretPlace place{run.source + b, b == run.text.size() && b > 0 ? CaretAffinity::Upstream : CaretAffinity::Downstream};
            const float x = run.x + XInRun(run, *layout.glyphs, place.offset);
            // Only a run's first stop can coincide with the last stop of the run before it. The
            // two are joined into one with two places, so an arrow key does not seem to stand
            // still there.
            if (i == 0 && !stops.empty() && stops.back().count == 1 && std::fabs(stops.back().x - x) < SAME) {
                stops.back().places[1] = place;
                stops.back().paragraphSide[1] = paragraphSide;
                stops.back().count = 2;
                continue;
            }
            CaretStop stop;
            stop.x = x;
            stop.places[0] = place;
            stop.paragraphSide[0] = paragraphSide;
            stop.count = 1;
            stops.push_back(stop);
        }
    }
    return stops;
}
}  // namespace

float Label::LineStart(const TextLine& line) const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    return TextOrigin().x + (r.width - line.width) * LineShare(line) - scrollX;
}

// Finds the last line that starts at or before the offset. With a text wrapped into lines at bytes
// 0 and 6, offset 6 is on the second line, but with upstream affinity at the end of the first.
// Gives 0 when there are no lines, so callers check for that first.
std::size_t Label::LineIndexAt(std::size_t offset, CaretAffinity affinity) const {
    const TextLayout& l = Layout();
    std::size_t index = 0;
    for (std::size_t i = 0; i < l.lines.size(); ++i)
        if (l.lines[i].source <= offset) index = i;
    // The end of a wrapped line is the start of the next one.
    if (affinity == CaretAffinity::Upstream && index > 0 && l.lines[index].source == offset && l.lines[index - 1].wrapped)
        --index;
    return index;
}

// Gives the caret's distance from the line's left end and, through `holder`, the run it belongs
// to, or null when it is past all of them.
float Label::XInLine(const TextLine& line, std::size_t offset, CaretAffinity affinity, const TextRun** holder) const {
    const TextLayout& l = Layout();
    const TextRun* found = nullptr;
    for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
        const TextRun& run = l.runs[k];
        const std::size_t start = run.source, end = run.source + run.text.size();
        if (offset < start || offset > end) continue;
        // The run of the character on the affinity's side; else one that ends or starts there.
        if (affinity == CaretAffinity::Upstream ? offset > start : offset < end) {
            found = &run;
            break;
        }
        if (!found) found = &run;
    }
    if (holder) *holder = found;
    if (found) return found->x + XInRun(*found, *l.glyphs, offset);
    // Past the line's runs (trailing spaces, an empty line): its logical end.
    return line.rightToLeft ? 0 : line.width;
}

// The caret is as tall as the ascent and descent of the font at its place, not the whole line. Its
// width is 8% of the label's font size but at least 1: size 20 gives 1.6, size 10 gives 1.
engine::Rect Label::CaretRect(std::size_t offset, CaretAffinity affinity) const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    engine::Vector2 origin = TextOrigin();
    const float size = fontSize * (scalesWithText ? TextScale() : 1);
    const float thickness = std::max(1.0f, size * 0.08f);
    FontMetrics m = Fonts::Metrics(fontStyle, size);
    if (l.lines.empty()) {
        float height = m.lineHeight * lineSpacing;
        float x = origin.x + r.width * HorizontalShare(alignment);
        // With no lines there is no baseline to read. The glyph box is centred in one line of the
        // label's own font, so a caret shows in empty text.
        float baseline = origin.y - (height - (m.ascent + m.descent)) / 2 - m.ascent;
        return {x, baseline - m.descent, thickness, m.ascent + m.descent};
    }
    const TextLine& line = l.lines[LineIndexAt(offset, affinity)];
    const TextRun* run = nullptr;
    float x = LineStart(line) + XInLine(line, offset, affinity, &run);
    // The runs of a line share its baseline; the font at the caret gives its height.
    if (run) m = Fonts::Metrics(run->style, run->size);
    // Baselines are measured down from the text's top; an empty line has no run to carry one, so
    // it is worked out from the line's top.
    float baseline = line.runCount ? l.runs[line.firstRun].baseline : line.top + m.ascent;
    return {x, origin.y - baseline - m.descent, thickness, m.ascent + m.descent};
}

// The width of the widest stretch without whitespace, each measured in its own span's style and
// size. FitToLabel uses it as the limit for narrowing a wrapping label.
float Label::MinContentWidth() const {
    float widest = 0;
    for (const TextSpan& span : Spans()) {
        std::string_view rest = span.text;
        while (!rest.empty()) {
            std::size_t start = rest.find_first_not_of(" \t\r\n");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            // A last word has no space after it; the search then gives npos, and the minimum turns
            // this into the rest of the text.
            std::size_t end = std::min(rest.size(), rest.find_first_of(" \t\r\n"));
            widest = std::max(widest, Fonts::Measure(rest.substr(0, end), span.style, span.size));
            rest.remove_prefix(end);
        }
    }
    return widest;
}

// Must drop the same characters as LayoutText, since line and run offsets index this string.
std::string Label::ShownText() const {
    std::string shown;
    for (const TextSpan& span : Spans())
        for (char c : span.text)
            if (c != '\r') shown += c;
    return shown;
}

// Takes a point in the label's own coordinates. Points above the text go to the first line and
// points below it to the last, so a drag outside still finds a place.
CaretPlace Label::CaretAt(engine::Vector2 local) const {
    const TextLayout& l = Layout();
    if (l.lines.empty()) return {};
    float fromTop = TextOrigin().y - local.y;
    std::size_t i = 0;
    while (i + 1 < l.lines.size() && fromTop >= l.lines[i].top + l.lines[i].height) ++i;
    const TextLine& line = l.lines[i];
    if (line.runCount == 0) return {line.source};
    float x = local.x - LineStart(line);
    const TextRun& first = l.runs[line.firstRun];
    // Any negative distance lies before the first glyph's middle, so -1 gives the run's left edge.
    if (x < first.x) return CaretInRun(first, *l.glyphs, -1);
    for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
        const TextRun& run = l.runs[k];
        // The last run also takes all points to its right, which puts the caret at the line's
        // right end.
        if (x < run.x + run.width || k + 1 == line.firstRun + line.runCount) return CaretInRun(run, *l.glyphs, x - run.x);
    }
    return {line.source};
}

// One step left or right as seen on screen, whatever the direction of the text. Nothing is
// returned at either end of the line or without lines, so moving to another line is up to the
// caller.
std::optional<CaretPlace> Label::VisualNeighbour(CaretPlace from, int direction) const {
    const TextLayout& l = Layout();
    if (l.lines.empty()) return std::nullopt;
    const TextLine& line = l.lines[LineIndexAt(from.offset, from.affinity)];
    const std::vector<CaretStop> stops = LineStops(l, line);
    if (stops.empty()) return std::nullopt;
    // The stop the caret stands at: of those holding its offset, the one where it shows;
    // else (within spaces left out at a wrap) the one nearest to where it shows.
    const float here = XInLine(line, from.offset, from.affinity);
    std::size_t at = stops.size();
    float best = 0;
    // The first pass looks only at stops holding this offset, of which there can be two where
    // directions meet. The second runs only if none did, and takes the nearest stop.
    for (int pass = 0; pass < 2 && at == stops.size(); ++pass)
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const CaretStop& s = stops[i];
            const bool holds = s.places[0].offset == from.offset || (s.count == 2 && s.places[1].offset == from.offset);
            if (pass == 0 && !holds) continue;
            const float distance = std::fabs(s.x - here);
            if (at == stops.size() || distance < best) at = i, best = distance;
        }
    if (direction < 0 ? at == 0 : at + 1 >= stops.size()) return std::nullopt;
    const CaretStop& stop = stops[direction < 0 ? at - 1 : at + 1];
    if (stop.count == 1) return stop.places[0];
    // Where the runs go opposite ways, the two places are different offsets, and the one in the
    // paragraph's own direction wins.
    if (stop.paragraphSide[0] != stop.paragraphSide[1]) return stop.places[stop.paragraphSide[0] ? 0 : 1];
    // Moving right the caret passed the glyph on the stop's left, moving left the one on its right.
    return stop.places[direction > 0 ? 0 : 1];
}

// Ends are taken from the next line's start and not from the runs, because an ellipsis adds bytes
// to a run that the text does not have. The last line reaches to the end of the text, trailing
// spaces and cut text included.
text::ByteRange Label::LineAt(std::size_t offset, CaretAffinity affinity) const {
    const TextLayout& l = Layout();
    std::string shown = ShownText();
    if (l.lines.empty()) return {0, shown.size()};
    std::size_t i = LineIndexAt(offset, affinity);
    std::size_t start = l.lines[i].source;
    if (i + 1 == l.lines.size()) return {start, shown.size()};
    std::size_t end = std::max(start, l.lines[i + 1].source);
    // The '\n' is left out, so the end of the line is before the break and not on the next line.
    if (end > start && shown[end - 1] == '\n') return {start, end - 1};
    // A wrapped line ends before the spaces it was broken at.
    while (end > start && IsSpace(shown[end - 1])) --end;
    return {start, end};
}

// One box for each run the range touches, since a range across mixed directions can appear as
// separate pieces. Boxes take the full line height, so neighbouring lines join without gaps.
std::vector<engine::Rect> Label::SelectionRects(std::size_t start, std::size_t end) const {
    std::vector<engine::Rect> rects;
    if (end <= start) return rects;
    const TextLayout& l = Layout();
    const float top = TextOrigin().y;
    for (const TextLine& line : l.lines) {
        const float left = LineStart(line);
        for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
            const TextRun& run = l.runs[k];
            std::size_t from = std::max(start, run.source), to = std::min(end, run.source + run.text.size());
            if (from >= to) continue;
            float a = XInRun(run, *l.glyphs, from), b = XInRun(run, *l.glyphs, to);
            // In a right-to-left run the start of the range lies to the right of its end, so the
            // edges are sorted and the width is made positive.
            engine::Rect box{left + run.x + std::min(a, b), top - line.top - line.height, std::fabs(b - a), line.height};
            if (clipToRect) {
                // Only what shows of it.
                const engine::Rect r = Rect() ? Rect()->Rect() : box;
                float x0 = std::max(box.x, r.x), x1 = std::min(box.XMax(), r.XMax());
                // A box scrolled wholly out of sight is dropped, so no empty rectangles are
                // returned.
                if (x1 <= x0) continue;
                box.x = x0, box.width = x1 - x0;
            }
            rects.push_back(box);
        }
    }
    return rects;
}

// Emits one text command for each run, moved from the label's coordinates to the world rectangle
// and scaled. Both early returns come before the clip is pushed, so each push is matched by the
// pop at the end.
void Label::Draw(DrawList& list, const DrawContext& context) const {
    const TextLayout& l = Layout();
    if (l.runs.empty()) return;
    RectTransform* rt = Rect();
    if (!rt) return;
    engine::Rect r = rt->Rect();
    engine::Vector2 origin = TextOrigin();
    float s = context.scale;
    engine::Color tint = StateTint();
    if (clipToRect) {
        DrawCommand push;
        push.kind = DrawCommand::PushClip;
        push.rect = context.worldRect;
        list.Add(push);
    }
    for (const TextLine& line : l.lines) {
        float start = LineStart(line);
        for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
            const TextRun& run = l.runs[k];
            DrawCommand cmd;
            cmd.kind = DrawCommand::Text;
            float localX = start + run.x;
            float localTop = origin.y - line.top;
            float wx = context.worldRect.x + (localX - r.x) * s;
            float wyTop = context.worldRect.y + (localTop - r.y) * s;
            cmd.rect = {wx, wyTop - line.height * s, run.width * s, line.height * s};
            cmd.text = run.text;
            cmd.fontSize = run.size * s;
            // Measured from the top of the command's own rectangle, whereas the run's baseline
            // counts from the top of the whole text.
            cmd.baseline = (run.baseline - line.top) * s;
            cmd.style = run.style;
            cmd.face = run.face;
            cmd.glyphs = l.glyphs;
            cmd.firstGlyph = run.firstGlyph;
            cmd.glyphCount = run.glyphCount;
            // A link takes the theme's link colour each time it is drawn, so it follows a switch.
            const engine::Color ink = run.link >= 0 ? Theme::Resolve(Theme::LINK) : run.color;
            cmd.color = {ink.r * tint.r, ink.g * tint.g, ink.b * tint.b, ink.a * tint.a * context.alpha};
            cmd.sourceObject = Id();
            if (run.link >= 0 && run.width > 0) {
                // The underline: a little below the baseline, thicker with the text.
                DrawCommand line;
                line.kind = DrawCommand::Rect;
                const float thickness = std::max(1.0f, run.size * s * UNDERLINE_THICKNESS);
                // At size 20 and scale 1 the line's top edge is 2 below the baseline and it is 1.2
                // thick; small text keeps a thickness of at least 1.
                const float y = cmd.rect.YMax() - cmd.baseline - run.size * s * UNDERLINE_BELOW_BASELINE;
                line.rect = {cmd.rect.x, y - thickness, cmd.rect.width, thickness};
                line.color = cmd.color;
                line.sourceObject = Id();
                // The text command is moved away only now, because the underline takes its
                // rectangle and colour from it.
                list.Add(std::move(cmd));
                list.Add(std::move(line));
                continue;
            }
            list.Add(std::move(cmd));
        }
    }
    if (clipToRect) {
        DrawCommand pop;
        pop.kind = DrawCommand::PopClip;
        list.Add(pop);
    }
}

// One more than the highest link number shown, so links 0 and 3 give 4. Runs without a link have
// -1 and add nothing, and links in text that was cut off do not count.
int Label::LinkCount() const {
    int count = 0;
    for (const TextRun& run : Layout().runs) count = std::max(count, run.link + 1);
    return count;
}

// One box for each line the link appears on, from its leftmost to its rightmost run, so a link
// broken into several styles is still a single target.
std::vector<engine::Rect> Label::LinkRects(int link) const {
    std::vector<engine::Rect> rects;
    if (link < 0) return rects;
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    engine::Vector2 origin = TextOrigin();
    for (const TextLine& line : l.lines) {
        float x0 = 1e30f, x1 = -1e30f;
        for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
            const TextRun& run = l.runs[k];
            if (run.link != link) continue;
            x0 = std::min(x0, run.x);
            x1 = std::max(x1, run.x + run.width);
        }
        // The start values are still crossed when no run of this line has the link.
        if (x0 > x1) continue;
        float start = origin.x + (r.width - line.width) * LineShare(line);
        float top = origin.y - line.top;
        rects.push_back({start + x0, top - line.height, x1 - x0, line.height});
    }
    return rects;
}

LayoutValues Label::GetLayoutValues(Axis axis) const {
    // The label asks for its text's size but sets no minimum, so a parent may make it smaller.
    if (axis == Axis::Horizontal) return {0, PreferredWidth(), 0};
    return {0, PreferredHeight(), 0};
}

}  // namespace ui
