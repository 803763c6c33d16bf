/*
 * Exercises a recycling list inside a scroll view, from making the rows to scrolling, resizing,
 * jumping and dropping items at the front. The fixture builds a masked viewport, its content and
 * two row templates; a test then calls Start, which hands the list a callback that supplies a row
 * for an index. The list calls back as rows come into view, and the callback's counters show how
 * often it was asked and how many row objects were set up. Results are read from world rectangles
 * and the content's offset, so checks do not depend on how the list stores its rows.
 */
#include "UiFixture.h"
#include "ui/Graphic.h"
#include "ui/ListView.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::RectOf;

// A 400 × 500 list whose rows are 50 high ("Short") or 120 high ("Tall", every fifth row).
class ListViewTest : public uitest::UiFixture {
protected:
    ListViewTest() {
        auto* view = Box("list", {0, 0}, {400, 500});
        view->AddComponent<ui::Mask>();
        scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        scroll->Inertia(false);
        auto* content = RectOf(ui::CreateUiObject("content", view->GetTransform()));
        // Anchored to the viewport's top edge with the pivot on the content's own top, so added
        // height grows downwards and the anchored y is the distance scrolled. The zero size delta
        // set below makes the content as wide as the viewport, 400.
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 0});
        scroll->Content(content);
        list = view->AddComponent<ui::RecyclingListView>();
        // The names are the keys that NewListViewItem looks up. Both templates are 50 high here; a
        // tall row gets its 120 in the callback in Start.
        for (const char* name : {"Short", "Tall"}) {
            auto* row = Box(name, {0, 0}, {400, 50}, view);
            row->AddComponent<ui::Image>();
            list->AddTemplate(row);
        }
    }
    // Row `index` shows item `firstItem + index`, and is tall when that item is a fifth one.
    void Start(int count, bool tallRows = false) {
        // The callback reads `firstItem` and the counters through `this` on each call, so a test
        // can renumber the items later without initialising the list again.
        list->InitListView(count, [this, tallRows](ui::RecyclingListView& view, int at) -> ui::ListRow* {
            ++asked;
            const int index = firstItem + at;
            bool tall = tallRows && index % 5 == 0;
            ui::ListRow* row = view.NewListViewItem(tall ? "Tall" : "Short");
            // Passes the missing row on to the list, which then shows nothing at that index.
            if (!row) return nullptr;
            // A recycled row still has this flag set, so `initialised` counts row objects and not
            // the number of times they are used.
            if (!row->IsInitHandlerCalled()) {
                row->IsInitHandlerCalled(true);
                ++initialised;
            }
            // Name and height are written on every request because a recycled row still carries
            // those of the item it showed before.
            row->Owner()->Name("row" + std::to_string(index));
            RectOf(row)->Height(tall ? 120 : 50);
            return row;
        });
    }
    // 0 with row 0 at the top; 2000 when row 40 is there and the rows above are 50 high.
    float Offset() { return RectOf(scroll->Content()->Owner())->AnchoredPosition().y; }
    // The row shown at the viewport's top edge.
    int TopIndex() {
        float top = RectOf(scroll->Owner())->WorldRect().YMax();
        // Looks for the row that crosses the viewport's top edge; indexes without a row are
        // skipped. A row whose bottom just touches the edge does not count: with the edge at 500,
        // row 39 ending at 500 is passed over and row 40, from 450 to 500, is returned.
        for (int i = 0; i < list->ItemCount(); ++i)
            if (auto* r = list->GetShownItemByIndex(i); r && RectOf(r)->WorldRect().YMax() >= top - 0.01f &&
                                                         RectOf(r)->WorldRect().y < top - 0.01f)
                return i;
        // No row crosses the edge, as in an empty list.
        return -1;
    }
    ui::ScrollView* scroll = nullptr;
    ui::RecyclingListView* list = nullptr;
    int asked = 0;
    int initialised = 0;
    // The item shown at list index 0; it must go up by the number of items removed from the front.
    int firstItem = 0;
};

// The view holds 500 / 50 = 10 rows. The content is still 50,000 high, so rows never shown count
// towards it at 50 each.
TEST_F(ListViewTest, OnlyTheVisibleRowsExist) {
    Start(1000);
    RunFrames(1);
    EXPECT_EQ(list->ShownItemCount(), 10);
    EXPECT_EQ(list->RowsMade(), 10);
    EXPECT_FLOAT_EQ(scroll->Content()->Height(), 1000 * 50);
    auto* first = list->GetShownItemByIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Owner()->Name(), "row0");
    EXPECT_FLOAT_EQ(RectOf(first)->WorldRect().YMax(), 500);
    EXPECT_FLOAT_EQ(RectOf(list->GetShownItemByIndex(9))->WorldRect().y, 0);
}

TEST_F(ListViewTest, ScrollingThroughRecyclesRowsAndMarksEachOnce) {
    Start(2000, /*tallRows=*/true);
    // A step of 37 is smaller than the lowest row, 50, so no row is jumped over unmeasured. The
    // full way is 128,000 - 500 = 127,500, about 3446 steps; the limit of 4000 keeps a list that
    // never reaches its end from looping forever.
    for (int frame = 0; frame < 4000 && scroll->VerticalNormalizedPosition() > 0; ++frame) {
        auto* c = scroll->Content();
        c->AnchoredPosition({0, c->AnchoredPosition().y + 37});
        RunFrames(1);
        ASSERT_LE(list->ShownItemCount(), 12);
    }
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);
    EXPECT_NE(list->GetShownItemByIndex(1999), nullptr);
    EXPECT_FLOAT_EQ(scroll->Content()->Height(), 1600 * 50 + 400 * 120) << "every row measured on the way";
    // 10 short rows fill the view; one more shows partly; a tall row among them needs no more.
    EXPECT_LE(list->RowsMade(), 11 + 2);
    // Equal counts mean that a row made once is set up once, however many items it goes on to
    // show.
    EXPECT_EQ(initialised, list->RowsMade());
    EXPECT_GE(asked, 2000);
}

