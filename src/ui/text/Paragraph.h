// A paragraph made ready for line layout: split into items of one face, style, script and
// bidi level (ICU's bidi algorithm, the paragraph direction from the first strong
// character unless authored), each item shaped, the width of every prefix measured once,
// and the line-break opportunities found by UAX #14 (ICU's line BreakIterator).
//
//     auto p = ui::text::ShapeParagraph("עברית: שלום 42", {{0, 22, FontStyle::Normal, 20, 0}}, Direction::Auto);
//     for (const auto& line : ui::text::BreakLines(*p, 300)) {
//         for (const auto& piece : ui::text::VisualPieces(*p, line)) ...   // left to right
//     }
//
// Breaking is linear in the paragraph's length: widths come from the prefix sums, and a
// word longer than the line is cut between grapheme clusters, scanning forward once.
// Shaped paragraphs are cached by their text, looks and direction; the same paragraph laid
// out again at another width reshapes nothing.
//
// Threading: main thread only.
#pragma once

#include "ui/text/Faces.h"
#include "ui/text/Shaping.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui::text {

enum class Direction { Auto, LeftToRight, RightToLeft };

// A byte range of the paragraph with one look; `tag` is the caller's (its span index).
struct StyledRange {
    std::size_t start = 0, end = 0;
    FontStyle style = FontStyle::Normal;
    float size = 14;
    int tag = 0;
};

struct ParagraphItem {
    std::size_t start = 0, end = 0;  // bytes of the paragraph
    FaceId face = NO_FACE;
    std::uint8_t level = 0;          // bidi embedding level; odd: right to left
    int range = 0;                   // index into the styled ranges
    std::uint32_t firstGlyph = 0, glyphCount = 0;
};

struct ShapedParagraph {
    std::string text;
    std::vector<StyledRange> ranges;
    bool rightToLeft = false;  // the paragraph's direction
    std::vector<ParagraphItem> items;
    std::vector<ShapedGlyph> glyphs;  // item by item, clusters as bytes of the paragraph
    std::vector<float> prefix;        // prefix[i]: width of text[0, i) in layout units
    std::vector<std::uint32_t> breaks;  // where a line may end, ascending, the last = size

    float Width(std::size_t from, std::size_t to) const { return prefix[to] - prefix[from]; }
};

std::shared_ptr<const ShapedParagraph> ShapeParagraph(std::string_view text, const std::vector<StyledRange>& ranges,
                                                      Direction direction);

// One line: text[start, end) shown (trailing spaces at a wrap left out), the next line
// starting at `next`.
struct LineRange {
    std::size_t start = 0, end = 0, next = 0;
};
// `width` <= 0: no wrapping. An empty paragraph has one empty line.
std::vector<LineRange> BreakLines(const ShapedParagraph& paragraph, float width);

// A piece of a line in one item, in visual order from the left.
struct VisualPiece {
    std::size_t item = 0;
    std::size_t start = 0, end = 0;
};
std::vector<VisualPiece> VisualPieces(const ShapedParagraph& paragraph, const LineRange& line);

// Grapheme cluster boundaries (ICU's character BreakIterator) of UTF-8 text: the byte
// offset of the cluster boundary before / after `at`.
std::size_t PreviousCluster(std::string_view utf8, std::size_t at);
std::size_t NextCluster(std::string_view utf8, std::size_t at);
// `at` moved back to the cluster boundary at or before it (a byte inside a cluster).
std::size_t ClusterStart(std::string_view utf8, std::size_t at);

// Words (ICU's word BreakIterator: letters, numbers, kana and ideographs; CJK by its
// dictionary): the start of the word before `at` and the end of the word after it, passing
// over spaces and punctuation (Ctrl+Left / Ctrl+Right); 0 and the size when there is none.
std::size_t PreviousWordStart(std::string_view utf8, std::size_t at);
std::size_t NextWordEnd(std::string_view utf8, std::size_t at);
// The piece of text around `at` between two word boundaries: a word, or a run of spaces or
// punctuation (what a double click selects). [start, end), empty only for empty text.
struct ByteRange {
    std::size_t start = 0, end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};
ByteRange WordAt(std::string_view utf8, std::size_t at);

void ClearParagraphCache();
// Memory held by the paragraph cache, in bytes (approximate).
std::size_t ParagraphCacheBytes();

}  // namespace ui::text
