/*
 * Checks how a mouse-like pointer is turned into a one-finger touch list. Down, Move and Up send
 * pointer events on the spot, while the touch list moves on once a frame, when BeforeFrame is
 * called. The Frame helper keeps the two in step, and the tests read Input after it.
 */
#include "shell/PointerTouches.h"

#include "support/FrameFixture.h"

#include <gmock/gmock.h>

namespace {

using engine::Input;
using engine::PointerAction;
using engine::TouchPhase;

class PointerTouchesTest : public vtest::FrameFixture {
protected:
    // One frame with the finger's touch list set first.
    void Frame() {
        // Must come before the frame runs, because it sets the touches that this frame shows.
        finger.BeforeFrame();
        RunFrames(1);
    }
    TouchPhase Phase() const { return Input::Touches().at(0).phase; }
    shell::PointerTouches finger;
};

TEST_F(PointerTouchesTest, APressAndReleaseBetweenFramesShowAsBeganThenEnded) {
    finger.Down({10, 20});
    // A touch has one phase per frame, so a release in the same frame as the press waits: Began
    // shows first and Ended follows a frame later.
    finger.Up({10, 20});
    Frame();
    ASSERT_EQ(Input::PointerEvents().size(), 2u);  // pointer events arrive at once
    EXPECT_EQ(Input::PointerEvents()[0].action, PointerAction::Down);
    EXPECT_EQ(Input::PointerEvents()[1].action, PointerAction::Up);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Phase(), TouchPhase::Began);
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Phase(), TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(PointerTouchesTest, MovesInOneFrameMergeAndAHeldFingerStandsStill) {
    finger.Down({0, 0});
    Frame();
    finger.Move({5, 0});
    finger.Move({12, 4});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Phase(), TouchPhase::Moved);
    EXPECT_EQ(Input::Touches()[0].position, (engine::Vector2{12, 4}));
    // The delta spans both moves, from (0, 0) to (12, 4), and not just the last step of (7, 4).
    EXPECT_EQ(Input::Touches()[0].deltaPosition, (engine::Vector2{12, 4}));
    // No call since the last frame: the finger is still down, so it stays listed at its old
    // position.
    Frame();
    EXPECT_EQ(Phase(), TouchPhase::Stationary);
    EXPECT_EQ(Input::Touches()[0].position, (engine::Vector2{12, 4}));
    finger.Up({12, 4});
    Frame();
    EXPECT_EQ(Phase(), TouchPhase::Ended);
}

TEST_F(PointerTouchesTest, MovesAndReleasesWithoutAPressAreIgnored) {
    finger.Move({3, 3});
    finger.Up({3, 3});
    Frame();
    EXPECT_TRUE(Input::PointerEvents().empty());
    EXPECT_EQ(Input::TouchCount(), 0);
}

}  // namespace
