// A Markdown page (CommonMark, parsed by md4c) turned into the blocks of a catalogue page.
//
//     assets::markdown::Page page = assets::markdown::Read(text, "pages/robin.md");
//     // page.frontMatter: the YAML between the opening and the closing "---" lines
//     // page.blocks: {Description "<b>Robins</b>"}, {Description "Small <i>and</i> loud."}, ...
//
// The mapping, block by block:
//   paragraph             a description; a soft line break is a space, a hard one "\n"
//   heading               a description of one bold line ("<b>…</b>")
//   list                  one description, an item a line ("• " or "1. "), nested lists indented
//   block quote           a notice holding everything inside it
//   fenced / indented code a description with the code as it stands
//   image                 a media block (picture or video, by what its target names); it
//                         splits the text around it into blocks of their own; its caption
//                         is not shown (a picture block has none)
//   thematic break        ends the block before it; shows nothing
//   HTML comment block    nothing
// and span by span: emphasis "<i>…</i>", strong "<b>…</b>", code kept with its backticks,
// a link "[text](target)" with its target as written, raw inline markup as written (so the
// label's own tags, <color=…> and <size=…>, work), entities decoded.
//
// Every block and link keeps where it is written (line and column in the whole file, front
// matter included), so that a loader can place its problems. Threading: any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace assets::markdown {

struct Position {
    int line = 1, column = 1;  // from 1; the column counts characters
};

struct Link {
    std::string target;  // as written
    Position place;      // of the target
};

struct Block {
    enum class Kind { Description, Notice, Media };
    Kind kind = Kind::Description;
    std::string text;  // the label markup of a text block; the target of a media block
    Position place;    // of the block's first character (a media block's: of its target)
    std::vector<Link> links;  // of a text block, in order
};

struct Page {
    // The front matter's YAML, preceded by one line break for each line before it, so that
    // a YAML parse places its nodes at their lines in the file. Empty without front matter.
    std::string frontMatter;
    bool hasFrontMatter = false;
    std::vector<Block> blocks;
    // The text of the first heading outside quotes and lists, without its markup (what a
    // page without a title of its own is called). Empty when there is none.
    std::string heading;
};

// Throws AuthoringError at `fileName` for a front matter that no "---" line closes.
Page Read(std::string_view text, const std::string& fileName);

}  // namespace assets::markdown
