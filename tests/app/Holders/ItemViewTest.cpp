/*
 * Drives the item view by hand: a page is pushed on the wizard's stack, the go-to-item-view event
 * makes it the holder's pending page, and OnStartShow begins a filling that the tests step through
 * with a simulated clock. What came out is read twice, from the active children of the column and
 * from the holder's own lists of widgets. The event has to come before the show, and OnStartHide
 * before OnFinishHide. Later tests cover the pools, the batches of a long page and the scroll
 * offset kept for Back.
 */
#include "app/Holders/ItemView.h"

#include "app/UI/WidgetFixture.h"
#include "flow/GameEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Vellor::Contents::ContentItem;
using Vellor::Holders::HolderItemView;
using Names = std::vector<std::string>;

// The settings are filled in before the holder is added to the column, so it starts with these
// templates, a 10 ms tick and an empty pool.
class ItemViewTest : public vtest::WidgetFixture {
protected:
    ItemViewTest() {
        settings->prefabDescription = TextTemplate<Vellor::UI::VelDescription>(false);
        settings->prefabNotice = TextTemplate<Vellor::UI::VelNotice>(true);
        settings->prefabPicture = PictureTemplate();
        settings->prefabVideo = VideoTemplate();
        // With nothing preloaded, a pool's count after a hide is exactly the number of widgets the
        // page used.
        settings->countObjectInInitialPool = 0;
        settings->delayInstantiateContentPrefabsInMS = 10;
        wizard = ContentWizard::Instance();
        auto* scroll = Element("Scroll", canvas, 800, 1600);
        scroll->AddComponent<ui::ScrollView>();
        column = Element("Column", scroll, 0, 1600);
        auto* layout = column->AddComponent<ui::VerticalLayoutGroup>();
        layout->ChildControlHeight(false);
        layout->ChildForceExpandHeight(false);
        holder = column->AddComponent<HolderItemView>();

        sprite = MakeSprite(1000, 500);
        // One block of each kind, with the texts at 0 and 2. Leaving out pictures and videos
        // therefore also shows that the remaining blocks keep their order across a gap.
        mixed = Page("mixed", {std::make_shared<ContentItem::Description>("About pictures"),
                               std::make_shared<ContentItem::Picture>(sprite),
                               std::make_shared<ContentItem::Notice>("Tap to zoom"),
                               std::make_shared<ContentItem::Video>(nullptr)});
    }

    // Pushes before sending, because the event names no page: the holder has to find it on the
    // stack. The show itself is left to the test.
    void Open(Vellor::Contents::Item* item) {
        wizard->Stack().push(item);
        flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    }
    // Looks at the scene rather than at the holder, so a widget that was released but left active
    // in the column would still be noticed.
    Names Shown() const {
        Names names;
        for (engine::Transform* child : column->GetTransform()->Children())
            if (child->Owner()->ActiveSelf()) names.push_back(child->Owner()->Name());
        return names;
    }
    // Counts what the holder believes it shows, over the four kinds of block.
    std::size_t OnScreen() const {
        return holder->Descriptions().size() + holder->Notices().size() + holder->Pictures().size() + holder->Videos().size();
    }
    void Hide() {
        holder->OnStartHide();
        holder->OnFinishHide();
    }

    ContentWizard* wizard = nullptr;
    engine::SceneObject* column = nullptr;
    HolderItemView* holder = nullptr;
    engine::Sprite* sprite = nullptr;
    ContentItem* mixed = nullptr;
};

TEST_F(ItemViewTest, ShowsEveryBlockInOrderWithExtendedContentAndOnlyTextsWithout) {
    struct Case {
        bool extended;
        Names names;
    };
    // The case without extended content has to run first. The other one leaves a parked picture
    // and a parked video behind after its Hide, and the checks for untouched pools would then find
    // one child instead of none.
    for (const Case& c : {Case{false, {"Description", "Notice"}}, Case{true, {"Description", "Picture", "Notice", "Video"}}}) {
        SCOPED_TRACE(c.extended);
        ExtendedContent(c.extended);
        Open(mixed);
        holder->OnStartShow();
        RunFor(100ms);
        EXPECT_EQ(Shown(), c.names);
        EXPECT_EQ(holder->PendingPage(), nullptr);
        ASSERT_EQ(holder->Descriptions().size(), 1u);
        EXPECT_EQ(holder->Descriptions()[0]->TxtTextContent()->Text(), "About pictures");
        EXPECT_EQ(holder->Notices()[0]->TxtTextContent()->Text(), "Tap to zoom");
        if (c.extended) {
            ASSERT_EQ(holder->Pictures().size(), 1u);
            EXPECT_EQ(holder->Pictures()[0]->ImgPicture()->Sprite(), sprite);
            EXPECT_EQ(holder->Videos().size(), 1u);
        } else {
            EXPECT_TRUE(holder->Pictures().empty());
            EXPECT_TRUE(holder->Videos().empty());
            EXPECT_EQ(holder->PicturePool()->Parking()->ChildCount(), 0) << "the picture pool is untouched";
            EXPECT_EQ(holder->VideoPool()->Parking()->ChildCount(), 0);
        }
        Hide();
    }
}

