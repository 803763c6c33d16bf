/*
 * Shapes one paragraph of UTF-8 text into glyphs and answers what layout and editing ask of it.
 * `Build` resolves bidi levels, cuts the text into items of one face, look, level and script,
 * shapes each item, and sums the advances per byte into a prefix table beside the list of line
 * break opportunities. `ShapeParagraph` keeps the results in a cache, `BreakLines` wraps such a
 * paragraph to a width without shaping again, and `VisualPieces` puts the parts of a line in
 * drawing order. The cluster and word functions work on plain text through shared ICU iterators.
 * Text positions are byte offsets.
 */
#include "ui/text/Paragraph.h"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ui::text {

namespace {

// Paragraphs longer than this are laid out without being kept: one-off walls of text
// should not fill the cache.
constexpr std::size_t MAX_CACHED_PARAGRAPH = 64 * 1024;
constexpr std::size_t MAX_CACHE_BYTES = 32 * 1024 * 1024;
constexpr float FIT_SLACK = 1e-3f;  // layout units: rounding of prefix sums
// Characters of context handed to the shaper on each side of an item (joining looks past
// combining marks, so one is not always enough).
constexpr int CONTEXT_CHARACTERS = 3;

// Entries are shared pointers, so emptying the cache leaves paragraphs that callers still hold
// intact.
struct ParagraphCache {
    std::unordered_map<std::string, std::shared_ptr<const ShapedParagraph>> entries;
    std::size_t bytes = 0;
};

ParagraphCache& Cache() {
    static ParagraphCache cache;
    return cache;
}

std::size_t BytesOf(const ShapedParagraph& p) {
    return sizeof(p) + p.text.size() * 2 + p.items.size() * sizeof(ParagraphItem) + p.glyphs.size() * sizeof(ShapedGlyph) +
           p.prefix.size() * sizeof(float) + p.breaks.size() * sizeof(std::uint32_t);
}

// ICU's iterators are costly to make: one of each kind, given new text for each use.
icu::BreakIterator* WordIterator() {
    static icu::BreakIterator* words = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status);
    }();
    return words;
}

icu::BreakIterator* Iterator(bool lines) {
    static icu::BreakIterator* lineIterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status);
    }();
    static icu::BreakIterator* clusterIterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
    }();
    return lines ? lineIterator : clusterIterator;
}

// Runs `use` with `iterator` over `utf8`.
template <class F>
void WithText(icu::BreakIterator* iterator, std::string_view utf8, F use) {
    // When the text cannot be opened or the iterator is missing, `use` is not called, so callers
    // set a fallback result beforehand. The iterators are shared: `use` must not start another
    // WithText on the same one, as that would replace the text under it.
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status) && iterator) {
        iterator->setText(&text, status);
        if (U_SUCCESS(status)) use(*iterator);
    }
    utext_close(&text);
}

// Characters that belong to the cluster before them and so to its face.
bool JoinsPrevious(UChar32 cp, UScriptCode script) {
    // Skin tones and tag characters have the script Common, so the test for Inherited alone would
    // let them start a new item and break the emoji before them apart.
    return script == USCRIPT_INHERITED || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F) || cp == 0x20E3;
}

// Whether the characters on both sides of byte `at` take part in cursive joining (Arabic,
// Syriac, N'Ko, Mongolian, ...; combining marks are transparent to it).
bool JoinsAcross(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // Combining marks have a joining type of their own, so a mark beside the boundary still counts
    // as joining. Malformed bytes decode to a negative value and count as no join.
    auto joins = [](UChar32 cp) { return u_getIntPropertyValue(cp, UCHAR_JOINING_TYPE) != U_JT_NON_JOINING; };
    int32_t i = static_cast<int32_t>(at);
    UChar32 before, after;
    U8_PREV(s, 0, i, before);
    i = static_cast<int32_t>(at);
    U8_NEXT(s, i, length, after);
    return before >= 0 && after >= 0 && joins(before) && joins(after);
}

bool RealScript(UScriptCode s) { return s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN; }

