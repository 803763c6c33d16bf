/*
 * Exercises the zoomable picture popup with simulated touches, wheel, clicks, keys and drags, and
 * checks the picture's size and place after the frames these need. `Open` hands a sprite to the
 * cached popup and starts its show; zooming counts only once the show has ended, so tests call
 * `WaitForAnimations` before they zoom. Sizes are compared in the units of an 800 × 1200 view,
 * positions in world coordinates, which serve here as the screen pixels fed to the input. Tests
 * that loop over cases hide the popup at the end of each round, because the next round opens the
 * same object again.
 */
#include "app/UI/WidgetFixture.h"
#include "flow/GameEvents.h"
#include "flow/ViewFlow.h"
#include "ui/Gestures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vellor::UI::VelPopUpPicture;

class VelPopUpPictureTest : public vtest::WidgetFixture {
protected:
    VelPopUpPictureTest() {
        RegisterPicturePopup();
        topBar = MakeTopBar();
        ContentWizard::Instance();  // installs the gesture recognizer the popup listens to
        RunFrames(1);
    }

    // Opens the popup on `sprite` as a picture block does; runs the frame the show starts in.
    VelPopUpPicture* Open(engine::Sprite* sprite) {
        VelPopUpPicture* zoom = AppSettings::PopUpPicture();
        // The sprite has to be in place before `Show`, which sizes the picture at once.
        zoom->Popup()->Data().SetImageSprites({sprite});
        zoom->Popup()->Show();
        RunFrames(1);
        return zoom;
    }
    // Long enough for a show or a hide to finish; tests rely on it to reach `Shown` or `Hidden`.
    void WaitForAnimations() { RunFor(std::chrono::milliseconds(400)); }

    // Two fingers `spread` apart around the screen centre; `began` for their first frame.
    void Fingers(float spread, bool began) {
        auto phase = began ? engine::TouchPhase::Began : engine::TouchPhase::Moved;
        // The ids 1 and 2 stay the same from call to call, so a second call moves the fingers of
        // the first. A spread of 200 puts them at x 440 and 640.
        engine::InputFeed::Touches({{1, {540 - spread / 2, 900}, {}, phase}, {2, {540 + spread / 2, 900}, {}, phase}});
        RunFrames(1);
    }
    void OneFinger() {
        // Finger 2 is missing from the list, which leaves one touch down.
        engine::InputFeed::Touches({{1, {540, 900}, {}, engine::TouchPhase::Moved}});
        RunFrames(1);
    }
    void Lift() {
        engine::InputFeed::Touches({});
        RunFrames(1);
    }
    static ui::RectTransform* Picture(VelPopUpPicture* zoom) { return zoom->RectPicture(); }
    static engine::Rect View(VelPopUpPicture* zoom) { return ui::RectOf(zoom->scrollRect.Get())->WorldRect(); }

