/*
 * Checks fades by stepping time by hand: each test starts them on canvas groups, moves time with
 * Advance or RunFor, then reads alpha and, where a callback is set, what it recorded. Setting the
 * time scale to zero separates tweens on unscaled time from scaled ones.
 */
#include "UiFixture.h"
#include "engine/Time.h"
#include "ui/Tween.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

class TweenTest : public uitest::UiFixture {
protected:
    // Every call makes a new box under the root canvas, so two groups in one test fade
    // independently despite sharing a name.
    ui::CanvasGroup* Group() { return Box("panel", {0, 0}, {10, 10})->AddComponent<ui::CanvasGroup>(); }
};

TEST_F(TweenTest, AFadeRunsOnUnscaledTimeWithTheDefaultEasing) {
    auto* group = Group();
    engine::Time::TimeScale(0);
    int completions = 0;
    ui::Tween::Fade(group, 0, 0.2f).OnComplete([&] { ++completions; });

    Advance(100ms);
    EXPECT_FLOAT_EQ(group->Alpha(), 1 - ui::Evaluate(ui::DEFAULT_EASE, 0.5f));
    EXPECT_FLOAT_EQ(group->Alpha(), 0.25f) << "out-quad: three quarters of the way at half time";
    // Now at 199 of 200 ms, so a tween that ends early fails here.
    Advance(99ms);
    EXPECT_GT(group->Alpha(), 0);
    EXPECT_EQ(completions, 0);
    Advance(1ms);
    EXPECT_FLOAT_EQ(group->Alpha(), 0);
    EXPECT_EQ(completions, 1);
    // Frames past the end show that completion fires only once.
    RunFor(100ms);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, AFadeStartedFromACompletionFollowsOnAtOnce) {
    auto* out = Group();
    auto* in = Group();
    in->Alpha(0);
    std::vector<int> doneAtMs;
    auto started = engine::Time::UnscaledNow();
    // The tick count is in microseconds; dividing by 1000 gives milliseconds.
    auto stamp = [&] { doneAtMs.push_back(static_cast<int>((engine::Time::UnscaledNow() - started).count() / 1000)); };
    ui::Tween::Fade(out, 0, 0.2f).OnComplete([&] {
        stamp();
        ui::Tween::Fade(in, 1, 0.2f).OnComplete(stamp);
    });

    // Twenty 20 ms frames leave no slack: a second fade starting one frame late would end at 420
    // ms and miss its stamp.
    RunFor(400ms, 20ms);

    EXPECT_EQ(doneAtMs, (std::vector<int>{200, 400}));
    EXPECT_FLOAT_EQ(in->Alpha(), 1);
}

TEST_F(TweenTest, ScaledTweensHoldWhileTimeStands) {
    auto* group = Group();
    engine::Time::TimeScale(0);
    auto tween = ui::Tween::Fade(group, 0, 0.1f, ui::TimeMode::Scaled);
    RunFor(500ms);
    EXPECT_FLOAT_EQ(group->Alpha(), 1);
    EXPECT_TRUE(tween.IsActive());
}

TEST_F(TweenTest, KilledOrOrphanedTweensStopWithoutCallingBack) {
    auto* killed = Group();
    auto* orphan = Group();
    int completions = 0;
    auto a = ui::Tween::Fade(killed, 0, 0.2f).OnComplete([&] { ++completions; });
    ui::Tween::Fade(orphan, 0, 0.2f).OnComplete([&] { ++completions; });
    Advance(100ms);
    float half = killed->Alpha();

    a.Kill();
    engine::Destroy(orphan->Owner());
    // Runs to 400 ms, well past the 200 ms at which both fades would have completed.
    RunFor(300ms);

    EXPECT_EQ(completions, 0);
    EXPECT_FLOAT_EQ(killed->Alpha(), half);
    EXPECT_EQ(ui::Tween::ActiveCount(), 0);
}

}  // namespace
