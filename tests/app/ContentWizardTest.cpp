/*
 * Drives the content wizard through clicks, broadcast events and the back key, and checks its
 * stack of visited items, its events and its transition lock. An accepted click pushes the item,
 * broadcasts the screen to go to and sets the lock; OnFinishShow releases it. Going back pops the
 * stack and broadcasts the screen of the new top, or the main menu when nothing is left. Clicks
 * are also throttled by a 250 ms window, so a test that wants a second one accepted must both run
 * OnFinishShow and advance the clock.
 */
#include "app/ContentWizard.h"

#include "app/Holders/NavigationFixture.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "flow/Popup.h"
#include "ui/Canvas.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::Contents::ContentItem;
using Vellor::Contents::SectionItem;

class ContentWizardTest : public NavigationFixture {
protected:
    // The tap is only fed in here; the frame that follows lets the wizard see it.
    void PressEscape() {
        engine::InputFeed::KeyTap(engine::KeyCode::Escape);
        RunFrames(1);
    }

    // Works on a copy because a stack can be read only by popping it. Inserting at the front turns
    // the order round, so the ids run from the bottom to the top.
    std::vector<std::string> StackIds() {
        std::vector<std::string> ids;
        auto copy = wizard->Stack();
        for (; !copy.empty(); copy.pop()) ids.insert(ids.begin(), copy.top()->Id);
        return ids;
    }

    // A popup in the database under `name`, with a short show and hide.
    void RegisterPopup(const std::string& name) {
        // The name is captured by value because the database calls this later, when the argument
        // may be gone.
        flow::PopupDatabase::Register(name, [name](engine::Transform* parent) {
            auto* root = ui::CreateUiObject(name, parent);
            auto* popup = root->AddComponent<flow::Popup>();
            popup->showAnimation.duration = 0.05f;
            popup->hideAnimation.duration = 0.05f;
            return root;
        });
    }
};

// The wizard starts locked: until Unlock, a click and a back request leave neither an event nor a
// stack entry.
TEST_F(ContentWizardTest, StaysLockedUntilTheFirstFinishedShow) {
    auto* section = NewItem<SectionItem>("S");
    EXPECT_EQ(engine::Application::TargetFrameRate(), ContentWizard::TARGET_FRAME_RATE);
    EXPECT_TRUE(wizard->TransitionState());
    Click(section);
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(wizard->Stack().empty());

    Unlock();
    EXPECT_FALSE(wizard->TransitionState());
    Click(section);
    EXPECT_EQ(TakeEvents(), Events{AppSettings::EVENT_GO_TO_ITEMS_LIST});
}

