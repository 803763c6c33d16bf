/*
 * Checks the layout components by building small trees of objects, running a frame for the layout
 * pass and reading the rectangles that come out. The expected numbers are worked out from
 * paddings, spacings and the children's own sizes. Many tests then change a size, a child or a
 * setting and run one more frame, to see that the layout follows. The width of the reading column
 * and the text scale are static settings, so they reach beyond the object under test. World y
 * grows upwards, so distances from the top are taken as the parent's top less the child's.
 */
#include "UiFixture.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ui::RectOf;

// Gives the tests a standard column, blocks to fill it with and a way to read where they ended up.
class LayoutTest : public uitest::UiFixture {
protected:
    // A column: a vertical group with padding and spacing, sized to its content.
    engine::SceneObject* Column() {
        auto* column = ui::CreateUiObject("Column", canvasObject->GetTransform());
        auto* rt = RectOf(column);
        // Anchors and pivot at the top left pin that corner, so the column grows downwards as its
        // content does and its left edge stays.
        rt->AnchorMin({0, 1});
        rt->AnchorMax({0, 1});
        rt->Pivot({0, 1});
        // The width is given and the height starts at zero, because the fitter below sets it from
        // the content.
        rt->SizeDelta({500, 0});
        // Kept in the fixture so that a test can reach the group; a second call would replace it
        // with the newer one.
        group = column->AddComponent<ui::VerticalLayoutGroup>();
        // The order is left, right, top, bottom, as the expected numbers show: children start 10
        // from the left and 20 from the top, and 30 is left below the last.
        group->Padding({10, 10, 20, 30});
        group->Spacing(5);
        column->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
        return column;
    }
    // The height is what counts in a column. The width of 100 is replaced by the group, so a child
    // still 100 wide has not been laid out.
    engine::SceneObject* Block(engine::SceneObject* column, const std::string& name, float height) {
        auto* o = ui::CreateUiObject(name, column->GetTransform());
        RectOf(o)->SizeDelta({100, height});
        return o;
    }
    // Distance of each child's top edge below the column's top edge.
    std::vector<float> Tops(engine::SceneObject* column) {
        std::vector<float> out;
        // Children that are switched off are left out below, but those that ignore the layout are
        // not, so a test with such a child cannot compare this list with the stacked ones alone.
        float top = RectOf(column)->WorldRect().YMax();
        for (auto* t : column->GetTransform()->Children())
            if (t->Owner()->ActiveInHierarchy()) out.push_back(top - RectOf(t->Owner())->WorldRect().YMax());
        return out;
    }
    ui::VerticalLayoutGroup* group = nullptr;
};

TEST_F(LayoutTest, AColumnStacksChildrenByHeightInChildOrder) {
    auto* column = Column();
    Block(column, "a", 100);
    auto* b = Block(column, "b", 50);
    Block(column, "c", 30);
    RunFrames(1);

    // The first top is the padding, 20; then 20 + 100 + 5 = 125 and 125 + 50 + 5 = 180. Whole
    // numbers of this size are exact in a float, so the lists can be compared for equality.
    EXPECT_EQ(Tops(column), (std::vector<float>{20, 125, 180}));
    EXPECT_FLOAT_EQ(RectOf(column)->Height(), 20 + 100 + 5 + 50 + 5 + 30 + 30);
    // The group controls the widths: the column's inner width.
    EXPECT_FLOAT_EQ(RectOf(b)->Width(), 480);
    EXPECT_FLOAT_EQ(RectOf(b)->WorldRect().x, 10);

    // A change of order alone must bring on a new layout. With c before b the last top is 125 + 30
    // + 5 = 160.
    b->GetTransform()->SetAsLastSibling();
    RunFrames(1);
    EXPECT_EQ(Tops(column), (std::vector<float>{20, 125, 160}));

    // A child that sets its own height is stacked anew in the next layout pass.
    RectOf(column->GetTransform()->GetChild(0)->Owner())->Height(60);
    // The pivot of the child is at its middle, so losing 40 in height moves its top down by 20,
    // from 20 to 40. The others have not moved yet.
    EXPECT_EQ(Tops(column), (std::vector<float>{40, 125, 160})) << "until the pass: about its own pivot";
    RunFrames(1);
    // The pass puts the child back at the padding and closes the gap: 20 + 60 + 5 = 85 and 85 + 30
    // + 5 = 120.
    EXPECT_EQ(Tops(column), (std::vector<float>{20, 85, 120}));
    EXPECT_FLOAT_EQ(RectOf(column)->Height(), 20 + 60 + 5 + 30 + 5 + 50 + 30);
}

