/*
 * Checks how CanvasStage describes a tree of ui objects to a script: where they are, why one is
 * hidden, what text they show and which object takes a click. The fixture owns a small canvas and
 * the stage, and its helpers put boxes and labels on that canvas. A test builds its tree, runs one
 * frame so that the layout is up to date, and then asks the stage. Boxes are placed in units from
 * the lower left, while the stage answers in pixels from the top left, so heights have to be
 * turned round against the screen's 200.
 */
#include "shell/CanvasStage.h"

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <gmock/gmock.h>

namespace {

using engine::SceneObject;
using shell::Stage;
using shell::Target;

// A 100 × 200 screen with the canvas at one unit a pixel.
class CanvasStageTest : public vtest::FrameFixture {
protected:
    CanvasStageTest() {
        ui::Screen::SetSize(100, 200);
        canvas = ui::CreateUiObject("Canvas");
        auto* c = canvas->AddComponent<ui::Canvas>();
        // The reference resolution equals the screen size set above, so the canvas scale is 1 and
        // the numbers in the tests can be read as pixels.
        c->ReferenceResolution({100, 200});
    }
    // An element at (x, y) from the lower left of its parent, of size (w, h).
    SceneObject* Box(const char* name, SceneObject* parent, float x, float y, float w, float h) {
        SceneObject* o = ui::CreateUiObject(name, parent->GetTransform());
        auto* rt = ui::RectOf(o);
        // With both anchors and the pivot at the parent's lower left corner, the anchored position
        // is the offset of the box's own corner and the size delta is its full size.
        rt->AnchorMin({0, 0});
        rt->AnchorMax({0, 0});
        rt->Pivot({0, 0});
        rt->AnchoredPosition({x, y});
        rt->SizeDelta({w, h});
        // The image gives the box something to draw and to hit.
        o->AddComponent<ui::Image>();
        return o;
    }
    ui::Label* Text(SceneObject* parent, const char* name, std::string text) {
        SceneObject* o = ui::CreateUiObject(name, parent->GetTransform());
        auto* rt = ui::RectOf(o);
        // Anchors at opposite corners with no size delta stretch the label over its whole parent.
        // It takes no raycasts, so a click on the caption reaches the box beneath.
        rt->AnchorMin({0, 0});
        rt->AnchorMax({1, 1});
        rt->SizeDelta({0, 0});
        auto* label = o->AddComponent<ui::Label>();
        label->Text(std::move(text));
        label->RaycastTarget(false);
        return label;
    }
    shell::Resolution Path(const std::string& path) { return stage.Resolve({Target::Kind::Path, path}, Stage::ForClick::No); }

    SceneObject* canvas;
    shell::CanvasStage stage;
};

TEST_F(CanvasStageTest, RectsAreScreenPixelsFromTheTopLeft) {
    Box("Panel", canvas, 10, 20, 30, 40);
    RunFrames(1);
    auto r = Path("Canvas/Panel");
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.node.visible);
    EXPECT_FLOAT_EQ(r.node.rect.x, 10);
    // The box covers 20 to 60 from the bottom, so its top edge is 200 - 60 = 140 from the top of
    // the screen.
    EXPECT_FLOAT_EQ(r.node.rect.y, 200 - 20 - 40);
    EXPECT_FLOAT_EQ(r.node.rect.width, 30);
    EXPECT_FLOAT_EQ(r.node.rect.height, 40);
}

TEST_F(CanvasStageTest, SaysWhyAnObjectIsHidden) {
    Box("Off", canvas, 0, 0, 10, 10)->SetActive(false);
    Box("Flat", canvas, 0, 0, 0, 10);
    // Starts at x = 150 on a screen 100 wide, so no part of it can show.
    Box("Away", canvas, 150, 0, 10, 10);
    SceneObject* faded = Box("Faded", canvas, 0, 0, 10, 10);
    faded->AddComponent<ui::CanvasGroup>()->Alpha(0);
    SceneObject* clear = Box("Clear", canvas, 0, 0, 10, 10);
    clear->GetComponent<ui::Image>()->Color({1, 1, 1, 0});
    Box("Switched", canvas, 0, 0, 10, 10)->GetComponent<ui::Image>()->Enabled(false);
    SceneObject* window = Box("Window", canvas, 0, 0, 50, 50);
    window->AddComponent<ui::Mask>();
    // Begins 60 up in a window 50 high: still on the screen, so the mask is the one reason for it
    // to be hidden. Shown is its visible counterpart in the same window.
    Box("Scrolled", window, 0, 60, 10, 10);
    Box("Shown", window, 10, 10, 10, 10);
    SceneObject* loose = ui::CreateUiObject("Loose");  // a rect not under a canvas
    ui::RectOf(loose)->SizeDelta({10, 10});
    RunFrames(1);

    const std::pair<const char*, const char*> cases[] = {
        {"Canvas/Off", "inactive"},
        {"Canvas/Flat", "zero size"},
        {"Canvas/Away", "outside the screen"},
        {"Canvas/Faded", "alpha 0"},
        {"Canvas/Clear", "alpha 0"},
        {"Canvas/Switched", "graphic disabled"},
        {"Canvas/Window/Scrolled", "clipped away by the mask of @Canvas/Window"},
        {"Loose", "not on a canvas"},
    };
    for (auto [path, why] : cases) {
        SCOPED_TRACE(path);
        auto r = Path(path);
        // A hidden object is still found and comes with its reason; found is false just for a path
        // that leads nowhere, as the last check shows.
        ASSERT_TRUE(r.found);
        EXPECT_FALSE(r.node.visible);
        EXPECT_EQ(r.hiddenWhy, why);
    }
    EXPECT_TRUE(Path("Canvas/Window/Shown").node.visible);
    EXPECT_FALSE(Path("Canvas/Nowhere").found);
}

