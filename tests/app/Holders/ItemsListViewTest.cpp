/*
 * Checks how the items list turns the children of a section into pooled buttons. A section is
 * pushed on the wizard's stack, the go-to-items-list event makes it pending, and OnStartShow
 * starts a filling that adds a button per tick until the section or the view is used up. The first
 * fixture uses a plain list and looks at timing, pooling and interruption. The second puts a
 * hundred rows in a working scroll view, where buttons exist for the visible rows and spacers take
 * the place of the others.
 */
#include "app/Holders/ItemsListView.h"

#include "app/UI/WidgetFixture.h"
#include "flow/GameEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;
using Vellor::Holders::HolderItemsList;

// Gives a holder three items, of which b is a section and a and c are pages, so the lists mix both
// kinds. The list has no layout group: these tests look at order and count, not at positions.
class ItemsListViewTest : public vtest::WidgetFixture {
protected:
    ItemsListViewTest() {
        settings->prefabAppButton = ButtonTemplate();
        // The preload runs over the first frames. Tests that need an exact pool count let it
        // finish first or measure against a count of their own.
        settings->countObjectInInitialPool = 3;
        settings->delayInstantiateContentPrefabsInMS = 10;
        wizard = ContentWizard::Instance();
        auto* scroll = Element("Scroll", canvas, 800, 1600);
        scroll->AddComponent<ui::ScrollView>();
        list = Element("List", scroll, 0, 1600);
        holder = list->AddComponent<HolderItemsList>();
        a = Page("a");
        b = Section("b");
        c = Page("c");
        abc = Section("abc", {a, b, c});
    }

    // What the wizard does on a click, then the start of the view's show.
    void Open(Item* item) {
        // The event carries no item, so the section has to be on top of the stack before it is
        // sent. Starting the show is left to the test.
        wizard->Stack().push(item);
        flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
    }
    // The names of the active buttons under the holder, in child order.
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (engine::Transform* child : list->GetTransform()->Children())
            if (child->Owner()->ActiveSelf()) names.push_back(child->Owner()->Name());
        return names;
    }
    // Reads the holder's own list, where Shown reads the scene; after a hide both have to be
    // empty.
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (auto& button : holder->Buttons()) names.push_back(button->Owner()->Name());
        return names;
    }

    ContentWizard* wizard = nullptr;
    engine::SceneObject* list = nullptr;
    HolderItemsList* holder = nullptr;
    Item *a = nullptr, *b = nullptr, *c = nullptr;
    SectionItem* abc = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(ItemsListViewTest, MakesOneButtonPerChildOneTickApartInTheChildrensOrder) {
    RunFor(100ms);  // the preload is done
    Open(abc);
    holder->OnStartShow();
    EXPECT_EQ(Shown(), Names{});
    RunFrames(1);
    EXPECT_EQ(Shown(), Names{"a"}) << "the first at once (the next frame)";
    Advance(9ms);
    EXPECT_EQ(Shown(), Names{"a"});
    Advance(1ms);
    EXPECT_EQ(Shown(), (Names{"a", "b"}));
    // Two of three buttons exist, so the section is still pending. It is cleared in the tick that
    // makes the third, 20 ms after the first.
    EXPECT_EQ(holder->PendingSection(), abc);
    Advance(10ms);
    EXPECT_EQ(Shown(), (Names{"a", "b", "c"}));
    EXPECT_EQ(Listed(), (Names{"a", "b", "c"}));
    EXPECT_EQ(holder->PendingSection(), nullptr) << "the filling has ended";
    // The button refers to the item itself, not merely to its name.
    EXPECT_EQ(holder->Buttons()[1]->ItemSettings(), b);
    RunFor(100ms);
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(ItemsListViewTest, ASectionWithoutChildrenEndsTheFillingAtOnce) {
    // Covers a section that was given an empty list of children and one that was created without
    // setting anything.
    for (SectionItem* empty : {Section("none", {}), engine::Engine::Current().New<SectionItem>()}) {
        Open(empty);
        holder->OnStartShow();
        // No frame has run yet, so the filling ended inside OnStartShow.
        EXPECT_EQ(holder->PendingSection(), nullptr);
        RunFor(50ms);
        EXPECT_TRUE(holder->Buttons().empty());
    }
}

TEST_F(ItemsListViewTest, AShowWithoutANewSectionLeavesTheListEmpty) {
    Open(abc);
    holder->OnStartShow();
    RunFor(50ms);
    ASSERT_EQ(Listed().size(), 3u);
    // The first filling used up the pending section and no event has come since. The show still
    // returns the three old buttons, but has nothing to put in their place.
    holder->OnStartShow();
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{});
}