    // Two fingers about `centre` (screen pixels) going from `from` to `to` apart, then lifted.
    void PinchAt(engine::Vector2 centre, float from, float to) {
        auto touches = [&](float spread, engine::TouchPhase phase) {
            engine::InputFeed::Touches({{1, {centre.x - spread / 2, centre.y}, {}, phase},
                                        {2, {centre.x + spread / 2, centre.y}, {}, phase}});
            RunFrames(1);
        };
        // The zoom follows the ratio of the two spreads, so 200 to 400 doubles the picture, while
        // the midpoint stays at `centre`.
        touches(from, engine::TouchPhase::Began);
        touches(to, engine::TouchPhase::Moved);
        Lift();
    }
    // The share of the picture left of and below a screen point, and the point of a share.
    static engine::Vector2 ShareAt(VelPopUpPicture* zoom, engine::Vector2 screen) {
        // A share stays with the same spot of the picture while the picture grows or moves, so
        // tests take it before a zoom and compare afterwards. With the left edge at 100 and a
        // width of 800, a screen x of 300 is the share 0.25.
        engine::Rect r = Picture(zoom)->WorldRect();
        return {(screen.x - r.x) / r.width, (screen.y - r.y) / r.height};
    }
    static engine::Vector2 PointOf(VelPopUpPicture* zoom, engine::Vector2 share) {
        // Undoes `ShareAt` with the picture's present rectangle: if the picture from x 100 is now
        // 1600 wide, the share 0.25 lies at x 500.
        engine::Rect r = Picture(zoom)->WorldRect();
        return {r.x + share.x * r.width, r.y + share.y * r.height};
    }
    static float Drift(engine::Vector2 a, engine::Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
    // The picture shows wholly along an axis where it is smaller than the view, and covers
    // the view where it is larger.
    static void ExpectNothingLost(VelPopUpPicture* zoom) {
        // Each axis is judged alone. A 2000 × 1000 picture in the 800 × 1200 view has to cover it
        // sideways and lie inside it vertically.
        engine::Rect r = Picture(zoom)->WorldRect(), v = View(zoom);
        // The 0.01 keeps a picture exactly as wide as the view in this branch despite rounding.
        if (r.width <= v.width + 0.01f) {
            EXPECT_GE(r.x, v.x - 0.01f);
            EXPECT_LE(r.XMax(), v.XMax() + 0.01f);
        } else {
            EXPECT_LE(r.x, v.x + 0.01f);
            EXPECT_GE(r.XMax(), v.XMax() - 0.01f);
        }
        if (r.height <= v.height + 0.01f) {
            EXPECT_GE(r.y, v.y - 0.01f);
            EXPECT_LE(r.YMax(), v.YMax() + 0.01f);
        } else {
            EXPECT_LE(r.y, v.y + 0.01f);
            EXPECT_GE(r.YMax(), v.YMax() - 0.01f);
        }
    }

    flow::View* topBar = nullptr;
};

TEST_F(VelPopUpPictureTest, OpensAtTheScrollViewWidthWithTheHeightOnTheNextFrame) {
    // `Open` is not used, because it would already run the frame whose effect on the height is
    // checked below.
    VelPopUpPicture* zoom = AppSettings::PopUpPicture();
    zoom->Popup()->Data().SetImageSprites({MakeSprite(1000, 500)});
    zoom->Popup()->Show();
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), SCROLL_WIDTH) << "the width is set as the show starts";
    const float heightAtStart = Picture(zoom)->Height();
    // The aspect is applied a frame after the width: 800 × 500 / 1000 = 400.
    EXPECT_NE(heightAtStart, 400);
    RunFrames(1);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 400);
    EXPECT_EQ(AppSettings::PopUpPicture(), zoom) << "made once, then cached";
}

TEST_F(VelPopUpPictureTest, APinchScalesTheWidthAndKeepsTheAspectDownToTheFittedSize) {
    // From the opening width of 800 the first case goes to 800 × 400 / 200 = 1600. The other two
    // would come to 400 and 80 and are held at 800. The height is half the width in each, as in
    // the sprite.
    struct Case {
        float from, to;  // finger spreads
        float width, height;
    };
    // Zooming out stops where the whole picture shows (800 wide in the 800 × 1200 view).
    for (Case c : {Case{200, 400, 1600, 800}, Case{400, 200, 800, 400}, Case{500, 50, 800, 400}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
        WaitForAnimations();
        // The expected widths are reckoned from 800, so a zoom left over from the round before
        // would spoil them.
        ASSERT_FLOAT_EQ(Picture(zoom)->Width(), 800);
        Fingers(c.from, true);
        Fingers(c.to, false);
        EXPECT_FLOAT_EQ(Picture(zoom)->Width(), c.width);
        EXPECT_FLOAT_EQ(Picture(zoom)->Height(), c.height);
        Lift();
        zoom->Popup()->Hide();
        WaitForAnimations();
    }
}

TEST_F(VelPopUpPictureTest, APictureOpensFittedIntoTheViewWhateverItsAspectButNotBelow250Units) {
    struct Case {
        int width, height;  // the sprite's pixels
        float shownWidth, shownHeight;
    };
    // The smaller of the two scales that fit the view decides. For 500 × 1000 these are 1.6 by
    // width and 1.2 by height, so 1.2 makes it 600 × 1200. For 100 × 2000 the height asks for 0.6,
    // only 60 wide; the floor raises that to 250, and the aspect of 1 to 20 then makes it 5000
    // high.
    const Case cases[] = {
        {1000, 500, 800, 400},    // wide: the view's width
        {500, 1000, 600, 1200},   // tall: the view's height, narrower than the view
        {100, 2000, 250, 5000},   // very tall: the floor of 250 units wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        VelPopUpPicture* zoom = Open(MakeSprite(c.width, c.height));
        WaitForAnimations();
        EXPECT_FLOAT_EQ(Picture(zoom)->Width(), c.shownWidth);
        EXPECT_FLOAT_EQ(Picture(zoom)->Height(), c.shownHeight);
        zoom->Popup()->Hide();
        WaitForAnimations();
    }
}

TEST_F(VelPopUpPictureTest, PinchesCountOnlyWhileTheShowHasEndedAndNoHideHasStarted) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    RunFrames(1);
    // Were this pinch counted, it would double the width to 1600.
    Fingers(200, true);
    Fingers(400, false);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "during the show animation";
    Lift();

    WaitForAnimations();
    zoom->Popup()->Hide();
    // One frame puts the popup inside its hide; waiting for the animation would test a closed
    // popup instead.
    RunFrames(1);
    Fingers(200, true);
    Fingers(400, false);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "during the hide animation";
}

