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

class ItemsListViewTest : public vtest::WidgetFixture {
protected:
    ItemsListViewTest() {
        settings->prefabAppButton = ButtonTemplate();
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
    EXPECT_EQ(holder->PendingSection(), abc);
    Advance(10ms);
    EXPECT_EQ(Shown(), (Names{"a", "b", "c"}));
    EXPECT_EQ(Listed(), (Names{"a", "b", "c"}));
    EXPECT_EQ(holder->PendingSection(), nullptr) << "the filling has ended";
    EXPECT_EQ(holder->Buttons()[1]->ItemSettings(), b);
    RunFor(100ms);
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(ItemsListViewTest, ASectionWithoutChildrenEndsTheFillingAtOnce) {
    for (SectionItem* empty : {Section("none", {}), engine::Engine::Current().New<SectionItem>()}) {
        Open(empty);
        holder->OnStartShow();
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
    holder->OnStartShow();
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{});
}

TEST_F(ItemsListViewTest, ShowingAgainReturnsTheOldButtonsBeforeMakingNewOnes) {
    Open(abc);
    holder->OnStartShow();
    RunFor(50ms);
    const int parked = holder->Pool()->Count();

    Open(Section("two", {c, a}));
    holder->OnStartShow();
    EXPECT_TRUE(holder->Buttons().empty());
    EXPECT_EQ(Shown(), Names{});
    EXPECT_EQ(holder->Pool()->Count(), parked + 3);
    RunFor(50ms);
    EXPECT_EQ(Shown(), (Names{"c", "a"}));
    EXPECT_EQ(holder->Pool()->Count(), parked + 1) << "both came from the pool";
}

TEST_F(ItemsListViewTest, StopsFillingWhenTheHolderIsNoLongerActive) {
    Open(abc);
    holder->OnStartShow();
    RunFrames(1);
    list->SetActive(false);
    RunFor(50ms);
    list->SetActive(true);
    EXPECT_EQ(Listed(), Names{"a"});
    EXPECT_EQ(holder->PendingSection(), nullptr);
}

TEST_F(ItemsListViewTest, GoItemsListWithAPageOnTopKeepsTheSection) {
    Open(abc);
    Open(a);
    EXPECT_EQ(holder->PendingSection(), abc);
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    wizard->Stack().push(b);
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);  // another event
    EXPECT_EQ(holder->PendingSection(), abc);
}

TEST_F(ItemsListViewTest, AfterHidingEveryButtonIsIdleInThePool) {
    RunFor(100ms);
    ASSERT_EQ(holder->Pool()->Count(), 3) << "preloaded";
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
    Open(next);  // a click on the list while it still fills
    RunFor(50ms);
    EXPECT_EQ(holder->PendingSection(), next) << "the older filling ended after the newer section came";

    holder->OnStartHide();
    holder->OnFinishHide();
    holder->OnStartShow();
    Advance(1ms);
    holder->OnStartHide();  // hidden and shown again before this filling ended
    holder->OnFinishHide();
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{}) << "a finished hide cancels the filling";
}

TEST_F(ItemsListViewTest, PreloadsTheInitialPoolOverFrames) {
    EXPECT_EQ(holder->Pool()->Count(), 0);
    RunFrames(1);
    EXPECT_LE(holder->Pool()->Count(), 1) << "one button per frame per request";
    RunFor(200ms);
    EXPECT_EQ(holder->Pool()->Count(), 3);
    EXPECT_EQ(holder->Pool()->Parking()->Owner()->Name(), "poolVelButton");
}

TEST_F(ItemsListViewTest, DestroyingTheScreenDisposesItsPoolAndStopsListening) {
    RunFor(100ms);
    ASSERT_EQ(holder->Pool()->Count(), 3);
    engine::Ref<engine::SceneObject> parked(holder->Pool()->Parking()->GetChild(0)->Owner());
    Open(abc);
    engine::Destroy(holder);  // the component only; its object stays
    RunFrames(1);
    EXPECT_FALSE(parked) << "the parked buttons went with the pool";
    Open(abc);  // no listener left to call
    RunFor(50ms);
    EXPECT_EQ(Shown(), Names{});
}

}  // namespace