TEST_F(LayoutTest, InactiveAndIgnoringChildrenTakeNoPlace) {
    auto* column = Column();
    Block(column, "a", 100);
    auto* hidden = Block(column, "hidden", 500);
    auto* free = Block(column, "free", 500);
    // Stays active and visible to the tree but takes no part in the stacking, in contrast to the
    // hidden block, which is switched off.
    free->AddComponent<ui::LayoutElement>()->IgnoreLayout(true);
    Block(column, "c", 30);
    hidden->SetActive(false);
    RunFrames(1);

    // Just one spacing is counted, between a and c. A child that is left out must not leave its
    // gap behind.
    EXPECT_FLOAT_EQ(RectOf(column)->Height(), 20 + 100 + 5 + 30 + 30);

    hidden->SetActive(true);
    RunFrames(1);
    // Switching the child on adds its 500 and one more spacing. The ignoring block still counts
    // for nothing.
    EXPECT_FLOAT_EQ(RectOf(column)->Height(), 20 + 100 + 5 + 500 + 5 + 30 + 30);
}

TEST_F(LayoutTest, SwitchingTheGroupOffAndOnLaysTheColumnOutAgain) {
    auto* column = Column();
    Block(column, "a", 100);
    RunFrames(1);
    group->Enabled(false);
    // Added while the group is off, so nothing but the switching on below can bring it into the
    // column.
    auto* late = Block(column, "late", 40);
    RunFrames(1);
    EXPECT_FLOAT_EQ(RectOf(late)->Width(), 100) << "a switched-off group places nothing";

    group->Enabled(true);
    RunFrames(1);
    // The second top is 20 + 100 + 5, as if the group had been on when the block was added.
    EXPECT_EQ(Tops(column), (std::vector<float>{20, 125}));
    EXPECT_FLOAT_EQ(RectOf(late)->Width(), 480);
}

TEST_F(LayoutTest, AHorizontalRowCanBeLaidOutAtOnce) {
    auto* row = Box("Row", {0, 0}, {600, 80});
    auto* h = row->AddComponent<ui::HorizontalLayoutGroup>();
    h->Spacing(10);
    // With widths neither stretched nor controlled, the children keep their own 60 and 200, so the
    // positions follow from those and the spacing.
    h->ChildForceExpandWidth(false);
    h->ChildControlWidth(false);
    auto* icon = Box("icon", {0, 0}, {60, 60}, row);
    auto* title = Box("title", {0, 0}, {200, 60}, row);
    RunFrames(1);
    // The icon's 60 and the spacing of 10. The rest of the test means nothing unless the row
    // starts out like this, hence ASSERT.
    ASSERT_FLOAT_EQ(RectOf(title)->WorldRect().x, 70);

    icon->SetActive(false);
    // Calls the layout directly, with no frame after the icon went. Its place and its spacing both
    // close up, so the title moves from 70 to 0.
    h->SetLayoutHorizontal();

    EXPECT_FLOAT_EQ(RectOf(title)->WorldRect().x, 0) << "at once, before any layout pass";
    EXPECT_FLOAT_EQ(RectOf(title)->Height(), 80) << "the row controls the heights";
}

TEST_F(LayoutTest, ATextBackgroundGrowsWithItsText) {
    auto* background = Box("background", {0, 0}, {400, 0});
    background->AddComponent<ui::Image>();
    auto* inner = background->AddComponent<ui::VerticalLayoutGroup>();
    inner->Padding({8, 8, 8, 8});
    // Makes the group give the label its preferred height instead of keeping the height its
    // rectangle has, so the text can push the background open.
    inner->ChildControlHeight(true);
    background->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    auto* label = ui::CreateUiObject("text", background->GetTransform())->AddComponent<ui::Label>();
    label->FontSize(20);
    label->Text("short");
    RunFrames(1);
    float oneLine = RectOf(background)->Height();
    // The 16 is the padding of 8 above and below the text.
    EXPECT_NEAR(oneLine, 16 + label->TextBounds().size.y, 0.01f);
    EXPECT_GT(label->TextBounds().size.y, 15);

    // The long run of w has no space to break at, and the words after it give ordinary places to
    // wrap.
    label->Text(std::string(60, 'w') + " and more words that wrap onto further lines of this block");
    RunFrames(1);
    EXPECT_GT(RectOf(background)->Height(), oneLine * 2.5f);
    EXPECT_NEAR(RectOf(background)->Height(), 16 + label->TextBounds().size.y, 0.01f);
    // The background is 400 wide, less 8 on each side, which leaves 384; the small rest allows for
    // rounding.
    EXPECT_LE(label->Layout().width, 384.01f) << "wrapped at the inner width";
}

