/*
 * Feeds pointer input to a canvas and checks which element receives it. Buttons made by ButtonBox
 * append their names to a shared list, so one comparison at the end of a test shows who was
 * clicked, in what order, and that nobody else was. Elements are built first, then a frame runs,
 * then input is fed and another frame delivers it. The cases cover what decides a hit: sibling and
 * canvas order, groups, masks, raycast flags, canvas scale and changes to the tree. Some also call
 * the hit test directly, which answers without any input.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::InputFeed;
using engine::PointerAction;

class PointerTest : public uitest::UiFixture {
protected:
    // A box with an image and a button that writes its name into `clicks`.
    ui::Button* ButtonBox(const std::string& name, engine::Vector2 at, engine::Vector2 size,
                          engine::SceneObject* parent = nullptr) {
        auto* o = Box(name, at, size, parent);
        o->AddComponent<ui::Image>();
        auto* button = o->AddComponent<ui::Button>();
        // `name` is captured by value because the parameter refers to a temporary string when a
        // caller passes a literal.
        button->OnClick().Add([this, name] { clicks.push_back(name); });
        return button;
    }
    void Click(engine::Vector2 at) {
        // The input is fed first and the frame after it delivers the click, so `clicks` is up to
        // date when this returns.
        InputFeed::Click(at);
        RunFrames(1);
    }
    std::vector<std::string> clicks;
};

// The later sibling lies on top. (150, 150) is inside both boxes and goes to "above", which spans
// 100 to 200; (50, 50) is inside "below" alone.
TEST_F(PointerTest, TheTopmostElementByChildOrderGetsTheClick) {
    ButtonBox("below", {0, 0}, {400, 400});
    ButtonBox("above", {100, 100}, {100, 100});
    RunFrames(1);

    Click({150, 150});
    Click({50, 50});
    Click({600, 600});  // nothing there

    EXPECT_EQ(clicks, (std::vector<std::string>{"above", "below"}));
}

TEST_F(PointerTest, CanvasGroupsDecideWhetherClicksStopOrPassThrough) {
    ButtonBox("below", {0, 0}, {400, 400});
    auto* cover = Box("cover", {0, 0}, {400, 400});
    cover->AddComponent<ui::Image>();  // not a button: it takes the click and does nothing
    auto* group = cover->AddComponent<ui::CanvasGroup>();
    RunFrames(1);

    Click({10, 10});
    EXPECT_TRUE(clicks.empty()) << "a cover that blocks raycasts stops clicks below it";

    group->BlocksRaycasts(false);
    Click({10, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"below"}));

    // Blocking is switched back on, so the image's own flag is now the one thing that lets the
    // click through. `clicks` keeps growing through the test, hence two entries.
    group->BlocksRaycasts(true);
    cover->GetComponent<ui::Image>()->RaycastTarget(false);
    Click({10, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"below", "below"})) << "a graphic that is no raycast target";
}

TEST_F(PointerTest, ANonBlockingGroupMakesItsWholeSubtreeTransparent) {
    auto* panel = Box("panel", {0, 0}, {400, 400});
    ButtonBox("inside", {0, 0}, {100, 100}, panel);
    ButtonBox("base", {0, 0}, {50, 50});
    // "base" was added after the panel and would cover it; moving the panel last puts "inside" on
    // top at (10, 10).
    panel->GetTransform()->SetAsLastSibling();
    auto* group = panel->AddComponent<ui::CanvasGroup>();
    RunFrames(1);

    Click({10, 10});
    // The group sits on the panel, not on the button, so the flag has to reach down to the child
    // for "base" to get the click.
    group->BlocksRaycasts(false);
    Click({10, 10});

    EXPECT_EQ(clicks, (std::vector<std::string>{"inside", "base"}));
}

TEST_F(PointerTest, NonInteractableButtonsIgnoreClicks) {
    auto* button = ButtonBox("b", {0, 0}, {100, 100});
    RunFrames(1);

    button->Interactable(false);
    Click({10, 10});
    // Calls the button directly, without the pointer, and must be refused as well.
    button->Press();
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(button->GetComponent<ui::Image>()->StateTint(), ui::Selectable::DISABLED_TINT);

    // The button itself is enabled again first, so the next refusal can come from the group on the
    // canvas alone.
    button->Interactable(true);
    auto* group = canvasObject->AddComponent<ui::CanvasGroup>();
    group->Interactable(false);
    Click({10, 10});
    EXPECT_TRUE(clicks.empty()) << "a non-interactable group above it";

    group->Interactable(true);
    Click({10, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));
}

TEST_F(PointerTest, AClickNeedsDownAndUpOnTheSameElementWithoutADrag) {
    ButtonBox("a", {0, 0}, {100, 100});
    ButtonBox("b", {200, 0}, {100, 100});
    RunFrames(1);

    // Down and up are both fed before the frame, so the two events must be handled in order within
    // it and compared by element.
    InputFeed::Pointer(PointerAction::Down, {10, 10});
    InputFeed::Pointer(PointerAction::Up, {210, 10});
    RunFrames(1);
    EXPECT_TRUE(clicks.empty()) << "down on a, up on b";

    // Here the press and the release fall in different frames, so the pressed element has to be
    // remembered. The move of 2 on each axis is too short to turn the press into a drag.
    InputFeed::Pointer(PointerAction::Down, {10, 10});
    RunFrames(1);
    InputFeed::Pointer(PointerAction::Move, {12, 12});
    InputFeed::Pointer(PointerAction::Up, {12, 12});
    RunFrames(1);
    EXPECT_EQ(clicks, (std::vector<std::string>{"a"})) << "a small move is still a click";
}

TEST_F(PointerTest, MasksClipWhatCanBeHit) {
    auto* viewport = Box("viewport", {0, 0}, {100, 100});
    viewport->AddComponent<ui::Mask>();
    // The viewport's own image takes no hits, which leaves the row as the one target inside the
    // mask.
    viewport->AddComponent<ui::Image>()->RaycastTarget(false);
    // The row spans y 50 to 250 and the mask ends at 100: (50, 80) is in both, while (50, 180) is
    // in the row but clipped away.
    ButtonBox("row", {0, 50}, {100, 200}, viewport);  // sticks out of the top
    RunFrames(1);

    Click({50, 80});
    Click({50, 180});

    EXPECT_EQ(clicks, (std::vector<std::string>{"row"}));
    EXPECT_EQ(ui::EventSystem::HitTest({50, 180}), nullptr);
}

TEST_F(PointerTest, TheClickStreamOfAnElementReportsItsClicks) {
    auto* picture = Box("picture", {0, 0}, {100, 100});
    picture->AddComponent<ui::Image>();
    std::vector<engine::Vector2> at;
    // The stream works on a plain image, without a button. The second click, fed while the picture
    // is inactive, must add nothing.
    ui::PointerClicks(picture).Add([&](const ui::PointerEventData& e) { at.push_back(e.position); });
    RunFrames(1);

    Click({20, 30});
    picture->SetActive(false);
    Click({20, 30});

    // Ends the test here if the count is wrong, since at[0] needs an element.
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], (engine::Vector2{20, 30}));
}

TEST_F(PointerTest, ClicksAreInScreenPixelsWhateverTheCanvasScale) {
    ui::Screen::SetSize(540, 960);  // half the reference width: 0.5 pixels per unit
    // 100 to 200 units become 50 to 100 pixels, so the click at 40 misses and the one at 60 hits.
    // If pixels were taken for units, both would miss.
    ButtonBox("b", {100, 100}, {100, 100});
    RunFrames(1);

    Click({40, 40});
    Click({60, 60});

    EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));
}

TEST_F(PointerTest, ACanvasWithAHigherSortingOrderIsOnTop) {
    auto* overlayObject = ui::CreateUiObject("Overlay");
    auto* overlay = overlayObject->AddComponent<ui::Canvas>();
    // Order 10 puts this canvas above the fixture's own and -1 puts it below, so the same point
    // changes hands without any element moving.
    overlay->SortingOrder(10);
    auto* popupButton = ButtonBox("popup", {0, 0}, {100, 100}, overlayObject);
    ButtonBox("screen", {0, 0}, {100, 100});
    RunFrames(1);

    Click({10, 10});
    overlay->SortingOrder(-1);
    Click({10, 10});
    // The overlay goes back on top but has no active element at the point, so the click falls
    // through to the canvas beneath.
    popupButton->Owner()->SetActive(false);
    overlay->SortingOrder(10);
    Click({10, 10});

    EXPECT_EQ(clicks, (std::vector<std::string>{"popup", "screen", "screen"}));
}

TEST_F(PointerTest, DestroyedElementsStopTakingThePointer) {
    auto* b = ButtonBox("b", {0, 0}, {100, 100});
    RunFrames(1);
    // Shows that the button can be hit while it exists; otherwise the null after its destruction
    // would prove nothing.
    ASSERT_NE(ui::EventSystem::HitTest({10, 10}), nullptr);

    engine::Destroy(b->Owner());
    RunFrames(1);
    Click({10, 10});

    EXPECT_EQ(ui::EventSystem::HitTest({10, 10}), nullptr);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerTest, TheHitTestSnapshotIsKeptUntilTheTreeChangesAndFollowsEveryChangeAtOnce) {
    auto* below = Box("below", {0, 0}, {400, 400});
    below->AddComponent<ui::Image>();
    // A plain transform between the canvas and a box: the canvas has no setter of its own there.
    // Its origin is the canvas's centre; placed at the lower-left corner.
    auto* holder = engine::SceneObject::Create("plain", canvasObject->GetTransform());
    holder->GetTransform()->LocalPosition({-540, -960, 0});
    auto* above = Box("above", {0, 0}, {100, 100}, holder);
    auto* image = above->AddComponent<ui::Image>();
    auto* viewport = Box("viewport", {600, 600}, {100, 100});
    viewport->AddComponent<ui::Mask>();
    RunFrames(1);
    auto hitName = [](engine::Vector2 at) -> std::string {
        ui::Graphic* g = ui::EventSystem::HitTest(at);
        return g ? g->Owner()->Name() : "";
    };
    // Also makes sure a snapshot exists before the builds are counted below.
    ASSERT_EQ(hitName({50, 50}), "above");

    const std::uint64_t builds = ui::detail::Run().snapshotBuilds;
    RunFrames(5);
    EXPECT_EQ(hitName({50, 50}), "above");
    EXPECT_EQ(ui::detail::Run().snapshotBuilds, builds) << "idle frames keep the snapshot";

    // One change to the tree with its undo, the point to test and the name expected there. Moving
    // the plain transform from -540 to -340 shifts "above" 200 to the right, so it is looked for
    // at (250, 50). The other changes take it away from (50, 50), where "below" then shows.
    struct Change {
        const char* what;
        std::function<void()> make, undo;
        engine::Vector2 at;
        const char* expected;
    } changes[] = {
        {"the plain transform moved", [&] { holder->GetTransform()->LocalPosition({-340, -960, 0}); },
         [&] { holder->GetTransform()->LocalPosition({-540, -960, 0}); }, {250, 50}, "above"},
        {"deactivated", [&] { above->SetActive(false); }, [&] { above->SetActive(true); }, {50, 50}, "below"},
        {"graphic disabled", [&] { image->Enabled(false); }, [&] { image->Enabled(true); }, {50, 50}, "below"},
        {"reordered", [&] { holder->GetTransform()->SetSiblingIndex(0); },
         [&] { holder->GetTransform()->SetSiblingIndex(1); }, {50, 50}, "below"},
        {"moved under a mask elsewhere", [&] { above->GetTransform()->SetParent(viewport->GetTransform(), engine::WorldPositionStays::No); },
         [&] { above->GetTransform()->SetParent(holder->GetTransform(), engine::WorldPositionStays::No); }, {50, 50}, "below"},
    };
    for (const Change& c : changes) {
        c.make();
        // No frame runs between the change and the hit test, so an outdated snapshot has to be
        // noticed by the hit test itself.
        EXPECT_EQ(hitName(c.at), c.expected) << c.what << ", in the same frame";
        // Each undo restores the starting tree, and the check after it confirms that the next
        // change starts from there.
        c.undo();
        RunFrames(1);
        EXPECT_EQ(hitName({50, 50}), "above") << c.what << ", undone";
    }
}

}  // namespace