TEST_F(VelPopUpPictureTest, TwoFingersDownStopTheScrollViewFromScrolling) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    ui::ScrollView* scroll = zoom->scrollRect.Get();
    ASSERT_TRUE(scroll->Enabled());
    Fingers(300, true);
    // The extra frame leaves open whether the scroll view is switched in the frame of the touches
    // or in the one after.
    RunFrames(1);
    EXPECT_FALSE(scroll->Enabled());
    // One finger still down is enough for scrolling to come back; a full lift is not needed.
    OneFinger();
    RunFrames(1);
    EXPECT_TRUE(scroll->Enabled());
}

TEST_F(VelPopUpPictureTest, ASecondOpeningStartsAgainFromTheScrollWidthAndOrigin) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    Fingers(200, true);
    Fingers(600, false);
    Lift();
    // 800 × 600 / 200 = 2400. Without a real zoom here the check after reopening would prove
    // nothing.
    ASSERT_FLOAT_EQ(Picture(zoom)->Width(), 2400);
    ui::RectTransform* scrollContent = zoom->scrollRect->Content();
    // Moves the content off its origin, so that the second opening has an offset to undo as well
    // as a zoom.
    scrollContent->AnchoredPosition({-300, 500});
    zoom->Popup()->Hide();
    WaitForAnimations();

    Open(MakeSprite(400, 400));
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 800);
    // Back at the start: the content's top-left corner on the view's, the picture centred.
    const engine::Rect view = ui::RectOf(zoom->scrollRect.Get())->WorldRect();
    const engine::Rect contentRect = scrollContent->WorldRect();
    // World y grows upwards, so the top-left corner is the pair of `x` and `YMax`.
    EXPECT_FLOAT_EQ(contentRect.x, view.x);
    EXPECT_FLOAT_EQ(contentRect.YMax(), view.YMax());
    // The 800 high picture leaves 200 free above and below in the 1200 high view.
    EXPECT_FLOAT_EQ(Picture(zoom)->WorldRect().Center().y, view.Center().y);
}

TEST_F(VelPopUpPictureTest, HidesTheTopBarWhileShownAndTheCloseButtonBringsItBack) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    EXPECT_FALSE(topBar->WantsVisible());
    WaitForAnimations();

    flow::Popup* popup = zoom->Popup();
    ASSERT_FALSE(popup->Data().buttons.empty());
    popup->Data().buttons[0]->Press();
    RunFrames(1);
    EXPECT_FALSE(popup->WantsVisible());
    EXPECT_FALSE(topBar->WantsVisible()) << "not before the hide animation has ended";
    WaitForAnimations();
    EXPECT_EQ(popup->State(), flow::Visibility::Hidden);
    EXPECT_TRUE(topBar->WantsVisible());
    EXPECT_TRUE(zoom->scrollRect->Enabled());
}

TEST_F(VelPopUpPictureTest, LeavesTheBarHiddenWhenTheFlowMovedToAScreenWithoutIt) {
    // A page opened from the main menu: closing the picture and pressing back at once ends
    // on the main menu, which has no bar.
    auto* flowObject = engine::SceneObject::Create("Flow");
    auto* viewFlow = flowObject->AddComponent<flow::ViewFlow>();
    // The bar belongs to `ItemView` and not to `MainMenu`, so the node that is current when the
    // hide ends decides whether the bar may come back.
    viewFlow->nodes = {{"MainMenu", {}}, {"ItemView", {"Vellor/TopBar"}}};
    viewFlow->transitions = {{"", "Menu", "MainMenu"}};
    viewFlow->Enter("ItemView");
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    zoom->Popup()->Data().buttons[0]->Press();
    RunFrames(1);
    // Sent one frame after the press, while the hide is still running. The popup therefore has to
    // consult the flow at the end of the hide; what held when the picture was opened is out of
    // date by then.
    flow::GameEvents::Send("Menu");
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Hidden);
    EXPECT_FALSE(topBar->WantsVisible());
}