// Two separate guards are met in turn. B is dropped by the lock at 0 ms and by the window at 100
// ms, and is accepted at 300 ms, when both are past.
TEST_F(ContentWizardTest, AcceptsOneClickPerWindowAndNoneDuringATransition) {
    auto* a = NewItem<SectionItem>("A");
    auto* b = NewItem<ContentItem>("B");
    Unlock();
    Click(a);
    EXPECT_TRUE(wizard->TransitionState());
    Click(b);  // locked
    wizard->OnFinishShow.Execute();
    Advance(std::chrono::milliseconds(100));
    Click(b);  // unlocked, but inside the 250 ms window
    EXPECT_EQ(StackIds(), (std::vector<std::string>{"A"}));

    Advance(std::chrono::milliseconds(200));
    Click(b);
    EXPECT_EQ(StackIds(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(TakeEvents(), (Events{AppSettings::EVENT_GO_TO_ITEMS_LIST, AppSettings::EVENT_GO_TO_ITEM_VIEW}));
}

// A is accepted at 0 ms, B is dropped at 300 ms and accepted at 320 ms. Had the dropped click
// opened a window, the last one would fall 20 ms into it and be lost.
TEST_F(ContentWizardTest, AClickDroppedByTheLockOpensNoThrottleWindow) {
    auto* a = NewItem<SectionItem>("A");
    auto* b = NewItem<SectionItem>("B");
    Unlock();
    Click(a);
    Advance(std::chrono::milliseconds(300));
    Click(b);  // still locked: dropped before the throttle
    wizard->OnFinishShow.Execute();
    Advance(std::chrono::milliseconds(20));
    Click(b);
    EXPECT_EQ(StackIds(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ContentWizardTest, ReportsEachAcceptedClickWithItsDestinationAndId) {
    std::vector<std::pair<ContentWizard::TransitionDestination, std::string>> reports;
    ContentWizard::AnalyticsTransitionHook(
        [&](ContentWizard::TransitionDestination d, const std::string& id) { reports.emplace_back(d, id); });
    Unlock();
    Click(NewItem<SectionItem>("sec"));
    wizard->OnFinishShow.Execute();
    // The window must pass as well as the lock, or the second click would not be accepted and
    // there would be one report.
    Advance(std::chrono::milliseconds(300));
    Click(NewItem<ContentItem>("page"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(ContentWizard::TransitionDestination::Section, std::string("sec")));
    EXPECT_EQ(reports[1], std::make_pair(ContentWizard::TransitionDestination::Content, std::string("page")));
}

TEST_F(ContentWizardTest, GoBackPopsTheStackAndShowsTheNewTop) {
    struct Case {
        std::vector<bool> sections;  // the stack from the bottom: section (true) or page
        Events broadcast;
        std::size_t left;
        bool locked;
    };
    // With a section below a page, going back removes the page, finds the section on top and asks
    // for the items list, leaving one entry. An empty stack still asks for the main menu but sets
    // no lock, as no entry was removed.
    const Case cases[] = {
        {{}, {AppSettings::EVENT_GO_TO_MAIN_MENU}, 0, false},
        {{true}, {AppSettings::EVENT_GO_TO_MAIN_MENU}, 0, true},
        {{true, false}, {AppSettings::EVENT_GO_TO_ITEMS_LIST}, 1, true},
        {{true, false, true}, {AppSettings::EVENT_GO_TO_ITEM_VIEW}, 2, true},
    };
    Unlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections.size());
        while (!wizard->Stack().empty()) wizard->Stack().pop();
        for (bool s : c.sections) {
            if (s) wizard->Stack().push(NewItem<SectionItem>("s"));
            else wizard->Stack().push(NewItem<ContentItem>("p"));
        }
        // Drops events left from the case before, so the comparison below sees this request alone.
        TakeEvents();
        flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
        EXPECT_EQ(TakeEvents(), c.broadcast);
        EXPECT_EQ(wizard->Stack().size(), c.left);
        EXPECT_EQ(wizard->TransitionState(), c.locked);
        // While locked, a second back request is dropped.
        flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
        EXPECT_EQ(wizard->Stack().size(), c.left);
        // With the stack empty there was no lock, so the second request broadcasts the main menu
        // once more.
        EXPECT_EQ(TakeEvents().size(), c.locked ? 0u : 1u);
        wizard->OnFinishShow.Execute();  // the destination screen has shown
        EXPECT_FALSE(wizard->TransitionState());
    }
}

// An open popup takes the back key before the stack does, and the one shown last goes first. The
// stack therefore keeps its entry at the first press.
TEST_F(ContentWizardTest, TheBackKeyGoesBackOrHidesTheLastPopup) {
    RegisterPopup("Box");
    Unlock();
    Click(NewItem<SectionItem>("S"));
    wizard->OnFinishShow.Execute();
    TakeEvents();

    flow::Popup* first = flow::PopupDatabase::GetPopup("Box");
    flow::Popup* second = flow::PopupDatabase::GetPopup("Box");
    first->Show();
    second->Show();
    // Long enough for the 0.05 s show animations to end before the key is pressed.
    Advance(std::chrono::milliseconds(300));
    PressEscape();
    EXPECT_FALSE(second->IsVisible());
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(wizard->Stack().size(), 1u);

    Advance(std::chrono::milliseconds(300));
    // With the first popup out of the way as well, the next press reaches the stack.
    first->HideSilently();
    PressEscape();
    EXPECT_TRUE(wizard->Stack().empty());
    EXPECT_EQ(TakeEvents(), Events{AppSettings::EVENT_GO_TO_MAIN_MENU});
}

// While isCanGoBack is false the key leaves the stack alone; the same press works again once the
// flag is set.
TEST_F(ContentWizardTest, TheBackKeyIsIgnoredWhileBackIsBarred) {
    Unlock();
    Click(NewItem<SectionItem>("S"));
    wizard->OnFinishShow.Execute();
    wizard->isCanGoBack = false;
    Advance(std::chrono::milliseconds(300));
    PressEscape();
    EXPECT_EQ(wizard->Stack().size(), 1u);

    wizard->isCanGoBack = true;
    Advance(std::chrono::milliseconds(300));
    PressEscape();
    EXPECT_TRUE(wizard->Stack().empty());
}

// Keys pressed while the new screen slides in wait until its buttons take pointers again,
// then act there in order (the back key too); a click meanwhile is still dropped.
TEST_F(ContentWizardTest, KeysPressedDuringATransitionActOnceTheScreenHasShown) {
    using engine::Input;
    using engine::KeyCode;
    auto* group = canvas->AddComponent<ui::CanvasGroup>();
    Unlock();
    Click(NewItem<SectionItem>("S"));
    TakeEvents();
    Advance(std::chrono::milliseconds(300));
    // Tab goes in before Escape so that the order of the replay can be checked. Neither may show
    // as pressed while the lock lasts.
    engine::InputFeed::KeyTap(KeyCode::Tab);
    PressEscape();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Tab) || Input::GetKeyDown(KeyCode::Escape));
    Click(NewItem<ContentItem>("P"));
    EXPECT_EQ(wizard->Stack().size(), 1u);

    wizard->OnFinishShow.Execute();
    RunFrames(1);  // the screens take pointers again
    EXPECT_TRUE(group->BlocksRaycasts());
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Tab));
    // The replay is spread over frames: the first after the show gives pointers back, the second
    // brings Tab and the third Escape, which empties the stack. Escape acting together with Tab
    // would fail the size check.
    RunFrames(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Tab));
    EXPECT_EQ(wizard->Stack().size(), 1u);
    RunFrames(1);
    EXPECT_TRUE(wizard->Stack().empty());
    EXPECT_EQ(TakeEvents(), Events{AppSettings::EVENT_GO_TO_MAIN_MENU});

    // Gone with the wizard, the hold lets keys through again.
    EXPECT_TRUE(Input::KeysHeld());
    // Going back has set the lock again, so keys are held at this point. Destroying the wizard
    // must release them, as OnFinishShow can no longer do so.
    engine::Destroy(wizard->Owner());
    wizard = nullptr;
    RunFrames(1);
    EXPECT_FALSE(Input::KeysHeld());
}

