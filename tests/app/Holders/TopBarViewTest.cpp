/*
 * Checks that the top bar takes its title from the navigation history and that its buttons
 * broadcast their events. The first group drives a single bar by calling its show hook, sending
 * events and pressing buttons directly. The second puts the bar into a flow of three screens,
 * where a click goes to the controller, the controller broadcasts a navigation, and the flow
 * changes the views while the bar updates its title. In both, the controller is unlocked before an
 * item is clicked.
 */
#include "app/Holders/TopBarView.h"
#include "app/Holders/VelButtonOpenChat.h"

#include "app/Holders/NavigationFixture.h"
#include "flow/View.h"
#include "flow/ViewFlow.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::Holders::TopBarView;

class TopBarViewTest : public NavigationFixture {
protected:
    // A bar whose fields are set before it is created, as a scene build does.
    TopBarView* MakeBar(bool withTitle) {
        auto* bar = ui::CreateUiObject("TopBar", canvas->GetTransform());
        // The object stays inactive while the component is added and filled, so the bar finds its
        // buttons and label in place when it is activated at the end.
        bar->SetActive(false);
        auto* view = bar->AddComponent<TopBarView>();
        back = ui::CreateUiObject("Back", bar->GetTransform())->AddComponent<ui::Button>();
        chat = ui::CreateUiObject("Chat", bar->GetTransform())->AddComponent<ui::Button>();
        view->btnGoBack = back;
        view->btnOpenChat = chat;
        // Otherwise the field keeps its default, which gives the tests a bar without a title
        // label.
        if (withTitle) view->txtTitle = ui::CreateUiObject("Title", bar->GetTransform())->AddComponent<ui::Label>();
        bar->SetActive(true);
        return view;
    }

    ui::Button* back = nullptr;
    ui::Button* chat = nullptr;
};

TEST_F(TopBarViewTest, TheTitleShowsTheTopOfTheHistoryWhenTheBarStartsToShow) {
    TopBarView* bar = MakeBar(true);
    // A leftover text shows that the bar really writes the title: with an empty history the label
    // is cleared, not left alone.
    bar->txtTitle->Text("stale");
    bar->OnStartShow();
    EXPECT_EQ(bar->txtTitle->Text(), "");

    Unlock();
    wizard->OnBtnClick.Execute(NewItem<Vellor::Contents::SectionItem>("S", "Pictures"));
    EXPECT_EQ(bar->txtTitle->Text(), "Pictures") << "a navigation sets it too";
    bar->txtTitle->Text("stale");
    bar->OnStartShow();
    EXPECT_EQ(bar->txtTitle->Text(), "Pictures");
}

TEST_F(TopBarViewTest, OnlyNavigationsToAScreenSetTheTitle) {
    TopBarView* bar = MakeBar(true);
    Unlock();
    Click(NewItem<Vellor::Contents::SectionItem>("S", "Pictures"));
    // None of these three leads to a list or a page, so the marker text has to survive each of
    // them.
    for (const char* other : {AppSettings::EVENT_GO_TO_MAIN_MENU, AppSettings::EVENT_OPEN_CHAT, "SomethingElse"}) {
        bar->txtTitle->Text("kept");
        flow::GameEvents::Send(other);
        EXPECT_EQ(bar->txtTitle->Text(), "kept") << other;
    }
    // No item was opened since the first click, yet the title returns: the bar reads it from the
    // top of the history, and the event only tells it when.
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    EXPECT_EQ(bar->txtTitle->Text(), "Pictures");
}

TEST_F(TopBarViewTest, ButtonsBroadcastTheirEventsOncePerWindowAlsoWithoutATitle) {
    TopBarView* bar = MakeBar(false);
    bar->OnStartShow();
    // Both buttons share one window. Back at 0 ms goes through, back and chat at 100 ms are
    // dropped, and chat at 300 ms goes through, which leaves one event of each kind.
    back->Press();
    Advance(std::chrono::milliseconds(100));
    back->Press();
    chat->Press();
    Advance(std::chrono::milliseconds(200));
    chat->Press();
    // Compared with the raw record, because TakeEvents would filter out exactly these two events.
    EXPECT_EQ(events, (Events{AppSettings::EVENT_GO_BACK, AppSettings::EVENT_OPEN_CHAT}));
}

TEST_F(TopBarViewTest, TheChatButtonBroadcastsOpenChat) {
    auto* object = ui::CreateUiObject("OpenChat", canvas->GetTransform());
    auto* button = object->AddComponent<ui::Button>();
    object->AddComponent<Vellor::Holders::VelButtonOpenChat>();
    button->Press();
    EXPECT_EQ(events, Events{AppSettings::EVENT_OPEN_CHAT});
}

TEST_F(TopBarViewTest, WithoutAChatHostTheChatButtonsAreHidden) {
    // Cleared before either button component is created, since they decide about showing when they
    // are set up.
    settings->chatHostName.clear();
    MakeBar(false);
    auto* object = ui::CreateUiObject("OpenChat", canvas->GetTransform());
    object->AddComponent<ui::Button>();
    object->AddComponent<Vellor::Holders::VelButtonOpenChat>();
    EXPECT_FALSE(chat->Owner()->ActiveSelf());
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_TRUE(back->Owner()->ActiveSelf());
}