// Bidi levels per byte; returns the paragraph's direction.
bool ResolveLevels(std::string_view text, Direction direction, std::vector<std::uint8_t>& levels) {
    levels.assign(text.size(), 0);
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ASCII has no right-to-left characters, so all levels stay 0 unless the paragraph itself is
    // set right to left.
    if (ascii && direction != Direction::RightToLeft) return false;
    std::vector<UChar> units;
    std::vector<std::uint32_t> byteOf;  // per UTF-16 unit
    units.reserve(text.size());
    byteOf.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // ubidi reads UTF-16, so the text is converted, with the first byte of each character noted
    // per unit for the way back.
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 cp;
        U8_NEXT(s, i, length, cp);
        if (cp < 0) cp = 0xFFFD;
        UChar pair[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(pair, n, cp);
        for (int32_t k = 0; k < n; ++k) {
            units.push_back(pair[k]);
            byteOf.push_back(static_cast<std::uint32_t>(start));
        }
    }
    static UBiDi* bidi = ubidi_open();
    UErrorCode status = U_ZERO_ERROR;
    // UBIDI_DEFAULT_LTR lets the first strongly directional character decide, and means left to
    // right when there is none.
    UBiDiLevel paraLevel = direction == Direction::Auto ? UBIDI_DEFAULT_LTR : direction == Direction::RightToLeft ? 1 : 0;
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), paraLevel, nullptr, &status);
    if (U_FAILURE(status)) return false;
    const UBiDiLevel* unitLevels = ubidi_getLevels(bidi, &status);
    if (U_FAILURE(status) || !unitLevels) return false;
    // A character of two units has the same start byte twice: for four bytes at 10 the first unit
    // covers [10, 10) and the second [10, 14), so each byte is written once.
    for (std::size_t u = 0; u < units.size(); ++u) {
        std::size_t from = byteOf[u];
        std::size_t to = u + 1 < units.size() ? byteOf[u + 1] : text.size();
        for (std::size_t b = from; b < to; ++b) levels[b] = unitLevels[u];
    }
    return (ubidi_getParaLevel(bidi) & 1) != 0;
}