TEST_F(ItemViewTest, MakesBlockIOneTickAfterBlockIMinusOne) {
    ExtendedContent(true);
    Open(mixed);
    holder->OnStartShow();
    EXPECT_EQ(OnScreen(), 0u);
    RunFrames(1);
    EXPECT_EQ(OnScreen(), 1u) << "block 0 at once (the next frame)";
    // Block 0 is there after one frame. For i = 1 the count is still 1 after 9 ms and becomes 2 at
    // 10 ms; the fourth block comes at 30 ms, which ends the filling.
    for (std::size_t i = 1; i < 4; ++i) {
        Advance(9ms);
        EXPECT_EQ(OnScreen(), i);
        Advance(1ms);
        EXPECT_EQ(OnScreen(), i + 1);
    }
    EXPECT_EQ(holder->PendingPage(), nullptr);
}

TEST_F(ItemViewTest, AnEmptyPageEndsAtOnceAndTheColumnIsLaidOutAfterTheLastBlock) {
    Open(Page("empty"));
    holder->OnStartShow();
    // Checked before any frame has run: a page without blocks is finished inside OnStartShow.
    EXPECT_EQ(holder->PendingPage(), nullptr);
    RunFrames(2);
    EXPECT_EQ(OnScreen(), 0u);
    EXPECT_TRUE(column->GetComponent<ui::VerticalLayoutGroup>()->Enabled());

    ExtendedContent(true);
    Open(mixed);
    holder->OnStartShow();
    RunFor(100ms);
    RunFrames(1);
    EXPECT_TRUE(column->GetComponent<ui::VerticalLayoutGroup>()->Enabled()) << "switched off and on again";
    // Stacked from the top in block order, each below the one before.
    float previousTop = 1e9f;
    // World y grows upwards, so each top has to be lower than the last. The huge start value lets
    // the first block pass.
    for (engine::Transform* child : column->GetTransform()->Children()) {
        if (!child->Owner()->ActiveSelf()) continue;
        const float top = ui::RectOf(child->Owner())->WorldRect().YMax();
        EXPECT_LT(top, previousTop) << child->Owner()->Name();
        previousTop = top;
    }
}

TEST_F(ItemViewTest, AfterHidingEveryWidgetIsIdleInItsPool) {
    ExtendedContent(true);
    Open(mixed);
    holder->OnStartShow();
    RunFor(100ms);
    ASSERT_EQ(OnScreen(), 4u);
    Hide();
    EXPECT_EQ(OnScreen(), 0u);
    EXPECT_EQ(Shown(), Names{});
    // One block of each kind was shown and nothing was preloaded, so one idle widget per pool
    // means that none was lost or returned twice.
    EXPECT_EQ(holder->DescriptionPool()->Count(), 1);
    EXPECT_EQ(holder->NoticePool()->Count(), 1);
    EXPECT_EQ(holder->PicturePool()->Count(), 1);
    EXPECT_EQ(holder->VideoPool()->Count(), 1);
    // A returned widget also loses the name it had in the column.
    EXPECT_EQ(holder->PicturePool()->Parking()->GetChild(0)->Owner()->Name(), "");
}

TEST_F(ItemViewTest, GoItemViewWithASectionOnTopKeepsThePage) {
    Open(mixed);
    Open(Section("s"));
    // The second event finds a section on top of the stack, which this view cannot show, so the
    // page from the first event stays pending.
    EXPECT_EQ(holder->PendingPage(), mixed);
    holder->OnStartShow();
    RunFor(100ms);
    EXPECT_EQ(Shown().size(), 4u);
}

TEST_F(ItemViewTest, AHideDuringTheFillingStopsIt) {
    ExtendedContent(true);
    Open(mixed);
    holder->OnStartShow();
    RunFrames(1);
    // One block exists by now and the other three are due at 10, 20 and 30 ms. The 100 ms that
    // follow would bring them all if the hide did not cancel the filling.
    Hide();
    RunFor(100ms);
    EXPECT_EQ(Shown(), Names{});
    EXPECT_EQ(OnScreen(), 0u);
}

