/*
 * Fixes the frame and the clock reading at which timers, frame streams and time-based operators
 * deliver. Tests step the engine by hand, one frame at a time or by a span of time, and compare
 * frame-stamped marbles. Subscribing schedules work on a queue that is run by the Update tick, and
 * work is not run in the frame that scheduled it. What is due in the same tick runs in scheduling
 * order. The rest covers clocks under time scale, failing handlers, engine restarts and polling a
 * value each frame.
 */
#include "rx/EngineStreams.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"
#include "rx/Marbles.h"

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rx::Observable;
using rx::Subject;
using rx::TimeKind;
using rx::Unit;
using rxtest::Marbles;
using rxtest::Stamp;

class FrameStreams : public vtest::FrameFixture {};

// Uses no fixture, because each row starts an engine of its own and so counts its frames from 1.
TEST(FramePlacement, FollowsTheFrameRules) {
    // Subscribed in frame 1, after its tick; each stream's notifications as frame:entry.
    struct Case {
        const char* name;
        std::function<Observable<std::string>()> make;
        const char* expected;
    };
    // Turns each value into text, so that streams of different element types fit the one return
    // type of the table.
    auto text = [](auto v) { return rxtest::ToText(v); };
    // The rows show the counting: DelayFrame(1) on a value emitted in frame 1 gives frame 2, while
    // behind a Timer(0) that fires in frame 2 it gives frame 3. EveryUpdate emits the frame number
    // itself.
    const Case cases[] = {
        {"Timer(0)", [&] { return rx::Timer(0ms).Select(text); }, "2:0 2:|"},
        {"NextFrame", [&] { return rx::NextFrame().Select(text); }, "2:() 2:|"},
        {"TimerFrame(3)", [&] { return rx::TimerFrame(3).Select(text); }, "4:0 4:|"},
        {"EveryUpdate", [&] { return rx::EveryUpdate().Take(3).Select(text); }, "2:2 3:3 4:4 4:|"},
        {"DelayFrame(1)", [&] { return rx::Return(7).DelayFrame(1).Select(text); }, "2:7 2:|"},
        {"DelayFrame(2)", [&] { return rx::Return(7).DelayFrame(2).Select(text); }, "3:7 3:|"},
        {"Timer(0).DelayFrame(1)", [&] { return rx::Timer(0ms).DelayFrame(1).Select(text); }, "3:0 3:|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TestEngine run;
        run.RunFrames(1);
        Marbles m(Stamp::Frame);
        c.make().Subscribe(m.Observer<std::string>());
        EXPECT_EQ(m.Str(), "");  // nothing fires inside Subscribe
        // Runs frames 2 to 5. The latest expected entry is in frame 4, so one more frame shows
        // that nothing follows.
        run.RunFrames(4);
        EXPECT_EQ(m.Str(), c.expected);
    }
}

TEST_F(FrameStreams, ATimerFiresAtTheFirstFrameWhoseClockReachesItsDueTime) {
    Marbles m(Stamp::Frame);
    RunFrames(1);
    rx::Timer(100ms).Subscribe(m.Observer<std::int64_t>());
    // Each Advance here is one frame, so the three steps are frames 2, 3 and 4. After the first
    // two the clock stands at 99 ms, one short of the due time.
    Advance(60ms);
    Advance(39ms);
    EXPECT_EQ(m.Str(), "");
    Advance(1ms);  // exactly 100 ms later
    EXPECT_EQ(m.Str(), "4:0 4:|");
}

TEST_F(FrameStreams, APeriodicTimerFiresOncePerTickAndKeepsItsGrid) {
    RunFrames(1);
    std::vector<std::int64_t> at;  // unscaled clock readings, in ms, when it fired
    // The clock counts microseconds, hence the division.
    rx::Timer(0ms, 100ms).Take(4).Subscribe([&](std::int64_t) { at.push_back(engine::Time::Now().count() / 1000); });
    RunFrames(1);    // t=0: the first firing, in the next frame
    Advance(100ms);  // t=100
    Advance(250ms);  // t=350: late (due at 200); fires once, no burst for the missed 300
    Advance(10ms);   // t=360: nothing; the grid goes on at 400
    Advance(40ms);   // t=400
    Advance(50ms);   // t=450: nothing
    // The late firing at 350 does not shift the schedule: the next one is at 400 and not at 450.
    EXPECT_EQ(at, (std::vector<std::int64_t>{0, 100, 350, 400}));
}

TEST_F(FrameStreams, ScaledTimeStandsStillUnderTimeScaleZero) {
    RunFrames(1);
    engine::Time::TimeScale(0);
    Marbles scaled, unscaled, real;
    rx::Timer(100ms, TimeKind::Scaled).Subscribe(scaled.Observer<std::int64_t>());
    rx::Timer(100ms, TimeKind::Unscaled).Subscribe(unscaled.Observer<std::int64_t>());
    rx::Timer(100ms, TimeKind::Real).Subscribe(real.Observer<std::int64_t>());
    // The scaled clock gains 100 times 0, so its timer stays pending, while the other two clocks
    // reach their due time.
    Advance(100ms);
    EXPECT_EQ(scaled.Str(), "");
    EXPECT_EQ(unscaled.Str(), "0 |");
    EXPECT_EQ(real.Str(), "0 |");
}

TEST_F(FrameStreams, WorkDueInOneTickRunsInTheOrderItWasScheduled) {
    RunFrames(1);
    std::vector<std::string> order;
    rx::Timer(200ms).Subscribe([&] { order.push_back("late-due, first scheduled"); });
    rx::Timer(100ms).Subscribe([&] { order.push_back("early-due, second scheduled"); });
    rx::NextFrame().Subscribe([&] {
        order.push_back("next frame");
        // Scheduled inside the tick: waits for the next frame even when already due.
        rx::Timer(0ms).Subscribe([&] { order.push_back("scheduled in the tick"); });
    });
    // A single step makes both timers due in the same tick, so their due times cannot decide the
    // order; the order of subscription does.
    Advance(200ms);
    EXPECT_EQ(order, (std::vector<std::string>{"late-due, first scheduled", "early-due, second scheduled", "next frame"}));
    RunFrames(1);
    EXPECT_EQ(order.back(), "scheduled in the tick");
}

TEST_F(FrameStreams, WorkScheduledBeforeTheTickOfItsFrameWaitsForTheNextFrame) {
    // Posted work runs in the main-thread phase, before the Update tick of the same frame.
    Marbles next(Stamp::Frame), timer(Stamp::Frame);
    // Posting before the first frame places both subscriptions inside frame 1 but ahead of its
    // tick, the one spot where they might wrongly fire in the same frame.
    engine::MainThread::Post([&] {
        rx::NextFrame().Subscribe(next.Observer<Unit>());
        rx::Timer(0ms).Subscribe(timer.Observer<std::int64_t>());
    });
    RunFrames(1);
    EXPECT_EQ(next.Str(), "");
    EXPECT_EQ(timer.Str(), "");
    RunFrames(1);
    EXPECT_EQ(next.Str(), "2:() 2:|");
    EXPECT_EQ(timer.Str(), "2:0 2:|");
}

TEST_F(FrameStreams, AFailingItemIsLoggedAndTheTickGoesOn) {
    std::vector<std::string> exceptions;
    // The engine log is the place where a failure inside the tick becomes visible, since no caller
    // is there to catch it.
    engine::Application::LogMessageReceived().Add([&](const std::string& message, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Exception) exceptions.push_back(message);
    });
    int failing = 0, after = 0;
    // Subscribed first, so that its exception comes up before the second stream has had its turn
    // in that tick.
    rx::EveryUpdate().Subscribe([&] {
        ++failing;
        throw std::runtime_error("handler failed");
    });
    rx::EveryUpdate().Subscribe([&] { ++after; });
    RunFrames(3);
    // One call and one log entry over three frames: the exception ended this stream, while the
    // other ran in each frame.
    EXPECT_EQ(failing, 1);  // the failing stream ended
    EXPECT_EQ(after, 3);
    EXPECT_EQ(exceptions, std::vector<std::string>{"handler failed"});
}

