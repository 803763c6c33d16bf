/*
 * Splits optional YAML front matter off a page and turns the Markdown after it into blocks of
 * label markup. Read finds the front matter, then gives the whole page to a Converter and the rest
 * of it to Run, where md4c calls back for blocks, spans and text. The callbacks share one open
 * block: Write opens it when needed and appends to it, Flush closes it and stores it. Places are
 * worked out from pointers into the page, so the parsed text must be part of the same buffer the
 * Converter was given.
 */
#include "assets/Markdown.h"

#include "assets/AuthoringError.h"

#include <md4c.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace assets::markdown {

namespace {

constexpr std::string_view BULLET = "\xE2\x80\xA2 ";  // "• "
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
// Put after a '<' that must stay a character: the label then reads no tag there, and the
// joiner itself shows nothing.
constexpr std::string_view WORD_JOINER = "\xE2\x81\xA0";

// Zero, surrogates and values above 0x10FFFF become U+FFFD, so numeric entities cannot put invalid
// UTF-8 into a label. Example: 0xE9 takes the two-byte branch, 0xC0 | 3 and 0x80 | 0x29, giving C3
// A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += REPLACEMENT;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// "&amp;", "&#233;", "&#xE9;" as UTF-8; a name not in the short list stays as written.
std::string DecodeEntity(std::string_view entity) {
    std::string out;
    if (entity.size() >= 4 && entity[1] == '#') {
        bool hex = entity[2] == 'x' || entity[2] == 'X';
        // Cuts off the "&#" or "&#x" in front and the ';' behind: "&#233;" has 6 bytes, so 3 from
        // index 2 give "233"; "&#xE9;" gives the 2 from index 3, "E9".
        std::string digits(entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)));
        // CommonMark caps the digits (7 decimal, 6 hex), so this cannot overflow.
        AppendUtf8(out, static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10)));
        return out;
    }
    static const std::pair<std::string_view, std::uint32_t> NAMED[] = {
        {"&amp;", '&'},      {"&lt;", '<'},       {"&gt;", '>'},       {"&quot;", '"'},     {"&apos;", '\''},
        {"&nbsp;", 0xA0},    {"&copy;", 0xA9},    {"&reg;", 0xAE},     {"&deg;", 0xB0},     {"&middot;", 0xB7},
        {"&laquo;", 0xAB},   {"&raquo;", 0xBB},   {"&times;", 0xD7},   {"&ndash;", 0x2013}, {"&mdash;", 0x2014},
        {"&lsquo;", 0x2018}, {"&rsquo;", 0x2019}, {"&ldquo;", 0x201C}, {"&rdquo;", 0x201D}, {"&bull;", 0x2022},
        {"&hellip;", 0x2026}, {"&euro;", 0x20AC}, {"&trade;", 0x2122},
    };
    // Names are compared whole, with '&' and ';', and case counts.
    for (const auto& [name, cp] : NAMED)
        if (name == entity) {
            AppendUtf8(out, cp);
            return out;
        }
    return std::string(entity);
}

// Text that the label must not read as markup.
std::string Literal(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '<') out += WORD_JOINER;
    }
    return out;
}

// Serves one Run: the counters, stacks and heading state are not reset afterwards. It only views
// the page, which must outlive it.
class Converter {
public:
    explicit Converter(std::string_view whole) : doc(whole) {
        // Stays sorted, as PositionOf searches it by halves. "a\nb" gives {0, 2}.
        lineStarts.push_back(0);
        for (std::size_t i = 0; i < doc.size(); ++i)
            if (doc[i] == '\n') lineStarts.push_back(i + 1);
    }

    std::string heading;  // the first heading's text, once it has ended

    // `body` must be a view into `doc`; otherwise InDoc rejects its pointers and blocks lose their
    // places. The lambdas capture nothing, so they convert to md4c's C callbacks, and `this`
    // travels as the user data.
    std::vector<Block> Run(std::string_view body) {
        MD_PARSER parser{};
        // Bare web addresses become link spans too, and so come out as "[text](target)".
        parser.flags = MD_FLAG_PERMISSIVEURLAUTOLINKS;
        parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* self) { return static_cast<Converter*>(self)->EnterBlock(t, d); };
        parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* self) { return static_cast<Converter*>(self)->LeaveBlock(t, d); };
        parser.enter_span = [](MD_SPANTYPE t, void* d, void* self) { return static_cast<Converter*>(self)->EnterSpan(t, d); };
        parser.leave_span = [](MD_SPANTYPE t, void* d, void* self) { return static_cast<Converter*>(self)->LeaveSpan(t, d); };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* self) {
            return static_cast<Converter*>(self)->OnText(t, s, n);
        };
        md_parse(body.data(), static_cast<MD_SIZE>(body.size()), &parser, this);
        // Stores a block that no callback has closed.
        Flush();
        return std::move(blocks);
    }

