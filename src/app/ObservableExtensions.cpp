/*
 * Feeds subjects from polled keys and engine callbacks, and returns streams derived from those
 * subjects. Each helper first fetches its state for the current run, then makes the subject and
 * its source if they are missing. For keys the source is a set of per-frame watchers, remade when
 * a new key joins; for logs and scenes it is one handler on the engine's event, which pushes into
 * the subject for as long as that subject exists.
 */
#include "app/ObservableExtensions.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "rx/Disposables.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr engine::Micros KEY_THROTTLE = 250ms;

// The state of one helper for the current engine run; a new run starts from nothing (the
// old run's frame work and event registrations ended with its engine).
template <class State>
State& ForThisRun() {
    // There is one static per State type, so input, log and scene state each reset on their own,
    // at the first call of their helper in a new run.
    static State state;
    if (state.runId != engine::Engine::RunId()) {
        state = State{};
        // State{} has put the id back to 0, so it is stored after the reset. Without this the next
        // call would see a mismatch again and discard the subjects just made.
        state.runId = engine::Engine::RunId();
    }
    return state;
}

// The four pointers are made together, so a test of the first one answers for all of them.
struct InputState {
    std::uint64_t runId = 0;
    std::unique_ptr<rx::Subject<engine::KeyCode>> SubjectKeyDownCallback;
    std::unique_ptr<rx::Subject<engine::KeyCode>> SubjectKeyUpCallback;
    std::unique_ptr<std::vector<engine::KeyCode>> CheckKeys;
    // Holds two subscriptions, the merged down watchers and the merged up watchers. It is emptied
    // with Clear, which leaves it usable for the next pair.
    std::unique_ptr<rx::CompositeDisposable> Disposable;
};

struct LogState {
    std::uint64_t runId = 0;
    // Shared only so that the engine's handler can hold a weak pointer to it; this state is the
    // owner.
    std::shared_ptr<rx::Subject<ObservableExtensions::LogHelper::LogCallback>> SubjectLogCallback;
};

struct SceneState {
    std::uint64_t runId = 0;
    std::shared_ptr<rx::Subject<ObservableExtensions::SceneManagerHelper::SceneLoadedCallback>> SubjectSceneLoadedCallback;
    std::shared_ptr<rx::Subject<engine::Scene>> SubjectSceneUnloadedCallback;
};

// Every watched key's "happened this frame" flag, sampled once per frame, its true values
// throttled per key and turned into the key code; all keys merged.
rx::Observable<engine::KeyCode> KeyWatchers(const std::vector<engine::KeyCode>& keys, bool (*happened)(engine::KeyCode)) {
    std::vector<rx::Observable<engine::KeyCode>> watchers;
    watchers.reserve(keys.size());
    for (engine::KeyCode key : keys) {
        // The flag is true for the frame of the press and then falls back to false. Where stands
        // before the throttle so that a false cannot open a window and swallow a real press. For
        // one key, presses at 0, 100 and 300 ms give codes at 0 and 300. The throttle sits before
        // the merge, so one key never silences another.
        watchers.push_back(rx::ObserveEveryValueChanged([key, happened] { return happened(key); })
                               .Where([](const bool& now) { return now; })
                               .ThrottleFirst(KEY_THROTTLE)
                               .Select([key](const bool&) { return key; }));
    }
    return rx::Merge(std::move(watchers));
}

}  // namespace

// ============================================================================================
// InputHelper
// ============================================================================================

rx::Observable<rx::Unit> ObservableExtensions::InputHelper::KeyDownAsObservable(engine::KeyCode keyCode) {
    return KeyDownAsObservableUpDown(keyCode).Where([](const bool& down) { return down; }).AsUnitObservable().Share();
}