std::shared_ptr<ShapedParagraph> Build(std::string_view text, const std::vector<StyledRange>& ranges, Direction direction) {
    auto p = std::make_shared<ShapedParagraph>();
    p->text = std::string(text);
    p->ranges = ranges;
    std::vector<std::uint8_t> levels;
    p->rightToLeft = ResolveLevels(text, direction, levels);

    // Items: one face, look, level and script each.
    std::vector<UScriptCode> scripts;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // The range index only moves forward, so ranges must be in text order; characters after the
    // last range keep its look.
    std::size_t range = 0;
    UScriptCode current = USCRIPT_COMMON;
    for (int32_t i = 0; i < length;) {
        const std::size_t start = static_cast<std::size_t>(i);
        UChar32 cp;
        U8_NEXT(s, i, length, cp);
        if (cp < 0) cp = 0xFFFD;
        while (range + 1 < ranges.size() && ranges[range].end <= start) ++range;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(cp, &status);
        const FontStyle style = ranges.empty() ? FontStyle::Normal : ranges[range].style;
        // Null for the first character; `sameLook` is false then, which guards each later use of
        // `last`. The push_back below may move the items, so `last` must not be used after it.
        ParagraphItem* last = p->items.empty() ? nullptr : &p->items.back();
        bool sameLook = last && last->range == static_cast<int>(range) && last->level == levels[start];
        // A variation selector after the character chooses between its text and emoji forms.
        Presentation presentation = Presentation::Default;
        if (i < length) {
            int32_t next = i;
            UChar32 selector;
            U8_NEXT(s, next, length, selector);
            if (selector == 0xFE0E) presentation = Presentation::Text;
            if (selector == 0xFE0F) presentation = Presentation::Emoji;
        }
        auto emoji = [&] {
            return presentation == Presentation::Default ? IsEmojiPresentation(cp) : presentation == Presentation::Emoji;
        };
        FaceId face;
        // Keeps a cluster in a single face even where that face lacks the joining character, since
        // glyphs cannot combine across items.
        if (sameLook && JoinsPrevious(cp, script)) face = last->face;
        // Spaces, digits and punctuation stay in the face before them (a Chinese comma
        // with the Chinese), but not in a colour face, whose digits and '#' are keycap parts.
        else if (sameLook && script == USCRIPT_COMMON && Faces::Has(last->face, cp) && !Faces::Get(last->face).color && !emoji())
            face = last->face;
        else face = Faces::For(static_cast<char32_t>(cp), style, presentation);
        // One face may serve two scripts, but `Shape` takes one script tag per call: a Latin
        // letter followed by a Cyrillic one makes two items even when both are in DejaVu Sans.
        bool scriptChange = RealScript(script) && RealScript(current) && script != current;
        if (!sameLook || face != last->face || scriptChange) {
            ParagraphItem item;
            item.start = start;
            item.face = face;
            item.level = levels[start];
            item.range = static_cast<int>(range);
            p->items.push_back(item);
            scripts.push_back(RealScript(script) ? script : USCRIPT_COMMON);
            current = scripts.back();
        } else if (!RealScript(current) && RealScript(script)) {
            // Leading punctuation takes the script of the first letter after it in the same item:
            // in "(abc" the item begins as Common and turns Latin at the a.
            scripts.back() = current = script;
        }
        p->items.back().end = static_cast<std::size_t>(i);
    }

    // Shaping, and the advance of each cluster at its first byte.
    std::vector<float> advance(text.size(), 0.0f);
    for (std::size_t k = 0; k < p->items.size(); ++k) {
        ParagraphItem& item = p->items[k];
        const float size = ranges.empty() ? 14 : ranges[static_cast<std::size_t>(item.range)].size;
        const char* tag = RealScript(scripts[k]) ? uscript_getShortName(scripts[k]) : "";
        // A few characters on each side, so that letters join across items of another look;
        // only where letters that join meet (other runs keep their cache keys).
        std::size_t from = item.start, to = item.end;
        if (JoinsAcross(text, item.start))
            for (int n = 0; n < CONTEXT_CHARACTERS && from > 0; ++n) {
                int32_t at = static_cast<int32_t>(from);
                U8_BACK_1(s, 0, at);
                from = static_cast<std::size_t>(at);
            }
        if (JoinsAcross(text, item.end))
            for (int n = 0; n < CONTEXT_CHARACTERS && to < text.size(); ++n) {
                int32_t at = static_cast<int32_t>(to);
                U8_FWD_1(s, at, length);
                to = static_cast<std::size_t>(at);
            }
        // The lowest bit of the level is the direction: level 1 runs right to left, levels 0 and 2
        // left to right.
        const ShapedRun& run = Shape(text.substr(item.start, item.end - item.start), item.face, item.level & 1, tag ? tag : "",
                                     {}, text.substr(from, item.start - from), text.substr(item.end, to - item.end));
        item.firstGlyph = static_cast<std::uint32_t>(p->glyphs.size());
        item.glyphCount = static_cast<std::uint32_t>(run.glyphs.size());
        for (ShapedGlyph g : run.glyphs) {
            // Clusters come back relative to the item and are moved to paragraph offsets. Advances
            // stay in em in the glyph and are scaled only for the table: 0.6 em at size 20 adds
            // 12.
            g.cluster += static_cast<std::uint32_t>(item.start);
            if (g.cluster < advance.size()) advance[g.cluster] += g.advance * size;
            p->glyphs.push_back(g);
        }
    }
    // prefix[b] is the width of the bytes before b, so the width of a range is one subtraction.
    // Advances of 5, 0 and 7 give 0, 5, 5, 12; bytes inside a cluster add nothing.
    p->prefix.resize(text.size() + 1);
    p->prefix[0] = 0;
    for (std::size_t b = 0; b < text.size(); ++b) p->prefix[b + 1] = p->prefix[b] + advance[b];

    WithText(Iterator(true), text, [&](icu::BreakIterator& it) {
        for (int32_t at = it.next(); at != icu::BreakIterator::DONE; at = it.next())
            p->breaks.push_back(static_cast<std::uint32_t>(at));
    });
    // `BreakLines` relies on the end of the text being a break, also when ICU gave none.
    if (p->breaks.empty() || p->breaks.back() != text.size()) p->breaks.push_back(static_cast<std::uint32_t>(text.size()));
    return p;
}

std::string CacheKey(std::string_view text, const std::vector<StyledRange>& ranges, Direction direction) {
    std::string key;
    key.reserve(text.size() + 1 + ranges.size() * 20);
    key.append(text);
    key += static_cast<char>('0' + static_cast<int>(direction));
    for (const StyledRange& r : ranges) {
        std::uint32_t v[4] = {static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.end),
                              static_cast<std::uint32_t>(r.style), 0};
        // The size goes in by its bits, so sizes that differ even slightly get entries of their
        // own.
        std::memcpy(&v[3], &r.size, sizeof(float));
        key.append(reinterpret_cast<const char*>(v), sizeof v);
    }
    return key;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::shared_ptr<const ShapedParagraph> ShapeParagraph(std::string_view text, const std::vector<StyledRange>& ranges,
                                                      Direction direction) {
    if (text.size() > MAX_CACHED_PARAGRAPH) return Build(text, ranges, direction);
    ParagraphCache& cache = Cache();
    std::string key = CacheKey(text, ranges, direction);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    std::shared_ptr<const ShapedParagraph> made = Build(text, ranges, direction);
    std::size_t bytes = BytesOf(*made) + key.size();
    if (cache.bytes + bytes > MAX_CACHE_BYTES) {
        cache.entries.clear();
        cache.bytes = 0;
    }
    cache.bytes += bytes;
    cache.entries.emplace(std::move(key), made);
    return made;
}

