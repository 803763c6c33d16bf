// The engine: owner of every scene object and asset, and the frame loop.
//
// One Engine exists at a time; it is "the running application" for the static accessors
// (Time, Input, Application, SceneManager, MainThread). Tests make one per test with a
// manual clock (see tests/support/FrameFixture.h); the shell makes one with the real clock.
//
// Frame order, fixed (RunFrame):
//   1. Input        the clock is sampled (Time), fed input becomes this frame's state
//   2. MainThread   work posted to the main-thread queue before this point runs
//   3. Start        OnStart of components that are new and active (in creation order)
//   4. Update       phase hooks of Update (the reactive layer's per-frame work), then
//                   OnUpdate of every started, active and enabled component, in creation order
//   5. LateUpdate   phase hooks, then OnLateUpdate of the same components
//   6. Layout       phase hooks (the canvas lays out what is dirty)
//   7. Render       phase hooks (the shell draws)
//   8. Destruction  objects asked to be destroyed during the frame are destroyed
// "The next frame" always means the next call of RunFrame.
//
// Threading: main thread only (except MainThread::Post and worker tasks).
#pragma once

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Object.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SceneObject;
class Component;

enum class FramePhase { Input, MainThread, Start, Update, LateUpdate, Layout, Render, Destruction };

struct EngineOptions {
    Clock* clock = nullptr;  // required; not owned
    std::string identifier = "org.vellor.app";
    RuntimePlatform platform = RuntimePlatform::Headless;
    std::filesystem::path dataDirectory;       // preferences, crash reports; empty: not set
    std::filesystem::path resourcesDirectory;  // named resources; empty: not set
    // Where names under `builtInFolders` that the resources directory lacks are found (the
    // shipped scene and templates behind an author's guide); empty: nowhere else.
    std::filesystem::path builtInResourcesDirectory;
    std::vector<std::string> builtInFolders;
    int targetFrameRate = 60;
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    // Ends the run: Quitting event and OnApplicationQuit hooks, every object destroyed
    // (hooks first), worker tasks cancelled and joined, the main-thread queue closed.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();  // aborts with a clear message when no engine runs
    static Engine* TryCurrent();

    void RunFrame();
    // After a frame: the clock reading (GetClock().Now()) at which the next frame is wanted,
    // as FrameDemand.h says; the reading of now or earlier means at once, none means only
    // when input comes or FrameDemand::Wake is called.
    std::optional<Micros> NextFrameDue() const;
    // The frame currently running its phases, or the last one.
    FramePhase Phase() const { return phase; }

    // Hooks run at the start of their phase, in the order added. Returns an id for RemovePhaseHook.
    std::uint64_t AddPhaseHook(FramePhase phase, std::function<void()> hook);
    void RemovePhaseHook(std::uint64_t id);

    // Adopts an object that lives outside scenes (an asset, a texture); Destroy ends it.
    template <class T, class... Args>
    T* New(Args&&... args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        Adopt(std::move(object));
        return raw;
    }
    Object* Adopt(std::unique_ptr<Object> object);

    // Application events, from the shell (or a test). Delivered at once to the application
    // events and to the hooks of active components.
    void SetFocus(bool focused);
    void SetPause(bool paused);
    bool QuitRequested() const { return quitRequested; }
    void RequestQuit() { quitRequested = true; }

    Clock& GetClock() const { return *options.clock; }
    const EngineOptions& Options() const { return options; }
    // Increments each time an Engine is made in this process; static state of the
    // application that lives "for the run" compares it to know a new run began.
    static std::uint64_t RunId();

    // Every scene object in creation order (destroyed ones are removed at the end of a frame).
    const std::vector<std::unique_ptr<SceneObject>>& SceneObjects() const { return sceneObjects; }

    // Destroys everything that was asked to be destroyed, now (the end-of-frame step).
    void FlushDestruction();

    struct State;  // time, input, application and scene state; engine-internal
    State& GetState() { return *state; }

private:
    friend class SceneObject;
    friend class Component;
    friend void Destroy(Object*);
    friend class SceneManager;

    void RunPhaseHooks(FramePhase phase);
    void RegisterComponent(Component* component);
    void RequestDestroy(Object* object);
    void DestroyNow(Object* object);
    void DestroySceneObjectTree(SceneObject* root);
    void DestroyAll();

    EngineOptions options;
    std::unique_ptr<State> state;
    FramePhase phase = FramePhase::Destruction;
    bool quitRequested = false;

    std::vector<std::unique_ptr<SceneObject>> sceneObjects;
    std::vector<std::unique_ptr<Object>> standalone;
    std::vector<Component*> updateList;  // creation order; compacted after destruction
    std::vector<Component*> startQueue;
    std::vector<ObjectId> destroyQueue;

    struct Hook {
        std::uint64_t id;
        FramePhase phase;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks;
    std::uint64_t lastHookId = 0;
    int hookDepth = 0;
};

}  // namespace engine