TEST_F(ListViewTest, ChangingTheCountKeepsOrResetsThePosition) {
    Start(100);
    // The checks follow without a frame in between, so the move has to take effect within the
    // call.
    list->MovePanelToItemIndex(40, 0);
    EXPECT_FLOAT_EQ(Offset(), 40 * 50);
    EXPECT_EQ(TopIndex(), 40);

    list->SetListItemCount(150, /*resetPosition=*/false);
    EXPECT_FLOAT_EQ(Offset(), 40 * 50);
    EXPECT_FLOAT_EQ(scroll->Content()->Height(), 150 * 50);

    // 20 rows are 1000 high and the view takes 500, so the old offset of 2000 has to come back to
    // 500.
    list->SetListItemCount(20, /*resetPosition=*/false);
    RunFrames(1);
    EXPECT_FLOAT_EQ(Offset(), 20 * 50 - 500) << "clamped to the shorter list";
    EXPECT_EQ(list->GetShownItemByIndex(40), nullptr);

    list->SetListItemCount(20, /*resetPosition=*/true);
    EXPECT_FLOAT_EQ(Offset(), 0);
    EXPECT_EQ(TopIndex(), 0);
}

TEST_F(ListViewTest, MovingToARowPutsItAtTheOffsetWithinReach) {
    Start(100, /*tallRows=*/true);
    // The offset is measured down from the viewport's top, which puts the row's top at 480. The
    // row's own rectangle is checked because the content's offset also depends on the heights of
    // the rows above.
    list->MovePanelToItemIndex(30, 20);
    auto* row = list->GetShownItemByIndex(30);
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(500 - RectOf(row)->WorldRect().YMax(), 20, 0.01f);

    list->MovePanelToItemIndex(99, 0);  // the last row cannot reach the top
    auto* last = list->GetShownItemByIndex(99);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(RectOf(last)->WorldRect().y, 0, 0.01f);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);
}

TEST_F(ListViewTest, RowsComeFromTheTemplateOfTheirName) {
    // Index 1 asks for a name that has no template, so the callback returns null there; the rows
    // on either side must still appear.
    list->InitListView(3, [](ui::RecyclingListView& view, int index) -> ui::ListRow* {
        return view.NewListViewItem(index == 1 ? "Missing" : "Tall");
    });
    EXPECT_EQ(list->ShownItemCount(), 2) << "no template, no row";
    EXPECT_EQ(list->GetShownItemByIndex(0)->TemplateName(), "Tall");
    EXPECT_EQ(list->GetShownItemByIndex(1), nullptr);
    EXPECT_FALSE(scroll->Owner()->GetTransform()->Find("Tall")->Owner()->ActiveSelf()) << "templates stay hidden";
}

TEST_F(ListViewTest, RemovingTheFirstRowsKeepsTheViewOnTheRowsItShowed) {
    Start(200, /*tallRows=*/true);
    list->MovePanelToItemIndex(40, -20);  // row 40's top 20 above the view's top
    RunFrames(1);
    ASSERT_EQ(list->FirstVisibleIndex(), 40);
    const float topOfView = RectOf(scroll->Owner())->WorldRect().YMax();
    const float rowTop = RectOf(list->GetShownItemByIndex(40))->WorldRect().YMax();
    EXPECT_FALSE(list->IsScrolledToEnd());
    const int askedBefore = asked;

    // Set before the removal, so that a request made during it would already map to the right
    // item: index 33 becomes item 33 + 7 = 40.
    firstItem = 7;  // the seven oldest went (one of them tall)
    list->RemoveFirstItems(7);
    RunFrames(1);
    EXPECT_EQ(list->ItemCount(), 193);
    EXPECT_EQ(list->FirstVisibleIndex(), 33);
    // Fetched by the new index, yet the name must still be the one given before the removal: the
    // row object stays and is renumbered, not filled again.
    ui::ListRow* same = list->GetShownItemByIndex(33);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Owner()->Name(), "row40") << "the same item at the top";
    EXPECT_EQ(same->ItemIndex(), 33);
    EXPECT_NEAR(RectOf(same)->WorldRect().YMax(), rowTop, 0.01f) << "and where it was";
    EXPECT_NEAR(RectOf(scroll->Owner())->WorldRect().YMax(), topOfView, 0.01f);
    EXPECT_EQ(asked, askedBefore) << "no shown row is asked for again";
    // The heights measured move with their rows: row 33 (item 40) is a tall one again.
    EXPECT_FLOAT_EQ(list->ItemTop(34) - list->ItemTop(33), 120);

    // 192 is the last index once 193 items are left.
    list->MovePanelToItemIndex(192, 0);
    EXPECT_TRUE(list->IsScrolledToEnd());
    list->RemoveFirstItems(1000);  // more than there are
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_TRUE(list->IsScrolledToEnd()) << "an empty list shows its end";
}

}  // namespace
