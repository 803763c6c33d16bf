/*
 * Checks how anchors, pivot, size delta and offsets combine into a world rectangle, and how the
 * canvas derives its scale from the screen size. Most cases set up a parent and a child, change
 * one property and compare the result with numbers worked out by hand. Rectangles are often read
 * straight after a write with no frame in between, so they must follow the change at once. The
 * scale cases resize the screen and compare the canvas's factor with its size in units.
 */
#include "UiFixture.h"

#include <gtest/gtest.h>

namespace {

using engine::Vector2;
using ui::RectOf;

class RectTransformTest : public uitest::UiFixture {};

TEST_F(RectTransformTest, HeightChangeMovesTheEdgesAboutThePivot) {
    // The height shrinks by 200 and the pivot stays put, so the bottom rises by pivotY × 200 and
    // the top sinks by the rest. With 0.25 that is 50 up and 150 down.
    struct Case {
        float pivotY;
        float bottomMove, topMove;  // of the 800 → 600 change
    };
    for (Case c : {Case{0, 0, -200}, Case{0.5f, 100, -100}, Case{1, 200, 0}, Case{0.25f, 50, -150}}) {
        auto* parent = Box("parent", {0, 0}, {400, 800});
        auto* child = ui::CreateUiObject("child", parent->GetTransform());
        auto* rt = RectOf(child);
        // Stretched over the parent with no size delta, the child starts out exactly as large as
        // it, 400 × 800, with both offsets at zero.
        rt->AnchorMin({0, 0});
        rt->AnchorMax({1, 1});
        rt->SizeDelta({0, 0});
        rt->Pivot({0.5f, c.pivotY});
        rt->AnchoredPosition({0, 0});
        engine::Rect before = rt->WorldRect();

        rt->Height(600);

        engine::Rect after = rt->WorldRect();
        SCOPED_TRACE(c.pivotY);
        EXPECT_FLOAT_EQ(rt->Height(), 600);
        EXPECT_FLOAT_EQ(rt->Width(), 400);
        EXPECT_FLOAT_EQ(after.y - before.y, c.bottomMove);
        EXPECT_FLOAT_EQ(after.YMax() - before.YMax(), c.topMove);
        // The offsets started at zero, so each now equals the distance its edge has moved.
        EXPECT_FLOAT_EQ(rt->OffsetMin().y, c.bottomMove);
        EXPECT_FLOAT_EQ(rt->OffsetMax().y, c.topMove);
        // Clears away this case's boxes before the next pivot is tried.
        engine::Destroy(parent);
    }
}

TEST_F(RectTransformTest, ZeroOffsetsMakeAStretchedRectFillItsParentAgain) {
    auto* parent = Box("parent", {100, 200}, {400, 800});
    auto* rt = RectOf(ui::CreateUiObject("child", parent->GetTransform()));
    rt->AnchorMin({0, 0});
    rt->AnchorMax({1, 1});
    rt->Pivot({0.5f, 1});
    // The parent's top is at 200 + 800 = 1000 and the pivot is on the top edge, so a height of 650
    // puts the bottom at 350.
    rt->Height(650);
    ASSERT_FLOAT_EQ(rt->WorldRect().y, 350);

    // Offsets are the distances of the corners from their anchors. Setting both to zero undoes the
    // height without touching size or position directly.
    rt->OffsetMin({0, 0});
    rt->OffsetMax({0, 0});

    EXPECT_EQ(rt->WorldRect(), (engine::Rect{100, 200, 400, 800}));
}

TEST_F(RectTransformTest, ChildrenFollowTheirParentsRectangle) {
    auto* parent = Box("parent", {0, 0}, {400, 800});
    auto* top = RectOf(ui::CreateUiObject("top", parent->GetTransform()));
    top->AnchorMin({0.5f, 1});
    top->AnchorMax({0.5f, 1});
    top->Pivot({0.5f, 1});
    top->SizeDelta({100, 50});
    top->AnchoredPosition({0, -10});
    auto* stretched = RectOf(ui::CreateUiObject("fill", parent->GetTransform()));
    stretched->AnchorMin({0, 0});
    stretched->AnchorMax({1, 1});
    stretched->SizeDelta({-20, -20});

    // The parent grows from its lower left corner. "top" hangs from the middle of the upper edge:
    // x is 300 - 50 = 250 and y is 1000 - 10 - 50 = 940. "fill" is 20 smaller than the parent on
    // both axes, which leaves a margin of 10 on every side.
    RectOf(parent)->SizeDelta({600, 1000});

    EXPECT_EQ(top->WorldRect(), (engine::Rect{250, 940, 100, 50}));
    EXPECT_EQ(stretched->WorldRect(), (engine::Rect{10, 10, 580, 980}));
    EXPECT_EQ(top->AnchoredPosition(), (Vector2{0, -10}));
}

TEST_F(RectTransformTest, WritingTheLocalPositionMovesTheAnchoredPosition) {
    auto* parent = Box("parent", {0, 0}, {400, 800});
    auto* rt = RectOf(ui::CreateUiObject("child", parent->GetTransform()));
    rt->AnchorMin({0, 1});
    rt->AnchorMax({0, 1});
    rt->AnchoredPosition({30, -40});

    // The anchor is the parent's upper left corner, 800 above its origin, so the origin itself is
    // at an anchored y of -800.
    rt->LocalPosition({0, 0, 0});  // a reset to the parent's origin (its pivot, the lower left)

    EXPECT_EQ(rt->AnchoredPosition(), (Vector2{0, -800}));
    EXPECT_EQ(rt->WorldRect().Center(), (Vector2{0, 0}));
}

TEST_F(RectTransformTest, TheCanvasCoversTheScreenScaledByWidth) {
    ui::Screen::SetSize(540, 1200);
    RunFrames(1);
    auto* full = RectOf(ui::CreateUiObject("full", canvasObject->GetTransform()));
    full->AnchorMin({0, 0});
    full->AnchorMax({1, 1});
    full->SizeDelta({0, 0});

    // 540 pixels over the 1080 reference units give 0.5, and 1200 / 0.5 makes the canvas 2400
    // units high. World rectangles are in pixels, so the full-size child measures 540 × 1200.
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(RectOf(canvasObject)->Width(), 1080);
    EXPECT_FLOAT_EQ(RectOf(canvasObject)->Height(), 2400);
    EXPECT_EQ(full->WorldRect(), (engine::Rect{0, 0, 540, 1200}));
}

TEST_F(RectTransformTest, ACloneKeepsTheRectangle) {
    auto* original = Box("box", {10, 20}, {300, 40});
    // The copy goes under the same parent, so equal anchored positions must also give equal world
    // rectangles.
    auto* copy = engine::SceneObject::Instantiate(*original, canvasObject->GetTransform());
    EXPECT_EQ(RectOf(copy)->WorldRect(), RectOf(original)->WorldRect());
    EXPECT_EQ(RectOf(copy)->AnchoredPosition(), (Vector2{10, 20}));
}

}  // namespace