TEST_F(ItemsListViewTest, ShowingAgainReturnsTheOldButtonsBeforeMakingNewOnes) {
    Open(abc);
    holder->OnStartShow();
    RunFor(50ms);
    // The preload may overlap this filling, so the pool's count is taken as a base instead of
    // assuming a number.
    const int parked = holder->Pool()->Count();

    Open(Section("two", {c, a}));
    holder->OnStartShow();
    EXPECT_TRUE(holder->Buttons().empty());
    EXPECT_EQ(Shown(), Names{});
    // All three old buttons are back before a frame has run. The two new rows then take two of
    // them, which leaves parked + 1; a larger number would mean that new buttons had been created.
    EXPECT_EQ(holder->Pool()->Count(), parked + 3);
    RunFor(50ms);
    EXPECT_EQ(Shown(), (Names{"c", "a"}));
    EXPECT_EQ(holder->Pool()->Count(), parked + 1) << "both came from the pool";
}

TEST_F(ItemsListViewTest, StopsFillingWhenTheHolderIsNoLongerActive) {
    Open(abc);
    holder->OnStartShow();
    RunFrames(1);
    // Button b would be due 10 ms after a. The filling finds the holder inactive and gives up, and
    // activating the holder again does not resume it.
    list->SetActive(false);
    RunFor(50ms);
    list->SetActive(true);
    EXPECT_EQ(Listed(), Names{"a"});
    EXPECT_EQ(holder->PendingSection(), nullptr);
}

TEST_F(ItemsListViewTest, GoItemsListWithAPageOnTopKeepsTheSection) {
    Open(abc);
    Open(a);
    // The event came with a page on top of the stack, which a list cannot show, so the earlier
    // section stays pending.
    EXPECT_EQ(holder->PendingSection(), abc);
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    // Now a section is on top, but the events sent around it are not this view's own. The stack
    // alone does not change what is pending.
    wizard->Stack().push(b);
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);  // another event
    EXPECT_EQ(holder->PendingSection(), abc);
}

TEST_F(ItemsListViewTest, AfterHidingEveryButtonIsIdleInThePool) {
    RunFor(100ms);
    ASSERT_EQ(holder->Pool()->Count(), 3) << "preloaded";
    // Five rows need the three preloaded buttons and two new ones, so the pool is empty while the
    // list is shown and holds five after the hide. It keeps what it grew by.
    Open(Section("five", {a, b, c, Page("d"), Page("e")}));
    holder->OnStartShow();
    RunFor(100ms);
    ASSERT_EQ(Listed().size(), 5u);
    EXPECT_EQ(holder->Pool()->Count(), 0);

    holder->OnStartHide();
    holder->OnFinishHide();
    EXPECT_TRUE(holder->Buttons().empty());
    EXPECT_EQ(Shown(), Names{});
    EXPECT_EQ(holder->Pool()->Count(), 5);
    for (engine::Transform* parked : holder->Pool()->Parking()->Children()) EXPECT_EQ(parked->Owner()->Name(), "");
}

TEST_F(ItemsListViewTest, ANewSectionDuringAFillingIsNeitherMixedInNorForgotten) {
    Open(abc);
    holder->OnStartShow();
    RunFrames(1);
    SectionItem* next = Section("next", {c, a, b});
    // The older filling is still under way and clears the pending section when it ends. It must do
    // so only for its own section, or the click would be lost.
    Open(next);  // a click on the list while it still fills
    RunFor(50ms);
    EXPECT_EQ(holder->PendingSection(), next) << "the older filling ended after the newer section came";

    holder->OnStartHide();
    holder->OnFinishHide();
    holder->OnStartShow();
    // Long enough to start filling with `next`, but shorter than a tick, so the hide comes with
    // rows still to be made.
    Advance(1ms);
    holder->OnStartHide();  // hidden and shown again before this filling ended
    holder->OnFinishHide();
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{}) << "a finished hide cancels the filling";
}

