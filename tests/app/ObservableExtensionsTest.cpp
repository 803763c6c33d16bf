/*
 * Checks the streams that turn key presses, log messages and scene changes into observables. Key
 * events are fed in and read by the next frame, then pass a throttle window kept by watchers that
 * streams for the same key share; the tests place their taps by moving the clock. The log and
 * scene streams start listening with the first call and do not replay what came before a
 * subscription.
 */
#include "app/ObservableExtensions.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "rx/Disposables.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using Input = ObservableExtensions::InputHelper;
using engine::KeyCode;
using engine::InputFeed;
using namespace std::chrono_literals;

namespace {

constexpr KeyCode KEY_A = static_cast<KeyCode>('a');
constexpr KeyCode KEY_B = static_cast<KeyCode>('b');

}  // namespace

class InputHelperTest : public vtest::FrameFixture {
protected:
    InputHelperTest() { RunFrames(1); }

    // A tap (down and up) read by the frame that runs after the clock moved `after`.
    void TapAfter(engine::Micros after, KeyCode key = KeyCode::Escape) {
        // The tap has to be queued before the clock moves, because Advance also runs the frame
        // that reads it.
        InputFeed::KeyTap(key);
        Advance(after);
    }
    // Returns the counter's index for Seen, not a number of events. The callback shares ownership
    // of its counter, so it stays valid while the list of counters grows.
    int Count(const rx::Observable<rx::Unit>& stream) {
        auto counter = std::make_shared<int>(0);
        subscriptions.Add(stream.Subscribe([counter](rx::Unit) { ++*counter; }));
        counters.push_back(counter);
        return static_cast<int>(counters.size()) - 1;
    }
    int Seen(int counter) const { return *counters[static_cast<std::size_t>(counter)]; }

    // As a member of the derived class it is destroyed before the base fixture, so the
    // subscriptions end while the engine still exists.
    rx::CompositeDisposable subscriptions;
    std::vector<std::shared_ptr<int>> counters;
};

TEST_F(InputHelperTest, PressesInsideTheWindowAreDropped) {
    int escape = Count(Input::KeyDownAsObservable(KeyCode::Escape));
    // The presses are read at 10, 110 and 310 ms. The second lies 100 ms after the first and is
    // dropped, the third 300 ms after it and counts.
    TapAfter(10ms);
    EXPECT_EQ(Seen(escape), 1);
    Advance(50ms);   // a frame without the key
    TapAfter(50ms);  // 100 ms after the first press
    EXPECT_EQ(Seen(escape), 1);
    Advance(100ms);
    TapAfter(100ms);  // 300 ms after the first press
    EXPECT_EQ(Seen(escape), 2);
}

TEST_F(InputHelperTest, DownAndUpAreThrottledEachOnItsOwn) {
    std::vector<bool> seen;
    // A tap brings down and up in the same frame. With one common window the up would be dropped
    // and only true would arrive.
    subscriptions.Add(Input::KeyDownAsObservableUpDown(KeyCode::Escape).Subscribe([&](bool down) { seen.push_back(down); }));
    TapAfter(10ms);
    EXPECT_THAT(seen, ElementsAre(true, false));

    // Held down across frames: one true when it goes down, one false when it comes up.
    seen.clear();
    // Lets the windows opened by the tap run out, so the next press and release are not swallowed.
    Advance(300ms);
    InputFeed::KeyDown(KeyCode::Escape);
    Advance(10ms);
    // Three frames with the key held must add nothing, as only changes are reported.
    RunFrames(3, 10ms);
    InputFeed::KeyUp(KeyCode::Escape);
    Advance(10ms);
    EXPECT_THAT(seen, ElementsAre(true, false));
}

TEST_F(InputHelperTest, ASecondStreamForTheSameKeyKeepsTheWatchers) {
    int first = Count(Input::KeyDownAsObservable(KeyCode::Escape));
    TapAfter(10ms);
    Advance(50ms);
    int second = Count(Input::KeyDownAsObservable(KeyCode::Escape));
    TapAfter(50ms);  // inside the window that the first press opened: not rebuilt, so dropped
    EXPECT_EQ(Seen(first), 1);
    EXPECT_EQ(Seen(second), 0);
    Advance(100ms);
    // Now 300 ms after the first press the window is over, and one press reaches both streams.
    TapAfter(100ms);
    EXPECT_EQ(Seen(first), 2);
    EXPECT_EQ(Seen(second), 1);
}

TEST_F(InputHelperTest, ANewKeyRebuildsTheWatchersAndRestartsTheirWindows) {
    // The press is read at 10 ms and the new key arrives at 60 ms. The second press at 110 ms
    // would be dropped by the old window, but it counts because the watchers were built anew.
    int escape = Count(Input::KeyDownAsObservable(KeyCode::Escape));
    TapAfter(10ms);
    Advance(50ms);
    int a = Count(Input::KeyDownAsObservable(KEY_A));
    TapAfter(50ms);  // 100 ms after the first press, but the window started again
    EXPECT_EQ(Seen(escape), 2);
    EXPECT_EQ(Seen(a), 0);
}

