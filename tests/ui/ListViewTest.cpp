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
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 0});
        scroll->Content(content);
        list = view->AddComponent<ui::RecyclingListView>();
        for (const char* name : {"Short", "Tall"}) {
            auto* row = Box(name, {0, 0}, {400, 50}, view);
            row->AddComponent<ui::Image>();
            list->AddTemplate(row);
        }
    }
    void Start(int count, bool tallRows = false) {
        list->InitListView(count, [this, tallRows](ui::RecyclingListView& view, int index) -> ui::ListRow* {
            ++asked;
            bool tall = tallRows && index % 5 == 0;
            ui::ListRow* row = view.NewListViewItem(tall ? "Tall" : "Short");
            if (!row) return nullptr;
            if (!row->IsInitHandlerCalled()) {
                row->IsInitHandlerCalled(true);
                ++initialised;
            }
            row->Owner()->Name("row" + std::to_string(index));
            RectOf(row)->Height(tall ? 120 : 50);
            return row;
        });
    }
    float Offset() { return RectOf(scroll->Content()->Owner())->AnchoredPosition().y; }
    // The row shown at the viewport's top edge.
    int TopIndex() {
        float top = RectOf(scroll->Owner())->WorldRect().YMax();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (auto* r = list->GetShownItemByIndex(i); r && RectOf(r)->WorldRect().YMax() >= top - 0.01f &&
                                                         RectOf(r)->WorldRect().y < top - 0.01f)
                return i;
        return -1;
    }
    ui::ScrollView* scroll = nullptr;
    ui::RecyclingListView* list = nullptr;
    int asked = 0;
    int initialised = 0;
};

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
    EXPECT_EQ(initialised, list->RowsMade());
    EXPECT_GE(asked, 2000);
}

TEST_F(ListViewTest, ChangingTheCountKeepsOrResetsThePosition) {
    Start(100);
    list->MovePanelToItemIndex(40, 0);
    EXPECT_FLOAT_EQ(Offset(), 40 * 50);
    EXPECT_EQ(TopIndex(), 40);

    list->SetListItemCount(150, /*resetPosition=*/false);
    EXPECT_FLOAT_EQ(Offset(), 40 * 50);
    EXPECT_FLOAT_EQ(scroll->Content()->Height(), 150 * 50);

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
    list->InitListView(3, [](ui::RecyclingListView& view, int index) -> ui::ListRow* {
        return view.NewListViewItem(index == 1 ? "Missing" : "Tall");
    });
    EXPECT_EQ(list->ShownItemCount(), 2) << "no template, no row";
    EXPECT_EQ(list->GetShownItemByIndex(0)->TemplateName(), "Tall");
    EXPECT_EQ(list->GetShownItemByIndex(1), nullptr);
    EXPECT_FALSE(scroll->Owner()->GetTransform()->Find("Tall")->Owner()->ActiveSelf()) << "templates stay hidden";
}

}  // namespace
