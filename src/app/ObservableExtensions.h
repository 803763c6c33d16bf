// ObservableExtensions: engine events as streams — key presses and releases (polled once
// per frame, throttled), the engine's log messages, and scene loaded / unloaded events.
//
//     ObservableExtensions::InputHelper::KeyDownAsObservable(engine::KeyCode::Escape)
//         .Subscribe([this](rx::Unit) { GoBack(); })
//         .AddTo(this);
//
// InputHelper keeps one down subject and one up subject for all keys. The first call for a
// key adds it to the watched keys and rebuilds every key's watchers from scratch (which
// restarts their 250 ms throttle windows); the subjects stay, so existing subscribers keep
// receiving. A watcher samples "went down this frame" (or "went up") once per frame in the
// update phase, passes a press and drops the same key's presses for the next 250 ms of the
// engine's scaled clock, and pushes the key code into its subject. Each returned stream
// filters the subjects to its own key, so subscribing again adds no polling.
//
// LogHelper and SceneManagerHelper register one handler on the engine's event at their
// first call; events raised before it reach nobody. None of the streams completes or fails;
// leaving a returned stream stops delivery to that subscriber only.
//
// Lifetime: the subjects, the watched keys and the event registrations are made on first
// use and kept for the rest of the engine run. They belong to one run: when a new engine
// has been made since (engine::Engine::RunId() differs; tests make a new engine per test)
// the next call starts again from nothing, since the old run's watchers and event
// registrations went with its engine.
//
// Threading: main thread only. The key streams need a running engine to subscribe.
#pragma once

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "rx/Observable.h"

#include <string>

class ObservableExtensions {
public:
    ObservableExtensions() = delete;

    class InputHelper {
    public:
        // One Unit per (throttled) press of `keyCode`; shared: one underlying subscription for
        // all current subscribers of the returned stream.
        static rx::Observable<rx::Unit> KeyDownAsObservable(engine::KeyCode keyCode);
        // true when `keyCode` goes down, false when it goes up; each direction throttled on
        // its own.
        static rx::Observable<bool> KeyDownAsObservableUpDown(engine::KeyCode keyCode);
    };

    class LogHelper {
    public:
        class LogCallback {
        public:
            LogCallback(std::string condition, std::string stackTrace, engine::LogType logType);

            const std::string Condition;  // the message
            const std::string StackTrace;
            const engine::LogType LogType;
        };

        // One record per engine log message from the first call on.
        static rx::Observable<LogCallback> LogCallbackAsObservable();
    };

    class SceneManagerHelper {
    public:
        class SceneLoadedCallback {
        public:
            SceneLoadedCallback(engine::Scene scene, engine::LoadSceneMode loadSceneMode);

            const engine::Scene Scene;
            const engine::LoadSceneMode LoadSceneMode;
        };

        // One record per scene loaded from the first call on.
        static rx::Observable<SceneLoadedCallback> SceneLoadedAsObservable();
        // The handle of each scene unloaded from the first call on.
        static rx::Observable<engine::Scene> SceneUnloadedAsObservable();
    };
};