TEST_F(ItemViewTest, PreloadsEachPoolIncludingPicturesAndVideosWithoutExtendedContent) {
    ExtendedContent(false);
    settings->countObjectInInitialPool = 2;
    // A second holder is needed because the fixture's own one was made while the setting was still
    // 0.
    auto* other = Element("Other", canvas, 800, 1600)->AddComponent<HolderItemView>();
    RunFor(200ms);
    EXPECT_EQ(other->DescriptionPool()->Count(), 2);
    EXPECT_EQ(other->NoticePool()->Count(), 2);
    EXPECT_EQ(other->PicturePool()->Count(), 2);
    EXPECT_EQ(other->VideoPool()->Count(), 2);
}

TEST_F(ItemViewTest, ALongPageFillsItsFirstScreenBlockByBlockAndTheRestInBatches) {
    constexpr int BLOCKS = 200;
    ContentItem::Blocks blocks;
    for (int i = 0; i < BLOCKS; ++i) blocks.push_back(std::make_shared<ContentItem::Description>("d" + std::to_string(i)));
    Open(Page("long", blocks));
    holder->OnStartShow();
    RunFrames(1);
    ASSERT_EQ(OnScreen(), 1u);
    std::size_t single = 1;
    // Follows the filling for as long as a tick adds a single block. The first tick that adds more
    // leaves the count different from `single`, which ends the loop. The bound on ticks keeps a
    // filling that never speeds up from looping forever.
    for (int tick = 0; tick < BLOCKS && OnScreen() == single; ++tick) {
        Advance(10ms);
        if (OnScreen() == single + 1) ++single;
    }
    ASSERT_EQ(OnScreen(), single + HolderItemView::BLOCKS_PER_TICK_BELOW_VIEW) << "a batch once the view is full";
    // The batches began when the blocks made one by one, all but the last (not fitted yet when
    // it was looked at), reached the viewport's bottom: not a block earlier.
    const float viewBottom = ui::RectOf(column->GetTransform()->Parent()->Owner())->WorldRect().y;
    auto bottom = [&](std::size_t i) { return ui::RectOf(holder->Descriptions()[i].Get())->WorldRect().y; };
    // The y of a world rect is its lower edge. With single = 10, for example, block 8 has reached
    // the bottom of the view and block 7 has not; block 9 was made because block 8 had no place
    // yet when the view was checked.
    EXPECT_LE(bottom(single - 2), viewBottom);
    EXPECT_GT(bottom(single - 3), viewBottom);
    EXPECT_NE(holder->PendingPage(), nullptr);

    // Ten ticks have to be enough for the rest. At one block per tick the 200 blocks would take
    // almost two seconds.
    RunFor(100ms);
    ASSERT_EQ(OnScreen(), static_cast<std::size_t>(BLOCKS));
    EXPECT_EQ(holder->PendingPage(), nullptr);
    for (int i = 0; i < BLOCKS; ++i)
        EXPECT_EQ(holder->Descriptions()[static_cast<std::size_t>(i)]->TxtTextContent()->Text(), "d" + std::to_string(i));
    // Walks the active children and the holder's list side by side, since a batch could get the
    // texts right and still insert widgets at the wrong place in the column.
    std::size_t index = 0;
    for (engine::Transform* child : column->GetTransform()->Children()) {
        if (!child->Owner()->ActiveSelf()) continue;
        EXPECT_EQ(child->Owner(), holder->Descriptions()[index++]->Owner()) << "the column follows the block order";
    }
}

TEST_F(ItemViewTest, BackFromAnItemOpenedFromThePageShowsItAtItsOffsetAndBackPastItForgetsIt) {
    auto offset = [&] { return ui::RectOf(column)->AnchoredPosition().y; };
    Open(mixed);
    holder->OnStartShow();
    holder->OnFinishShow();
    RunFor(100ms);
    ui::RectOf(column)->AnchoredPosition({0, 350});
    // A link on the page opens another one; Back comes to this page again.
    Open(Page("linked"));
    // The page is still on the stack, below the linked one, while it is hidden. That is what lets
    // its offset survive until Back.
    Hide();
    wizard->Stack().pop();
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    holder->OnStartShow();
    // The column holds no blocks yet at this point, so the offset of 350 is applied later, once
    // the page has been filled again.
    EXPECT_EQ(offset(), 0) << "the blocks first";
    RunFor(100ms);
    EXPECT_FLOAT_EQ(offset(), 350);

    // Back past the page, and to it again: at its top.
    wizard->Stack().pop();
    // This time the page was popped before the hide, so its offset is dropped and the next visit
    // starts at 0.
    Hide();
    Open(mixed);
    holder->OnStartShow();
    RunFor(100ms);
    EXPECT_EQ(offset(), 0);
}

}  // namespace
