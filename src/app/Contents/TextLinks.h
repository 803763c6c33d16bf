// Links in the text of description and notice blocks: `[text](target)`, where the target is
// a catalogue item's id (the link opens that item as navigation does) or an http(s) address
// (opened in the in-app browser).
//
//     "See [zooming](pictures-zoom) or [the site](https://example.org/guide)."
//     for (const TextLink& link : FindLinks(text)) ...   // two links, in the order written
//
// What counts as a link: a `[`, the link text (at least one character, no `[` or `]`), then
// `](`, the target and `)`. A target that starts with `http://` or `https://` (any case) and
// has no white space is a web link. A target without white space and without `:` is an item
// id (whether the id exists is the loader's question: a missing one is a load error). Every
// other bracket or parenthesis — `[see](page 3)`, `[mail](mailto:a@b)`, `(plain)` — is text
// and shows as written.
//
// Pure functions over UTF-8; byte offsets into the text given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Vellor::Contents {

struct TextLink {
    enum class Kind { Item, Web };
    Kind kind = Kind::Item;
    std::string target;               // the id or the address, as written
    std::size_t start = 0, end = 0;   // the whole `[text](target)`
    std::size_t textStart = 0, textEnd = 0;  // the link text inside the brackets
    std::size_t targetStart = 0;      // the target's first byte

    std::string_view Text(std::string_view source) const { return source.substr(textStart, textEnd - textStart); }
};

// Every link of `text`, in the order written.
std::vector<TextLink> FindLinks(std::string_view text);

// `text` with each link as label markup: `<link=N>link text</link>`, N counting the links of
// `links` (FindLinks of the same text) from 0.
std::string WithLinkMarkup(std::string_view text, const std::vector<TextLink>& links);

// `text` with each link replaced by its link text (what a reader sees and searches).
std::string WithoutLinkTargets(std::string_view text);

// True for an address the in-app browser may open: http:// or https:// (any case), something
// after it, and no white space or control character.
bool IsWebAddress(std::string_view target);

}  // namespace Vellor::Contents
