/*
 * These tests cover links inside rich text, from parsing the tags to clicking, focusing and
 * drawing the result. The parser gives each span a link number, the label reports a box for each
 * line a link occupies, and TextLinks lays child objects, the pieces, over those boxes to take
 * input. The fixture's Show sets new markup, refreshes the pieces and runs a frame, after which
 * tests find pieces by name and compare their rectangles, or the commands of a draw list, with the
 * label's text. Clicks are collected as link numbers, which count from 0 while the names of the
 * pieces count from 1.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Button.h"
#include "ui/DrawList.h"
#include "ui/Focus.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"
#include "ui/Text.h"
#include "ui/TextLinks.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::InputFeed;

// Each row lists the expected spans side by side: their texts and their link numbers, with -1 for
// text outside a link. A closing tag with no open link, or a link value that is not a number from
// 0 up, is not treated as a tag and stays in the text as written.
TEST(RichText, LinkTagsMarkSpansWithoutNestingOrChangingTheLook) {
    struct Case {
        const char* markup;
        std::vector<std::string> texts;
        std::vector<int> links;
    } cases[] = {
        {"a<link=0>b<b>c</b></link>d<link=1>e", {"a", "b", "c", "d", "e"}, {-1, 0, 0, -1, 1}},
        // </link> ends a link whatever is open inside it; the bold goes on.
        {"<link=2><b>x</link>y</b>", {"x", "y"}, {2, -1}},
        {"</link>x", {"</link>x"}, {-1}},
        {"<link=a>x</link>", {"<link=a>x</link>"}, {-1}},
        {"<link=-1>x", {"<link=-1>x"}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        auto spans = ui::ParseRichText(c.markup, ui::TextSpan{});
        ASSERT_EQ(spans.size(), c.texts.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].text, c.texts[i]);
            EXPECT_EQ(spans[i].link, c.links[i]);
        }
    }
    // With the last argument false, link tags are not read at all, so even a well-formed one is
    // kept as plain text.
    EXPECT_EQ(ui::ParseRichText("<link=0>x</link>", ui::TextSpan{}, false)[0].text, "<link=0>x</link>") << "plain labels";
}

class TextLinksTest : public uitest::UiFixture {
protected:
    TextLinksTest() {
        object = Box("Text", {100, 100}, {400, 600});
        label = object->AddComponent<ui::Label>();
        label->FontSize(30);
        links = object->AddComponent<ui::TextLinks>();
        links->OnLinkClicked().Add([this](int link) { clicked.push_back(link); });
    }
    void Show(const std::string& markup) {
        label->Text(markup);
        // The text must be set before Refresh, which builds the pieces from it; the frame then
        // puts them in place for tests that read their rectangles.
        links->Refresh();
        RunFrames(1);
    }
    // Link 0 is "Link1", link 1 is "Link2", and the second line of link 1 is "Link2.2". Gives null
    // when the label has no child of that name.
    engine::SceneObject* Piece(const std::string& name) {
        engine::Transform* t = object->GetTransform()->Find(name);
        return t ? t->Owner() : nullptr;
    }
    void ClickOn(engine::SceneObject* piece) {
        engine::Rect r = ui::RectOf(piece)->WorldRect();
        InputFeed::Click({r.x + r.width / 2, r.y + r.height / 2});
        RunFrames(1);
    }
    engine::SceneObject* object = nullptr;
    ui::Label* label = nullptr;
    ui::TextLinks* links = nullptr;
    std::vector<int> clicked;
};

TEST_F(TextLinksTest, AWrappedLinkHasABoxPerLineAndEveryPieceTakesItsClicks) {
    // The second link is long enough to wrap onto two lines of a 400-unit label.
    Show("Start <link=0>here</link> and then follow <link=1>this rather long link across lines</link> to the end.");
    ASSERT_EQ(label->LinkCount(), 2);
    ASSERT_EQ(label->LinkRects(0).size(), 1u);
    const std::vector<engine::Rect> wrapped = label->LinkRects(1);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_GT(wrapped[0].y, wrapped[1].y) << "the first line is above the second";
    // The label holds links 0 and 1, so a number past the last gives an empty list.
    EXPECT_TRUE(label->LinkRects(2).empty());

    engine::SceneObject* first = Piece("Link1");
    engine::SceneObject* second = Piece("Link2");
    engine::SceneObject* secondLine = Piece("Link2.2");
    ASSERT_TRUE(first && second && secondLine);
    // Each piece lies over its text: its rectangle is the label's box of that line.
    const engine::Rect labelWorld = ui::RectOf(object)->WorldRect();
    const engine::Rect labelLocal = ui::RectOf(object)->Rect();
    const engine::Rect placed = ui::RectOf(secondLine)->WorldRect();
    // The boxes are in the label's own coordinates while the piece is read in world space, so the
    // label's local corner is taken off and its world corner added before comparing.
    EXPECT_NEAR(placed.x, labelWorld.x + wrapped[1].x - labelLocal.x, 0.01f);
    EXPECT_NEAR(placed.y, labelWorld.y + wrapped[1].y - labelLocal.y, 0.01f);
    EXPECT_NEAR(placed.width, wrapped[1].width, 0.01f);
    // Only a link's first piece is a button (the keyboard stops there once).
    EXPECT_TRUE(second->GetComponent<ui::Button>()->IsActiveAndEnabled());
    EXPECT_FALSE(secondLine->GetComponent<ui::Button>()->IsActiveAndEnabled());

    ClickOn(first);
    ClickOn(secondLine);
    ClickOn(second);
    second->GetComponent<ui::Button>()->Press();  // what Enter on the focused link does
    InputFeed::Click({labelWorld.x + 2, labelWorld.y + 2});  // the label's empty bottom corner
    RunFrames(1);
    // The first piece reports 0, then both lines of the wrapped link and the direct press report 1
    // each. The click in the empty corner adds nothing.
    EXPECT_EQ(clicked, (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(TextLinksTest, TabStopsOnceAtEachLinkInReadingOrderEnterOpensItAndTheRingHugsIt) {
    // This button is created before the pieces but lies below the text, at y 0 to 80 against 100
    // to 700. Coming last in the order shows that focus follows position and not creation.
    auto* after = Box("After", {100, 0}, {200, 80});
    after->AddComponent<ui::Image>();
    after->AddComponent<ui::Button>();
    Show("Start <link=0>here</link> and then follow <link=1>this rather long link across lines</link> to the end.");
    auto focused = [] {
        engine::SceneObject* o = ui::Focus::CurrentObject();
        return o ? o->Name() : std::string("(none)");
    };
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        InputFeed::KeyTap(engine::KeyCode::Tab);
        RunFrames(1);
        order.push_back(focused());
    }
    // The wrapped link is one stop; after the last control the focus wraps round.
    EXPECT_EQ(order, (std::vector<std::string>{"Link1", "Link2", "After", "Link1"}));
    // The fourth Tab left the focus on "Link1", so a fifth moves it to "Link2" and Return reports
    // link 1.
    InputFeed::KeyTap(engine::KeyCode::Tab);
    RunFrames(1);
    InputFeed::KeyTap(engine::KeyCode::Return);
    RunFrames(1);
    EXPECT_EQ(clicked, (std::vector<int>{1}));

    // The ring stands a band and a gap around the link's first line, not the ring of the
    // controls around it (6 units wide, 4 away by default).
    const engine::Rect piece = ui::RectOf(Piece("Link2"))->WorldRect();
    const engine::Color focus = ui::Theme::Resolve(ui::Theme::FOCUS);
    ui::DrawList list;
    ui::BuildDrawList(list);
    // The bounds start far outside the screen the wrong way round, so the first band found
    // replaces both. The ring is drawn as four rectangles, and together they give its outer left
    // and right edges.
    float x0 = 1e9f, x1 = -1e9f;
    int bands = 0;
    for (const ui::DrawCommand& c : list.Commands())
        if (c.kind == ui::DrawCommand::Rect && c.color == focus)
            ++bands, x0 = std::min(x0, c.rect.x), x1 = std::max(x1, c.rect.XMax());
    const float around = ui::TextLinks::LINK_RING_WIDTH + ui::TextLinks::LINK_RING_GAP;
    EXPECT_EQ(bands, 4);
    EXPECT_NEAR(x0, piece.x - around, 0.01f);
    EXPECT_NEAR(x1, piece.XMax() + around, 0.01f);
}

TEST_F(TextLinksTest, TheMouseOverAnyLineOfALinkTintsEveryLineOfIt) {
    Show("Start <link=0>here</link> and then follow <link=1>this rather long link across lines</link> to the end.");
    const engine::Color hover = ui::Theme::Resolve(ui::Theme::HOVER);
    auto tinted = [&] {
        ui::DrawList list;
        ui::BuildDrawList(list);
        std::vector<engine::Rect> out;
        for (const ui::DrawCommand& c : list.Commands())
            if (c.kind == ui::DrawCommand::Rect && c.color == hover) out.push_back(c.rect);
        // Since y grows upwards, sorting by falling y puts the first line of a link first, which
        // the comparisons by index depend on.
        std::sort(out.begin(), out.end(), [](const engine::Rect& a, const engine::Rect& b) { return a.y > b.y; });
        return out;
    };
    auto rectOf = [&](const char* name) { return ui::RectOf(Piece(name))->WorldRect(); };
    // The pointer is put on one line and then on the other, and both times the two lines must be
    // tinted, so hovering works for the link as a whole.
    for (const char* under : {"Link2", "Link2.2"}) {
        SCOPED_TRACE(under);
        const engine::Rect r = rectOf(under);
        InputFeed::Pointer(engine::PointerAction::Move, {r.x + 3, r.y + 3});
        RunFrames(1);
        const std::vector<engine::Rect> shown = tinted();
        ASSERT_EQ(shown.size(), 2u) << "both lines, once each";
        EXPECT_EQ(shown[0], rectOf("Link2"));
        EXPECT_EQ(shown[1], rectOf("Link2.2"));
    }
    // Moving on to the other link must also clear the tint from both lines of the one just left.
    const engine::Rect first = rectOf("Link1");
    InputFeed::Pointer(engine::PointerAction::Move, {first.x + 3, first.y + 3});
    RunFrames(1);
    ASSERT_EQ(tinted().size(), 1u);
    EXPECT_EQ(tinted()[0], first);
}

TEST_F(TextLinksTest, PiecesFollowANewTextAndANewWidth) {
    Show("one <link=0>link</link> here");
    engine::SceneObject* piece = Piece("Link1");
    ASSERT_NE(piece, nullptr);
    const float before = ui::RectOf(piece)->WorldRect().x;

    // Narrower: "link" moves to a line of its own at the left.
    ui::RectOf(object)->SizeDelta({90, 600});
    RunFrames(1);
    EXPECT_NEAR(ui::RectOf(piece)->WorldRect().x, ui::RectOf(object)->WorldRect().x, 0.01f);
    EXPECT_LT(ui::RectOf(piece)->WorldRect().x, before);

    Show("no links now");
    // A piece without a link is switched off, not destroyed, so the pointer kept in this test
    // stays valid. A click on its former place must not report a link.
    EXPECT_FALSE(piece->ActiveSelf());
    InputFeed::Click({ui::RectOf(piece)->WorldRect().x + 5, ui::RectOf(piece)->WorldRect().y + 5});
    RunFrames(1);
    EXPECT_TRUE(clicked.empty());

    Show("<link=0>again</link>");
    EXPECT_TRUE(piece->ActiveSelf()) << "pieces are reused";
    ClickOn(piece);
    EXPECT_EQ(clicked, (std::vector<int>{0}));
}

TEST_F(TextLinksTest, LinksAreDrawnInTheLinkColourOfTheThemeInUseWithAnUnderline) {
    // An explicit colour is set so that the plain run can be told from the link: it has to stay
    // black in both themes while the link's colour changes.
    label->Color({0, 0, 0, 1});
    Show("plain <link=0>link</link>");
    for (ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ui::ThemeMode::Light ? "light" : "dark");
        ui::Theme::Use(mode);
        ui::DrawList list;
        ui::BuildDrawList(list);
        const ui::DrawCommand* linkText = nullptr;
        const ui::DrawCommand* plainText = nullptr;
        int underlines = 0;
        for (const ui::DrawCommand& c : list.Commands()) {
            if (c.sourceObject != label->Id()) continue;
            // Both pointers refer to commands inside `list`, so that list must stay as it is until
            // the colour checks at the end of the loop.
            if (c.kind == ui::DrawCommand::Text) (c.text == "link" ? linkText : plainText) = &c;
            if (c.kind == ui::DrawCommand::Rect) {
                ++underlines;
                ASSERT_NE(linkText, nullptr) << "the underline follows its run";
                EXPECT_EQ(c.color, linkText->color);
                EXPECT_NEAR(c.rect.x, linkText->rect.x, 0.01f);
                EXPECT_NEAR(c.rect.width, linkText->rect.width, 0.01f);
                // Below the baseline, inside the line box.
                EXPECT_LT(c.rect.YMax(), linkText->rect.YMax() - linkText->baseline);
                EXPECT_GT(c.rect.y, linkText->rect.y);
            }
        }
        ASSERT_TRUE(linkText && plainText);
        EXPECT_EQ(underlines, 1);
        // The link's piece draws nothing until it is pressed, then a wash over the link.
        engine::SceneObject* piece = Piece("Link1");
        ASSERT_NE(piece, nullptr);
        // Uses a draw list of its own, so the commands found above are left alone while the piece
        // is pressed and released.
        auto washes = [&] {
            ui::DrawList again;
            ui::BuildDrawList(again);
            int n = 0;
            for (const ui::DrawCommand& c : again.Commands()) n += c.sourceObject == piece->GetComponent<ui::HitArea>()->Id();
            return n;
        };
        EXPECT_EQ(washes(), 0);
        const engine::Rect r = ui::RectOf(piece)->WorldRect();
        InputFeed::Pointer(engine::PointerAction::Down, {r.x + 2, r.y + 2});
        RunFrames(1);
        EXPECT_EQ(washes(), 1);
        InputFeed::Pointer(engine::PointerAction::Up, {r.x + 2, r.y + 2});
        RunFrames(1);
        EXPECT_EQ(washes(), 0);
        EXPECT_EQ(linkText->color, ui::Theme::Resolve(mode, ui::Theme::LINK));
        EXPECT_EQ(plainText->color, (engine::Color{0, 0, 0, 1}));
    }
    // The theme is set globally, so it is put back to light for the tests that run after this one.
    ui::Theme::Use(ui::ThemeMode::Light);
}

}  // namespace
