/*
 * Checks how a view component binds buttons to actions or to broadcast events. The buttons bound
 * in one call share a throttle window, entries that cannot be bound are passed over, and the
 * bindings end with the component's object. The tests press buttons directly and move the clock to
 * get in or out of the window.
 */
#include "app/Holders/UIViewChildAbstract.h"

#include "app/Holders/NavigationFixture.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::Holders::UIViewChildAbstract;

// Makes the two binding methods public so that the tests can call them from outside the class.
class Binder : public UIViewChildAbstract {
public:
    using UIViewChildAbstract::AddButtonsListenersAction;
    using UIViewChildAbstract::AddButtonsListenersEvent;
};

class ButtonBindingTest : public NavigationFixture {
protected:
    ui::Button* NewButton(const std::string& name) {
        return ui::CreateUiObject(name, canvas->GetTransform())->AddComponent<ui::Button>();
    }
    std::function<void()> Note(const std::string& what) {
        return [this, what] { ran.push_back(what); };
    }

    // This initialiser may use the canvas because the base fixture's constructor has already
    // created it.
    Binder* binder = ui::CreateUiObject("Binder", canvas->GetTransform())->AddComponent<Binder>();
    std::vector<std::string> ran;
};

TEST_F(ButtonBindingTest, ButtonsOfOneCallShareOneWindowAndOtherCallsHaveTheirOwn) {
    ui::Button* back = NewButton("Back");
    ui::Button* chat = NewButton("Chat");
    ui::Button* alone = NewButton("Alone");
    binder->AddButtonsListenersAction({{back, Note("back")}, {chat, Note("chat")}});
    binder->AddButtonsListenersAction({{alone, Note("alone")}});

    back->Press();
    Advance(std::chrono::milliseconds(100));
    chat->Press();   // same call, inside the window
    alone->Press();  // its own window
    Advance(std::chrono::milliseconds(200));
    chat->Press();
    EXPECT_EQ(ran, (std::vector<std::string>{"back", "alone", "chat"}));
}

TEST_F(ButtonBindingTest, MissingButtonsAndActionsAreSkipped) {
    ui::Button* gone = NewButton("Gone");
    ui::Button* kept = NewButton("Kept");
    ui::Button* silent = NewButton("Silent");
    engine::Destroy(gone->Owner());
    binder->AddButtonsListenersAction(
        {{gone, Note("gone")}, {nullptr, Note("none")}, {silent, nullptr}, {kept, Note("kept")}});
    // No time passes between the two presses. The button without an action must therefore not open
    // the shared window, or the next press would be dropped.
    silent->Press();
    kept->Press();
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
}

TEST_F(ButtonBindingTest, ClicksBroadcastTheirEventUntilTheComponentsObjectIsGone) {
    ui::Button* back = NewButton("Back");
    binder->AddButtonsListenersEvent({{back, AppSettings::EVENT_GO_BACK}});
    back->Press();
    EXPECT_EQ(events, Events{AppSettings::EVENT_GO_BACK});

    engine::Destroy(binder->Owner());
    RunFrames(1);
    // 300 ms is longer than the window, so the missing event is due to the destroyed object and
    // not to throttling.
    Advance(std::chrono::milliseconds(300));
    back->Press();
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace vtest