TEST_F(ItemsListViewTest, PreloadsTheInitialPoolOverFrames) {
    EXPECT_EQ(holder->Pool()->Count(), 0);
    // Spreading the creation over frames avoids one long frame at the start, so a single frame may
    // bring one button at most.
    RunFrames(1);
    EXPECT_LE(holder->Pool()->Count(), 1) << "one button per frame per request";
    RunFor(200ms);
    EXPECT_EQ(holder->Pool()->Count(), 3);
    EXPECT_EQ(holder->Pool()->Parking()->Owner()->Name(), "poolVelButton");
}

TEST_F(ItemsListViewTest, DestroyingTheScreenDisposesItsPoolAndStopsListening) {
    RunFor(100ms);
    ASSERT_EQ(holder->Pool()->Count(), 3);
    // A reference that does not keep its object alive: it turns false when the parked button is
    // destroyed, which shows that the pool cleared up after itself.
    engine::Ref<engine::SceneObject> parked(holder->Pool()->Parking()->GetChild(0)->Owner());
    Open(abc);
    // The list object has to survive, because Shown still reads its children afterwards.
    engine::Destroy(holder);  // the component only; its object stays
    RunFrames(1);
    EXPECT_FALSE(parked) << "the parked buttons went with the pool";
    Open(abc);  // no listener left to call
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{});
}

// A long section on a column in a scroll view, as the shipped screen has it: buttons 200
// high, 20 apart, 10 of padding above; the viewport shows 1000 units, rows 0 to 4.
class LongItemsListTest : public vtest::WidgetFixture {
protected:
    static constexpr int ROWS = 100;
    // PITCH is the button's height of 200 plus the group's spacing of 20. It has to change
    // together with either of them, as the expected offsets are all computed from it.
    static constexpr float PITCH = 220, PAD_TOP = 10, PAD_BOTTOM = 30;

    LongItemsListTest() {
        settings->prefabAppButton = ButtonTemplate();
        settings->countObjectInInitialPool = 3;
        settings->delayInstantiateContentPrefabsInMS = 10;
        auto* viewport = Element("Scroll", canvas, 800, 1000);
        scroll = viewport->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        // Without inertia the column stays where ScrollTo puts it, instead of drifting on between
        // frames.
        scroll->Inertia(false);
        column = Element("Column", viewport, 0, 0);
        scroll->Content(ui::RectOf(column));
        auto* group = column->AddComponent<ui::VerticalLayoutGroup>();
        group->Spacing(20);
        group->Padding({0, 0, PAD_TOP, PAD_BOTTOM});
        group->ChildControlHeight(false);
        group->ChildForceExpandHeight(false);
        // The column takes its height from the layout, spacers included. The scroll view limits
        // its offset by that height, so the list has to be measured as a whole even though few
        // buttons exist.
        column->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
        holder = column->AddComponent<HolderItemsList>();
        std::vector<Item*> pages;
        for (int i = 0; i < ROWS; ++i) pages.push_back(Page("p" + std::to_string(i)));
        section = Section("long", pages);
        RunFor(100ms);  // the preload is done
    }