// The groups follow the lock at the next frame and not within the click itself. The group on an
// inactive object must follow too, or a screen shown later could keep the wrong state.
TEST_F(ContentWizardTest, CanvasGroupsTakeNoPointersFromTheFrameAfterTheLock) {
    auto* top = canvas->AddComponent<ui::CanvasGroup>();
    auto* hidden = ui::CreateUiObject("Hidden", canvas->GetTransform());
    hidden->SetActive(false);
    auto* inner = hidden->AddComponent<ui::CanvasGroup>();
    Unlock();
    RunFrames(1);
    EXPECT_TRUE(top->BlocksRaycasts() && inner->BlocksRaycasts());

    Click(NewItem<ContentItem>("P"));
    EXPECT_TRUE(top->BlocksRaycasts());
    RunFrames(1);
    EXPECT_FALSE(top->BlocksRaycasts());
    EXPECT_FALSE(inner->BlocksRaycasts());

    wizard->OnFinishShow.Execute();
    RunFrames(1);
    EXPECT_TRUE(top->BlocksRaycasts() && inner->BlocksRaycasts());
}

TEST_F(ContentWizardTest, OpenChatReachesTheChatPopupUnlessATransitionRuns) {
    // The popup authored here lacks the chat popup's component, so reaching for it is
    // reported; what the chat popup does when shown is its own test's business.
    RegisterPopup(AppSettings::NamePopup::CHAT);
    // Counts log messages that name the missing component, the sign that the request got as far as
    // the popup. It stays 0 while locked and becomes 1 after Unlock.
    int reached = 0;
    engine::Application::LogMessageReceived().Add([&](const std::string& m, const std::string&, engine::LogType) {
        if (m.find("VelPopUpChat") != std::string::npos) ++reached;
    });
    engine::SetStderrThreshold(engine::LogType::Error);
    flow::GameEvents::Send(AppSettings::EVENT_OPEN_CHAT);  // still locked
    EXPECT_EQ(reached, 0);
    Unlock();
    flow::GameEvents::Send(AppSettings::EVENT_OPEN_CHAT);
    EXPECT_EQ(reached, 1);
}

TEST_F(ContentWizardTest, ExtendedContentAsksTheLocaleOnceAndFollowsTheResolverList) {
    engine::Device::OverrideLocale("en_GB.UTF-8");
    EXPECT_FALSE(ContentWizard::IsCanShowExtendedContent());
    // This locale would allow the extended content, yet the answer stays false because the first
    // one is kept.
    engine::Device::OverrideLocale("de_DE.UTF-8");
    EXPECT_FALSE(ContentWizard::IsCanShowExtendedContent());  // the resolver was asked once

    auto* page = NewItem<ContentItem>("P");
    page->info = {std::make_shared<ContentItem::Description>("d"), std::make_shared<ContentItem::Picture>()};
    EXPECT_EQ(page->Info().size(), 1u);

    // The kept resolver checks again when its list is replaced.
    engine::Device::OverrideLocale("en_GB.UTF-8");
    // An empty list bars no language, so even en_GB now gets the extended content and the page
    // shows its picture block again.
    Vellor::Contents::ResolverShowByLanguageCode::Instance()->LanguagesForOffContents({});
    EXPECT_TRUE(ContentWizard::IsCanShowExtendedContent());
    EXPECT_EQ(page->Info().size(), 2u);
    // The override outlives the wizard, so it is cleared for the tests that follow.
    engine::Device::OverrideLocale(std::nullopt);
}

}  // namespace
}  // namespace vtest
