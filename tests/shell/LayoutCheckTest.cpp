/*
 * Feeds hand-built UiNode lists to the layout and readability checks and compares the problems
 * they report. A node carries its rectangle, clip and text, and Clicks plays the part of the hit
 * test that tells which object is on top at a point. The readability test adds a small painted
 * picture, since the background is taken from pixels while the text colour comes from the node. A
 * case without a problem text expects an empty list; the others expect exactly one entry.
 */
#include "shell/LayoutCheck.h"
#include "shell/Png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using shell::ScreenRect;
using shell::UiNode;
using ::testing::HasSubstr;

// The clip starts equal to the rectangle, meaning nothing is masked. A case about masking has to
// shrink the clip afterwards.
UiNode Node(std::string path, ScreenRect rect) {
    UiNode n;
    n.path = std::move(path);
    n.rect = n.clip = rect;
    n.visible = true;
    return n;
}
UiNode Control(std::string path, ScreenRect rect) {
    UiNode n = Node(std::move(path), rect);
    n.control = true;
    return n;
}
// `rect` is the label's own box and `text` the area its glyphs take, so a case can let them
// differ: a text 80 high in a box 40 high is one that spills out.
UiNode Label(std::string path, ScreenRect rect, ScreenRect text) {
    UiNode n = Node(std::move(path), rect);
    n.hasText = true;
    n.textRect = text;
    return n;
}

// A click anywhere reaches the screen's background, except inside the listed rectangles.
struct Clicks {
    // Listed from back to front: where rectangles overlap, the later entry wins.
    std::vector<std::pair<ScreenRect, std::string>> covers;
    std::optional<std::string> operator()(engine::Vector2 p) const {
        // Searching from the end finds the topmost cover. With the shade listed first and
        // "Canvas/Popup/Ok" second, the point (110, 65) gives the button and (5, 5) gives the
        // shade.
        for (auto it = covers.rbegin(); it != covers.rend(); ++it)
            if (it->first.Contains(p)) return it->second;
        return std::string("Canvas");
    }
};

TEST(LayoutCheck, FindsWhatABrokenScreenShows) {
    struct Case {
        const char* name;
        std::vector<UiNode> nodes;
        Clicks clicks;
        const char* problem;  // nullptr: the layout holds
    };
    // At y 700 the row starts below the 640 high window, so it would count as outside if its empty
    // clip were ignored.
    UiNode clippedAway = Node("Canvas/List/Row", {0, 700, 100, 100});
    clippedAway.clip = {0, 700, 100, 0};  // scrolled out of a mask: no area left
    // The rectangle is 3000 high, but the clip ends at 640, exactly the window's height.
    UiNode masked = Node("Canvas/List/Long", {0, 0, 100, 3000});
    masked.clip = {0, 0, 100, 640};
    // Starts at x 500 in a window 360 wide; the visible flag is what keeps it from being reported.
    UiNode hidden = Node("Canvas/Off", {500, 0, 100, 100});
    hidden.visible = false;
    UiNode column = Node("Canvas/Page", {0, 0, 360, 640});
    // The column runs from x 30 to 330. Text from 30 to 320 stays inside it, while text from 0 to
    // 350 leaves it on both sides.
    column.columnRect = ScreenRect{30, 0, 300, 640};
    // Button A covers x 10 to 110 and y 10 to 60, with its centre at (60, 35). A neighbour at (60,
    // 40) shares an area of 50 x 20 with it, one at x 110 shares just an edge. Two cases cover
    // that centre: under "Canvas/Popup", with a shade behind it, the cover is accepted, but a
    // sibling button on the same screen is a problem. The label cases draw the same line between a
    // popup's button and one in the label's own bar.
    const Case cases[] = {
        {"a screen that fits", {Node("Canvas", {0, 0, 360, 640}), Control("Canvas/A", {10, 10, 100, 50}), Control("Canvas/B", {10, 70, 100, 50})}, {}, nullptr},
        {"what masks or hiding take away does not count", {clippedAway, masked, hidden}, {}, nullptr},
        {"an object past the right edge", {Node("Canvas/Wide", {0, 0, 400, 100})}, {}, "@Canvas/Wide (0.0, 0.0, 400.0 x 100.0) stands outside the window"},
        {"two overlapping buttons", {Control("Canvas/A", {10, 10, 100, 50}), Control("Canvas/B", {60, 40, 100, 50})}, {}, "the controls @Canvas/A"},
        {"buttons that only touch", {Control("Canvas/A", {10, 10, 100, 50}), Control("Canvas/B", {110, 10, 100, 50})}, {}, nullptr},
        {"a button inside another one", {Control("Canvas/A", {10, 10, 100, 50}), Control("Canvas/A/Inner", {20, 20, 20, 20})}, {}, nullptr},
        {"buttons under a popup's shade", {Control("Canvas/Page/A", {10, 10, 100, 50}), Control("Canvas/Page/B", {60, 40, 100, 50})},
         Clicks{{{{0, 0, 360, 640}, "Canvas/Popup/Shade"}}}, nullptr},
        {"a popup button over a page button", {Control("Canvas/Page/A", {10, 10, 100, 50}), Control("Canvas/Popup/Ok", {60, 40, 100, 50})},
         Clicks{{{{0, 0, 360, 640}, "Canvas/Popup/Shade"}, {{60, 40, 100, 50}, "Canvas/Popup/Ok"}}}, nullptr},
        {"a page button whose centre lies under a popup's button", {Control("Canvas/Page/A", {10, 10, 100, 50}), Control("Canvas/Popup/Ok", {40, 20, 40, 30})},
         Clicks{{{{0, 0, 360, 640}, "Canvas/Popup/Shade"}, {{40, 20, 40, 30}, "Canvas/Popup/Ok"}}}, nullptr},
        {"a button whose centre another one covers", {Control("Canvas/A", {10, 10, 100, 50}), Control("Canvas/B", {40, 20, 100, 50})},
         Clicks{{{{40, 20, 100, 50}, "Canvas/B"}}}, "the controls @Canvas/A"},
        {"a page label under a popup's button", {Label("Canvas/Page/Text", {10, 10, 100, 50}, {10, 10, 200, 50}), Control("Canvas/Popup/Ok", {0, 0, 360, 100})},
         Clicks{{{{0, 0, 360, 100}, "Canvas/Popup/Ok"}}}, nullptr},
        {"a label under a transparent button beside it is still judged", {Label("Canvas/Bar/Count", {10, 10, 100, 50}, {10, 10, 200, 50}), Control("Canvas/Bar/Users", {10, 10, 100, 50})},
         Clicks{{{{10, 10, 100, 50}, "Canvas/Bar/Users"}}}, "the text of @Canvas/Bar/Count"},
        {"text taller than its label", {Label("Canvas/Title", {0, 0, 200, 40}, {0, 0, 180, 80})}, {}, "the text of @Canvas/Title"},
        {"two labels' texts on top of each other", {Label("Canvas/A", {0, 0, 200, 40}, {0, 0, 180, 40}), Label("Canvas/B", {0, 20, 200, 40}, {0, 20, 180, 40})}, {}, "the texts of @Canvas/A"},
        {"text within the reading column", {column, Label("Canvas/Page/Text", {30, 10, 300, 40}, {30, 10, 290, 40})}, {}, nullptr},
        {"text beside the reading column", {column, Label("Canvas/Page/Text", {0, 10, 360, 40}, {0, 10, 350, 40})}, {}, "leaves the reading column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is 360 x 640 in every case, the size the rectangles above are chosen against.
        auto problems = shell::CheckLayout(c.nodes, {360, 640}, c.clicks);
        if (!c.problem) {
            EXPECT_THAT(problems, ::testing::IsEmpty());
        } else {
            // Exactly one problem is required, so a fault reported twice fails as well. The
            // assertion leaves the whole test, and the cases after it do not run.
            ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
            EXPECT_THAT(problems[0], HasSubstr(c.problem));
        }
    }
}

}  // namespace

