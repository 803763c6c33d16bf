#include "shell/FramePacing.h"

#include "engine/FrameDemand.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/Time.h"
#include "rx/Rx.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"
#include "shell/Program.h"
#include "support/FrameFixture.h"
#include "ui/Tween.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Micros;
using shell::HEARTBEAT;

TEST(PaceNextFrame, KeepsTheFrameRateAndSleepsUntilTheDueTime) {
    const Micros started{1'000'000}, interval = shell::FrameInterval(60);
    struct Case {
        const char* name;
        std::optional<Micros> due;
        Micros wakeAt;
    } cases[] = {
        {"nothing due: the heartbeat", std::nullopt, started + HEARTBEAT},
        {"due at once: one interval later", started, started + interval},
        {"due inside the interval: not sooner", started + 5ms, started + interval},
        {"due later: then", started + 700ms, started + 700ms},
        {"due after the heartbeat: the heartbeat", started + 3s, started + HEARTBEAT},
        {"due in the past: one interval later", started - 1s, started + interval},
    };
    for (const Case& c : cases) {
        shell::PacedFrame p = shell::PaceNextFrame(started, interval, c.due);
        EXPECT_EQ(p.notBefore, started + interval) << c.name;
        EXPECT_EQ(p.wakeAt, c.wakeAt) << c.name;
    }
}

constexpr Micros INTERVAL = Micros{1'000'000 / 60};

// One turn of the window's loop on the manual clock: a frame, then the clock jumps to the
// time the loop would wake at when no input comes, as a sleeping shell does.
void FrameThenSleep(vtest::TestEngine& run) {
    Micros started = run.Clock().Now();
    run.Engine().RunFrame();
    run.Clock().Set(shell::PaceNextFrame(started, INTERVAL, run.Engine().NextFrameDue()).wakeAt);
}

class SleepingLoop : public vtest::FrameFixture {
protected:
    // Runs frames until the clock reaches `until`; returns the clock readings of the frames.
    std::vector<Micros> RunUntil(Micros until) {
        std::vector<Micros> frames;
        for (int guard = 0; guard < 100'000 && Clock().Now() < until; ++guard) {
            frames.push_back(Clock().Now());
            FrameThenSleep(Run());
        }
        return frames;
    }
};

TEST(SleepingLoopTimers, FireAtTheirEngineTimes) {
    struct Case {
        const char* name;
        rx::TimeKind kind;
        float timeScale;
        Micros due;
        Micros clockAtFire;  // where the clock is when the timer fires
    } cases[] = {
        {"scaled", rx::TimeKind::Scaled, 1, 2500ms, 2500ms},
        {"unscaled", rx::TimeKind::Unscaled, 1, 3s, 3s},
        {"real", rx::TimeKind::Real, 1, 4200ms, 4200ms},
        {"scaled at half speed", rx::TimeKind::Scaled, 0.5f, 1s, 2s},
        {"unscaled under time scale 0", rx::TimeKind::Unscaled, 0, 1500ms, 1500ms},
    };
    for (const Case& c : cases) {
        vtest::TestEngine run;
        Micros start = run.Clock().Now();
        engine::Time::TimeScale(c.timeScale);
        std::optional<Micros> firedAt, engineTimeAtFire;
        auto s = rx::Timer(c.due, c.kind).Subscribe([&](std::int64_t) {
            firedAt = run.Clock().Now() - start;
            engineTimeAtFire = c.kind == rx::TimeKind::Scaled     ? engine::Time::Now()
                               : c.kind == rx::TimeKind::Unscaled ? engine::Time::UnscaledNow()
                                                                  : engine::Time::RealTimeSinceStart();
        });
        int frames = 0;
        for (int guard = 0; guard < 1000 && !firedAt; ++guard, ++frames) FrameThenSleep(run);
        ASSERT_TRUE(firedAt) << c.name;
        EXPECT_EQ(*firedAt, c.clockAtFire) << c.name;
        EXPECT_EQ(*engineTimeAtFire, c.due) << c.name;
        // Asleep in between: a frame at the start, the heartbeats, the due frame.
        EXPECT_LE(frames, 3 + c.clockAtFire / HEARTBEAT) << c.name;
        s.Dispose();
    }
}