// Greedy: each line takes the furthest break that still fits, and spaces before the break do not
// count. With characters 10 wide, "aaa bbb ccc" at width 75 has breaks at 4, 8 and 11; the first
// line is {0, 7, 8} (start, trimmed end, start of the next) and the second {8, 11, 11}. Breaks are
// only opportunities here: a newline does not end a line by itself. A width of 0 or less gives one
// unbroken line, and empty text one empty line.
std::vector<LineRange> BreakLines(const ShapedParagraph& p, float width) {
    const std::string& text = p.text;
    const std::size_t n = text.size();
    auto trimmed = [&](std::size_t from, std::size_t to) {
        while (to > from && IsSpace(text[to - 1])) --to;
        return to;
    };
    std::vector<LineRange> lines;
    if (width <= 0 || n == 0) {
        lines.push_back({0, n, n});
        return lines;
    }
    std::size_t start = 0, next = 0;  // next: index into the breaks
    icu::BreakIterator* clusters = nullptr;
    UText clusterText = UTEXT_INITIALIZER;
    while (start < n) {
        while (next < p.breaks.size() && p.breaks[next] <= start) ++next;
        // The furthest opportunity whose line fits.
        std::size_t best = std::string::npos;
        while (next < p.breaks.size()) {
            std::size_t at = p.breaks[next];
            if (p.Width(start, trimmed(start, at)) > width + FIT_SLACK) break;
            best = at;
            ++next;
        }
        if (best != std::string::npos) {
            lines.push_back({start, trimmed(start, best), best});
            start = best;
            continue;
        }
        // Not even the first word fits: cut it between grapheme clusters.
        if (!clusters) {
            // Set up only when a word has to be cut, then kept for the rest of the paragraph, so
            // its text must stay open until the outer loop is done.
            clusters = Iterator(false);
            UErrorCode status = U_ZERO_ERROR;
            utext_openUTF8(&clusterText, text.data(), static_cast<int64_t>(n), &status);
            if (clusters && U_SUCCESS(status)) clusters->setText(&clusterText, status);
            if (U_FAILURE(status)) clusters = nullptr;
        }
        std::size_t wordEnd = trimmed(start, next < p.breaks.size() ? p.breaks[next] : n);
        std::size_t cut = start;
        // At width 25 a word of six characters 10 wide is cut after two, since a third would make
        // 30. The first cluster is taken even when it is too wide, and a missing boundary jumps to
        // the word's end, so each round moves on and the outer loop ends.
        for (std::size_t at = start; at < wordEnd;) {
            int32_t following = clusters ? clusters->following(static_cast<int32_t>(at)) : icu::BreakIterator::DONE;
            std::size_t further = following == icu::BreakIterator::DONE ? wordEnd : std::min<std::size_t>(following, wordEnd);
            if (further <= at) further = wordEnd;
            if (cut > start && p.Width(start, further) > width + FIT_SLACK) break;
            cut = further;  // the first cluster always goes on the line
            at = further;
            if (p.Width(start, cut) > width + FIT_SLACK) break;
        }
        std::size_t after = cut;
        // A word used up to its end also takes the spaces after it, so the next line does not
        // begin with them.
        if (cut >= wordEnd) after = next < p.breaks.size() ? p.breaks[next] : n;
        lines.push_back({start, cut, after});
        start = after;
    }
    if (clusters) utext_close(&clusterText);
    return lines;
}

std::vector<VisualPiece> VisualPieces(const ShapedParagraph& p, const LineRange& line) {
    std::vector<VisualPiece> pieces;
    if (line.end <= line.start) return pieces;
    auto first = std::upper_bound(p.items.begin(), p.items.end(), line.start,
                                  [](std::size_t at, const ParagraphItem& item) { return at < item.end; });
    std::vector<UBiDiLevel> levels;
    bool mixed = false;
    for (auto it = first; it != p.items.end() && it->start < line.end; ++it) {
        pieces.push_back({static_cast<std::size_t>(it - p.items.begin()), std::max(it->start, line.start), std::min(it->end, line.end)});
        levels.push_back(it->level);
        mixed = mixed || it->level != 0;
    }
    if (!mixed) return pieces;
    std::vector<int32_t> order(pieces.size());
    // order[i] is the logical index of the i-th piece from the left: levels 0, 1, 1, 0 give 0, 2,
    // 1, 3. A line wholly at level 1 needs this too, as its pieces run in reverse.
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), order.data());
    std::vector<VisualPiece> visual;
    visual.reserve(pieces.size());
    for (int32_t logical : order) visual.push_back(pieces[static_cast<std::size_t>(logical)]);
    return visual;
}

