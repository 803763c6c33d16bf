/*
 * Checks how a holder controls the scroll view around it while its page is shown and hidden. The
 * fixture hangs the holder on the content of a scroll view inside a view, and the test samples the
 * scroll state during and after each change, with waits chosen against the 0.3 s show and the 0.2
 * s hide.
 */
#include "app/Holders/BaseHolder.h"

#include "app/Holders/NavigationFixture.h"
#include "flow/View.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

// Makes two accessors of the base callable from the tests.
class Holder : public Vellor::Holders::BaseHolder {
public:
    using BaseHolder::RectTransform;
    using BaseHolder::ScrollRect;
};

// A view with a scroll view whose content, much taller than the screen, carries the holder.
class BaseHolderTest : public NavigationFixture {
protected:
    BaseHolderTest() {
        auto* viewObject = ui::CreateUiObject("Page", canvas->GetTransform());
        view = viewObject->AddComponent<flow::View>();
        view->viewName = "Page";
        view->showAnimation.duration = 0.3f;
        view->hideAnimation.duration = 0.2f;
        auto* scrollObject = ui::CreateUiObject("Scroll", viewObject->GetTransform());
        ui::RectOf(scrollObject)->SizeDelta({1080, 1920});
        scroll = scrollObject->AddComponent<ui::ScrollView>();
        auto* content = ui::CreateUiObject("Content", scrollObject->GetTransform());
        rect = ui::RectOf(content);
        rect->AnchorMin({0, 1});
        rect->AnchorMax({1, 1});
        rect->Pivot({0.5f, 1});
        rect->SizeDelta({0, 6000});
        scroll->Content(rect);
        holder = content->AddComponent<Holder>();
        Unlock();
    }

    flow::View* view = nullptr;
    ui::ScrollView* scroll = nullptr;
    ui::RectTransform* rect = nullptr;
    Holder* holder = nullptr;
};

TEST_F(BaseHolderTest, FindsTheScrollViewOnAnAncestorAndItsOwnRect) {
    EXPECT_EQ(holder->ScrollRect(), scroll);
    EXPECT_EQ(holder->RectTransform(), rect);
}

TEST_F(BaseHolderTest, EachShowStartsAtTheTopAndScrollsOnlyOnceItHasShown) {
    view->Show();
    RunFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(scroll->Enabled());

    rect->AnchoredPosition({0, 2500});  // the user scrolled down
    view->Hide();
    // Scrolling stops as soon as the hide begins and stays off after it; by then the content is
    // back at the top.
    EXPECT_FALSE(scroll->Enabled());
    RunFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(scroll->Enabled());
    EXPECT_EQ(rect->AnchoredPosition(), (engine::Vector2{0, 0}));

    // Moved while hidden, so the reset seen right after Show must come from the show itself and
    // not from the earlier hide.
    rect->AnchoredPosition({0, 1200});
    wizard->OnBtnClick.Execute(NewItem<Vellor::Contents::SectionItem>("S"));
    ASSERT_TRUE(wizard->TransitionState());
    view->Show();
    EXPECT_EQ(rect->AnchoredPosition(), (engine::Vector2{0, 0}));
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 1.0f);
    // At 150 ms the 300 ms show is half done, so scrolling is off and the transition open; 250 ms
    // more makes 400 and ends both.
    RunFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(scroll->Enabled());
    EXPECT_TRUE(wizard->TransitionState());
    RunFor(std::chrono::milliseconds(250));
    EXPECT_TRUE(scroll->Enabled());
    EXPECT_FALSE(wizard->TransitionState());  // the show's end ended the transition
}

}  // namespace
}  // namespace vtest