rx::Observable<bool> ObservableExtensions::InputHelper::KeyDownAsObservableUpDown(engine::KeyCode keyCode) {
    InputState& s = ForThisRun<InputState>();
    if (!s.SubjectKeyDownCallback) {
        s.SubjectKeyDownCallback = std::make_unique<rx::Subject<engine::KeyCode>>();
        s.SubjectKeyUpCallback = std::make_unique<rx::Subject<engine::KeyCode>>();
        s.CheckKeys = std::make_unique<std::vector<engine::KeyCode>>();
        s.Disposable = std::make_unique<rx::CompositeDisposable>();
    }
    std::vector<engine::KeyCode>& keys = *s.CheckKeys;
    // A key that is already watched skips the rebuild, so asking for it again leaves the running
    // throttle windows alone.
    if (std::find(keys.begin(), keys.end(), keyCode) == keys.end()) {
        keys.push_back(keyCode);
        // The new watchers cover the whole list, including the keys watched before, so the old
        // ones must go first. If they stayed, an earlier key would be pushed twice for each press
        // once a second key was added. The new key is already in the list at this point.
        s.Disposable->Clear();
        s.Disposable->Add(KeyWatchers(keys, &engine::Input::GetKeyDown).Subscribe(s.SubjectKeyDownCallback->AsObserver()));
        s.Disposable->Add(KeyWatchers(keys, &engine::Input::GetKeyUp).Subscribe(s.SubjectKeyUpCallback->AsObserver()));
    }
    auto isMine = [keyCode](const engine::KeyCode& k) { return k == keyCode; };
    // The subjects carry the codes of all watched keys; the direction is known only from which
    // subject delivered, so it is turned into a bool here, before the two streams are merged.
    rx::Observable<bool> down = s.SubjectKeyDownCallback->Where(isMine).Select([](const engine::KeyCode&) { return true; });
    rx::Observable<bool> up = s.SubjectKeyUpCallback->Where(isMine).Select([](const engine::KeyCode&) { return false; });
    return down.Merge(up).AsObservable();
}

// ============================================================================================
// LogHelper
// ============================================================================================

ObservableExtensions::LogHelper::LogCallback::LogCallback(std::string condition, std::string stackTrace,
                                                          engine::LogType logType)
    : Condition(std::move(condition)), StackTrace(std::move(stackTrace)), LogType(logType) {}

rx::Observable<ObservableExtensions::LogHelper::LogCallback> ObservableExtensions::LogHelper::LogCallbackAsObservable() {
    LogState& s = ForThisRun<LogState>();
    if (!s.SubjectLogCallback) {
        s.SubjectLogCallback = std::make_shared<rx::Subject<LogCallback>>();
        // The handler holds the subject weakly, so it does not keep the subject alive after the
        // state has been reset for a new run; a late call then finds nothing and does nothing.
        std::weak_ptr<rx::Subject<LogCallback>> subject = s.SubjectLogCallback;
        // Registered only together with a new subject. A registration on every call would deliver
        // each message once per call made so far.
        engine::Application::LogMessageReceived().Add(
            [subject](const std::string& message, const std::string& stackTrace, engine::LogType type) {
                if (auto target = subject.lock()) target->OnNext(LogCallback(message, stackTrace, type));
            });
    }
    return s.SubjectLogCallback->AsObservable();
}

// ============================================================================================
// SceneManagerHelper
// ============================================================================================

ObservableExtensions::SceneManagerHelper::SceneLoadedCallback::SceneLoadedCallback(engine::Scene scene,
                                                                                   engine::LoadSceneMode loadSceneMode)
    : Scene(std::move(scene)), LoadSceneMode(loadSceneMode) {}

rx::Observable<ObservableExtensions::SceneManagerHelper::SceneLoadedCallback>
ObservableExtensions::SceneManagerHelper::SceneLoadedAsObservable() {
    SceneState& s = ForThisRun<SceneState>();
    // Loads and unloads are set up separately: a caller that asks only for one registers no
    // handler for the other.
    if (!s.SubjectSceneLoadedCallback) {
        s.SubjectSceneLoadedCallback = std::make_shared<rx::Subject<SceneLoadedCallback>>();
        std::weak_ptr<rx::Subject<SceneLoadedCallback>> subject = s.SubjectSceneLoadedCallback;
        engine::SceneManager::SceneLoaded().Add([subject](const engine::Scene& scene, engine::LoadSceneMode mode) {
            if (auto target = subject.lock()) target->OnNext(SceneLoadedCallback(scene, mode));
        });
    }
    return s.SubjectSceneLoadedCallback->AsObservable();
}

rx::Observable<engine::Scene> ObservableExtensions::SceneManagerHelper::SceneUnloadedAsObservable() {
    SceneState& s = ForThisRun<SceneState>();
    if (!s.SubjectSceneUnloadedCallback) {
        s.SubjectSceneUnloadedCallback = std::make_shared<rx::Subject<engine::Scene>>();
        std::weak_ptr<rx::Subject<engine::Scene>> subject = s.SubjectSceneUnloadedCallback;
        engine::SceneManager::SceneUnloaded().Add([subject](const engine::Scene& scene) {
            if (auto target = subject.lock()) target->OnNext(scene);
        });
    }
    return s.SubjectSceneUnloadedCallback->AsObservable();
}