// The shipped arrangement: one bar view that the flow shows with the list and the page.
class TopBarInTheFlowTest : public NavigationFixture {
protected:
    // The views come first, then the flow that names them, then a frame in which the flow can
    // start, and last the unlocking. The bar is deactivated for a moment so that its label is set
    // before it comes to life.
    TopBarInTheFlowTest() {
        for (const char* name : {"MainMenu", "ItemsList", "ItemView"}) MakeView(name);
        barView = MakeView("TopBar");
        barView->Owner()->SetActive(false);
        bar = barView->Owner()->AddComponent<TopBarView>();
        bar->txtTitle = ui::CreateUiObject("Title", barView->GetTransform())->AddComponent<ui::Label>();
        barView->Owner()->SetActive(true);

        auto* viewFlow = engine::SceneObject::Create("Flow")->AddComponent<flow::ViewFlow>();
        viewFlow->startNode = "MainMenu";
        viewFlow->nodes = {{"MainMenu", {"Vellor/MainMenu"}},
                           {"ItemsList", {"Vellor/ItemsList", "Vellor/TopBar"}, true},
                           {"ItemView", {"Vellor/ItemView", "Vellor/TopBar"}, true}};
        viewFlow->transitions = {{"", AppSettings::EVENT_GO_TO_MAIN_MENU, "MainMenu"},
                                 {"", AppSettings::EVENT_GO_TO_ITEMS_LIST, "ItemsList"},
                                 {"", AppSettings::EVENT_GO_TO_ITEM_VIEW, "ItemView"}};
        RunFrames(1);
        Unlock();
    }

    flow::View* MakeView(const std::string& name) {
        auto* view = ui::CreateUiObject(name, canvas->GetTransform())->AddComponent<flow::View>();
        view->category = "Vellor";
        view->viewName = name;
        // A hide of 0.15 s followed by a show of 0.25 s takes 0.4 s, so the 500 ms in Settle cover
        // both even when they run one after the other.
        view->showAnimation.duration = 0.25f;
        view->hideAnimation.duration = 0.15f;
        return view;
    }
    // The animations run out and the new screen reports its finished show, as a holder does.
    void Settle() {
        RunFor(std::chrono::milliseconds(500));
        wizard->OnFinishShow.Execute();
    }

    flow::View* barView = nullptr;
    TopBarView* bar = nullptr;
};

TEST_F(TopBarInTheFlowTest, TheTitleFollowsEveryNavigationFromItsFirstFrame) {
    using Vellor::Contents::ContentItem;
    using Vellor::Contents::SectionItem;
    auto* browsing = NewItem<SectionItem>("browsing", "Browsing");
    auto* page = NewItem<ContentItem>("page", "The main menu");
    auto* nested = NewItem<SectionItem>("nested", "Sections inside sections");
    auto* pictures = NewItem<SectionItem>("pictures", "Pictures");
    struct Step {
        Vellor::Contents::Item* open;  // nullptr: "GoBack"
        const char* title;             // nullptr: the bar goes away
        flow::Visibility barThen;      // the bar right after the step: the path it takes
    };
    // The history behind the steps is: browsing; browsing, page; browsing; browsing, nested;
    // browsing; empty; pictures; pictures, page. The title is the last entry each time. The bar
    // stays up between list and page, but going from list to list enters the same node again, so
    // the bar starts to hide first and comes back afterwards.
    const Step steps[] = {
        {browsing, "Browsing", flow::Visibility::Showing},                // from the main menu
        {page, "The main menu", flow::Visibility::Shown},                 // list -> page: it stays up
        {nullptr, "Browsing", flow::Visibility::Shown},                   // page -> back -> list
        {nested, "Sections inside sections", flow::Visibility::Hiding},   // the list node anew
        {nullptr, "Browsing", flow::Visibility::Hiding},
        {nullptr, nullptr, flow::Visibility::Hiding},                     // back to the main menu
        {pictures, "Pictures", flow::Visibility::Showing},                // and in again
        {page, "The main menu", flow::Visibility::Shown},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.open ? step.open->Id : std::string("back"));
        if (step.open) Click(step.open);
        else flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
        // Checked before any frame runs, so the flow has to react within the click or the
        // broadcast itself.
        EXPECT_EQ(barView->State(), step.barThen);
        // On the way to the main menu the text is not checked, only that the bar disappears.
        if (step.title) {
            EXPECT_EQ(bar->txtTitle->Text(), step.title) << "as the screen changes";
        }
        Settle();
        // After settling, the bar must be visible again even where it was hiding right after the
        // step.
        EXPECT_EQ(barView->IsVisible(), step.title != nullptr);
        if (step.title) {
            EXPECT_EQ(bar->txtTitle->Text(), step.title);
        }
    }
}

}  // namespace
}  // namespace vtest
