/*
 * Runs a label's frame rate counter with frames of fixed length and checks the text it writes.
 * Figures appear at half-second steps, counted in real time.
 */
#include "UiFixture.h"

#include "engine/Time.h"
#include "ui/FrameRateCounter.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class FrameRateCounterTest : public uitest::UiFixture {
protected:
    ui::Label* MakeCounter() {
        auto* label = Box("Counter", {0, 0}, {200, 60})->AddComponent<ui::Label>();
        label->Text("before");
        label->Owner()->AddComponent<ui::FrameRateCounter>();
        // Time before this frame is not counted, so the half seconds in the tests start from here.
        RunFrames(1);  // the counter's first frame starts its interval
        return label;
    }
};

TEST_F(FrameRateCounterTest, ShowsTheRateOnceEachHalfSecondHasPassed) {
    struct Case {
        engine::Micros frame;
        const char* shown;
        const char* atHalfTheRate;
    };
    const Case cases[] = {{10ms, "100 fps", "50 fps"}, {20ms, "50 fps", "25 fps"}, {25ms, "40 fps", "20 fps"}, {50ms, "20 fps", "10 fps"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ui::Label* label = MakeCounter();
        // One frame short of the interval: with 10 ms frames this is 490 ms, and the next frame
        // completes 500 ms with 50 frames, or 100 fps.
        RunFor(500ms - c.frame, c.frame);
        EXPECT_EQ(label->Text(), "before") << "not before half a second";
        RunFor(c.frame, c.frame);
        EXPECT_EQ(label->Text(), c.shown);
        // Frames at another rate: the next figure follows.
        RunFor(1000ms, 2 * c.frame);
        EXPECT_EQ(label->Text(), c.atHalfTheRate);
    }
}

TEST_F(FrameRateCounterTest, TheGameSpeedDoesNotChangeTheFigure) {
    engine::Time::TimeScale(0.25f);
    ui::Label* label = MakeCounter();
    // In game time only 250 ms pass, so a counter using it would still show "before".
    RunFor(1000ms, 20ms);
    EXPECT_EQ(label->Text(), "50 fps");
    // The scale is static and would otherwise carry over into later tests.
    engine::Time::TimeScale(1);
}

}  // namespace
