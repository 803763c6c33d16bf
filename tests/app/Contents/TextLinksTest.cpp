/*
 * Checks how links of the form [text](target) are found in a text, sorted into item and web links,
 * and then rewritten or stripped. The tables go through Links, which turns FindLinks' offsets into
 * comparable values and checks those offsets against the source text on the way. The later tests
 * feed the found links to WithLinkMarkup, and try WithoutLinkTargets and IsWebAddress on their
 * own.
 */
#include "app/Contents/TextLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vellor::Contents::FindLinks;
using Vellor::Contents::IsWebAddress;
using Vellor::Contents::TextLink;
using Kind = TextLink::Kind;

// A link as the table writes it: kind, target, link text.
struct Found {
    // Owns copies of its strings, so the defaulted comparison looks at contents and a table row
    // can be written as plain literals.
    Kind kind;
    std::string target;
    std::string text;
    friend bool operator==(const Found&, const Found&) = default;
};

std::vector<Found> Links(const std::string& text) {
    std::vector<Found> out;
    for (const TextLink& link : FindLinks(text)) {
        out.push_back({link.kind, link.target, std::string(link.Text(text))});
        // The offsets frame the link as written.
        EXPECT_EQ(text.substr(link.start, link.end - link.start),
                  "[" + std::string(link.Text(text)) + "](" + link.target + ")");
        EXPECT_EQ(text.substr(link.targetStart, link.target.size()), link.target);
    }
    return out;
}

TEST(TextLinks, FindsItemAndWebLinksAndLeavesEverythingElseAsText) {
    struct Case {
        const char* text;
        std::vector<Found> links;
    } cases[] = {
        {"See [zooming](pictures-zoom).", {{Kind::Item, "pictures-zoom", "zooming"}}},
        {"[a](one) then [b](https://example.org/x?y=1#z)",
         {{Kind::Item, "one", "a"}, {Kind::Web, "https://example.org/x?y=1#z", "b"}}},
        {"[Site](HTTP://Example.org)", {{Kind::Web, "HTTP://Example.org", "Site"}}},
        {"[cat/page](sections/page-1)", {{Kind::Item, "sections/page-1", "cat/page"}}},
        {"[<b>bold</b> text](p)", {{Kind::Item, "p", "<b>bold</b> text"}}},
        {"Кафе [кафе](café-page)", {{Kind::Item, "café-page", "кафе"}}},
        // The innermost brackets make the link; what comes before stays text.
        {"[outer [inner](p)", {{Kind::Item, "p", "inner"}}},
        // Not links: a space or a scheme other than http(s) in the target, empty parts, no
        // parenthesis right after the bracket, an unclosed target, a bare scheme.
        {"[see](page 3)", {}},
        {"[mail](mailto:a@b.org) [ftp](ftp://host/x) [js](javascript:alert(1))", {}},
        {"[](p) [x]() [x] (p) [x](p", {}},
        {"[x](https://) (p) [x]] [y](http://a b)", {}},
        {"no links at all", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The vectors are compared in order, so links must come in the order they stand in the
        // text, and an empty row means that nothing was found.
        EXPECT_EQ(Links(c.text), c.links);
    }
}

TEST(TextLinks, MarkupAndPlainTextKeepEverythingButTheTargets) {
    const std::string text = "Go [there](p) or [<i>away</i>](https://example.org), (not) [me](x y).";
    // The number in the markup is the link's index in the list passed in: 0 for "p", 1 for the web
    // address. "[me](x y)" has a space in its target, is no link, and so keeps its brackets and
    // gets no number.
    EXPECT_EQ(Vellor::Contents::WithLinkMarkup(text, FindLinks(text)),
              "Go <link=0>there</link> or <link=1><i>away</i></link>, (not) [me](x y).");
    EXPECT_EQ(Vellor::Contents::WithoutLinkTargets(text), "Go there or <i>away</i>, (not) [me](x y).");
    EXPECT_EQ(Vellor::Contents::WithoutLinkTargets("plain"), "plain");
}

TEST(TextLinks, OnlyHttpAndHttpsAddressesAreWebAddresses) {
    for (const char* yes : {"http://a", "https://example.org/p?q", "HTTPS://A.B"}) EXPECT_TRUE(IsWebAddress(yes)) << yes;
    // A bare scheme, white space inside or before the address, and schemes other than http and
    // https are all refused. "https:/x" fails for its single slash.
    for (const char* no : {"", "http://", "https:/x", "file:///etc/passwd", "javascript:alert(1)", "http://a b",
                           "http://a\tb", "http://a\nb", " http://a", "data:text/html,x", "page-id"})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

}  // namespace
