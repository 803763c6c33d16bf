#include "app/Holders/MainMenuView.h"

#include "app/Holders/NavigationFixture.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

class MainMenuViewTest : public NavigationFixture {};

TEST_F(MainMenuViewTest, EveryFinishedShowEndsTheTransition) {
    auto* menu = ui::CreateUiObject("MainMenu", canvas->GetTransform())->AddComponent<Vellor::Holders::MainMenuView>();
    ASSERT_TRUE(wizard->TransitionState());
    menu->OnFinishShow();  // the first show: the controller's set-up runs
    EXPECT_FALSE(wizard->TransitionState());

    wizard->OnBtnClick.Execute(NewItem<Vellor::Contents::SectionItem>("S"));
    Advance(std::chrono::milliseconds(300));
    wizard->OnFinishShow.Execute();
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
    ASSERT_TRUE(wizard->TransitionState());
    menu->OnFinishShow();  // back at the main menu
    EXPECT_FALSE(wizard->TransitionState());
}

}  // namespace
}  // namespace vtest
