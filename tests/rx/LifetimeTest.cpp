/*
 * Checks how rx streams follow the lifetimes of scene objects and of the engine run. Subscriptions
 * are bound to an owner or listen for its destruction, then frames are run, because Destroy takes
 * effect at the end of a frame and not at the call. Marbles record what an observer receives as
 * text, with () for a unit value and | for completion.
 */
#include "rx/EngineStreams.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"
#include "rx/Marbles.h"

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rx::Subject;
using rx::Unit;
using rxtest::Marbles;
using rxtest::Stamp;

class Lifetime : public vtest::FrameFixture {};

TEST_F(Lifetime, ASubscriptionBoundToADestroyedObjectNeverFiresAgain) {
    auto* owner = engine::SceneObject::Create("owner");
    Subject<int> subject;
    int values = 0, ticks = 0, timers = 0;
    subject.Where([](int) { return true; }).Subscribe([&](int) { ++values; }).AddTo(owner);
    rx::EveryUpdate().Subscribe([&] { ++ticks; }).AddTo(owner);
    // Still pending when the owner goes; the 200 ms run below would let it fire if it were not
    // bound.
    rx::Timer(50ms).Subscribe([&] { ++timers; }).AddTo(owner);

    RunFrames(1);
    subject.OnNext(1);
    engine::Destroy(owner);
    subject.OnNext(2);  // destroy is deferred: still bound until the end of the frame
    RunFrames(1);       // the owner goes at the end of this frame
    subject.OnNext(3);
    RunFor(200ms);
    // Values 1 and 2 get through and 3 does not. The ticks come from the two frames run before the
    // owner was gone.
    EXPECT_EQ(values, 2);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(timers, 0);
    EXPECT_FALSE(subject.HasObservers());
}

TEST_F(Lifetime, BindingToAnObjectWhoseLifetimeEndedDisposesAtOnce) {
    auto* owner = engine::SceneObject::Create("owner");
    Subject<int> subject;
    std::vector<rx::Subscription> late;
    rx::OnDestroyAsObservable(owner).Subscribe([&] {
        // Made while the owner's lifetime ends: disposed as it is bound.
        late.push_back(subject.Subscribe([](int) {}).AddTo(owner));
    });
    engine::Destroy(owner);
    RunFrames(1);
    // Proves that the callback ran, and guards the index below.
    ASSERT_EQ(late.size(), 1u);
    EXPECT_TRUE(late[0].IsDisposed());
    EXPECT_FALSE(subject.HasObservers());
}

TEST_F(Lifetime, OnDestroyEmitsOnceWhenTheLifetimeEnds) {
    auto* owner = engine::SceneObject::Create("owner");
    auto* other = engine::SceneObject::Create("other");
    Marbles m(Stamp::Frame), cancelled;
    rx::OnDestroyAsObservable(owner).Subscribe(m.Observer<Unit>());
    // Disposed at once, so the destruction of `other` must leave this record empty.
    rx::OnDestroyAsObservable(other).Subscribe(cancelled.Observer<Unit>()).Dispose();
    RunFrames(1);
    engine::Destroy(owner);
    engine::Destroy(other);
    EXPECT_EQ(m.Str(), "");
    RunFrames(1);
    // The first RunFrames was frame 1, so value and completion both fall in frame 2, where the
    // owner goes.
    EXPECT_EQ(m.Str(), "2:() 2:|");
    EXPECT_EQ(cancelled.Str(), "");

    Marbles none;  // no object: at once
    rx::OnDestroyAsObservable(nullptr).Subscribe(none.Observer<Unit>());
    EXPECT_EQ(none.Str(), "() |");
}

TEST_F(Lifetime, OnDestroyOfAnObjectWhoseLifetimeEndedEmitsAtOnce) {
    auto* owner = engine::SceneObject::Create("owner");
    Marbles late;
    rx::OnDestroyAsObservable(owner).Subscribe([&] {
        rx::OnDestroyAsObservable(owner).Subscribe(late.Observer<Unit>());
        // Checked inside the callback, to show that the inner subscription emits during the
        // Subscribe call and does not wait for a frame.
        EXPECT_EQ(late.Str(), "() |");
    });
    engine::Destroy(owner);
    RunFrames(1);
    // Fails if the outer callback did not run, and also if the inner one emitted again later.
    EXPECT_EQ(late.Str(), "() |");
}

TEST_F(Lifetime, ApplicationEventsBecomeStreams) {
    Marbles focus, pause;
    rx::Subscription f = rx::OnApplicationFocusAsObservable().Subscribe(focus.Observer<bool>());
    rx::OnApplicationPauseAsObservable().Subscribe(pause.Observer<bool>());
    Run().Engine().SetFocus(false);
    Run().Engine().SetPause(true);
    Run().Engine().SetFocus(true);
    // Ends the focus stream alone, so the SetFocus(false) below is not recorded and the text stays
    // "F T".
    f.Dispose();
    Run().Engine().SetFocus(false);
    EXPECT_EQ(focus.Str(), "F T");
    EXPECT_EQ(pause.Str(), "T");
}

// Uses no fixture, because the engine has to end inside the test. The record and the subscription
// are declared outside the block so that they outlive the run.
TEST(ApplicationQuit, EmitsOnceWhenTheRunEnds) {
    Marbles quit;
    rx::Subscription kept;
    {
        vtest::TestEngine run;
        auto* owner = engine::SceneObject::Create("hub");
        // A merge completes when both of its sources have, so the single | shows that quit and
        // destruction each completed.
        kept = rx::OnApplicationQuitAsObservable().Merge(rx::OnDestroyAsObservable(owner)).Subscribe(quit.Observer<Unit>());
        run.RunFrames(1);
        EXPECT_EQ(quit.Str(), "");
    }
    // Quit first, then the hub's destruction in the teardown; the merge then completes.
    EXPECT_EQ(quit.Str(), "() () |");
    kept.Dispose();  // after the run: harmless
}

}  // namespace
