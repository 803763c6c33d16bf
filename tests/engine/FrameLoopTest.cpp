/*
 * Checks how engine frames proceed: the order of phases, the life of objects and components,
 * worker tasks and their continuations, time, live and held input, and how exceptions are
 * contained. The typical test builds scene objects, runs a number of frames through the fixture
 * and compares a log of hook names with the expected sequence. The log belongs to the fixture but
 * is reached through one file-wide pointer, set when the fixture is built and reset when it goes.
 * Key input fed between frames shows up only once a frame has run.
 */
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "engine/Time.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::FramePhase;
using engine::SceneObject;
using ::testing::ElementsAre;

// Null outside a FrameLoop test. Recorder checks it before writing.
std::vector<std::string>* journal = nullptr;

// Writes every hook it gets into the journal.
class Recorder : public engine::Component {
public:
    explicit Recorder(std::string name = "c") : tag(std::move(name)) {}
    std::string tag;
    // Runs inside OnUpdate right after the note, so a test can destroy, add or throw at exactly
    // that point of the frame.
    std::function<void()> onUpdate;

protected:
    void Note(const char* what) {
        if (journal) journal->push_back(tag + "." + what);
    }
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override {
        Note("update");
        if (onUpdate) onUpdate();
    }
    void OnLateUpdate() override { Note("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
};

class FrameLoop : public vtest::FrameFixture {
protected:
    FrameLoop() { journal = &log; }
    // Runs before the base fixture is destroyed, and the log dies with this class. A hook that
    // fires during the base's teardown must find a null journal, not a pointer to a dead vector.
    ~FrameLoop() override { journal = nullptr; }
    std::vector<std::string> log;
};

TEST_F(FrameLoop, RunsThePhasesInTheirFixedOrder) {
    auto& engine = Run().Engine();
    // The hooks are added in a shuffled order, so the log can match only if the engine orders by
    // phase and not by registration. The first entry spells out std::pair so that the list's type
    // can be deduced; the others follow it.
    for (auto [phase, name] : {std::pair{FramePhase::Render, "render"}, {FramePhase::Input, "input"},
                               {FramePhase::Destruction, "destruction"}, {FramePhase::Layout, "layout"},
                               {FramePhase::Update, "update-hook"}, {FramePhase::MainThread, "queue-hook"},
                               {FramePhase::LateUpdate, "late-hook"}, {FramePhase::Start, "start-hook"}})
        engine.AddPhaseHook(phase, [this, name] { log.push_back(name); });
    auto* doomed = SceneObject::Create("doomed")->AddComponent<Recorder>("d");
    // Destroys the object in the middle of its own update. It still gets its late update, and its
    // disable and destroy notes come only in the destruction phase.
    doomed->onUpdate = [doomed] { engine::Destroy(doomed->Owner()); };
    engine::MainThread::Post([this] { log.push_back("posted"); });
    // Drops "d.create" and "d.enable", which AddComponent wrote at once on an active object.
    log.clear();

    RunFrames(1);

    // A phase hook comes before the phase's own work: "queue-hook" precedes "posted", and
    // "destruction" precedes "d.disable".
    EXPECT_THAT(log, ElementsAre("input", "queue-hook", "posted", "start-hook", "d.start", "update-hook", "d.update",
                                 "late-hook", "d.late", "layout", "render", "destruction", "d.disable", "d.destroy"));
}

TEST_F(FrameLoop, ComponentHooksFollowActivation) {
    auto* parent = SceneObject::Create("parent");
    parent->SetActive(false);
    // The child is active itself but sits under an inactive parent, which is enough to hold back
    // even OnCreate.
    auto* child = SceneObject::Create("child", parent->GetTransform());
    child->AddComponent<Recorder>("k");
    RunFrames(1);
    EXPECT_TRUE(log.empty()) << "nothing runs on an object that was never active";

    // Create and enable run inside SetActive, before any frame. Start waits for the next frame.
    parent->SetActive(true);
    EXPECT_THAT(log, ElementsAre("k.create", "k.enable"));
    RunFrames(2);
    // Switching off and on again brings only disable and enable: create and start happen once in a
    // component's life.
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_THAT(log, ElementsAre("k.create", "k.enable", "k.start", "k.update", "k.late", "k.update", "k.late",
                                 "k.disable", "k.enable"));
}

// AddComponent on an active object runs create and enable inside the caller's update, so they land
// between "m.update" and "m.late". The new component misses the rest of that frame, its late
// update included. In the next frame "n.start" comes before "m.update", as the start phase
// precedes the update phase.
TEST_F(FrameLoop, AComponentMadeDuringUpdateStartsInTheNextFrame) {
    auto* maker = SceneObject::Create("maker")->AddComponent<Recorder>("m");
    maker->onUpdate = [maker] {
        maker->onUpdate = nullptr;
        maker->Owner()->AddComponent<Recorder>("n");
    };
    RunFrames(1);
    EXPECT_THAT(log, ElementsAre("m.create", "m.enable", "m.start", "m.update", "n.create", "n.enable", "m.late"));
    log.clear();
    RunFrames(1);
    EXPECT_THAT(log, ElementsAre("n.start", "m.update", "n.update", "m.late", "n.late"));
}

TEST_F(FrameLoop, ADestroyedObjectReadsEmptyAfterTheFrameAndItsHooksRunFirst) {
    auto* root = SceneObject::Create("root");
    auto* leaf = SceneObject::Create("leaf", root->GetTransform());
    auto* recorder = leaf->AddComponent<Recorder>("leaf");
    // A Ref answers two questions. After Destroy, IsAlive turns false at once, while the Ref still
    // converts to true and reaches the object until the frame has ended.
    engine::Ref<SceneObject> rootRef(root), leafRef(leaf);
    engine::Ref<Recorder> recorderRef(recorder);

    // A lifetime-bound disposable ends after the destruction hook, while memory is still there.
    struct Probe : engine::IDisposable {
        engine::Ref<Recorder> watched;
        bool disposed = false;
        bool sawObject = false;
        bool IsDisposed() const override { return disposed; }
        void Dispose() override {
            disposed = true;
            // Reads the component through its Ref at the moment of disposal, to show that it can
            // still be reached after its OnDestroy.
            sawObject = watched.Get() != nullptr;
            if (journal) journal->push_back("lifetime");
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->watched = recorderRef;
    recorder->BindToLifetime(probe);
    // Lets create, enable and start pass, so that the log cleared below holds only what the last
    // frame does.
    RunFrames(1);
    log.clear();

    engine::Destroy(root);
    EXPECT_TRUE(rootRef && leafRef && recorderRef) << "destruction waits for the end of the frame";
    EXPECT_FALSE(rootRef.IsAlive());
    RunFrames(1);

    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(leafRef) << "children go with their parent";
    EXPECT_FALSE(recorderRef);
    EXPECT_TRUE(probe->disposed);
    EXPECT_TRUE(probe->sawObject);
    // The leaf still gets its update and late update in the frame that ends it, because
    // destruction is that frame's last phase.
    EXPECT_THAT(log, ElementsAre("leaf.update", "leaf.late", "leaf.disable", "leaf.destroy", "lifetime"));
}

TEST_F(FrameLoop, BindingToAnEndedLifetimeDisposesAtOnce) {
    engine::Object plain;
    plain.EndLifetime();
    struct Flag : engine::IDisposable {
        bool disposed = false;
        bool IsDisposed() const override { return disposed; }
        void Dispose() override { disposed = true; }
    };
    auto flag = std::make_shared<Flag>();
    // The lifetime is already over, so no later moment would dispose the flag. The call itself
    // must do it: no frame runs in this test.
    plain.BindToLifetime(flag);
    EXPECT_TRUE(flag->disposed);
}

TEST_F(FrameLoop, AWorkersContinuationRunsOnTheMainThreadInALaterFrame) {
    std::thread::id workerThread;
    bool ran = false, onMain = false;
    int value = 0;
    engine::Tasks::Run<int>(
        [&](engine::CancellationToken) {
            // Written on the worker and read below only after the continuation has run, so the
            // hand-over between the threads puts the write before the read.
            workerThread = std::this_thread::get_id();
            return 42;
        },
        [&](engine::TaskResult<int> r) {
            ran = true;
            onMain = engine::MainThread::IsMainThread();
            value = r.value.value_or(0);
        });
    // Holds even if the worker is done already, because the continuation needs a frame to be
    // delivered and none has run yet.
    EXPECT_FALSE(ran) << "never inside the call";
    ASSERT_TRUE(RunUntilReal([&] { return ran; }, 5s));
    EXPECT_TRUE(onMain);
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(value, 42);
}

TEST_F(FrameLoop, ACancelledTaskReportsCancellationAndAFailingOneItsError) {
    engine::CancellationSource cancel;
    std::optional<engine::TaskResult<int>> cancelled, failed;
    engine::Tasks::Run<int>(
        [&](engine::CancellationToken token) {
            // Polls the token about once a millisecond. The cap of 5000 rounds ends the worker
            // after some five seconds even if the cancellation never reaches it.
            for (int i = 0; i < 5000 && !token.IsCancellationRequested(); ++i) std::this_thread::sleep_for(1ms);
            // The worker returns a value normally even when cancelled. The result must report the
            // cancellation all the same.
            return 1;
        },
        [&](engine::TaskResult<int> r) { cancelled = std::move(r); }, cancel.Token());
    // The return type is written out because the body only throws, and would otherwise be deduced
    // as void.
    engine::Tasks::Run<int>([&](engine::CancellationToken) -> int { throw std::runtime_error("no route"); },
                            [&](engine::TaskResult<int> r) { failed = std::move(r); });
    cancel.Cancel();
    ASSERT_TRUE(RunUntilReal([&] { return cancelled && failed; }, 5s));
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_FALSE(cancelled->Ok());
    EXPECT_EQ(failed->error, "no route");
}

// The counter is static, so the test needs it at zero on entry and leaves it at zero.
TEST(OutsideWork, WaitingEndsWhenTheLastHandOffIsDoneOrTheLimitPasses) {
    EXPECT_TRUE(engine::OutsideWork::WaitUntilIdle(0ms)) << "nothing pending";
    engine::OutsideWork::Begin();
    engine::OutsideWork::Begin();
    EXPECT_EQ(engine::OutsideWork::Pending(), 2u);
    // Two hand-offs are pending and nobody ends them, so the wait runs into its limit and returns
    // false.
    EXPECT_FALSE(engine::OutsideWork::WaitUntilIdle(5ms));
    // The first End leaves one hand-off pending, so the wait below must outlast it and return only
    // after the second, some 20 ms later.
    std::thread other([] {
        engine::OutsideWork::End();
        std::this_thread::sleep_for(20ms);
        engine::OutsideWork::End();
    });
    EXPECT_TRUE(engine::OutsideWork::WaitUntilIdle(5s));
    EXPECT_EQ(engine::OutsideWork::Pending(), 0u);
    other.join();
    engine::OutsideWork::End();  // an extra end does not go below nothing
    EXPECT_EQ(engine::OutsideWork::Pending(), 0u);
}

TEST_F(FrameLoop, TimeIsSampledPerFrameAndScaled) {
    Advance(100ms);
    EXPECT_EQ(engine::Time::Now(), 100ms);
    EXPECT_EQ(engine::Time::DeltaTime(), 100ms);
    EXPECT_EQ(engine::Time::FrameCount(), 1);
    // Moves the clock without running a frame. Now keeps its sample of 100 ms, while the real time
    // reads 150 ms.
    Clock().Advance(50ms);
    EXPECT_EQ(engine::Time::Now(), 100ms) << "frame-sampled";
    EXPECT_EQ(engine::Time::RealTimeSinceStart(), 150ms) << "live";
    // The scale is set after the clock has moved, yet covers all of those 50 ms, because the next
    // frame takes the sample: 100 + 50 × 0.5 = 125 ms scaled, 150 ms unscaled.
    engine::Time::TimeScale(0.5f);
    RunFrames(1);
    EXPECT_EQ(engine::Time::Now(), 125ms);
    EXPECT_EQ(engine::Time::UnscaledNow(), 150ms);
    // A scale of zero freezes scaled time at 125 ms, while the unscaled delta still reports the
    // full second.
    engine::Time::TimeScale(0);
    Advance(1s);
    EXPECT_EQ(engine::Time::Now(), 125ms);
    EXPECT_EQ(engine::Time::UnscaledDeltaTime(), 1s);
}

TEST_F(FrameLoop, KeysReadDownAndUpOnlyInTheFrameAfterTheyWereFed) {
    using engine::Input;
    using engine::KeyCode;
    engine::InputFeed::KeyDown(KeyCode::Escape);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    RunFrames(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    RunFrames(1);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    engine::InputFeed::KeyUp(KeyCode::Escape);
    // A tap is a press and a release fed together, so one frame reads the key as both down and up.
    engine::InputFeed::KeyTap(KeyCode::Return);
    RunFrames(1);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return) && Input::GetKeyUp(KeyCode::Return));
    EXPECT_EQ(static_cast<int>(KeyCode::Escape), 27);
}

// What the frame read of the keys a test uses: presses with their modifiers, then text.
std::string FrameKeys() {
    using engine::Input;
    using engine::KeyCode;
    using engine::KeyMods;
    // The order of the parts comes from the checks below, not from the order of events. Presses
    // and text of one frame share a string: "a 'a' " is the key and its text.
    std::string read;
    if (Input::GetKeyDown(KeyCode::LeftShift)) read += "Shift ";
    if (Input::GetKeyDown(KeyCode::Tab, KeyMods::None)) read += "Tab ";
    if (Input::GetKeyDown(KeyCode::Tab, KeyMods::Shift)) read += "Shift+Tab ";
    if (Input::GetKeyDown(engine::Letter('a'))) read += "a ";
    if (!Input::TypedText().empty()) read += "'" + Input::TypedText() + "' ";
    return read;
}

TEST_F(FrameLoop, HeldKeysWaitInOrderAndThenComeOnePressAFrame) {
    using engine::Input;
    using engine::InputFeed;
    using engine::KeyCode;
    // From here on keys and text are kept back, with their order preserved across presses,
    // releases and text.
    Input::HoldKeys(true);
    InputFeed::KeyTap(KeyCode::Tab);
    InputFeed::KeyDown(KeyCode::LeftShift);
    InputFeed::KeyTap(KeyCode::Tab);
    InputFeed::KeyUp(KeyCode::LeftShift);
    InputFeed::KeyDown(engine::Letter('a'));
    InputFeed::Text("a");
    InputFeed::KeyUp(engine::Letter('a'));
    InputFeed::Click({5, 5});
    RunFrames(1);
    EXPECT_EQ(FrameKeys(), "");
    EXPECT_EQ(Input::PointerEvents().size(), 2u);  // the pointer is not held
    RunFrames(2);
    EXPECT_EQ(FrameKeys(), "");
    // Waiting keys alone don't ask for a frame while they are held, so an idle loop can sleep.
    EXPECT_FALSE(Run().Engine().NextFrameDue().has_value());  // nothing to do while held

    Input::HoldKeys(false);
    std::vector<std::string> frames;
    // Four presses wait and a fifth is fed after the first frame. That makes five frames with one
    // press each, and a sixth to show that nothing is left over.
    for (int i = 0; i < 6; ++i) {
        RunFrames(1);
        frames.push_back(FrameKeys());
        if (i == 0) InputFeed::KeyTap(KeyCode::Tab);  // fed meanwhile: behind those waiting
    }
    // Tab, its release with Shift's press, Shift+Tab, the releases with a and its text; the
    // Tab fed after the hold comes last.
    EXPECT_THAT(frames, ElementsAre("Tab ", "Shift ", "Shift+Tab ", "a 'a' ", "Tab ", ""));
    EXPECT_FALSE(Input::GetKey(KeyCode::Tab) || Input::GetKey(KeyCode::LeftShift) || Input::GetKey(engine::Letter('a')));
}

TEST_F(FrameLoop, AtMostSoManyPressesWaitAndTheFramesComeUntilTheyAreThrough) {
    using engine::Input;
    using engine::KeyCode;
    Input::HoldKeys(true);
    // Feeds eight taps more than may wait. The surplus is dropped whole, press and release
    // together.
    for (int i = 0; i < Input::MAX_WAITING_PRESSES + 8; ++i) engine::InputFeed::KeyTap(engine::Letter('a'));
    RunFrames(1);
    Input::HoldKeys(false);
    int presses = 0, frames = 0;
    // The bound ends the loop if the engine never stops asking for frames. The normal way out is
    // the break below.
    while (frames < 200) {
        RunFrames(1);
        ++frames;
        presses += Input::GetKeyDown(engine::Letter('a')) ? 1 : 0;
        std::optional<engine::Micros> due = Run().Engine().NextFrameDue();
        if (!due) break;
        // While presses still wait, the next frame is due right now, not at some later time. The
        // press is counted before this check, so the last one isn't missed.
        EXPECT_EQ(*due, Clock().Now());
    }
    EXPECT_EQ(presses, Input::MAX_WAITING_PRESSES);
    EXPECT_FALSE(Input::GetKey(engine::Letter('a')));  // the dropped presses' releases went too
}

TEST_F(FrameLoop, AThrowingComponentIsLoggedAndTheFrameGoesOn) {
    std::vector<std::pair<std::string, engine::LogType>> logged;
    engine::Application::LogMessageReceived().Add(
        [&](const std::string& m, const std::string&, engine::LogType t) { logged.emplace_back(m, t); });
    auto* bad = SceneObject::Create("bad")->AddComponent<Recorder>("bad");
    bad->onUpdate = [] { throw std::runtime_error("boom"); };
    SceneObject::Create("good")->AddComponent<Recorder>("good");
    engine::SetStderrThreshold(engine::LogType::Error);
    RunFrames(1);
    // The exception ends only the failing component's update. The other object gets its own in the
    // same frame.
    EXPECT_THAT(log, ::testing::Contains("good.update"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].first, "boom");
    EXPECT_EQ(logged[0].second, engine::LogType::Exception);
}

TEST_F(FrameLoop, FocusAndPauseReachEventsAndActiveComponents) {
    struct Watcher : engine::Component {
        std::vector<std::string> seen;
        void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
        void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    };
    auto* w = SceneObject::Create("w")->AddComponent<Watcher>();
    std::vector<bool> focusEvents;
    engine::Application::FocusChanged().Add([&](bool f) { focusEvents.push_back(f); });
    Run().Engine().SetFocus(false);
    // Repeating the current state is no change: it adds neither a second "blur" nor a second
    // event. The first call did report, so the engine starts out focused. All of this happens
    // inside the calls, without a frame.
    Run().Engine().SetFocus(false);
    Run().Engine().SetPause(true);
    EXPECT_THAT(w->seen, ElementsAre("blur", "pause"));
    EXPECT_THAT(focusEvents, ElementsAre(false));
    EXPECT_TRUE(engine::Application::IsPaused());
}

}  // namespace

namespace {

TEST(Event, AThrowingListenerLeavesTheListConsistent) {
    engine::Event<int> event;
    int calls = 0;
    // Declared before Add because the listener captures it by reference and reads it only when
    // invoked, after the assignment.
    engine::Event<int>::Handle first = 0;
    first = event.Add([&](int v) {
        event.Remove(first);  // removal during the notification, then a throw
        if (v == 1) throw std::runtime_error("listener failed");
    });
    event.Add([&](int) { ++calls; });
    // The exception leaves through Invoke, so the second listener isn't reached for the value 1.
    // That is why the count is 1, not 2, after the second Invoke.
    EXPECT_THROW(event.Invoke(1), std::runtime_error);
    // The removal made during the notification has taken effect although an exception ended it.
    EXPECT_EQ(event.Count(), 1u);
    event.Invoke(2);
    EXPECT_EQ(calls, 1) << "the remaining listener still hears later notifications";
}

TEST_F(FrameLoop, AFailingDisposalDoesNotStopTheOthers) {
    struct Throwing : engine::IDisposable {
        bool IsDisposed() const override { return false; }
        void Dispose() override { throw std::runtime_error("dispose failed"); }
    };
    struct Flag : engine::IDisposable {
        bool disposed = false;
        bool IsDisposed() const override { return disposed; }
        void Dispose() override { disposed = true; }
    };
    auto* object = SceneObject::Create("o");
    auto flag = std::make_shared<Flag>();
    // The throwing disposable is bound ahead of the flag. Its exception must neither keep the flag
    // from being disposed nor escape from the frame.
    object->BindToLifetime(std::make_shared<Throwing>());
    object->BindToLifetime(flag);
    engine::SetStderrThreshold(engine::LogType::Error);
    engine::Destroy(object);
    RunFrames(1);
    EXPECT_TRUE(flag->disposed);
}

}  // namespace