TEST_F(LayoutTest, AFitterLaysOutItsHeightOnDemand) {
    auto* text = Box("message", {0, 0}, {300, 10});
    auto* label = text->AddComponent<ui::Label>();
    auto* fitter = text->AddComponent<ui::ContentSizeFitter>();
    fitter->VerticalFit(ui::FitMode::PreferredSize);
    label->Text("one\ntwo\nthree");

    // No frame has run since the text was set, so the fitter has to ask the label for a height
    // that already knows its three lines.
    fitter->SetLayoutVertical();

    EXPECT_FLOAT_EQ(RectOf(text)->Height(), label->PreferredHeight());
    EXPECT_EQ(label->Layout().lines.size(), 3u);
}

TEST_F(LayoutTest, FlexibleChildrenShareTheSurplus) {
    auto* row = Box("Row", {0, 0}, {600, 50});
    auto* h = row->AddComponent<ui::HorizontalLayoutGroup>();
    // Off, so that the room left goes by the flexible widths and the fixed child gets no share of
    // it.
    h->ChildForceExpandWidth(false);
    h->ChildControlWidth(true);
    auto* fixed = Box("fixed", {0, 0}, {0, 50}, row);
    fixed->AddComponent<ui::LayoutElement>()->PreferredWidth(100);
    auto* grow1 = Box("grow1", {0, 0}, {0, 50}, row);
    grow1->AddComponent<ui::LayoutElement>()->FlexibleWidth(1);
    auto* grow3 = Box("grow3", {0, 0}, {0, 50}, row);
    grow3->AddComponent<ui::LayoutElement>()->FlexibleWidth(3);
    RunFrames(1);

    // The fixed child takes 100 of 600. The other 500 are split one to three, 125 and 375, and the
    // last child starts at 100 + 125 = 225.
    EXPECT_FLOAT_EQ(RectOf(fixed)->Width(), 100);
    EXPECT_FLOAT_EQ(RectOf(grow1)->Width(), 125);
    EXPECT_FLOAT_EQ(RectOf(grow3)->Width(), 375);
    EXPECT_FLOAT_EQ(RectOf(grow3)->WorldRect().x, 225);
}

}  // namespace