TEST_F(FrameStreams, DisposingATimerBeforeItFiresSilencesIt) {
    RunFrames(1);
    int fired = 0;
    // The first firing comes after one full period, not at once, so the 10 ms step below gives
    // exactly one.
    rx::Subscription s = rx::Interval(10ms).Subscribe([&] { ++fired; });
    Advance(10ms);
    s.Dispose();
    EXPECT_TRUE(s.IsDisposed());
    RunFor(100ms);
    EXPECT_EQ(fired, 1);
}

TEST(FrameQueue, WorkOfAnEarlierRunIsDroppedAndNoEngineIsRefused) {
    int fired = 0;
    {
        vtest::TestEngine first;
        // Scheduled, but the engine goes away before running a frame, so the timer is still queued
        // at the end of the block.
        rx::Timer(0ms).Subscribe([&] { ++fired; });
    }
    // Between the two engines there is no frame loop to schedule on, and the attempt throws
    // instead of waiting for the next engine.
    EXPECT_THROW(rx::Timer(0ms).Subscribe([] {}), rx::InvalidOperationError);
    vtest::TestEngine second;
    rx::NextFrame().Subscribe([] {});  // installs the queue for the new run
    second.RunFrames(3);
    // The timer of the first run was due at once, so it would have fired within these three frames
    // had the queue been carried over.
    EXPECT_EQ(fired, 0);
}

