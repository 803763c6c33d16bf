#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"

#include <gtest/gtest.h>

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
        button->OnClick().Add([this, name] { clicks.push_back(name); });
        return button;
    }
    void Click(engine::Vector2 at) {
        InputFeed::Click(at);
        RunFrames(1);
    }
    std::vector<std::string> clicks;
};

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

    group->BlocksRaycasts(true);
    cover->GetComponent<ui::Image>()->RaycastTarget(false);
    Click({10, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"below", "below"})) << "a graphic that is no raycast target";
}

TEST_F(PointerTest, ANonBlockingGroupMakesItsWholeSubtreeTransparent) {
    auto* panel = Box("panel", {0, 0}, {400, 400});
    ButtonBox("inside", {0, 0}, {100, 100}, panel);
    ButtonBox("base", {0, 0}, {50, 50});
    panel->GetTransform()->SetAsLastSibling();
    auto* group = panel->AddComponent<ui::CanvasGroup>();
    RunFrames(1);

    Click({10, 10});
    group->BlocksRaycasts(false);
    Click({10, 10});

    EXPECT_EQ(clicks, (std::vector<std::string>{"inside", "base"}));
}

TEST_F(PointerTest, NonInteractableButtonsIgnoreClicks) {
    auto* button = ButtonBox("b", {0, 0}, {100, 100});
    RunFrames(1);

    button->Interactable(false);
    Click({10, 10});
    button->Press();
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(button->GetComponent<ui::Image>()->StateTint(), ui::Selectable::DISABLED_TINT);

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

    InputFeed::Pointer(PointerAction::Down, {10, 10});
    InputFeed::Pointer(PointerAction::Up, {210, 10});
    RunFrames(1);
    EXPECT_TRUE(clicks.empty()) << "down on a, up on b";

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
    viewport->AddComponent<ui::Image>()->RaycastTarget(false);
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
    ui::PointerClicks(picture).Add([&](const ui::PointerEventData& e) { at.push_back(e.position); });
    RunFrames(1);

    Click({20, 30});
    picture->SetActive(false);
    Click({20, 30});

    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], (engine::Vector2{20, 30}));
}

TEST_F(PointerTest, ClicksAreInScreenPixelsWhateverTheCanvasScale) {
    ui::Screen::SetSize(540, 960);  // half the reference width: 0.5 pixels per unit
    ButtonBox("b", {100, 100}, {100, 100});
    RunFrames(1);

    Click({40, 40});
    Click({60, 60});

    EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));
}

TEST_F(PointerTest, ACanvasWithAHigherSortingOrderIsOnTop) {
    auto* overlayObject = ui::CreateUiObject("Overlay");
    auto* overlay = overlayObject->AddComponent<ui::Canvas>();
    overlay->SortingOrder(10);
    auto* popupButton = ButtonBox("popup", {0, 0}, {100, 100}, overlayObject);
    ButtonBox("screen", {0, 0}, {100, 100});
    RunFrames(1);

    Click({10, 10});
    overlay->SortingOrder(-1);
    Click({10, 10});
    popupButton->Owner()->SetActive(false);
    overlay->SortingOrder(10);
    Click({10, 10});

    EXPECT_EQ(clicks, (std::vector<std::string>{"popup", "screen", "screen"}));
}

TEST_F(PointerTest, DestroyedElementsStopTakingThePointer) {
    auto* b = ButtonBox("b", {0, 0}, {100, 100});
    RunFrames(1);
    ASSERT_NE(ui::EventSystem::HitTest({10, 10}), nullptr);

    engine::Destroy(b->Owner());
    RunFrames(1);
    Click({10, 10});

    EXPECT_EQ(ui::EventSystem::HitTest({10, 10}), nullptr);
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