TEST_F(CanvasStageTest, TextTargetsFindLabelsAndForClicksTheirButton) {
    SceneObject* ok = Box("Ok", canvas, 0, 0, 50, 20);
    ok->AddComponent<ui::Button>();
    Text(ok, "Caption", "<b>Continue</b>");
    SceneObject* note = Box("Note", canvas, 0, 100, 50, 20);
    Text(note, "Caption", "Continue")->Owner()->SetActive(false);  // same text, hidden
    RunFrames(1);

    auto plain = stage.Resolve({Target::Kind::Text, "Continue"}, Stage::ForClick::No);
    ASSERT_TRUE(plain.found);
    EXPECT_EQ(plain.node.path, "Canvas/Ok/Caption");  // the visible one, matched without markup
    EXPECT_EQ(plain.node.text, "<b>Continue</b>");
    // The same text gives the label when asked for what is shown, but the button above it when
    // asked for a click.
    auto click = stage.Resolve({Target::Kind::Text, "Continue"}, Stage::ForClick::Yes);
    EXPECT_EQ(click.node.path, "Canvas/Ok");
    EXPECT_TRUE(click.node.interactable);
    EXPECT_EQ(stage.TextAt("Canvas/Ok/Caption"), "<b>Continue</b>");
    // The button's own object carries no label, and the caption on its child is not taken in its
    // place.
    EXPECT_FALSE(stage.TextAt("Canvas/Ok"));
    // Part of a text is no match: the whole text, without its markup, has to agree.
    EXPECT_FALSE(stage.Resolve({Target::Kind::Text, "Cont"}, Stage::ForClick::No).found);

    ok->GetComponent<ui::Button>()->Interactable(false);
    EXPECT_FALSE(stage.Resolve({Target::Kind::Text, "Continue"}, Stage::ForClick::Yes).node.interactable);
}

TEST_F(CanvasStageTest, TheClickReceiverIsTheTopmostBlockerOrItsButton) {
    SceneObject* ok = Box("Ok", canvas, 0, 0, 50, 50);
    ok->AddComponent<ui::Button>();
    Box("Icon", ok, 10, 10, 10, 10);  // a graphic on the button: the button takes the click
    RunFrames(1);
    // The point (15, 185) is 15 units from the bottom, within Icon, and (40, 160) is on the button
    // beside it. The third, (80, 20), is 180 up, where there is just the canvas, so nobody
    // receives the click.
    EXPECT_EQ(stage.ClickReceiverAt({15, 185}), "Canvas/Ok");
    EXPECT_EQ(stage.ClickReceiverAt({40, 160}), "Canvas/Ok");
    EXPECT_EQ(stage.ClickReceiverAt({80, 20}), std::nullopt);

    Box("Veil", canvas, 0, 0, 100, 200);  // drawn later, on top, with no handler
    RunFrames(1);
    // The veil has no button on itself or above it, so it is named as the receiver and the button
    // below gets nothing.
    EXPECT_EQ(stage.ClickReceiverAt({15, 185}), "Canvas/Veil");
}

TEST_F(CanvasStageTest, TheDumpListsActiveObjectsWithRectsInHierarchyOrder) {
    SceneObject* panel = Box("Panel", canvas, 0, 0, 50, 50);
    Text(panel, "Title", "Hi");
    Box("Off", canvas, 0, 0, 5, 5)->SetActive(false);
    Box("Secret", canvas, 0, 0, 5, 5)->HiddenInHierarchy(true);
    RunFrames(1);
    std::vector<std::string> paths;
    for (auto& n : stage.Dump()) paths.push_back(n.path);
    EXPECT_THAT(paths, ::testing::ElementsAre("Canvas", "Canvas/Panel", "Canvas/Panel/Title"));
    // Index 2 is the title, as a parent comes before its children in the list just checked.
    EXPECT_EQ(stage.Dump()[2].text, "Hi");
}

}  // namespace