TEST_F(VelPopUpPictureTest, WorksWithoutATopBar) {
    engine::Destroy(topBar->Owner());
    // Lets the destruction take effect before anything looks for the bar.
    RunFrames(1);
    // Searches with the popup's own category and name, so the rest of the test really runs with no
    // bar to be found.
    ASSERT_EQ(flow::View::Find(VelPopUpPicture::TOP_BAR_CATEGORY, VelPopUpPicture::TOP_BAR_VIEW), nullptr);
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Shown);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 400);
    zoom->Popup()->Data().buttons[0]->Press();
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Hidden);
}

// ---- Zooming around a point ----------------------------------------------------------

TEST_F(VelPopUpPictureTest, APinchZoomsAroundTheFingersCentre) {
    struct Case {
        engine::Vector2 centre;  // as shares of the picture, from its lower-left corner
        float from, to;
        bool anchored;  // false: keeping the point would push the picture off the view
    };
    // The 800 × 400 picture stands in an 800 × 1200 view: grown 2.5 times it is still less
    // tall than the view, so near its top or bottom it stops at the view's edge.
    const Case cases[] = {
        {{0.5f, 0.5f}, 200, 400, true},  // the middle, twice
        {{0.2f, 0.5f}, 200, 500, true},  // off-centre: the picture shifts to keep the point
        {{0.9f, 0.1f}, 300, 450, true},
        {{0.2f, 0.7f}, 200, 500, false},
    };
    // Traced for the last case: the picture is 400 high and centred, so its bottom is at 400 of
    // the view's 1200 and the share 0.7 lies at 680. Grown 2.5 times it is 1000 high, and holding
    // that point would put the bottom at 680 - 700 = -20, outside the view. It has to stop at the
    // edge, and the point drifts.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << ", " << c.centre.y);
        VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
        WaitForAnimations();
        const engine::Vector2 at = PointOf(zoom, c.centre);
        PinchAt(at, c.from, c.to);
        EXPECT_NEAR(Picture(zoom)->Width(), 800 * c.to / c.from, 0.5f);
        if (c.anchored) EXPECT_LT(Drift(PointOf(zoom, c.centre), at), 2) << "the point under the fingers stays put";
        ExpectNothingLost(zoom);
        // A second pinch elsewhere, in again: anchored there too.
        const engine::Vector2 second = View(zoom).Center();
        // Taken before the pinch, because after the first zoom the view's centre falls on a
        // different spot of the picture in each case.
        const engine::Vector2 share = ShareAt(zoom, second);
        PinchAt(second, 400, 480);
        // The last case is left out here too: 1000 × 480 / 400 = 1200 is exactly the view's
        // height, so the picture has just one place where it shows wholly.
        if (c.anchored) EXPECT_LT(Drift(PointOf(zoom, share), second), 2);
        ExpectNothingLost(zoom);
        zoom->Popup()->Hide();
        WaitForAnimations();
    }
}

TEST_F(VelPopUpPictureTest, CtrlWheelZoomsAroundThePointer) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    const engine::Vector2 at = PointOf(zoom, {0.3f, 0.6f});
    // The wheel zoom carries no position of its own; the pointer has to be on the spot beforehand.
    engine::InputFeed::Pointer(engine::PointerAction::Move, at);
    for (int i = 0; i < 3; ++i) {
        engine::InputFeed::Pinch(0.2f);  // what the window makes of a Ctrl+wheel notch
        RunFrames(1);
    }
    // A lower bound well above the fitted 800, so the test does not pin the exact factor of a
    // notch.
    EXPECT_GT(Picture(zoom)->Width(), 1300);
    EXPECT_LT(Drift(PointOf(zoom, {0.3f, 0.6f}), at), 2);
}

TEST_F(VelPopUpPictureTest, ADoubleClickTogglesBetweenFittedAndOnePixelAPixel) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    // `WorldRect` is in screen pixels and `Width` in canvas units, so their quotient turns the
    // picture's width into the pixels it covers on the screen.
    const float pixelsPerUnit = View(zoom).width / ui::RectOf(zoom->scrollRect.Get())->Width();
    const engine::Vector2 at = PointOf(zoom, {0.25f, 0.4f});
    // The two clicks are 100 ms apart and on the same point, close enough to count as a pair.
    auto doubleClick = [&](engine::Vector2 p) {
        engine::InputFeed::Click(p);
        RunFrames(1);
        Advance(std::chrono::milliseconds(100));
        engine::InputFeed::Click(p);
        RunFrames(1);
    };
    engine::InputFeed::Click(at);
    RunFrames(1);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "a single click does nothing";
    // Long enough that this single click is not taken for the first half of the double click that
    // follows.
    Advance(std::chrono::seconds(1));

    doubleClick(at);
    EXPECT_NEAR(Picture(zoom)->Width() * pixelsPerUnit, 1000, 0.5f) << "the sprite's own pixels";
    EXPECT_LT(Drift(PointOf(zoom, {0.25f, 0.4f}), at), 2) << "around the clicked point";
    Advance(std::chrono::seconds(1));

    doubleClick(at);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "fitted again";
    EXPECT_NEAR(Picture(zoom)->WorldRect().Center().x, View(zoom).Center().x, 0.01f) << "and centred";
    EXPECT_NEAR(Picture(zoom)->WorldRect().Center().y, View(zoom).Center().y, 0.01f);
}