    // Pushes the section anew on each call, so a test that shows the list twice has to pop it in
    // between.
    void Show() {
        ContentWizard::Instance()->Stack().push(section);
        flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
        holder->OnStartShow();
        holder->OnFinishShow();
    }
    // Scrolls so that the viewport's top edge is `offset` units below the column's top.
    void ScrollTo(float offset) {
        ui::RectOf(column)->AnchoredPosition({0, offset});
        RunFrames(2);  // the rows follow, the column is laid out
    }
    Names Listed() const {
        Names names;
        for (auto& button : holder->Buttons()) names.push_back(button->Owner()->Name());
        return names;
    }
    // The range is half open: Rows(48, 54) gives p48 to p53.
    static Names Rows(int first, int last) {
        Names names;
        for (int i = first; i < last; ++i) names.push_back("p" + std::to_string(i));
        return names;
    }
    // The rows' buttons stand in row order among the column's active children.
    Names ActiveButtonsInChildOrder() const {
        // The spacers are active children of the column too, so the names are filtered by the
        // button component.
        Names names;
        for (engine::Transform* child : column->GetTransform()->Children())
            if (child->Owner()->ActiveSelf() && child->Owner()->GetComponent<Vellor::UI::VelButton>())
                names.push_back(child->Owner()->Name());
        return names;
    }
    // Takes an index into the current buttons, not a row number: with row 50 at the top,
    // ButtonTop(0) is the top of p50.
    float ButtonTop(int listed) const { return ui::RectOf(holder->Buttons()[listed].Get())->WorldRect().YMax(); }
    float ViewTop() const { return ui::RectOf(scroll->Owner())->WorldRect().YMax(); }

    ui::ScrollView* scroll = nullptr;
    engine::SceneObject* column = nullptr;
    HolderItemsList* holder = nullptr;
    SectionItem* section = nullptr;
};

TEST_F(LongItemsListTest, TheRowsInViewComeOneATickAndTheRestOfTheListAtOnce) {
    Show();
    RunFrames(1);
    EXPECT_EQ(Listed(), Rows(0, 1));
    // Row 4 starts at 10 + 4 * 220 = 890, inside the 1000 units of the view, and row 5 at 1110,
    // below it. So five rows come one by one, and the next tick ends the filling without making a
    // button.
    for (int made = 2; made <= 5; ++made) {
        Advance(10ms);
        EXPECT_EQ(Listed(), Rows(0, made));
        EXPECT_EQ(holder->PendingSection(), section);
    }
    Advance(10ms);  // row 5 lies below the view
    EXPECT_EQ(Listed(), Rows(0, 5));
    EXPECT_EQ(holder->PendingSection(), nullptr) << "the filling has ended";
    EXPECT_EQ(holder->RowCount(), ROWS);
    RunFrames(1);
    // 10 + 100 * 220 - 20 + 30 = 22020. The 20 is taken off because no spacing follows the last
    // row.
    EXPECT_FLOAT_EQ(ui::RectOf(column)->Height(), PAD_TOP + ROWS * PITCH - 20 + PAD_BOTTOM) << "the whole list's height";
    RunFor(100ms);
    EXPECT_EQ(Listed(), Rows(0, 5)) << "nothing more while the view stands still";
    EXPECT_LE(holder->Pool()->Count() + static_cast<int>(holder->Buttons().size()), 6);
}

TEST_F(LongItemsListTest, TheButtonsFollowTheViewBothWays) {
    Show();
    RunFor(100ms);
    // `last` is one past the last visible row. At 48.5 rows the view spans 10680 to 11680: row 47
    // ends at 10550 and is out, row 48 ends at 10770 and is in, and row 53 starts at 11670 and
    // just shows. That makes six rows, 48 to 53.
    struct Case {
        float offset;
        int first, last;
    } cases[] = {
        {PAD_TOP + 50 * PITCH, 50, 55},        // row 50 at the top edge
        {PAD_TOP + 48.5f * PITCH, 48, 54},     // back up: row 48 half out, row 53's top in view
        {PAD_TOP + 49 * PITCH, 49, 54},        // one row down
        {0, 0, 5},                             // the top
        {PAD_TOP + ROWS * PITCH - 20 + PAD_BOTTOM - 1000, 95, 100},  // the bottom
    };
    for (const Case& c : cases) {
        ScrollTo(c.offset);
        EXPECT_EQ(Listed(), Rows(c.first, c.last)) << "at " << c.offset;
        EXPECT_EQ(ActiveButtonsInChildOrder(), Rows(c.first, c.last)) << "at " << c.offset;
        EXPECT_EQ(holder->FirstRow(), c.first);
        EXPECT_EQ(holder->Buttons().front()->ItemSettings()->Id, "p" + std::to_string(c.first));
        // Each button stands where its row is: the spacers are as high as the rows they replace.
        const float rowTop = ViewTop() + c.offset - PAD_TOP - static_cast<float>(c.first) * PITCH;
        // For the offset of 48.5 rows this puts the top of row 48 at 110 units above the view's
        // edge. A spacer of the wrong height would shift the buttons although their names were
        // right.
        EXPECT_NEAR(ButtonTop(0), rowTop, 0.5f) << "at " << c.offset;
        // At most six rows are in view in these cases, so the limit leaves one spare button
        // however far the list was scrolled.
        EXPECT_LE(holder->Pool()->Count() + static_cast<int>(holder->Buttons().size()), 7) << "buttons are recycled";
    }
}