private:
    struct ListLevel {
        bool ordered;
        // The number the next item gets; unused when the list is not ordered.
        unsigned next;
        int leaves = 0;  // leaf blocks met in its current item
    };
    struct OpenLink {
        std::size_t block;   // serial of the block it starts in
        std::size_t offset;  // where its text starts there
        Link link;
    };

    // ---- Places ----------------------------------------------------------------------------

    bool InDoc(const char* p) const { return p >= doc.data() && p < doc.data() + doc.size(); }

    Position PositionOf(const char* p) const {
        auto offset = static_cast<std::size_t>(p - doc.data());
        auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin();
        std::size_t start = lineStarts[static_cast<std::size_t>(line - 1)];
        int column = 1;
        for (std::size_t i = start; i < offset; ++i) column += (static_cast<unsigned char>(doc[i]) & 0xC0) != 0x80;
        return {static_cast<int>(line), column};
    }

    // Text that lies outside the page, such as a line break the parser supplies itself, has no
    // place; `last` then keeps the earlier one.
    void Saw(const char* p) {
        if (InDoc(p)) last = PositionOf(p), seen = true;
    }
    // The open block starts at the text just seen, unless it started earlier.
    void PlaceBlock() {
        if (open && !placed && seen) current.place = last, placed = true;
    }

    // ---- The block being written -----------------------------------------------------------

    Block::Kind TextKind() const { return quoteDepth > 0 ? Block::Kind::Notice : Block::Kind::Description; }
    // Inside a quote or list the ends of paragraphs do not flush, which is what keeps the whole
    // container in one block.
    bool InContainer() const { return quoteDepth > 0 || !lists.empty(); }

    // The block's kind is fixed here, when it opens. Tags still open from the block before are
    // written again first, so markup cut by an image carries on after it. The place is provisional
    // until PlaceBlock sets it.
    void Write(std::string_view s) {
        if (!open) {
            current = Block{TextKind(), {}, last, {}};
            open = true, placed = false;
            // A new serial lets LeaveSpan notice that a link began in an earlier block.
            ++serial;
            for (const std::string& tag : tags) current.text += "<" + tag + ">";
            reopened = current.text.size();
            trimLead = split;
            split = false;
        }
        // A separator is written only once more text follows, and dropped at the start of a block,
        // so none is left hanging at either end.
        if (!pending.empty() && !current.text.empty()) current.text += pending;
        pending.clear();
        current.text += s;
    }

    // Does nothing to the results when no block is open, but still drops the pending separator and
    // the image mark. `tags` is left alone, because the spans are still open and the next Write
    // needs them.
    void Flush() {
        pending.clear();
        split = false;
        if (!open) return;
        open = false;
        // Trailing space and the line breaks around a block show nothing.
        std::string& t = current.text;
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
        // Closes innermost first: with b and i open it adds "</i></b>". Trailing space is trimmed
        // before this, while it is still at the end of the text.
        for (auto it = tags.rbegin(); it != tags.rend(); ++it) t += "</" + *it + ">";
        std::size_t lead = 0;
        while (lead < t.size() && t[lead] == '\n') ++lead;
        t.erase(0, lead);
        // The words after an image start their block.
        if (trimLead) {
            // `reopened` is still a valid offset after the erase above: with reopened tags the
            // text starts with '<' and nothing was erased, and without them it is 0.
            std::size_t spaces = reopened;
            while (spaces < t.size() && t[spaces] == ' ') ++spaces;
            t.erase(reopened, spaces - reopened);
        }
        if (HasVisibleText(t)) blocks.push_back(std::move(current));
    }

    // Peels off the tags still open, outermost first, so "<b><i></i></b>" with b and i open counts
    // as empty. Flush relies on this to drop the empty piece before an image that opens an
    // emphasis.
    bool HasVisibleText(const std::string& t) const {
        std::string_view rest = t;
        for (const std::string& tag : tags) {
            std::string openTag = "<" + tag + ">", closeTag = "</" + tag + ">";
            if (rest.starts_with(openTag)) rest.remove_prefix(openTag.size());
            if (rest.ends_with(closeTag)) rest.remove_suffix(closeTag.size());
        }
        return rest.find_first_not_of(" \n\t") != std::string_view::npos;
    }

    // Two spaces for each list level below the first: none at depth 1, two at depth 2.
    std::string Indent() const { return std::string(2 * (lists.empty() ? 0 : lists.size() - 1), ' '); }
    std::string ItemIndent() const { return Indent() + "   "; }

    // ---- Blocks ----------------------------------------------------------------------------

    int EnterBlock(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
            case MD_BLOCK_DOC: break;
            case MD_BLOCK_QUOTE:
                // Tested before the depth rises, so only an outermost quote ends the block before
                // it. A quote in a list whose block is already open joins that block and its kind.
                if (!InContainer()) Flush();
                else pending = "\n\n";
                ++quoteDepth;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                if (!InContainer()) Flush();
                // Numbering starts where the author's does: a list written from "3." shows 3, 4
                // and so on.
                if (type == MD_BLOCK_OL) lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
                else lists.push_back({false, 0});
                break;
            case MD_BLOCK_LI: {
                ListLevel& level = lists.back();
                // Counted afresh for each item, so that its first paragraph follows the mark on
                // the same line.
                level.leaves = 0;
                if (open && !current.text.empty()) pending = "\n";
                std::string mark = level.ordered ? std::to_string(level.next++) + ". " : std::string(BULLET);
                Write(Indent() + mark);
                break;
            }
            case MD_BLOCK_HR: Flush(); break;
            case MD_BLOCK_H:
                if (!InContainer() && !headingTaken) inHeading = true;
                LeafStarts();
                // Written before the tag is pushed: Write reopens whatever is in `tags` when it
                // opens a block, so the other order would give "<b><b>".
                Write("<b>");
                tags.push_back("b");
                break;
            case MD_BLOCK_HTML:
                LeafStarts();
                // The raw HTML is collected until the block ends, when LeaveBlock decides whether
                // it is a comment.
                inHtml = true;
                html.clear();
                break;
            default:  // paragraph, code; tables are not enabled
                LeafStarts();
                break;
        }
        // A nonzero result from a callback would make md4c stop parsing.
        return 0;
    }

    // Outside containers a leaf is a block of its own. In a list, the second and later leaves of
    // an item start on a new line under its text; in a plain quote, leaves are set apart by a
    // blank line.
    void LeafStarts() {
        if (!InContainer()) {
            Flush();
            return;
        }
        if (!lists.empty() && lists.back().leaves++ > 0) pending = "\n" + ItemIndent();
        else if (lists.empty()) pending = "\n\n";
    }

    int LeaveBlock(MD_BLOCKTYPE type, void*) {
        switch (type) {
            case MD_BLOCK_QUOTE:
                // Lowered before the test, so leaving the outermost quote flushes and leaving a
                // nested one does not.
                --quoteDepth;
                if (!InContainer()) Flush();
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                lists.pop_back();
                if (!InContainer()) Flush();
                break;
            case MD_BLOCK_H:
                if (inHeading) {
                    inHeading = false;
                    while (!headingText.empty() && headingText.back() == ' ') headingText.pop_back();
                    // A heading without text, such as one holding only an image, does not count,
                    // and the next one at the top level is tried.
                    headingTaken = !headingText.empty();
                    if (headingTaken) heading = std::move(headingText);
                }
                // Written before the pop, so that if an image closed the block, Write reopens it
                // with "<b>" and the closing tag has its partner.
                Write("</b>");
                tags.pop_back();
                if (!InContainer()) Flush();
                break;
            case MD_BLOCK_HTML: {
                inHtml = false;
                std::string_view raw = html;
                // For HTML of nothing but white space the search gives npos, and min turns that
                // into removing everything.
                raw.remove_prefix(std::min(raw.find_first_not_of(" \t\n"), raw.size()));
                // A block that opens with a comment is dropped whole. Buffered HTML never reaches
                // PlaceBlock in OnText, so `seen` is raised by hand to let the block take `last`
                // as its place.
                if (!raw.starts_with("<!--")) Write(html), seen = true, PlaceBlock();
                if (!InContainer()) Flush();
                break;
            }
            case MD_BLOCK_P:
            case MD_BLOCK_CODE:
                if (!InContainer()) Flush();
                break;
            default: break;
        }
        return 0;
    }

    // ---- Spans -----------------------------------------------------------------------------

    int EnterSpan(MD_SPANTYPE type, void* detail) {
        // Markup in a caption is skipped, but nested images are counted so that LeaveSpan can tell
        // which end closes the outer one.
        if (pictureDepth > 0) {
            if (type == MD_SPAN_IMG) ++pictureDepth;
            return 0;
        }
        switch (type) {
            case MD_SPAN_EM: Write("<i>"), tags.push_back("i"); break;
            case MD_SPAN_STRONG: Write("<b>"), tags.push_back("b"); break;
            case MD_SPAN_CODE: Write("`"); break;
            case MD_SPAN_A: {
                // Writes no text, but opens the block and puts out the pending separator, so that
                // the serial and offset recorded below point at the link's first character.
                Write("");
                const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
                // A target the parser had to rebuild in its own memory has no place in the page;
                // the latest text's place stands in for it.
                Position place = InDoc(href.text) ? PositionOf(href.text) : last;
                links.push_back({serial, current.text.size(), {Attribute(href), place}});
                break;
            }
            case MD_SPAN_IMG: {
                const MD_ATTRIBUTE& src = static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src;
                // The text so far is a block of its own; what follows the image starts another.
                Flush();
                // Set after Flush, which clears it. The next block opened will then trim its
                // leading spaces. This happens inside lists and quotes too, so an image divides
                // their single block.
                split = true;
                Saw(src.text);
                blocks.push_back({Block::Kind::Media, Attribute(src), InDoc(src.text) ? PositionOf(src.text) : last, {}});
                ++pictureDepth;
                break;
            }
            default: break;
        }
        return 0;
    }

    int LeaveSpan(MD_SPANTYPE type, void*) {
        if (pictureDepth > 0) {
            if (type == MD_SPAN_IMG) --pictureDepth;
            return 0;
        }
        switch (type) {
            case MD_SPAN_EM:
            case MD_SPAN_STRONG:
                Write(type == MD_SPAN_EM ? "</i>" : "</b>");
                tags.pop_back();
                break;
            case MD_SPAN_CODE: Write("`"); break;
            case MD_SPAN_A: {
                OpenLink link = std::move(links.back());
                links.pop_back();
                // A link split by an image keeps its words, not its target.
                if (!open || link.block != serial) break;
                // The bracket goes in only now, when the link is known to have stayed in one
                // block. Text is only appended meanwhile, so the offset holds: "See robin" with
                // offset 4 becomes "See [robin](target)".
                current.text.insert(link.offset, "[");
                current.text += "](" + link.link.target + ")";
                current.links.push_back(std::move(link.link));
                break;
            }
            default: break;
        }
        return 0;
    }

    // The last offset equals the size, which ends the loop and keeps i + 1 in range. "a&amp;b" has
    // offsets 0, 1, 6, 7 and yields "a&b".
    static std::string Attribute(const MD_ATTRIBUTE& a) {
        std::string out;
        for (unsigned i = 0; a.substr_offsets[i] < a.size; ++i) {
            std::string_view part(a.text + a.substr_offsets[i], a.substr_offsets[i + 1] - a.substr_offsets[i]);
            if (a.substr_types[i] == MD_TEXT_ENTITY) out += DecodeEntity(part);
            else if (a.substr_types[i] == MD_TEXT_NULLCHAR) out += REPLACEMENT;
            else out += part;
        }
        return out;
    }

    // ---- Text ------------------------------------------------------------------------------

    int OnText(MD_TEXTTYPE type, const MD_CHAR* s, MD_SIZE size) {
        if (pictureDepth > 0) return 0;
        std::string_view text(s, size);
        // Cleared first, so a block is never placed by text that has no place of its own.
        seen = false;
        Saw(s);
        if (inHtml) {
            html += text;
            return 0;
        }
        // The page's heading is gathered beside the block's text, without the tags or the joiners
        // Literal adds, as it is not label markup.
        if (inHeading) {
            if (type == MD_TEXT_ENTITY) headingText += DecodeEntity(text);
            else if (type == MD_TEXT_NULLCHAR) headingText += REPLACEMENT;
            else if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR) headingText += ' ';
            else headingText += text;
        }
        switch (type) {
            case MD_TEXT_NULLCHAR: Write(REPLACEMENT); break;
            // In a list the new line is indented to stay under the item's text.
            case MD_TEXT_BR: Write(lists.empty() ? "\n" : "\n" + ItemIndent()); break;
            case MD_TEXT_SOFTBR: Write(" "); break;
            // Decoded first, then guarded: "&lt;b>" must show as "<b>", not start bold text.
            case MD_TEXT_ENTITY: Write(Literal(DecodeEntity(text))); break;
            case MD_TEXT_CODE: Write(Literal(text)); break;
            // md4c leaves out the backslash of an escape and begins a new text at the escaped
            // character, so the byte before `s` in the page tells whether '<' was escaped. The
            // bounds are checked before s[-1] is read.
            case MD_TEXT_NORMAL:
                // "\<b>" is a '<' its author wants to see.
                if (text.starts_with('<') && InDoc(s) && s > doc.data() && s[-1] == '\\') Write(Literal(text));
                else Write(text);
                break;
            default: Write(text); break;  // inline markup, as written
        }
        // Comes after Write, because opening a block clears `placed`.
        PlaceBlock();
        return 0;
    }

    std::string_view doc;
    std::vector<std::size_t> lineStarts;
    std::vector<Block> blocks;

    // Holds a block only while `open` is set; Flush moves it out and Write assigns a new one.
    Block current;
    bool open = false, placed = false;
    std::size_t serial = 0;   // counts the blocks begun
    std::size_t reopened = 0; // the length of the markup the block reopened when it began
    bool split = false;       // an image has just ended a block
    bool trimLead = false;    // the block began after an image
    std::string pending;      // the separator before the next text, if the block goes on
    std::vector<std::string> tags;  // open markup, closed and reopened where a block splits
    Position last;            // of the latest text seen
    bool seen = false;        // `last` is the place of the text being handled

    int quoteDepth = 0;
    std::vector<ListLevel> lists;
    std::vector<OpenLink> links;
    int pictureDepth = 0;     // inside an image's caption (not shown)
    bool inHtml = false;
    std::string html;
    bool inHeading = false;     // in the first heading at the top level
    bool headingTaken = false;  // the page's heading is known
    std::string headingText;
};