// ---- Time-based operators ---------------------------------------------------------------

TEST_F(FrameStreams, ThrottleFirstMeasuresItsWindowOnTheEngineClock) {
    struct Case {
        const char* name;
        TimeKind kind;
        float timeScale;
        // Time by which the engine is advanced between the two clicks, before time scale is
        // applied.
        engine::Micros secondAfter;
        const char* expected;
    };
    // The window is 250 ms and its end is open: at 249 the second click is dropped, at 250 it
    // passes. With time scale 0 the scaled clock does not move, so even 300 ms leave the window
    // closed.
    const Case cases[] = {
        {"100 ms later: dropped", TimeKind::Scaled, 1, 100ms, "1"},
        {"249 ms later: dropped", TimeKind::Scaled, 1, 249ms, "1"},
        {"250 ms later: passes", TimeKind::Scaled, 1, 250ms, "1 2"},
        {"300 ms later: passes", TimeKind::Scaled, 1, 300ms, "1 2"},
        {"scaled, time scale 0: dropped", TimeKind::Scaled, 0, 300ms, "1"},
        {"unscaled, time scale 0: passes", TimeKind::Unscaled, 0, 300ms, "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row, because the engine is shared by the loop and the scale of the row
        // before would otherwise stay in force.
        engine::Time::TimeScale(c.timeScale);
        Subject<int> clicks;
        Marbles m;
        clicks.ThrottleFirst(250ms, c.kind).Subscribe(m.Observer<int>());
        clicks.OnNext(1);
        Advance(c.secondAfter);
        clicks.OnNext(2);
        EXPECT_EQ(m.Str(), c.expected);
    }
}

TEST_F(FrameStreams, ThrottleFirstOnlyOpensAWindowForValuesThatPass) {
    bool locked = true;
    Subject<int> clicks;
    Marbles m;
    // The order of the operators matters: the filter stands in front, so a click dropped there
    // cannot start a window.
    clicks.Where([&](int) { return !locked; }).ThrottleFirst(250ms).Subscribe(m.Observer<int>());
    clicks.OnNext(1);  // filtered out before the throttle: no window
    locked = false;
    Advance(100ms);
    clicks.OnNext(2);
    Advance(100ms);
    clicks.OnNext(3);
    // Had the 1 opened a window, the 2 at 100 ms would be lost too. Instead the 2 opens it, and
    // the 3 comes 100 ms later, inside the 250.
    EXPECT_EQ(m.Str(), "2");
}

TEST_F(FrameStreams, DelayHoldsValuesAndCompletionButNotErrors) {
    RunFrames(1);
    Subject<int> source;
    Marbles m(Stamp::Frame);
    // Each value keeps its own due time, 100 ms after it was pushed, and the completion is delayed
    // in the same way so that it cannot overtake the 2.
    source.Delay(100ms).Subscribe(m.Observer<int>());
    source.OnNext(1);  // frame 1, t=0
    Advance(50ms);     // frame 2, t=50
    source.OnNext(2);
    source.OnCompleted();
    Advance(50ms);  // frame 3, t=100: 1 is due
    Advance(49ms);  // frame 4
    Advance(1ms);   // frame 5, t=150: 2 and the completion are due
    EXPECT_EQ(m.Str(), "3:1 5:2 5:|");

    Subject<int> failing;
    Marbles e;
    failing.Delay(100ms).Subscribe(e.Observer<int>());
    failing.OnNext(1);
    // The error arrives at once and discards the waiting 1, which the 200 ms that follow confirm.
    failing.OnError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(e.Str(), "X");
    Advance(200ms);
    EXPECT_EQ(e.Str(), "X");
}

TEST_F(FrameStreams, DelayFrameDeliversASubjectsItemAndCompletionAFrameLater) {
    RunFrames(1);
    Subject<int> subject;
    Marbles a(Stamp::Frame), b(Stamp::Frame);
    // Share puts one delay in front of both recorders, so they receive the same delivery in the
    // same frame.
    Observable<int> shared = subject.DelayFrame(1).Share();
    shared.Subscribe(a.Observer<int>());
    shared.Subscribe(b.Observer<int>());
    // Pushes from inside a running tick. The delayed item must not be picked up by that same tick,
    // so it arrives in frame 3.
    rx::NextFrame().Subscribe([&] {
        subject.OnNext(5);  // in the tick of frame 2
        subject.OnCompleted();
    });
    RunFrames(3);
    EXPECT_EQ(a.Str(), "3:5 3:|");
    EXPECT_EQ(b.Str(), "3:5 3:|");
}

// ---- Per-frame value observation --------------------------------------------------------

TEST_F(FrameStreams, ObserveEveryValueChangedReportsAtSubscribeThenChangesOncePerFrame) {
    int value = 1;
    Marbles m(Stamp::Frame);
    RunFrames(1);
    // The getter is polled once in each frame and compared with the value last reported, so what
    // happens between two polls goes unnoticed.
    rx::ObserveEveryValueChanged([&] { return value; }).Subscribe(m.Observer<int>());
    EXPECT_EQ(m.Str(), "1:1");  // the current value, at once
    RunFrames(1);
    value = 2;
    value = 3;  // two changes in one frame: one report of the latest
    RunFrames(1);
    value = 1;
    value = 3;  // changed and back within a frame: nothing
    // Frames 4 and 5 read 3 again, the value already reported in frame 3.
    RunFrames(2);
    EXPECT_EQ(m.Str(), "1:1 3:3");
}

TEST_F(FrameStreams, ObserveEveryValueChangedEndsWithItsLifetimeObjectNotItsActivity) {
    auto* owner = engine::SceneObject::Create("owner");
    bool flag = false;
    Marbles m(Stamp::Frame);
    RunFrames(1);
    // The second argument ties the stream to the life of this object; deactivating the object does
    // not end it.
    rx::ObserveEveryValueChanged([&] { return flag; }, owner).Subscribe(m.Observer<bool>());
    owner->SetActive(false);
    flag = true;
    RunFrames(1);  // frame 2: still observed while inactive
    // Only marks the object: it is still there when frame 3 polls, so the change back to false is
    // reported, and the completion follows in frame 4.
    engine::Destroy(owner);
    flag = false;
    RunFrames(1);  // frame 3: observed once more; the owner goes at the end of the frame
    RunFrames(1);  // frame 4: ends
    EXPECT_EQ(m.Str(), "1:F 2:T 3:F 4:|");
}

TEST_F(FrameStreams, ObserveEveryValueChangedOfAnEndedLifetimeCompletesAtOnce) {
    auto* owner = engine::SceneObject::Create("owner");
    Marbles late;
    // Subscribes from within the owner's own destroy notification, when its lifetime counts as
    // over. The stream then completes without reporting the 1 that it would otherwise deliver at
    // Subscribe.
    rx::OnDestroyAsObservable(owner).Subscribe([&] {
        rx::ObserveEveryValueChanged([] { return 1; }, owner).Subscribe(late.Observer<int>());
    });
    engine::Destroy(owner);
    RunFrames(2);
    EXPECT_EQ(late.Str(), "|");
}

TEST_F(FrameStreams, ObserveEveryValueChangedWithFirstTrueWaitsForTheFlag) {
    bool ready = false;
    int calls = 0;
    RunFrames(1);
    // The false reported at Subscribe is stopped by the filter and does not use up the Take.
    rx::ObserveEveryValueChanged([&] { return ready; })
        .Where([](bool r) { return r; })
        .Take(1)
        .Subscribe([&](bool) { ++calls; });
    RunFrames(2);
    ready = true;
    RunFrames(1);
    ready = false;
    RunFrames(1);
    // Take has ended the chain on the first true, so the flag rising a second time is no longer
    // observed.
    ready = true;
    RunFrames(1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