namespace {

class CanvasScaleTest : public uitest::UiFixture {};

TEST_F(CanvasScaleTest, TheShorterSideShowsTheReferencesShorterSideUpToTheLimit) {
    // The expected scale is the shorter screen side over 1080, cut down to `maxScale` when that is
    // above 0; 0 means no limit. 1280 × 800 gives about 0.74 and is held at 0.5, while 360 × 640
    // gives 0.33 and stays below the limit.
    struct Case {
        int width, height;
        float maxScale;
        float scale;
    };
    const Case cases[] = {
        {540, 960, 0, 0.5f},     // upright: the width, as before
        {360, 640, 0, 1 / 3.0f},
        {1280, 800, 0, 800 / 1080.0f},  // wide: the height, not the width
        {2560, 1440, 0, 1440 / 1080.0f},
        {1280, 800, 0.5f, 0.5f},  // a limit stops the growth
        {360, 640, 0.5f, 1 / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " max " + std::to_string(c.maxScale));
        ui::Screen::SetSize(c.width, c.height);
        canvas->MaxScaleFactor(c.maxScale);
        RunFrames(1);
        EXPECT_FLOAT_EQ(canvas->ScaleFactor(), c.scale);
        // Size in units is pixels over scale: an unlimited 1280 × 800 screen is 1728 units wide
        // and 1080 high.
        EXPECT_FLOAT_EQ(RectOf(canvasObject)->Width(), c.width / c.scale);
        EXPECT_FLOAT_EQ(RectOf(canvasObject)->Height(), c.height / c.scale);
    }
    // The last case left a limit of 0.5, which is removed so that it cannot bear on the result
    // here.
    canvas->MaxScaleFactor(0);
    // In this mode the width counts although it is the longer side: 1280 / 1080 is about 1.19,
    // where the shorter side would give 0.74. The factor is read without running a frame.
    canvas->ScreenMatchMode(ui::ScreenMatchMode::WidthOrHeight);
    ui::Screen::SetSize(1280, 800);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1280 / 1080.0f) << "the width matched, when asked for";
}

}  // namespace
