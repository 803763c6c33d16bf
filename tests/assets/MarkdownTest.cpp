// Markdown pages into page blocks: the mapping of each construct, where blocks and links
// are written, and the front matter.
#include "assets/Markdown.h"

#include "assets/AuthoringError.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using assets::markdown::Block;
using ::testing::ElementsAre;

// "D:", "N:" or "M:" and the block's text.
std::vector<std::string> Blocks(const std::string& markdown) {
    // The place and the links of a block are dropped here, so tests that check them call Read
    // themselves. A kind that is neither Description nor Notice comes out as "M:", which is why a
    // picture and a video look alike in the expected lists.
    std::vector<std::string> out;
    for (const Block& b : assets::markdown::Read(markdown, "page.md").blocks) {
        const char* kind = b.kind == Block::Kind::Description ? "D:" : b.kind == Block::Kind::Notice ? "N:" : "M:";
        out.push_back(kind + b.text);
    }
    return out;
}

const std::string WJ = "\xE2\x81\xA0";  // keeps a '<' from reading as markup

TEST(Markdown, EachConstructBecomesItsBlocks) {
    struct Case {
        const char* what;
        std::string markdown;
        std::vector<std::string> blocks;
    };
    // A soft line break is expected as a space, a hard one as a line break. A list stays one block
    // however it nests. A picture ends the text block before it, and the text after it opens a new
    // one in the same style: the heading row expects the bold closed before P/x and opened again
    // for "c".
    const Case cases[] = {
        {"paragraphs, emphasis, code", "Hello *w* **b** `a<b>`\nnext line\n\nSecond.",
         {"D:Hello <i>w</i> <b>b</b> `a<" + WJ + "b>` next line", "D:Second."}},
        {"heading", "# Robins\n\nSmall and *loud*.", {"D:<b>Robins</b>", "D:Small and <i>loud</i>."}},
        {"lists, nested and ordered (from their first number)", "- a\n- b\n  1. x\n  2. y\n- c\n\nAfter.",
         {"D:\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n  1. x\n  2. y\n\xE2\x80\xA2 c", "D:After."}},
        {"ordered list from its number", "3. x\n4. y", {"D:3. x\n4. y"}},
        {"loose list item with two paragraphs", "- one\n\n  more\n- two", {"D:\xE2\x80\xA2 one\n   more\n\xE2\x80\xA2 two"}},
        {"block quote", "> Mind\n> the gap.\n>\n> Really.\n\nOut.", {"N:Mind the gap.\n\nReally.", "D:Out."}},
        {"picture splits its paragraph", "Before ![A robin](Pictures/robin) after", {"D:Before", "M:Pictures/robin", "D:after"}},
        {"video alone", "![](Videos/song)", {"M:Videos/song"}},
        {"picture inside a heading keeps the heading bold", "## A *b* ![](P/x) c", {"D:<b>A <i>b</i></b>", "M:P/x", "D:<b>c</b>"}},
        {"links: page, web, autolink", "See [the **robin**](robin) and <https://a.org/x>.",
         {"D:See [the <b>robin</b>](robin) and [https://a.org/x](https://a.org/x)."}},
        {"entities and a hard break", "a &amp; b &lt;b&gt; &#233;&#x1F426;  \nc", {"D:a & b <" + WJ + "b> \xC3\xA9\xF0\x9F\x90\xA6\nc"}},
        {"escaped tag stays text; the label's own markup passes", "\\<b> and <color=#FF0000>red</color>",
         {"D:<" + WJ + "b> and <color=#FF0000>red</color>"}},
        {"comment and thematic break show nothing", "one\n\n<!-- a note -->\n\n---\n\ntwo", {"D:one", "D:two"}},
        {"code block kept as it stands", "```\n  x = <b>\ny\n```", {"D:  x = <" + WJ + "b>\ny"}},
        {"nothing", "\n\n", {}},
    };
    for (const Case& c : cases) {
        // The trace names the row, and EXPECT instead of ASSERT lets the rows after a failing one
        // still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Blocks(c.markdown), c.blocks);
    }
}

TEST(Markdown, ThePagesHeadingIsItsFirstOneOutsideQuotesAndLists) {
    // The heading is plain text: emphasis and code marks are gone and the entity is decoded. A
    // heading without text is passed over, so an empty "#" and one that holds just a picture both
    // give way to "Second". An underlined heading counts like one with "#", and a page without a
    // heading gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"# The owl\n\nIt hunts.", "The owl"},
        {"Intro.\n\nThe *owl* &amp; `code`\n===\n\n# Later", "The owl & code"},
        {"> # quoted\n\n- # listed\n\n## Own ![pic](P/x)", "Own"},
        {"#\n\n# ![](P/x)\n\n# Second", "Second"},
        {"No heading at all.", ""},
    };
    for (const auto& [markdown, heading] : cases) EXPECT_EQ(assets::markdown::Read(markdown, "page.md").heading, heading) << markdown;
}

TEST(Markdown, FrontMatterIsSplitOffAndPlacesCountFromTheFileStart) {
    auto page = assets::markdown::Read("---\nid: robin\ntitle: Robin\n---\n# Caf\xC3\xA9\n\nSee \xC3\xA9 [x](nowhere)\n"
                                       "![](Pictures/robin)\n",
                                       "pages/robin.md");
    EXPECT_TRUE(page.hasFrontMatter);
    // One line break for the opening line, so YAML places its nodes at their file lines.
    EXPECT_EQ(page.frontMatter, "\nid: robin\ntitle: Robin\n");
    ASSERT_EQ(page.blocks.size(), 3u);
    EXPECT_EQ(page.blocks[0].place.line, 5);
    // A heading is placed at its text, behind the "# ".
    EXPECT_EQ(page.blocks[0].place.column, 3);
    EXPECT_EQ(page.blocks[1].place.line, 7);
    EXPECT_EQ(page.blocks[1].place.column, 1);
    ASSERT_EQ(page.blocks[1].links.size(), 1u);
    EXPECT_EQ(page.blocks[1].links[0].target, "nowhere");
    // A link is placed at its target, not at its bracket: in the paragraph's line the bracket is
    // character 7 and "nowhere" starts at 11. The accented letter takes two bytes, so a byte count
    // would give 12.
    EXPECT_EQ(page.blocks[1].links[0].place.line, 7);
    EXPECT_EQ(page.blocks[1].links[0].place.column, 11);  // characters, not bytes
    EXPECT_EQ(page.blocks[2].place.line, 8);
    // The picture is likewise placed at its path, behind the four characters that open it.
    EXPECT_EQ(page.blocks[2].place.column, 5);

    // Front matter has to open on the first line. A later '---' is ordinary Markdown.
    auto plain = assets::markdown::Read("Just text.\n---\n", "p.md");
    EXPECT_FALSE(plain.hasFrontMatter);
    EXPECT_THAT(Blocks("Just text.\n---\n"), ElementsAre("D:<b>Just text.</b>"));  // a setext heading
}

// The error carries file, line and column in its text. It points to the opening line, 1:1, and not
// to the end of the file where the search gave up.
TEST(Markdown, AFrontMatterWithoutItsClosingLineFailsAtItsStart) {
    try {
        assets::markdown::Read("---\nid: robin\n\nText.\n", "pages/robin.md");
        FAIL() << "no error";
    } catch (const assets::AuthoringError& e) {
        EXPECT_STREQ(e.what(), "pages/robin.md:1:1: the front matter that starts here has no closing '---' line");
    }
}

}  // namespace