TEST_F(SleepingLoop, IntervalsAndDelaysKeepTheirGrid) {
    std::vector<Micros> ticks, delayed;
    auto a = rx::Interval(300ms).Subscribe([&](std::int64_t) { ticks.push_back(engine::Time::Now()); });
    rx::Subject<int> source;
    auto b = source.AsObservable().Delay(450ms).Subscribe([&](int) { delayed.push_back(engine::Time::Now()); });
    source.OnNext(1);
    std::vector<Micros> frames = RunUntil(1s);
    EXPECT_EQ(ticks, (std::vector<Micros>{300ms, 600ms, 900ms}));
    EXPECT_EQ(delayed, std::vector<Micros>{450ms});
    EXPECT_LT(frames.size(), 20u);
    a.Dispose();
    b.Dispose();
}

TEST_F(SleepingLoop, RunsEveryFrameWhileATweenRunsAndSleepsAfterIt) {
    float value = 0;
    ui::Tween::To(nullptr, [&] { return value; }, [&](float v) { value = v; }, 1, 0.5f);
    std::vector<Micros> frames = RunUntil(3s);
    EXPECT_EQ(value, 1);
    std::size_t during = 0;
    for (Micros f : frames) during += f <= 500ms;
    EXPECT_GE(during, 500ms / INTERVAL);
    // Afterwards: a frame or two to settle, then heartbeats only.
    EXPECT_LE(frames.size() - during, 2 + 3s / HEARTBEAT);
}

TEST(SleepingLoopWatchers, SeeAChangeInTheNextFrame) {
    // A change made by a timer after the watcher looked is seen in the frame after, as
    // without sleeping (and not a heartbeat later).
    struct Case {
        const char* name;
        std::function<rx::Observable<std::int64_t>()> timer;
    } cases[] = {
        {"a timer's end", [] { return rx::Timer(2s); }},
        {"a periodic timer's tick", [] { return rx::Interval(2s); }},
    };
    for (const Case& c : cases) {
        vtest::TestEngine run;
        bool flag = false;
        std::optional<std::int64_t> seenInFrame;
        std::int64_t changedInFrame = 0;
        auto w = rx::ObserveEveryValueChanged([&] { return flag; }).Subscribe([&](bool v) {
            if (v) seenInFrame = engine::Time::FrameCount();
        });
        auto t = c.timer().Subscribe([&](std::int64_t) {
            if (!flag) changedInFrame = engine::Time::FrameCount();
            flag = true;
        });
        for (int guard = 0; guard < 100 && !seenInFrame; ++guard) FrameThenSleep(run);
        ASSERT_TRUE(seenInFrame) << c.name;
        EXPECT_EQ(*seenInFrame, changedInFrame + 1) << c.name;
        EXPECT_LT(engine::Time::Now(), 2s + HEARTBEAT) << c.name;
        t.Dispose();
        w.Dispose();
    }
}

TEST_F(SleepingLoop, InputAndPostedWorkAreFrameWorthy) {
    RunUntil(2s);
    auto& e = Run().Engine();
    // Nothing asked for: no frame is wanted before the heartbeat.
    EXPECT_FALSE(e.NextFrameDue());
    engine::InputFeed::KeyTap(engine::KeyCode::Tab);
    EXPECT_LE(e.NextFrameDue(), Clock().Now());
    e.RunFrame();
    // The frame that took the key is followed by one more (what it set off is watched).
    EXPECT_LE(e.NextFrameDue(), Clock().Now());
    e.RunFrame();
    EXPECT_FALSE(e.NextFrameDue());
    engine::MainThread::Post([] {});
    EXPECT_LE(e.NextFrameDue(), Clock().Now());
}

TEST_F(SleepingLoop, PostingFromAnotherThreadWakesTheShell) {
    std::atomic<int> wakes{0};
    engine::FrameDemand::SetWaker([&] { ++wakes; });
    std::thread worker([] { engine::MainThread::Post([] {}); });
    worker.join();
    engine::FrameDemand::SetWaker({});
    EXPECT_EQ(wakes.load(), 1);
    engine::MainThread::Post([] {});  // no waker: nothing to call
    EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