namespace {

// A picture of one colour with a block of "glyphs" (a few pixels of ink) in a text area.
shell::Pixels Picture(shell::Rgba background, shell::Rgba ink, ScreenRect text) {
    shell::Pixels p{100, 60, std::vector<shell::Rgba>(100 * 60, background)};
    // The steps of 3 rows and 4 columns keep the ink sparse, so the background stays the main
    // colour of the area. For the 60 x 20 text used below that is 7 rows of 15 dots, 105 of 1200
    // pixels. The area must lie within the 100 x 60 picture, as the index is not checked.
    for (int y = static_cast<int>(text.y); y < static_cast<int>(text.y + text.height); y += 3)
        for (int x = static_cast<int>(text.x); x < static_cast<int>(text.x + text.width); x += 4)
            p.data[static_cast<std::size_t>(y) * 100 + x] = ink;
    return p;
}

// `alpha` stands apart from the colour's own alpha, so a case can fade the label while its text
// colour stays opaque.
UiNode Text(const char* text, engine::Color color, float alpha = 1) {
    UiNode n = Label("Canvas/Text", {10, 10, 80, 30}, {12, 12, 60, 20});
    n.text = text;
    n.textColor = color;
    n.alpha = alpha;
    return n;
}

}  // namespace

TEST(ReadableCheck, JudgesEachLabelsColourOnWhatThePictureShowsUnderIt) {
    // The dark grey of 30 is the #1E1E1E in the expected message. The ink of 0.1 below comes to
    // 25.5 of 255 and is reported as #1A1A1A, nearly the same shade, hence a contrast of 1.0:1.
    const shell::Rgba white{255, 255, 255, 255}, darkGrey{30, 30, 30, 255}, black{0, 0, 0, 255};
    const engine::Color ink{0.1f, 0.1f, 0.1f, 1}, lightGrey{0.75f, 0.75f, 0.75f, 1};
    struct Case {
        const char* name;
        UiNode node;
        shell::Rgba background;
        Clicks clicks;
        const char* problem;  // nullptr: readable
    };
    // The faded case mixes text and background: 0.3 x 25.5 + 0.7 x 255 is about 186, which is the
    // #BABABA in its message.
    const Case cases[] = {
        {"dark text on white", Text("Hello", ink), white, {}, nullptr},
        {"the same text on a dark surface", Text("Hello", ink), darkGrey, {}, "\"Hello\" is 1.0:1 (#1A1A1A on #1E1E1E)"},
        {"light grey on white", Text("Muted", lightGrey), white, {}, "is 1.8:1"},
        {"light grey on black", Text("Muted", lightGrey), black, {}, nullptr},
        {"faded out by its group: what shows is judged", Text("Fading", ink, 0.3f), white, {}, "is 1.9:1 (#BABABA on #FFFFFF)"},
        {"blank text shows nothing", Text("  ", lightGrey), white, {}, nullptr},
        {"covered by a popup: not on top", Text("Under", lightGrey), white, {{{{0, 0, 100, 60}, "Canvas/Popup"}}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dots are painted black whatever the label's colour is. An expected #1A1A1A therefore
        // shows that the text colour is read from the node and not from the picture.
        auto problems = shell::CheckReadable({c.node}, Picture(c.background, black, *c.node.textRect), c.clicks);
        if (!c.problem) {
            // The streamed message is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_THAT(problems.front(), HasSubstr("@Canvas/Text"));
            EXPECT_THAT(problems.front(), HasSubstr(c.problem));
        }
    }
}