TEST_F(VelPopUpPictureTest, PanningStopsAtThePicturesEdges) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    PinchAt(View(zoom).Center(), 200, 500);  // 2000 × 1000: wider than the view, not taller
    const engine::Rect view = View(zoom);
    // Centred, the picture reaches 600 units beyond the view on either side, and these drags go
    // far past that. The second starts where the first stopped, at the left edge, and has to cross
    // the whole picture to the right one.
    for (engine::Vector2 by : {engine::Vector2{3000, 0}, engine::Vector2{-6000, 0}, engine::Vector2{0, 3000},
                               engine::Vector2{0, -3000}}) {
        SCOPED_TRACE(testing::Message() << by.x << ", " << by.y);
        const engine::Vector2 from = view.Center();
        engine::InputFeed::Pointer(engine::PointerAction::Down, from);
        RunFrames(1);
        // The drag moves in five steps with a frame each, 600 pixels at a time for the first, so
        // the scroll view sees a movement and not one jump.
        for (int i = 1; i <= 5; ++i) {
            engine::InputFeed::Pointer(engine::PointerAction::Move, from + by * (i / 5.0f));
            RunFrames(1);
        }
        engine::InputFeed::Pointer(engine::PointerAction::Up, from + by);
        RunFor(std::chrono::seconds(2));  // and any inertia
        ExpectNothingLost(zoom);
    }
    // The two vertical drags that come after the one to the left must not have changed x.
    EXPECT_NEAR(Picture(zoom)->WorldRect().XMax(), view.XMax(), 0.01f) << "the last drag left stopped at the right edge";
}

TEST_F(VelPopUpPictureTest, PlusMinusAndZeroZoomAroundTheMiddleAndFit) {
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    // Shift is held around the tap and released before the frame runs, so the key event itself has
    // to carry the modifier.
    auto tap = [&](engine::KeyCode key, bool shift = false) {
        if (shift) engine::InputFeed::KeyDown(engine::KeyCode::LeftShift);
        engine::InputFeed::KeyTap(key);
        if (shift) engine::InputFeed::KeyUp(engine::KeyCode::LeftShift);
        RunFrames(1);
    };
    // Just one frame of the show has run, so this key must be ignored like a pinch would be.
    tap(engine::KeyCode::Plus);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), SCROLL_WIDTH) << "not before the show has ended";
    WaitForAnimations();

    tap(engine::KeyCode::Plus);
    EXPECT_NEAR(Picture(zoom)->Width(), 800 * VelPopUpPicture::KEY_ZOOM, 0.01f);
    // Shift and the equals key type a plus on a US keyboard, so this has to zoom in as `Plus`
    // does.
    tap(engine::KeyCode::Equals, true);
    EXPECT_NEAR(Picture(zoom)->Width(), 800 * VelPopUpPicture::KEY_ZOOM * VelPopUpPicture::KEY_ZOOM, 0.01f);
    EXPECT_NEAR(Picture(zoom)->WorldRect().Center().x, View(zoom).Center().x, 0.5f) << "around the middle";
    tap(engine::KeyCode::Minus);
    EXPECT_NEAR(Picture(zoom)->Width(), 800 * VelPopUpPicture::KEY_ZOOM, 0.01f);
    // Held down across the tap. If the popup ignored the modifier, the width would fall back to
    // 800 and the check below would fail.
    engine::InputFeed::KeyDown(engine::KeyCode::LeftControl);
    tap(engine::KeyCode::Minus);  // Ctrl+Minus is the text size, not the picture
    engine::InputFeed::KeyUp(engine::KeyCode::LeftControl);
    EXPECT_NEAR(Picture(zoom)->Width(), 800 * VelPopUpPicture::KEY_ZOOM, 0.01f);
    tap(engine::KeyCode::Alpha0);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800);
    // Starts from the fitted width, where a further step out would go under 800 and is held there.
    tap(engine::KeyCode::Minus);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "never below fitted";
}

}  // namespace