namespace {

// Left edges and widths of the children, from the left edge of their parent.
std::vector<std::pair<float, float>> Columns(engine::SceneObject* parent) {
    std::vector<std::pair<float, float>> out;
    float left = RectOf(parent)->WorldRect().x;
    // Takes the children as they come, switched off or not, unlike Tops. An index in the result is
    // the index of the child.
    for (auto* t : parent->GetTransform()->Children()) {
        engine::Rect r = RectOf(t->Owner())->WorldRect();
        out.emplace_back(r.x - left, r.width);
    }
    return out;
}

TEST_F(LayoutTest, AReadingColumnStaysWithinItsWidthCentredAndFollowsTheSetting) {
    auto* column = Column();  // 500 wide, padding 10 left and right
    Block(column, "a", 100);
    group->ReadingColumn(true);
    struct Case {
        float columnWidth, groupWidth;
        std::pair<float, float> child;  // left edge, width
    };
    // The inner width is the group's less its padding, 480 at first. With a column of 300 the
    // space beside it is (500 - 300) / 2 = 100 on each side, and (1000 - 300) / 2 = 350 once the
    // group is 1000 wide. A column of 480 or more leaves the padding of 10 as it is.
    const Case cases[] = {
        {300, 500, {100, 300}},  // wider than the column: centred, the rest stays beside it
        {480, 500, {10, 480}},   // exactly the inner width
        {900, 500, {10, 480}},   // narrower than the column: the authored padding only
        {300, 1000, {350, 300}}, // the group grew (a wider window)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columnWidth);
        // Set on the class and not on this group, so it holds for other groups too until it is set
        // again. The frame below has to lay the column out anew for it.
        ui::LayoutGroup::ReadingColumnWidth(c.columnWidth);
        RectOf(column)->Width(c.groupWidth);
        RunFrames(1);
        EXPECT_EQ(Columns(column).front(), c.child);
    }
    group->ReadingColumn(false);
    RunFrames(1);
    // The group is still 1000 wide and the column width still 300, but without the reading column
    // the child fills 1000 - 20.
    EXPECT_EQ(Columns(column).front(), (std::pair<float, float>{10, 980}));
}

TEST_F(LayoutTest, APanelWithAColumnLimitIsNoWiderThanTheColumnAndCentred) {
    // A parent whose width the cases set, and two panels in it: one stretched with 40 units
    // on each side, one 920 wide at the centre with its pivot on the left.
    auto* parent = Box("parent", {0, 0}, {1000, 800});
    auto* stretched = Box("stretched", {0, 0}, {0, 0}, parent);
    RectOf(stretched)->AnchorMin({0, 0});
    RectOf(stretched)->AnchorMax({1, 1});
    // With the anchors at the corners these are insets: 40 left and right, 100 above and below. In
    // a parent 800 high that leaves the 600 checked at the end.
    RectOf(stretched)->OffsetMin({40, 100});
    RectOf(stretched)->OffsetMax({-40, -100});
    auto* fixed = Box("fixed", {0, 0}, {920, 200}, parent);
    RectOf(fixed)->AnchorMin({0.5f, 0.5f});
    RectOf(fixed)->AnchorMax({0.5f, 0.5f});
    RectOf(fixed)->Pivot({0, 0.5f});
    // The pivot is on the left edge, so half of 920 to the left of the middle centres the panel. A
    // limit that changed the width alone would leave it off centre.
    RectOf(fixed)->AnchoredPosition({-460, 0});
    stretched->AddComponent<ui::ReadingColumnLimit>();
    fixed->AddComponent<ui::ReadingColumnLimit>();
    struct Case {
        float columnWidth, parentWidth;
        float stretchedLeft, stretchedWidth, fixedLeft, fixedWidth;  // in the parent
    };
    // At 3000 wide the stretched panel would be 2920; it stops at 1400 and starts at (3000 - 1400)
    // / 2 = 800. At 860 it is 780, under the limit of 800, and is kept, while the fixed one
    // shrinks from 920 to 800 and starts at 30. The last row follows narrower ones, so the limit
    // has to work from the authored sizes and not from what it wrote the time before.
    const Case cases[] = {
        {1400, 1000, 40, 920, 40, 920},     // narrow window: as authored
        {1400, 3000, 800, 1400, 1040, 920},  // wide: the stretched one stops at the column
        {800, 3000, 1100, 800, 1100, 800},   // a narrow column caps both
        {800, 860, 40, 780, 30, 800},        // narrower than the column as authored: kept
        {1400, 1200, 40, 1120, 140, 920},    // back to the authored offsets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columnWidth << " in " << c.parentWidth);
        ui::LayoutGroup::ReadingColumnWidth(c.columnWidth);
        RectOf(parent)->Width(c.parentWidth);
        RunFrames(1);  // the layout phase applies the limit
        // The cases give positions inside the parent, so its left edge is taken off, whatever the
        // new width did to it.
        const float x0 = RectOf(parent)->WorldRect().x;
        EXPECT_NEAR(RectOf(stretched)->WorldRect().x - x0, c.stretchedLeft, 0.01f);
        EXPECT_NEAR(RectOf(stretched)->Width(), c.stretchedWidth, 0.01f);
        EXPECT_NEAR(RectOf(fixed)->WorldRect().x - x0, c.fixedLeft, 0.01f);
        EXPECT_NEAR(RectOf(fixed)->Width(), c.fixedWidth, 0.01f);
        EXPECT_NEAR(RectOf(stretched)->Height(), 600, 0.01f) << "the height is left alone";
    }
}

TEST_F(LayoutTest, AGridFillsRowsInChildOrderWithAsManyColumnsAsFit) {
    auto* grid = ui::CreateUiObject("Grid", canvasObject->GetTransform());
    auto* rt = RectOf(grid);
    rt->AnchorMin({0, 1});
    rt->AnchorMax({0, 1});
    rt->Pivot({0, 1});
    auto* g = grid->AddComponent<ui::GridLayoutGroup>();
    g->MinCellWidth(200);
    g->Spacing(10);
    g->Padding({20, 20, 5, 5});
    grid->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    // Different heights, so that a row's height shows which of its cells decided it.
    const float heights[] = {50, 80, 30, 40, 60};
    for (int i = 0; i < 5; ++i) Block(grid, "cell" + std::to_string(i), heights[i]);

    struct Case {
        float width;
        int columns;
        float cell;
        float height;
    };
    // As many columns as fit at 200 each with 10 between: at 900 the inner width is 860, four need
    // 830 and five would need 1040. The cells then share what is left, (860 - 30) / 4 = 207.5. A
    // row is as high as its tallest cell; with two columns the rows are 80, 40 and 60. At 2000
    // nine columns fit, and the five cells keep the width of a ninth instead of spreading over the
    // empty places.
    const Case cases[] = {
        {240, 1, 200, 5 + 50 + 80 + 30 + 40 + 60 + 4 * 10 + 5},  // room for one cell only
        {300, 1, 260, 5 + 50 + 80 + 30 + 40 + 60 + 4 * 10 + 5},
        {450, 2, 200, 5 + 80 + 40 + 60 + 2 * 10 + 5},            // 2 × 200 + 10 + padding
        {900, 4, (860 - 30) / 4.0f, 5 + 80 + 60 + 10 + 5},
        {2000, 9, (1960 - 80) / 9.0f, 5 + 80 + 5},               // one row, room to spare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Changes the width and passes the height through, since that belongs to the fitter.
        rt->SizeDelta({c.width, rt->SizeDelta().y});
        RunFrames(1);
        EXPECT_EQ(g->Columns(), c.columns);
        EXPECT_FLOAT_EQ(rt->Height(), c.height);
        float top = rt->WorldRect().YMax();
        auto cells = Columns(grid);
        std::vector<float> rowTops;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(cells[i].second, c.cell);
            EXPECT_FLOAT_EQ(cells[i].first, 20 + (i % c.columns) * (c.cell + 10));
            // The first cell of a row records its top; the cells after it in the row are compared
            // with that entry.
            if (i % c.columns == 0) rowTops.push_back(top - RectOf(grid->GetTransform()->GetChild(i)->Owner())->WorldRect().YMax());
            // Cells of one row share its top edge.
            EXPECT_FLOAT_EQ(top - RectOf(grid->GetTransform()->GetChild(i)->Owner())->WorldRect().YMax(), rowTops.back());
        }
        EXPECT_FLOAT_EQ(rowTops.front(), 5);
    }
}

