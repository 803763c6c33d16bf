/*
 * Checks a picture block that fits its height to its sprite and opens a shared popup when tapped.
 * Setting a sprite takes effect on the image at once, but the height follows in the next frame, so
 * tests run a frame before they measure. The popup is made on demand and cached in the settings
 * asset, which is where the tests look for it. Taps are limited by time, so the tests that tap
 * repeatedly move the clock themselves.
 */
#include "app/UI/WidgetFixture.h"
#include "ui/Pointer.h"

#include <gtest/gtest.h>

namespace {

using Vellor::UI::VelPicture;
using Vellor::UI::VelPopUpPicture;

class VelPictureTest : public vtest::WidgetFixture {
protected:
    // The popup is registered before any tap can ask for it, and the frame lets the block start.
    VelPictureTest() {
        RegisterPicturePopup();
        block = Rent(PictureTemplate());
        RunFrames(1);
    }
    float Height() const { return block->RectPicture()->Height(); }
    // Null both before the first opening and after the cached popup has been destroyed.
    flow::Popup* CachedPopup() const {
        VelPopUpPicture* cached = settings->popUpPicture.Get();
        return cached ? cached->Popup() : nullptr;
    }
    bool PopupShowing() const { return CachedPopup() && CachedPopup()->WantsVisible(); }

    VelPicture* block = nullptr;
};

// The height is the width times the sprite's height over its width. At a width of 800, a 1000 x
// 500 sprite gives 400 and a 500 x 1000 one gives 1600.
TEST_F(VelPictureTest, FitsTheHeightToTheSpriteAspectOnTheNextFrame) {
    struct Case {
        int w, h;
        float height;
    };
    ASSERT_FLOAT_EQ(block->RectImgPicture()->Width(), SCROLL_WIDTH);
    for (Case c : {Case{1000, 500, 400}, Case{500, 1000, 1600}, Case{800, 800, 800}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const float before = Height();
        engine::Sprite* sprite = MakeSprite(c.w, c.h);
        block->Picture(sprite);
        EXPECT_EQ(block->ImgPicture()->Sprite(), sprite);
        EXPECT_EQ(Height(), before) << "the fit waits for the next frame";
        RunFrames(1);
        EXPECT_FLOAT_EQ(Height(), c.height);
        EXPECT_FLOAT_EQ(block->RectPicture()->Width(), SCROLL_WIDTH) << "the width stays";
    }
}

TEST_F(VelPictureTest, AnEmptyPictureClearsTheImageAndDisposeAlsoZeroesTheHeight) {
    block->Picture(MakeSprite(1000, 500));
    RunFrames(1);
    block->Picture(nullptr);
    RunFrames(1);
    EXPECT_EQ(block->ImgPicture()->Sprite(), nullptr);
    EXPECT_FLOAT_EQ(Height(), 400) << "an empty picture schedules no fit";

    // The block is blank at this point, so it gets a sprite and a height again for Dispose to
    // clear.
    block->Picture(MakeSprite(1000, 500));
    RunFrames(1);
    block->Dispose();
    EXPECT_EQ(block->ImgPicture()->Sprite(), nullptr);
    EXPECT_EQ(Height(), 0);
    // One more frame shows that no fit arrives late and restores a height.
    RunFrames(1);
    EXPECT_EQ(Height(), 0);
}

TEST_F(VelPictureTest, ATapOpensThePopupWithTheSpriteShownAtThatMoment) {
    engine::Sprite* first = MakeSprite(1000, 500);
    engine::Sprite* second = MakeSprite(600, 300);
    block->Picture(first);
    RunFrames(1);
    block->Picture(second);  // what the block shows when tapped, its fit not run yet
    Tap(block->ImgPicture()->Owner());
    ASSERT_TRUE(PopupShowing());
    EXPECT_EQ(CachedPopup()->Owner()->Name(), "PopUpPicture");
    EXPECT_EQ(settings->popUpPicture->imgPicture->Sprite(), second);
}

// The 250 ms count from the last tap that opened the popup, not from the last tap. The third tap
// comes 200 ms after an ignored one, but 300 ms after the one that opened, so it opens again.
TEST_F(VelPictureTest, TapsWithin250msOpenThePopupOnce) {
    block->Picture(MakeSprite(1000, 500));
    RunFrames(1);
    struct Step {
        int afterMs;
        bool opens;
    };
    // Times from the previous tap; the popup is put away between taps so each opening shows.
    for (Step s : {Step{0, true}, Step{100, false}, Step{200, true}, Step{300, true}}) {
        SCOPED_TRACE(s.afterMs);
        Clock().Advance(std::chrono::milliseconds(s.afterMs));
        Tap(block->ImgPicture()->Owner());
        EXPECT_EQ(PopupShowing(), s.opens);
        if (CachedPopup()) CachedPopup()->HideSilently();
    }
}

TEST_F(VelPictureTest, AParkedBlockIgnoresClicks) {
    block->Picture(MakeSprite(1000, 500));
    RunFrames(1);
    block->Owner()->SetActive(false);
    // The click stream of the image, as a click that reached it would drive it.
    auto* trigger = block->ImgPicture()->Owner()->GetComponent<ui::PointerClickTrigger>();
    ASSERT_NE(trigger, nullptr);
    // Calls the trigger directly, so that the block itself has to refuse the click and not merely
    // the pointer's search for a target.
    trigger->OnPointerClick({});
    RunFrames(1);
    EXPECT_FALSE(PopupShowing());
    EXPECT_FALSE(settings->popUpPicture) << "nothing was made";
}

TEST_F(VelPictureTest, APopupThatWasDestroyedIsMadeAgainOnTheNextTap) {
    block->Picture(MakeSprite(1000, 500));
    RunFrames(1);
    Tap(block->ImgPicture()->Owner());
    flow::Popup* first = CachedPopup();
    ASSERT_NE(first, nullptr);
    // The id is kept from before the destruction, to tell the second popup from the first.
    const engine::ObjectId firstId = first->Id();
    engine::Destroy(first->Owner());
    RunFrames(1);
    EXPECT_FALSE(settings->popUpPicture);

    // Moves past the 250 ms window, or the second tap would be ignored as a repeat.
    Clock().Advance(std::chrono::milliseconds(300));
    Tap(block->ImgPicture()->Owner());
    ASSERT_TRUE(PopupShowing());
    EXPECT_NE(CachedPopup()->Id(), firstId);
}

}  // namespace
