/*
 * Feeds touches to a gesture recognizer with one pinch gesture and checks the states and scale
 * factors it reports. Each call to Fingers is one frame with a complete set of touches, and a
 * callback on the pinch records every update in two parallel lists. Touches are first judged
 * against the UI beneath them; those the UI keeps are not tracked and reach no gesture.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "ui/Gestures.h"
#include "ui/Graphic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Touch;
using engine::TouchPhase;
using ui::GestureState;

class GestureTest : public uitest::UiFixture {
protected:
    GestureTest() {
        recognizer = ui::CreateUiObject("Wizard")->AddComponent<ui::GestureRecognizer>();
        pinch = std::make_shared<ui::ScaleGesture>();
        pinch->StateUpdated().Add([this](ui::Gesture& g) {
            // State and multiplier are stored together, so the same index in both lists means the
            // same update.
            states.push_back(g.State());
            multipliers.push_back(static_cast<ui::ScaleGesture&>(g).ScaleMultiplier());
        });
        recognizer->AddGesture(pinch);
    }
    // Two fingers `gap` pixels apart about (500, 500).
    void Fingers(float gap, TouchPhase phase = TouchPhase::Moved, int count = 2) {
        std::vector<Touch> touches;
        // Finger 0 is on the left and the others on the right. The whole-number division i / 2
        // keeps fingers 0 and 1 at height 500 and puts a third at 540.
        for (int i = 0; i < count; ++i)
            touches.push_back({i, {500 + (i == 0 ? -gap / 2 : gap / 2), 500.0f + 40 * (i / 2)}, {}, phase});
        engine::InputFeed::Touches(touches);
        RunFrames(1);
    }
    ui::GestureRecognizer* recognizer = nullptr;
    std::shared_ptr<ui::ScaleGesture> pinch;
    std::vector<GestureState> states;
    std::vector<float> multipliers;
};

TEST_F(GestureTest, APinchReportsTheChangeOfDistanceAtEachUpdate) {
    Fingers(100, TouchPhase::Began);
    Fingers(200);
    Fingers(150);
    // Fingers that rest still cause an update, with a factor of 1.
    Fingers(150, TouchPhase::Stationary);
    // An empty set of touches means all fingers have lifted, which ends the pinch.
    engine::InputFeed::Touches({});
    RunFrames(1);

    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Executing, GestureState::Executing,
                                                 GestureState::Executing, GestureState::Ended}));
    ASSERT_EQ(multipliers.size(), 5u);
    EXPECT_FLOAT_EQ(multipliers[0], 1);
    // Each factor compares with the previous update, not with the start: 200 / 100 = 2, then 150 /
    // 200 = 0.75, then 150 / 150 = 1. Users of the gesture have to multiply them up for the total.
    EXPECT_FLOAT_EQ(multipliers[1], 2);
    EXPECT_FLOAT_EQ(multipliers[2], 0.75f);
    EXPECT_FLOAT_EQ(multipliers[3], 1);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 0);
    EXPECT_EQ(pinch->State(), GestureState::Ended);
}

TEST_F(GestureTest, AThirdFingerFailsThePinchUntilItLifts) {
    Fingers(100, TouchPhase::Began);
    Fingers(100, TouchPhase::Moved, 3);
    // The failure is reported once, so a second frame with three fingers adds no state. With two
    // fingers left the pinch begins anew instead of resuming.
    Fingers(100, TouchPhase::Moved, 3);
    Fingers(120, TouchPhase::Moved, 2);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Failed, GestureState::Began}));
}

TEST_F(GestureTest, TouchesOverTheUiAreCapturedUnlessTheCaptureTestSaysNo) {
    auto* panel = Box("panel", {0, 0}, {1080, 1920});
    panel->AddComponent<ui::Image>();
    RunFrames(1);

    Fingers(100, TouchPhase::Began);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 0) << "the UI under the fingers keeps them";
    EXPECT_TRUE(states.empty());
    // The first fingers must lift, since a touch keeps the verdict it got when it began.
    engine::InputFeed::Touches({});
    RunFrames(1);

    std::vector<engine::SceneObject*> asked;
    ui::GestureRecognizer::Instance()->SetCaptureTest([&](const Touch&, engine::SceneObject* under) {
        asked.push_back(under);
        // False means not captured, so the touch goes to the gestures in spite of the panel. The
        // test is asked once for each of the two touches, not again when they move.
        return std::optional<bool>(false);
    });
    Fingers(100, TouchPhase::Began);
    Fingers(200);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 2);
    EXPECT_EQ(asked, (std::vector<engine::SceneObject*>{panel, panel})) << "each touch is judged once";
    ASSERT_FALSE(multipliers.empty());
    EXPECT_FLOAT_EQ(multipliers.back(), 2);
}

TEST_F(GestureTest, ARemovedGestureHearsNothing) {
    Fingers(100, TouchPhase::Began);
    recognizer->RemoveGesture(pinch);
    Fingers(300);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    // Removal during a pinch sets the gesture back to its resting state without telling its
    // listeners, so no Failed or Ended is recorded.
    EXPECT_EQ(pinch->State(), GestureState::Possible);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 2) << "touches are tracked without gestures too";
}

TEST_F(GestureTest, TheDesktopPinchStandsInForTwoFingers) {
    engine::InputFeed::Pinch(0.5f);
    RunFrames(1);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 2);
    engine::InputFeed::Pinch(-0.2f);
    Advance(100ms);
    Advance(100ms);  // no delta: the fingers stay, unmoved
    Advance(150ms);  // 250 ms after the last delta they lift

    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Executing, GestureState::Executing,
                                                 GestureState::Executing, GestureState::Ended}));
    ASSERT_EQ(multipliers.size(), 5u);
    // The factor is one plus the fed change: 1 + 0.5 = 1.5, then 1 - 0.2 = 0.8, and 1 while
    // nothing is fed.
    EXPECT_FLOAT_EQ(multipliers[1], 1.5f);
    EXPECT_FLOAT_EQ(multipliers[2], 0.8f);
    EXPECT_FLOAT_EQ(multipliers[3], 1);
    EXPECT_EQ(recognizer->TrackedTouchCount(), 0);
}

}  // namespace
