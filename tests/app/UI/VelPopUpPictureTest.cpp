#include "app/UI/WidgetFixture.h"
#include "flow/GameEvents.h"
#include "flow/ViewFlow.h"
#include "ui/Gestures.h"

#include <gtest/gtest.h>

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
        zoom->Popup()->Data().SetImageSprites({sprite});
        zoom->Popup()->Show();
        RunFrames(1);
        return zoom;
    }
    void WaitForAnimations() { RunFor(std::chrono::milliseconds(400)); }

    // Two fingers `spread` apart around the screen centre; `began` for their first frame.
    void Fingers(float spread, bool began) {
        auto phase = began ? engine::TouchPhase::Began : engine::TouchPhase::Moved;
        engine::InputFeed::Touches({{1, {540 - spread / 2, 900}, {}, phase}, {2, {540 + spread / 2, 900}, {}, phase}});
        RunFrames(1);
    }
    void OneFinger() {
        engine::InputFeed::Touches({{1, {540, 900}, {}, engine::TouchPhase::Moved}});
        RunFrames(1);
    }
    void Lift() {
        engine::InputFeed::Touches({});
        RunFrames(1);
    }
    static ui::RectTransform* Picture(VelPopUpPicture* zoom) { return zoom->RectPicture(); }

    flow::View* topBar = nullptr;
};

TEST_F(VelPopUpPictureTest, OpensAtTheScrollViewWidthWithTheHeightOnTheNextFrame) {
    VelPopUpPicture* zoom = AppSettings::PopUpPicture();
    zoom->Popup()->Data().SetImageSprites({MakeSprite(1000, 500)});
    zoom->Popup()->Show();
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), SCROLL_WIDTH) << "the width is set as the show starts";
    const float heightAtStart = Picture(zoom)->Height();
    EXPECT_NE(heightAtStart, 400);
    RunFrames(1);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 400);
    EXPECT_EQ(AppSettings::PopUpPicture(), zoom) << "made once, then cached";
}

TEST_F(VelPopUpPictureTest, APinchScalesTheWidthAndKeepsTheAspectDownToTheFittedSize) {
    struct Case {
        float from, to;  // finger spreads
        float width, height;
    };
    // Zooming out stops where the whole picture shows (800 wide in the 800 × 1200 view).
    for (Case c : {Case{200, 400, 1600, 800}, Case{400, 200, 800, 400}, Case{500, 50, 800, 400}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
        WaitForAnimations();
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
    Fingers(200, true);
    Fingers(400, false);
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800) << "during the show animation";
    Lift();

    WaitForAnimations();
    zoom->Popup()->Hide();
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
    RunFrames(1);
    EXPECT_FALSE(scroll->Enabled());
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
    ASSERT_FLOAT_EQ(Picture(zoom)->Width(), 2400);
    ui::RectTransform* scrollContent = zoom->scrollRect->Content();
    scrollContent->AnchoredPosition({-300, 500});
    zoom->Popup()->Hide();
    WaitForAnimations();

    Open(MakeSprite(400, 400));
    EXPECT_FLOAT_EQ(Picture(zoom)->Width(), 800);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 800);
    EXPECT_EQ(scrollContent->GetTransform()->LocalPosition(), (engine::Vector3{0, 0, 0}));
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
    viewFlow->nodes = {{"MainMenu", {}}, {"ItemView", {"Vellor/TopBar"}}};
    viewFlow->transitions = {{"", "Menu", "MainMenu"}};
    viewFlow->Enter("ItemView");
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    zoom->Popup()->Data().buttons[0]->Press();
    RunFrames(1);
    flow::GameEvents::Send("Menu");
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Hidden);
    EXPECT_FALSE(topBar->WantsVisible());
}

TEST_F(VelPopUpPictureTest, WorksWithoutATopBar) {
    engine::Destroy(topBar->Owner());
    RunFrames(1);
    ASSERT_EQ(flow::View::Find(VelPopUpPicture::TOP_BAR_CATEGORY, VelPopUpPicture::TOP_BAR_VIEW), nullptr);
    VelPopUpPicture* zoom = Open(MakeSprite(1000, 500));
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Shown);
    EXPECT_FLOAT_EQ(Picture(zoom)->Height(), 400);
    zoom->Popup()->Data().buttons[0]->Press();
    WaitForAnimations();
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Hidden);
}

}  // namespace
