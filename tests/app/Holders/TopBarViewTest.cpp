#include "app/Holders/TopBarView.h"
#include "app/Holders/VelButtonOpenChat.h"

#include "app/Holders/NavigationFixture.h"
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
        bar->SetActive(false);
        auto* view = bar->AddComponent<TopBarView>();
        back = ui::CreateUiObject("Back", bar->GetTransform())->AddComponent<ui::Button>();
        chat = ui::CreateUiObject("Chat", bar->GetTransform())->AddComponent<ui::Button>();
        view->btnGoBack = back;
        view->btnOpenChat = chat;
        if (withTitle) view->txtTitle = ui::CreateUiObject("Title", bar->GetTransform())->AddComponent<ui::Label>();
        bar->SetActive(true);
        return view;
    }

    ui::Button* back = nullptr;
    ui::Button* chat = nullptr;
};

TEST_F(TopBarViewTest, TheTitleShowsTheTopOfTheHistoryWhenTheBarStartsToShow) {
    TopBarView* bar = MakeBar(true);
    bar->txtTitle->Text("stale");
    bar->OnStartShow();
    EXPECT_EQ(bar->txtTitle->Text(), "");

    Unlock();
    wizard->OnBtnClick.Execute(NewItem<Vellor::Contents::SectionItem>("S", "Pictures"));
    EXPECT_EQ(bar->txtTitle->Text(), "");  // not while it stays visible
    bar->OnStartShow();
    EXPECT_EQ(bar->txtTitle->Text(), "Pictures");
}

TEST_F(TopBarViewTest, ButtonsBroadcastTheirEventsOncePerWindowAlsoWithoutATitle) {
    TopBarView* bar = MakeBar(false);
    bar->OnStartShow();
    back->Press();
    Advance(std::chrono::milliseconds(100));
    back->Press();
    chat->Press();
    Advance(std::chrono::milliseconds(200));
    chat->Press();
    EXPECT_EQ(events, (Events{AppSettings::EVENT_GO_BACK, AppSettings::EVENT_OPEN_CHAT}));
}

TEST_F(TopBarViewTest, TheChatButtonBroadcastsOpenChat) {
    auto* object = ui::CreateUiObject("OpenChat", canvas->GetTransform());
    auto* button = object->AddComponent<ui::Button>();
    object->AddComponent<Vellor::Holders::VelButtonOpenChat>();
    button->Press();
    EXPECT_EQ(events, Events{AppSettings::EVENT_OPEN_CHAT});
}

}  // namespace
}  // namespace vtest