std::size_t PreviousCluster(std::string_view utf8, std::size_t at) {
    if (at == 0) return 0;
    std::size_t result = 0;
    WithText(Iterator(false), utf8, [&](icu::BreakIterator& it) {
        int32_t b = it.preceding(static_cast<int32_t>(std::min(at, utf8.size())));
        result = b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
    });
    return result;
}

std::size_t NextCluster(std::string_view utf8, std::size_t at) {
    if (at >= utf8.size()) return utf8.size();
    std::size_t result = utf8.size();
    WithText(Iterator(false), utf8, [&](icu::BreakIterator& it) {
        int32_t b = it.following(static_cast<int32_t>(at));
        result = b == icu::BreakIterator::DONE ? utf8.size() : static_cast<std::size_t>(b);
    });
    return result;
}

std::size_t ClusterStart(std::string_view utf8, std::size_t at) {
    if (at == 0 || at >= utf8.size()) return std::min(at, utf8.size());
    // Forward and back again: for a cluster [1, 4), offset 2 goes to 4 and returns to 1, and
    // offset 1 returns to itself, where going back directly would land one cluster too early.
    return PreviousCluster(utf8, NextCluster(utf8, at));
}

namespace {
// The segment that ends at the boundary the iterator returned last is a word.
bool EndsWord(const icu::BreakIterator& it) { return it.getRuleStatus() >= UBRK_WORD_NONE_LIMIT; }
}  // namespace

// Steps back over spaces and punctuation to the nearest word. In "foo, bar" from 5 it passes the
// segments at 4 and 3 and stops at 0; from 7, inside "bar", it gives 5. Without a word the result
// is 0.
std::size_t PreviousWordStart(std::string_view utf8, std::size_t at) {
    std::size_t result = 0;
    WithText(WordIterator(), utf8, [&](icu::BreakIterator& it) {
        int32_t to = static_cast<int32_t>(std::min(at, utf8.size()));
        while (to > 0) {
            int32_t from = it.preceding(to);
            if (from == icu::BreakIterator::DONE) break;
            // The rule status belongs to the boundary returned last; straight after `preceding` it
            // would describe the segment before `from`.
            it.following(from);  // the segment [from, next): its status
            if (EndsWord(it)) {
                result = static_cast<std::size_t>(from);
                return;
            }
            to = from;
        }
    });
    return result;
}

// In "foo, bar" offset 1 gives 3, and offset 3 passes the comma and the space and gives 8. Without
// a further word the result is the end of the text.
std::size_t NextWordEnd(std::string_view utf8, std::size_t at) {
    std::size_t result = utf8.size();
    WithText(WordIterator(), utf8, [&](icu::BreakIterator& it) {
        for (int32_t from = static_cast<int32_t>(at); from < static_cast<int32_t>(utf8.size());) {
            int32_t to = it.following(from);
            if (to == icu::BreakIterator::DONE) break;
            if (EndsWord(it)) {
                result = static_cast<std::size_t>(to);
                return;
            }
            from = to;
        }
    });
    return result;
}

// Returns the segment around `at` whether or not it is a word: in "foo, bar" offset 3 gives the
// comma, [3, 4). On a boundary inside the text the segment after it is taken.
ByteRange WordAt(std::string_view utf8, std::size_t at) {
    if (utf8.empty()) return {};
    ByteRange range{0, utf8.size()};
    WithText(WordIterator(), utf8, [&](icu::BreakIterator& it) {
        // At the very end: the piece before it.
        int32_t end = at >= utf8.size() ? static_cast<int32_t>(utf8.size()) : it.following(static_cast<int32_t>(at));
        if (end == icu::BreakIterator::DONE) end = static_cast<int32_t>(utf8.size());
        int32_t start = it.preceding(end);
        if (start == icu::BreakIterator::DONE) start = 0;
        range = {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    });
    return range;
}

void ClearParagraphCache() {
    Cache().entries.clear();
    Cache().bytes = 0;
}

std::size_t ParagraphCacheBytes() { return Cache().bytes; }

}  // namespace ui::text