TEST_F(InputHelperTest, AStreamCarriesOnlyItsOwnKey) {
    std::vector<bool> aEvents, bEvents;
    subscriptions.Add(Input::KeyDownAsObservableUpDown(KEY_A).Subscribe([&](bool d) { aEvents.push_back(d); }));
    subscriptions.Add(Input::KeyDownAsObservableUpDown(KEY_B).Subscribe([&](bool d) { bEvents.push_back(d); }));
    int aDown = Count(Input::KeyDownAsObservable(KEY_A));
    // Only the other key is tapped, so both kinds of stream for the first key must stay silent.
    TapAfter(10ms, KEY_B);
    EXPECT_TRUE(aEvents.empty());
    EXPECT_EQ(Seen(aDown), 0);
    EXPECT_THAT(bEvents, ElementsAre(true, false));
    // Both keys in one frame: each stream gets its own.
    Advance(300ms);
    InputFeed::KeyTap(KEY_A);
    // This queues the second key and then runs the one frame that reads both taps.
    TapAfter(10ms, KEY_B);
    EXPECT_THAT(aEvents, ElementsAre(true, false));
    EXPECT_THAT(bEvents, ElementsAre(true, false, true, false));
    EXPECT_EQ(Seen(aDown), 1);
}

TEST_F(InputHelperTest, LeavingAStreamStopsOnlyThatSubscriber) {
    int kept = 0, left = 0;
    auto stream = Input::KeyDownAsObservable(KeyCode::Escape);
    subscriptions.Add(stream.Subscribe([&](rx::Unit) { ++kept; }));
    rx::Subscription leaving = stream.Subscribe([&](rx::Unit) { ++left; });
    TapAfter(10ms);
    leaving.Dispose();
    // The pause puts the second press outside the window, so it reaches the remaining subscriber,
    // and the other one misses it only because it has left.
    Advance(300ms);
    TapAfter(10ms);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(left, 1);
}

// Uses no fixture because it needs two engines one after the other, each destroyed at the end of
// its round. If the watchers stayed tied to the first engine, the second press would be missed and
// the sum would be 1.
TEST(InputHelperRuns, ANewEngineRunWatchesAgain) {
    int presses = 0;
    for (int round = 0; round < 2; ++round) {
        vtest::TestEngine run;
        run.RunFrames(1);
        rx::Subscription s = Input::KeyDownAsObservable(KeyCode::Escape).Subscribe([&](rx::Unit) { ++presses; });
        InputFeed::KeyTap(KeyCode::Escape);
        run.Advance(10ms);
        s.Dispose();
    }
    EXPECT_EQ(presses, 2);
}

// ============================================================================================
// Log and scene events
// ============================================================================================

class EngineEventHelpers : public vtest::FrameFixture {
protected:
    rx::CompositeDisposable subscriptions;
};

TEST_F(EngineEventHelpers, LogMessagesFromTheFirstCallOn) {
    engine::LogInfo("before anyone listens");
    std::vector<std::string> texts;
    std::vector<engine::LogType> types;
    std::vector<std::string> traces;
    auto stream = ObservableExtensions::LogHelper::LogCallbackAsObservable();
    // The stream exists by now but has no subscriber, so this message is lost and must not turn up
    // in the lists below.
    engine::LogWarning("between the call and the subscription");
    subscriptions.Add(stream.Subscribe([&](const ObservableExtensions::LogHelper::LogCallback& c) {
        texts.push_back(c.Condition);
        types.push_back(c.LogType);
        traces.push_back(c.StackTrace);
    }));
    engine::Log(engine::LogType::Error, "broken", "at Frame()");
    engine::LogInfo("fine");
    EXPECT_THAT(texts, ElementsAre("broken", "fine"));
    EXPECT_THAT(types, ElementsAre(engine::LogType::Error, engine::LogType::Log));
    EXPECT_THAT(traces, ElementsAre("at Frame()", ""));

    // A second call hands out the same subject: both see the next message, once.
    int again = 0;
    subscriptions.Add(ObservableExtensions::LogHelper::LogCallbackAsObservable().Subscribe(
        [&](const ObservableExtensions::LogHelper::LogCallback&) { ++again; }));
    engine::LogInfo("once more");
    EXPECT_EQ(again, 1);
    // The first subscriber has "broken", "fine" and "once more"; a second listener on the log
    // would have made it four.
    EXPECT_EQ(texts.size(), 3u);
}

TEST_F(EngineEventHelpers, SceneEventsFromTheFirstCallOn) {
    // The builders do nothing, since the test needs only scenes that can be loaded by name.
    engine::SceneManager::RegisterBuilder("First", [](const engine::Scene&) {});
    engine::SceneManager::RegisterBuilder("Second", [](const engine::Scene&) {});
    engine::SceneManager::LoadScene("First");  // before anyone listens

    std::vector<std::pair<std::string, engine::LoadSceneMode>> loaded;
    std::vector<std::string> unloaded;
    subscriptions.Add(ObservableExtensions::SceneManagerHelper::SceneLoadedAsObservable().Subscribe(
        [&](const ObservableExtensions::SceneManagerHelper::SceneLoadedCallback& c) {
            loaded.emplace_back(c.Scene.name, c.LoadSceneMode);
        }));
    subscriptions.Add(ObservableExtensions::SceneManagerHelper::SceneUnloadedAsObservable().Subscribe(
        [&](const engine::Scene& scene) { unloaded.push_back(scene.name); }));

    // A single load replaces the open scene, so "First" is reported as unloaded. The additive load
    // after it leaves "Second" open, which is why just one unload is expected against two loads.
    engine::SceneManager::LoadScene("Second");
    engine::SceneManager::LoadScene("First", engine::LoadSceneMode::Additive);
    using P = std::pair<std::string, engine::LoadSceneMode>;
    EXPECT_THAT(loaded, ElementsAre(P{"Second", engine::LoadSceneMode::Single}, P{"First", engine::LoadSceneMode::Additive}));
    EXPECT_THAT(unloaded, ElementsAre("First"));
}