TEST_F(LongItemsListTest, BackToTheListShowsItWhereItWasAtOnceAndGoingBackPastItForgetsThat) {
    auto& stack = ContentWizard::Instance()->Stack();
    auto hide = [&] {
        holder->OnStartHide();
        holder->OnFinishHide();
    };
    Show();
    RunFor(100ms);
    const float offset = PAD_TOP + 40 * PITCH;
    ScrollTo(offset);
    // A page of the list opens: the list goes, and comes back with Back.
    stack.push(Page("p40"));
    // The section is still on the stack, under the page, when the list is hidden, so its position
    // is remembered.
    hide();
    stack.pop();
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
    holder->OnStartShow();
    EXPECT_FLOAT_EQ(ui::RectOf(column)->AnchoredPosition().y, offset);
    // No frame has run since OnStartShow: the rows in view are made inside that call.
    EXPECT_EQ(Listed(), Rows(40, 45)) << "the rows in view, in the frame of the show, not a filling from the top";
    EXPECT_EQ(holder->RowCount(), ROWS);
    holder->OnFinishShow();
    RunFrames(2);
    // Two frames give the scroll view the chance to pull the offset back. It would do so if the
    // column were shorter than 8810 + 1000 units.
    EXPECT_FLOAT_EQ(ui::RectOf(column)->AnchoredPosition().y, offset) << "the scroll view keeps it: the list is whole";
    EXPECT_NEAR(ButtonTop(0), ViewTop(), 0.5f);

    // Back past the list, then into it again: from the top.
    stack.pop();
    // With the section already popped, this hide forgets the position, and the next show fills
    // from row 0 again.
    hide();
    Show();
    EXPECT_FLOAT_EQ(ui::RectOf(column)->AnchoredPosition().y, 0);
    RunFrames(1);
    EXPECT_EQ(Listed(), Rows(0, 1));
}

TEST_F(LongItemsListTest, HidingGivesEveryButtonBackAndAShortListNeedsNoSpacers) {
    Show();
    RunFor(100ms);
    // Row 30 at the top means that rows are missing above and below, so both spacers are in use
    // when the hide comes.
    ScrollTo(PAD_TOP + 30 * PITCH);
    holder->OnStartHide();
    holder->OnFinishHide();
    EXPECT_TRUE(holder->Buttons().empty());
    EXPECT_EQ(holder->RowCount(), 0);
    RunFor(50ms);
    EXPECT_TRUE(ActiveButtonsInChildOrder().empty()) << "no row follows the view after the hide";

    ContentWizard::Instance()->Stack().push(Section("short", {Page("x"), Page("y")}));
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
    holder->OnStartShow();
    RunFor(50ms);
    EXPECT_EQ(Listed(), (Names{"x", "y"}));
    // Unlike ActiveButtonsInChildOrder, this takes all active children, so a spacer left on would
    // appear among the names.
    Names active;
    for (engine::Transform* child : column->GetTransform()->Children())
        if (child->Owner()->ActiveSelf()) active.push_back(child->Owner()->Name());
    EXPECT_EQ(active, (Names{"x", "y"})) << "the spacers are off";
    EXPECT_FLOAT_EQ(ui::RectOf(column)->Height(), PAD_TOP + 2 * PITCH - 20 + PAD_BOTTOM);
}

}  // namespace