// A row of a settings panel: a text that may take the room left and a switch of fixed size.
TEST_F(LayoutTest, AFlowPutsWhatNoLongerFitsBesideTheOthersOnTheNextLine) {
    auto* row = ui::CreateUiObject("Row", canvasObject->GetTransform());
    auto* rt = RectOf(row);
    rt->AnchorMin({0, 1});
    rt->AnchorMax({0, 1});
    rt->Pivot({0, 1});
    auto* flow = row->AddComponent<ui::FlowLayoutGroup>();
    flow->Spacing(10);
    // Right places a switch that is alone on its line at the right edge, and middle centres a low
    // text beside a high switch.
    flow->ChildAlignment(ui::TextAnchor::MiddleRight);
    row->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    auto* text = ui::CreateUiObject("Text", row->GetTransform());
    auto* label = text->AddComponent<ui::Label>();
    label->FontSize(20);
    label->Text("Usage statistics of the screens");
    auto* textSize = text->AddComponent<ui::LayoutElement>();
    // The minimum decides when the line breaks, the flexible width lets the text take the room
    // that is left. The switch has a minimum and no flexible width, so it stays at 150.
    textSize->MinWidth(200);
    textSize->FlexibleWidth(1);
    auto* sw = ui::CreateUiObject("Switch", row->GetTransform());
    sw->AddComponent<ui::LayoutElement>()->MinWidth(150);
    sw->GetComponent<ui::LayoutElement>()->MinHeight(50);
    // Both read the rectangles at the time of the call, so they stay right after each change of
    // the row's width.
    auto left = [&](engine::SceneObject* o) { return RectOf(o)->WorldRect().x - rt->WorldRect().x; };
    auto top = [&](engine::SceneObject* o) { return rt->WorldRect().YMax() - RectOf(o)->WorldRect().YMax(); };

    // Room for both: the text takes what the switch leaves, the line as high as the switch.
    rt->SizeDelta({600, 0});
    RunFrames(1);
    EXPECT_FLOAT_EQ(RectOf(text)->Width(), 600 - 10 - 150);
    EXPECT_FLOAT_EQ(left(sw), 450);
    EXPECT_FLOAT_EQ(rt->Height(), 50);
    EXPECT_NEAR(top(text), (50 - label->PreferredHeight()) / 2, 0.01f) << "centred in its line";

    // Less than the text's minimum beside the switch: the switch goes under it, at the right.
    rt->SizeDelta({300, 0});
    RunFrames(1);
    // Side by side the two would need 200 + 10 + 150 = 360, more than 300. Alone on its line, the
    // text takes the full width.
    EXPECT_FLOAT_EQ(RectOf(text)->Width(), 300);
    EXPECT_FLOAT_EQ(left(sw), 150);
    // The spacing of 10 also stands between lines, not just between neighbours.
    EXPECT_NEAR(top(sw), label->PreferredHeight() + 10, 0.01f);
    EXPECT_NEAR(rt->Height(), label->PreferredHeight() + 10 + 50, 0.01f);

    // A word wider than the minimum counts as the text's minimum: no word is broken.
    rt->SizeDelta({600, 0});
    label->FontSize(30);
    label->Text("Internationalisationsschwierigkeiten");
    // The word has to be wider than the 440 left beside the switch, or the two would share a line
    // and the case would show nothing.
    ASSERT_GT(label->MinContentWidth(), 600 - 10 - 150);
    RunFrames(1);
    EXPECT_FLOAT_EQ(RectOf(text)->Width(), 600);
    EXPECT_GT(top(sw), 0) << "on the second line";
    EXPECT_EQ(label->Layout().lines.size(), 1u);
}

