/*
 * Checks the life of popups, from registration under a name to showing, hiding and cloning. A
 * registered factory builds a popup with buttons, an image and, if asked, a hook recorder, and
 * GetPopup runs it to hand out a new hidden instance. The tests then follow the list of visible
 * popups, which changes as soon as a show or hide is requested, while the state follows the
 * animations. Time moves only where a test advances it, so the steps of 100 ms match the animation
 * length set here.
 */
#include "FlowFixture.h"

#include "engine/Assets.h"
#include "engine/Engine.h"

#include <stdexcept>

namespace vtest {
namespace {

class PopupTest : public FlowFixture {
protected:
    // Registers a popup with two content buttons and one content image.
    void RegisterPopup(const std::string& name, bool recordHooks = true) {
        // The name is captured by value because the factory is called later, after RegisterPopup
        // has returned and its reference parameter is gone.
        flow::PopupDatabase::Register(name, [this, name, recordHooks](engine::Transform* parent) {
            auto* root = ui::CreateUiObject(name, parent);
            auto* popup = root->AddComponent<flow::Popup>();
            popup->showAnimation.duration = 0.1f;
            popup->hideAnimation.duration = 0.1f;
            // Two buttons let the tests pass callback lists both longer and shorter than the
            // button list.
            for (int i = 0; i < 2; ++i)
                popup->Data().buttons.emplace_back(
                    ui::CreateUiObject("Button" + std::to_string(i), root->GetTransform())->AddComponent<ui::Button>());
            popup->Data().images.emplace_back(
                ui::CreateUiObject("Image", root->GetTransform())->AddComponent<ui::Image>());
            if (recordHooks) root->AddComponent<HookRecorder>(&log, name);
            return root;
        });
    }
};

TEST_F(PopupTest, GetPopupMakesANewHiddenPopupUnderTheMasterCanvas) {
    RegisterPopup("Box");
    flow::Popup* a = flow::PopupDatabase::GetPopup("Box");
    flow::Popup* b = flow::PopupDatabase::GetPopup("Box");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->PopupName(), "Box");
    EXPECT_EQ(a->GetTransform()->Parent(), canvas->GetTransform());
    EXPECT_EQ(a->State(), flow::Visibility::Hidden);
    EXPECT_TRUE(flow::Popup::VisiblePopups().empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(PopupTest, GetPopupFailsWithTheNameWhenItCannotMakeOne) {
    // This factory succeeds but returns an object without a Popup, so the failure comes from
    // checking the result and not from the lookup.
    flow::PopupDatabase::Register("Plain",
                                  [](engine::Transform* parent) { return ui::CreateUiObject("Plain", parent); });
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Missing", "no popup named 'Missing'"}, {"Plain", "'Plain' has no Popup component"}};
    for (auto& c : cases) {
        try {
            flow::PopupDatabase::GetPopup(c.name);
            // Reached only when GetPopup did not throw.
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    RegisterPopup("Box");
    // The name is still registered here; what is lacking is a master canvas to put the popup
    // under.
    engine::Destroy(canvas);
    RunFrames(1);
    EXPECT_THROW(flow::PopupDatabase::GetPopup("Box"), std::runtime_error);
}

TEST_F(PopupTest, ExclusivityThroughTheActionCallback) {
    RegisterPopup("Box");
    std::vector<std::pair<flow::Popup*, flow::AnimationKind>> actions;
    flow::Popup::AddActionListener([&](flow::Popup& shown, flow::AnimationKind kind) {
        actions.emplace_back(&shown, kind);
        // Hiding the others below reports a Hide action to this same listener. Returning here
        // keeps those calls from starting another round of hiding.
        if (kind != flow::AnimationKind::Show) return;
        for (flow::Popup* other : flow::Popup::VisiblePopups())
            if (other != &shown) other->Hide();
    });
    flow::Popup* a = flow::PopupDatabase::GetPopup("Box");
    flow::Popup* b = flow::PopupDatabase::GetPopup("Box");
    flow::Popup* c = flow::PopupDatabase::GetPopup("Box");
    a->Show();
    Advance(100ms);
    b->Show();  // a is shown: hides at once
    EXPECT_EQ(flow::Popup::VisiblePopups(), (std::vector<flow::Popup*>{b}));
    EXPECT_EQ(a->State(), flow::Visibility::Hiding);
    c->Show();  // b is still showing: its hide waits for the show to end
    EXPECT_EQ(flow::Popup::VisiblePopups(), (std::vector<flow::Popup*>{c}));
    // The first step ends the shows of b and c and starts the hide that b was waiting for. The
    // second step ends that hide, so two steps are needed before b is Hidden.
    Advance(100ms);
    Advance(100ms);
    EXPECT_EQ(a->State(), flow::Visibility::Hidden);
    EXPECT_EQ(b->State(), flow::Visibility::Hidden);
    EXPECT_EQ(c->State(), flow::Visibility::Shown);

    using K = flow::AnimationKind;
    // The listener records before it hides, so b's Show precedes a's Hide. The Hide of b comes
    // last because it is reported when the hide starts, after b's own show has ended, and not when
    // it was requested.
    EXPECT_EQ(actions, (std::vector<std::pair<flow::Popup*, K>>{
                           {a, K::Show}, {b, K::Show}, {a, K::Hide}, {c, K::Show}, {b, K::Hide}}));
}

TEST_F(PopupTest, HideLastVisibleHidesTheMostRecentlyShown) {
    RegisterPopup("Box");
    flow::Popup* a = flow::PopupDatabase::GetPopup("Box");
    flow::Popup* b = flow::PopupDatabase::GetPopup("Box");
    // Shown in the opposite order to their creation, so the checks below depend on the order of
    // showing.
    b->Show();
    a->Show();
    Advance(100ms);
    EXPECT_EQ(flow::Popup::LastVisible(), a);
    // The popup shown last draws on top.
    EXPECT_GT(a->GetTransform()->GetSiblingIndex(), b->GetTransform()->GetSiblingIndex());

    // A popup leaves the visible list when its hide is requested, so no time has to pass between
    // these calls: the first takes a, the second b, and the third finds nothing and returns false.
    EXPECT_TRUE(flow::Popup::HideLastVisible());
    EXPECT_EQ(flow::Popup::LastVisible(), b);
    EXPECT_TRUE(flow::Popup::HideLastVisible());
    EXPECT_FALSE(flow::Popup::HideLastVisible());

    // The visible order goes from b, a to a alone and then to a, b. Hiding and showing again moves
    // a popup to the end instead of giving back its old place.
    b->Show();  // shown again: the most recent once more
    a->Show();
    b->Hide();
    b->Show();
    EXPECT_EQ(flow::Popup::LastVisible(), b);
    engine::Destroy(b->Owner());
    RunFrames(1);
    EXPECT_EQ(flow::Popup::VisiblePopups(), (std::vector<flow::Popup*>{a}));
}

TEST_F(PopupTest, ContentReferencesBindCallbacksAndSpritesInOrder) {
    RegisterPopup("Box");
    flow::Popup* p = flow::PopupDatabase::GetPopup("Box");
    std::vector<std::string> calls;
    // There are three callbacks for two buttons; the one left over is ignored. The buttons are
    // pressed in reverse below to show that each callback is bound by its index.
    p->Data().SetButtonCallbacks({[&] { calls.push_back("first"); }, [&] { calls.push_back("second"); },
                                  [&] { calls.push_back("third, no button"); }});
    p->Data().buttons[1]->Press();
    p->Data().buttons[0]->Press();
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));

    // A new list replaces all earlier bindings, also for buttons it does not reach. The total of
    // three calls is second, first and replaced, with nothing from button 1.
    p->Data().SetButtonCallbacks({[&] { calls.push_back("replaced"); }});
    p->Data().buttons[0]->Press();
    p->Data().buttons[1]->Press();  // no longer bound
    EXPECT_EQ(calls.back(), "replaced");
    EXPECT_EQ(calls.size(), 3u);

    auto& eng = engine::Engine::Current();
    auto* texture = eng.New<engine::Texture2D>(2, 2);
    auto* sprite = eng.New<engine::Sprite>(texture, engine::Rect{0, 0, 2, 2});
    // Two sprites for a single image: the surplus is ignored, as with callbacks.
    p->Data().SetImageSprites({sprite, sprite});
    EXPECT_EQ(p->Data().images[0]->Sprite(), sprite);
}

TEST_F(PopupTest, AClonedPopupHasItsOwnContentAndShowsAtFullSize) {
    RegisterPopup("Box", false);
    flow::Popup* original = flow::PopupDatabase::GetPopup("Box");
    auto* copy = engine::SceneObject::Instantiate(*original->Owner(), canvas->GetTransform());
    auto* clone = copy->GetComponent<flow::Popup>();
    ASSERT_NE(clone, nullptr);
    // The copied content list must point into the clone's own subtree. If it still held the
    // original's buttons, binding a callback on the clone would change the original, which the
    // presses below check.
    EXPECT_TRUE(clone->Data().buttons[0]->GetTransform()->IsChildOf(copy->GetTransform()));
    int clicks = 0;
    clone->Data().SetButtonCallbacks({[&] { ++clicks; }});
    original->Data().buttons[0]->Press();
    EXPECT_EQ(clicks, 0);
    clone->Data().buttons[0]->Press();
    EXPECT_EQ(clicks, 1);

    // Copied while hidden, it still shows at its full size.
    clone->Show();
    Advance(100ms);
    EXPECT_EQ(clone->GetTransform()->LocalScale(), engine::Vector3::One());
}

}  // namespace
}  // namespace vtest
