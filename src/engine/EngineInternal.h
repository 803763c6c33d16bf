// Engine-internal state shared by the engine's own translation units. Not for other layers.
#pragma once

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"

#include <bitset>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Engine::State {
    // Time
    Micros startClock{0};
    Micros lastClock{0};
    Micros scaledNow{0};
    Micros unscaledNow{0};
    Micros delta{0};
    Micros unscaledDelta{0};
    std::int64_t frameCount = 0;
    float timeScale = 1;

    // Input
    struct Staged {
        enum Kind { KeyDown, KeyUp, Pointer, Text, Scroll, Pinch } kind;
        int key = 0;
        PointerEvent pointer{PointerAction::Move, {}};
        std::string text;
        float amount = 0;
    };
    std::vector<Staged> staged;
    // Keys held back (Input::HoldKeys): events in feed order, the presses among them, and
    // the keys whose press was dropped (their release goes too).
    bool holdKeys = false;
    std::deque<Staged> waitingKeys;
    int waitingPresses = 0;
    std::bitset<KEY_CODE_LIMIT> droppedPresses;
    std::bitset<KEY_CODE_LIMIT> held, down, up;
    std::vector<std::pair<int, KeyMods>> downWith;  // this frame's presses and their modifiers
    Vector2 pointerPosition;
    bool pointerHeld = false;
    std::vector<PointerEvent> pointerEvents;
    std::vector<Touch> touches, stagedTouches;
    bool touchesStaged = false;
    std::string typed;
    float scroll = 0, pinch = 0;

    // Application
    bool focused = true;
    bool paused = false;
    int targetFrameRate = 60;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    std::string title;
    Event<bool> focusChanged, pauseChanged;
    Event<> quitting;
    Event<const std::string&, const std::string&, LogType> logMessage;

    // Scenes
    std::vector<Scene> loaded;
    Scene active;
    Scene persistentScene{-1, "Persistent"};
    int nextSceneHandle = 1;
    std::map<std::string, SceneManager::Builder> builders;
    Event<const Scene&, LoadSceneMode> sceneLoaded;
    Event<const Scene&> sceneUnloaded;

    std::shared_ptr<MainThreadQueue> queue;

    // Frame demand (FrameDemand.h), gathered during the frame that runs.
    struct Demand {
        bool nextFrame = false;
        std::optional<Micros> due[3];  // by TimeBase
    } demand;
    bool busyFrame = false;  // the frame did something: the next one follows at once
};

// The state of the running engine, or of an idle default when none runs.
Engine::State& CurrentState();

// Runs `f`, logging what it throws as an exception of the log (the frame goes on).
void ReportException(const char* where, const std::string& who, std::exception_ptr error);
template <class F>
void Guarded(const char* where, const std::string& who, F&& f) {
    try {
        f();
    } catch (...) {
        ReportException(where, who, std::current_exception());
    }
}

}  // namespace engine