TEST_F(LayoutTest, AButtonThatFitsItsLabelIsAsWideAsItsTitleAndNeverNarrowerThanAWord) {
    auto* button = Box("Button", {0, 0}, {100, 60});
    RectOf(button)->Pivot({1, 0});  // grows to the left, as a button at the right edge does
    auto* title = ui::CreateUiObject("Title", button->GetTransform());
    auto* trt = RectOf(title);
    trt->AnchorMin({0, 0});
    trt->AnchorMax({1, 1});
    trt->OffsetMin({20, 0});
    trt->OffsetMax({-20, 0});
    auto* label = title->AddComponent<ui::Label>();
    label->FontSize(30);
    label->Text("Two words");
    // Works out the size the button wants from its label; the fitter added below is what sets the
    // button's rectangle to it.
    auto* fit = button->AddComponent<ui::FitToLabel>();
    fit->Label(label);
    fit->FitWidth(true);
    fit->MinWidth(100);
    fit->MinHeight(60);
    auto* fitter = button->AddComponent<ui::ContentSizeFitter>();
    fitter->HorizontalFit(ui::FitMode::PreferredSize);
    fitter->VerticalFit(ui::FitMode::PreferredSize);
    RunFrames(1);
    const float right = RectOf(button)->WorldRect().XMax();
    const float width = RectOf(button)->Width();
    // The 40 are the title's insets of 20 on each side. The room up to 42 is for rounding up to a
    // whole unit and one unit to spare, so that the title does not wrap for a fraction.
    EXPECT_GE(width, label->PreferredWidth() + 40);
    EXPECT_LE(width, label->PreferredWidth() + 42);
    EXPECT_EQ(label->Layout().lines.size(), 1u) << "the title on one line";

    ui::Label::TextScale(2);
    RunFrames(1);
    // Doubling the scale doubles the text but not the insets. With a text of width p the button
    // goes from about p + 41 to 2p + 41, which is some 41 less than twice the old width; 45 leaves
    // room for the rounding.
    EXPECT_GT(RectOf(button)->Width(), 2 * width - 45);
    EXPECT_FLOAT_EQ(RectOf(button)->WorldRect().XMax(), right) << "kept at its pivot";
    EXPECT_EQ(label->Layout().lines.size(), 1u);
    // The scale is static and applies to other labels as well, so it is put back for what comes
    // after.
    ui::Label::TextScale(1);

    // What a group may narrow it to: its widest word, or its whole line when it never wraps.
    const auto values = fit->GetLayoutValues(ui::Axis::Horizontal);
    EXPECT_NEAR(values.min, std::ceil(label->MinContentWidth()) + 41, 0.01f);
    EXPECT_LT(values.min, values.preferred);
    label->Wrap(false);
    // A label that does not wrap cannot be narrowed to its widest word, so its minimum rises to
    // the preferred width.
    EXPECT_FLOAT_EQ(fit->GetLayoutValues(ui::Axis::Horizontal).min, fit->GetLayoutValues(ui::Axis::Horizontal).preferred);
    fit->MinWidth(1000);
    EXPECT_FLOAT_EQ(fit->GetLayoutValues(ui::Axis::Horizontal).preferred, 1000);
}