// The end of the line starting at `from` (its '\n', or the end), and where the next begins.
std::pair<std::size_t, std::size_t> LineAt(std::string_view text, std::size_t from) {
    // For "ab\ncd", 0 gives {2, 3} and 3 gives {5, 5}. A last line without '\n' gives the size
    // twice, which ends the loop in Read.
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) return {text.size(), text.size()};
    return {end, end + 1};
}

// Trailing blanks and '\r' are ignored, so files with CRLF line ends work; leading blanks are not.
// "..." may close front matter but not open it.
bool IsFence(std::string_view line, bool closing) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line == "---" || (closing && line == "...");
}

}  // namespace

Page Read(std::string_view text, const std::string& fileName) {
    Page page;
    // A UTF-8 byte order mark is skipped, or it would hide the opening fence.
    std::size_t bodyStart = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    auto [firstEnd, firstNext] = LineAt(text, bodyStart);
    // A first line of "---" is taken as front matter, never as a thematic break, so such a page
    // needs a closing line.
    if (IsFence(text.substr(bodyStart, firstEnd - bodyStart), false)) {
        std::size_t at = firstNext;
        bool closed = false;
        while (at < text.size()) {
            auto [end, next] = LineAt(text, at);
            if (IsFence(text.substr(at, end - at), true)) {
                page.frontMatter = "\n" + std::string(text.substr(firstNext, at - firstNext));
                bodyStart = next;
                closed = true;
                break;
            }
            at = next;
        }
        if (!closed) throw AuthoringError(fileName, 1, 1, "the front matter that starts here has no closing '---' line");
        page.hasFrontMatter = true;
    }
    // Built from the whole text while Run gets only the rest, so line numbers include the front
    // matter.
    Converter converter(text);
    page.blocks = converter.Run(text.substr(bodyStart));
    // Filled in during Run, so it must be taken afterwards.
    page.heading = std::move(converter.heading);
    return page;
}

}  // namespace assets::markdown