TEST_F(LayoutTest, AnElementUnderABarStandsBelowItAsTheBarGrowsInTheSamePass) {
    auto* screen = Box("Screen", {0, 0}, {1000, 1000});
    auto* bar = ui::CreateUiObject("Bar", screen->GetTransform());
    auto* brt = RectOf(bar);
    brt->AnchorMin({0, 1});
    brt->AnchorMax({1, 1});
    // The pivot at the top makes the bar grow downwards, towards the list.
    brt->Pivot({0.5f, 1});
    brt->SizeDelta({0, 100});
    auto* column = bar->AddComponent<ui::VerticalLayoutGroup>();
    column->Padding({0, 0, 10, 10});
    bar->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    // With the padding of 10 above and below, the bar comes to 100, the height it was given, so
    // the first frame leaves it as it is.
    auto* content = Block(bar, "content", 80);
    // A list stretched over the screen below the bar.
    auto* list = ui::CreateUiObject("List", screen->GetTransform());
    auto* lrt = RectOf(list);
    lrt->AnchorMin({0, 0});
    lrt->AnchorMax({1, 1});
    lrt->OffsetMin({0, 0});
    lrt->OffsetMax({0, -100});
    auto* below = list->AddComponent<ui::StandBelow>();
    // Ties the list's top edge to the bar's rectangle. From here on the top inset of 100 set above
    // gives way to the bar's height and the gap.
    below->Above(brt);
    below->Gap(5);
    RunFrames(1);
    EXPECT_FLOAT_EQ(brt->Height(), 100);
    EXPECT_FLOAT_EQ(lrt->Height(), 1000 - 100 - 5);

    RectOf(content)->SizeDelta({100, 300});
    // One frame has to do for both: the bar grows to 10 + 300 + 10 = 320, and the list must be
    // placed after that, with the new height.
    RunFrames(1);
    EXPECT_FLOAT_EQ(brt->Height(), 320);
    EXPECT_FLOAT_EQ(lrt->Height(), 1000 - 320 - 5) << "in the frame the bar grew";
    EXPECT_FLOAT_EQ(lrt->WorldRect().YMax(), brt->WorldRect().y - 5);
}

TEST_F(LayoutTest, APanelWithAHeightLimitIsNoTallerThanItsParentLessTheMargins) {
    auto* parent = Box("parent", {0, 0}, {1000, 2000});
    auto* panel = Box("panel", {0, 0}, {920, 1840}, parent);
    // Anchored at the middle with its pivot there, so the panel loses height evenly at top and
    // bottom and stays centred.
    RectOf(panel)->AnchorMin({0.5f, 0.5f});
    RectOf(panel)->AnchorMax({0.5f, 0.5f});
    RectOf(panel)->Pivot({0.5f, 0.5f});
    RectOf(panel)->AnchoredPosition({0, 0});
    panel->AddComponent<ui::ParentHeightLimit>()->Margin(40);
    // Parent height and the panel height expected: the parent's less 40 at each end, but not more
    // than the authored 1840. At 800 that is 720; at 1920 it is exactly 1840 again, which shows
    // that the panel grows back after having been cut; at 1900 it is 1820.
    const float heights[][2] = {{2000, 1840}, {800, 720}, {1920, 1840}, {1900, 1820}};
    for (const auto& h : heights) {
        SCOPED_TRACE(h[0]);
        RectOf(parent)->Height(h[0]);
        RunFrames(1);
        EXPECT_NEAR(RectOf(panel)->Height(), h[1], 0.01f);
        EXPECT_NEAR(RectOf(panel)->WorldRect().Center().y, RectOf(parent)->WorldRect().Center().y, 0.01f);
        EXPECT_NEAR(RectOf(panel)->Width(), 920, 0.01f) << "the width is left alone";
    }
}

}  // namespace
